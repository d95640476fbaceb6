// The async runtime: worker threads for asynchronous commands and detached tasks.
// Any number of tasks may be in flight; a task that blocks (a download, a sleep)
// gets a thread of its own so it never starves the others.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace velmora::runtime {

void spawn(std::function<void()> task);

// Blocks until every task spawned so far has finished (tests).
void wait_idle();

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
