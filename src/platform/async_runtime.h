// The async runtime: worker threads for asynchronous commands and detached tasks.
// Any number of tasks may be in flight; a task that blocks (a download, a sleep)
// gets a thread of its own so it never starves the others.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::runtime {

void spawn(std::function<void()> task);

// Blocks until every task spawned so far has finished (tests).
void wait_idle();

// How long the exit waits for stopped work: a killed tool or a cut transfer ends
// within milliseconds; a request that cannot be cut ends by its own time-out, which
// the exit does not wait for.
inline constexpr std::chrono::milliseconds kStopWait{2000};

// What a stopped run holds for as long as it runs: once every one has been let go,
// the runs have ended.
using RunHold = std::weak_ptr<const void>;

// Calls stop, which stops what runs and hands back their holds, and waits until all
// of them have been let go, at most bound. stop is called again each round, so what
// started meanwhile is stopped too. False when the bound passed first.
bool stop_and_wait(const std::function<std::vector<RunHold>()>& stop,
                   std::chrono::milliseconds bound = kStopWait);

// Tasks that must run one at a time, in the order they were posted, off the
// poster's thread: while the lane has work, one task of the runtime drains it.
class Lane {
 public:
  void post(std::function<void()> task);

 private:
  void drain();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool draining_ = false;
};

}  // namespace velmora::runtime
