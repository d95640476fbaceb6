/*
 * Routes sleeping and the current time through two mutex-guarded hooks, falling back to the
 * standard library when a hook is empty.
 */
#include "platform/clock.h"

#include <mutex>
#include <thread>

namespace velmora::clock {
namespace {
std::mutex mutex;
Sleeper sleeper;
Now now_fn;
}  // namespace

void sleep_for(std::chrono::milliseconds duration) {
  Sleeper s;
  {
    std::lock_guard lock(mutex);
    // Copied so that the call runs without the lock; a long sleep would otherwise block the
    // setters and now.
    s = sleeper;
  }
  if (s) {
    s(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

std::chrono::system_clock::time_point now() {
  Now n;
  {
    std::lock_guard lock(mutex);
    n = now_fn;
  }
  return n ? n() : std::chrono::system_clock::now();
}

void set_sleeper(Sleeper s) {
  std::lock_guard lock(mutex);
  sleeper = std::move(s);
}

void set_now(Now n) {
  std::lock_guard lock(mutex);
  now_fn = std::move(n);
}

}  // namespace velmora::clock
