/*
 * Runs queued tasks one at a time on a thread of its own. post and run append to queue_ under
 * mutex_ and wake work(), which takes a task out under the lock but calls it outside, so a task
 * may itself post. A run from another thread blocks on a Waiter shared with its queued task, which
 * is finished after the task ran or when stop() drops it.
 */
#include "framework/headless/loop.h"

#include "platform/log.h"

namespace velmora::fw::headless {

// done ends the wait; ran tells a task that was started from one that stop() dropped.
struct Loop::Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool ran = false;
  void finish(bool did_run) {
    std::lock_guard lock(mutex);
    done = true;
    ran = did_run;
    cv.notify_all();
  }
};

Loop::Loop() {
  std::unique_lock lock(mutex_);
  thread_ = std::thread([this] { work(); });
  id_ = thread_.get_id();
}

Loop::~Loop() { stop(); }

void Loop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  // A thread cannot join itself, so a stop called from a task detaches instead.
  if (thread_.joinable()) {
    if (on_loop_thread()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
  // Callers of run whose tasks were dropped are still blocked and would wait forever without this.
  for (auto& task : dropped) {
    if (task.waiter) task.waiter->finish(false);
  }
}

bool Loop::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(Task{std::move(fn), nullptr});
  wake_.notify_one();
  return true;
}

bool Loop::run(std::function<void()> fn) {
  if (on_loop_thread()) {
    fn();
    return true;
  }
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(Task{std::move(fn), waiter});
    wake_.notify_one();
  }
  std::unique_lock lock(waiter->mutex);
  waiter->cv.wait(lock, [&] { return waiter->done; });
  return waiter->ran;
}

void Loop::work() {
  {
    // The constructor sets id_ while holding the lock.
    std::lock_guard lock(mutex_);
  }
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping wins over queued tasks, which stay in queue_ for stop() to drop.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task.fn();
    } catch (const std::exception& e) {
      log::error_line(std::string("event-loop task failed: ") + e.what());
    } catch (...) {
      log::error_line("event-loop task failed");
    }
    if (task.waiter) task.waiter->finish(true);
  }
}

}  // namespace velmora::fw::headless
