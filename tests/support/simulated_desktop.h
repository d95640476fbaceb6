// What fixtures that run the wallpaper host against the simulated desktop set up
// first and take down last. Header-only: only test programs that link the
// wallpaper host include it, and the shared support library stays free of it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "framework/desktop_windows.h"
#include "framework/framework.h"
#include "platform/clock.h"
#include "platform/win32/simulated_desktop.h"
#include "wallpaper/guards.h"

namespace velmora::test::simulated_desktop {

// A fresh desktop, with the framework's windows placed on it.
inline void open() {
  win32::sim::reset();
  fw::set_native_window_hooks(fw::simulated_window_hooks());
}

// Every wait the code asks for is handed to record, then slept at a hundredth of
// its length.
inline void fast_waits(std::function<void(std::chrono::milliseconds)> record) {
  clock::set_sleeper([record = std::move(record)](std::chrono::milliseconds d) {
    record(d);
    std::this_thread::sleep_for(d / 100);
  });
}

// Stops the wallpaper monitor and waits for its thread to end. Attach threads
// still sleeping get a moment more, so that they find the loop stopped and the
// handle gone rather than an app being torn down.
inline void stop_wallpaper_threads() {
  wallpaper::stop_wallpaper_monitor();
  for (int i = 0; i < 500 && wallpaper::running_monitors() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(wallpaper::running_monitors(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The real sleeper and window calls again; after the app is gone.
inline void close() {
  clock::set_sleeper(nullptr);
  fw::set_native_window_hooks({});
}

}  // namespace velmora::test::simulated_desktop
