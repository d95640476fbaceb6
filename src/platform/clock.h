// Time and waiting, replaceable by tests (a fixed clock, sleeps that return at once).
#pragma once

#include <chrono>
#include <functional>

namespace velmora::clock {

using Sleeper = std::function<void(std::chrono::milliseconds)>;
using Now = std::function<std::chrono::system_clock::time_point()>;

void sleep_for(std::chrono::milliseconds duration);
std::chrono::system_clock::time_point now();

// nullptr restores the real ones.
void set_sleeper(Sleeper sleeper);
void set_now(Now now);

}  // namespace velmora::clock
