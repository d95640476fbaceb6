// What the attach leaves behind for the interactive mode and the clean-up, and the
// one lock that keeps attach, detach and the interactive switch from interleaving.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/win32/win32.h"

namespace velmora::wallpaper {

// A process-wide optional value behind its own lock. Its holders only copy a
// value in or out, which cannot fail, so the lock never carries a failure mark.
template <class T>
class Saved {
 public:
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }
  // Stores value only when nothing is stored yet; whether it was stored.
  bool set_if_empty(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = value;
    return true;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    value_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

inline Saved<win32::HWND> SAVED_WORKERW;
inline Saved<win32::HWND> SAVED_PROGMAN;
inline Saved<std::uint32_t> SAVED_STYLE;
inline Saved<std::uint32_t> SAVED_EX_STYLE;

// The interactive mode the user last switched to: a rebuilt window comes back in it.
inline std::atomic<bool> INTERACTIVE_MODE{false};

// The stop flag of the most recently started monitor.
inline Saved<std::shared_ptr<std::atomic<bool>>> MONITOR_STOP_FLAG;

// Set once an older-scheme attach has changed the desktop: only then does the
// clean-up restart the shell.
inline std::atomic<bool> ATTACHED_ON_OLDER_SCHEME{false};

// Held for the window-manager work of an attach, a clean-up and each interactive
// switch (never while waiting for the framework's event loop).
std::mutex& desktop_lock();

// Tests: back to the state of a fresh process.
void reset_saved_state();

}  // namespace velmora::wallpaper
