// A simulated desktop, a headless application with the wallpaper host's command
// rows, and a sleeper that runs the host's waits at a hundredth of their length.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/headless/headless_app.h"
#include "core/ipc/command_table.h"
#include "platform/win32/simulated_desktop.h"
#include "support/log_capture.h"

namespace velmora::test {

class WallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fresh desktop on that build (0: the version call fails).
  void desktop_on(win32::DWORD build);
  // The headless application, started, with a `control` window; on_window_event
  // forwards Destroyed events.
  fw::headless::HeadlessApp& app();
  // Builds and shows the `wallpaper` window as setup does.
  std::shared_ptr<fw::Window> wallpaper();
  // The same, then setup's thread on it (the screen follow, 500 ms, the attach, the
  // monitor), once the monitor runs.
  std::shared_ptr<fw::Window> start_guarded();
  win32::HWND hwnd_of(fw::Window& window);
  // A page of the `control` window calls a command.
  fw::headless::CallOutcome call(const std::string& name, const std::string& args = "{}");
  win32::HWND wallpaper_hwnd();

  // Lines logged since the last call (or the start).
  std::vector<std::string> take_lines();
  bool logged(const std::string& line) const;
  // Waits (real time, bounded) until a line containing fragment was logged.
  bool wait_for_line(const std::string& fragment,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits (real time, bounded) until line was logged `times` times since the last
  // take_lines(): the program's word that the work it ends is done.
  bool wait_for_next(const std::string& line, int times = 1,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The host's waits asked of the sleeper so far, added up.
  std::chrono::milliseconds slept() const { return std::chrono::milliseconds(slept_ms_.load()); }
  // The same, leaving out every wait of exactly `period` (the monitor's, which goes on
  // in the background for as long as the test takes).
  std::chrono::milliseconds slept_beside(std::chrono::milliseconds period) const;
  // How many waits of exactly `period` were asked for so far: the monitor's passes
  // begun, each after the one before has ended.
  long long waits_of(std::chrono::milliseconds period) const;
  // The monitor's clock held: from its next sleep on, it waits there until let
  // through. Held, let_monitor_pass() lets exactly one pass run and returns once the
  // monitor is asleep again (false when it did not get there in time).
  void hold_monitor();
  bool monitor_asleep();
  bool let_monitor_pass();
  // Shell windows only, as indented class lines.
  static std::string shell_tree();

  ipc::CommandTable table_;
  fw::AppSpec spec_;
  std::function<void(fw::Window&, fw::WindowEvent&)> extra_window_event_;

 private:
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<fw::headless::HeadlessApp> app_;
  std::size_t taken_ = 0;
  std::atomic<long long> slept_ms_{0};
  mutable std::mutex waits_mutex_;
  std::map<long long, long long> waits_by_length_;  // milliseconds -> how many
  // The monitor's gate.
  void monitor_gate();
  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool monitor_held_ = false;
  long long passes_let_ = 0;
  long long asleep_times_ = 0;  // times the monitor came to the gate while held
  bool monitor_at_gate_ = false;
};

}  // namespace velmora::test
