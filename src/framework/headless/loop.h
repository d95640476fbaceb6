// The headless backend's event-loop thread: queued tasks run one at a time on it,
// like the Qt event loop runs on the main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::fw::headless {

class Loop {
 public:
  Loop();
  ~Loop();  // stops the thread; tasks not yet run are dropped
  // False when the loop has stopped: fn is dropped.
  bool post(std::function<void()> fn);
  // Runs fn on the loop thread and waits; inline when called on it. False when
  // the loop has stopped and fn did not run.
  bool run(std::function<void()> fn);
  bool on_loop_thread() const { return std::this_thread::get_id() == id_; }
  void stop();

 private:
  struct Waiter;
  struct Task {
    std::function<void()> fn;
    std::shared_ptr<Waiter> waiter;
  };
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::thread thread_;
  std::thread::id id_;
};

}  // namespace velmora::fw::headless
