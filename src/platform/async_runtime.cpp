/*
 * Runs tasks on detached workers whose number grows with the queue. Pool guards its queue and
 * counters with one mutex and releases it while a task runs; Lane puts a single draining task on
 * the pool to run its own queue one at a time, in order of posting. stop_and_wait uses neither and
 * polls holds until they expire or the time is up.
 */
#include "platform/async_runtime.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/log.h"

namespace velmora::runtime {
namespace {

constexpr int kKeptThreads = 4;
constexpr auto kIdleExit = std::chrono::seconds(30);

// A task that fails ends with a line, never with the worker.
void run_logged(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log::error_line(std::string("async task failed: ") + e.what());
  } catch (...) {
    log::error_line("async task failed");
  }
}

class Pool {
 public:
  void spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    ++pending_;
    // Compares with the queue length because a woken worker still counts as idle until it has the
    // lock back. With one idle worker, the first task wakes it; a second one queued before it gets
    // going makes 2 > 1 and starts a new thread.
    if (static_cast<long>(queue_.size()) > idle_) {
      ++threads_;
      std::thread([this] { work(); }).detach();
    } else {
      wake_.notify_one();
    }
  }

  // pending_ covers queued and running tasks, so a task that calls this would wait for itself.
  void wait_idle() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool got = wake_.wait_for(lock, kIdleExit, [this] { return !queue_.empty(); });
      --idle_;
      if (!got) {
        // After 30 idle seconds a fifth worker leaves, while the last four go back to waiting.
        if (threads_ > kKeptThreads) break;
        continue;
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      // Released so that the task can spawn others and workers can run side by side.
      lock.unlock();
      run_logged(task);
      lock.lock();
      if (--pending_ == 0) done_.notify_all();
    }
    --threads_;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<std::function<void()>> queue_;
  int threads_ = 0;
  int idle_ = 0;
  long pending_ = 0;
};

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed: detached workers may outlive main
  return *p;
}

}  // namespace

void spawn(std::function<void()> task) { pool().spawn(std::move(task)); }
void wait_idle() { pool().wait_idle(); }

bool stop_and_wait(const std::function<std::vector<RunHold>()>& stop, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  std::vector<RunHold> held;
  for (;;) {
    // Asked again in each round, so holds on runs that began since the last look are added.
    for (auto& hold : stop()) held.push_back(std::move(hold));
    std::erase_if(held, [](const RunHold& hold) { return hold.expired(); });
    if (held.empty()) return true;
    // Tested after the holds, so even a bound of zero makes one full attempt.
    if (std::chrono::steady_clock::now() >= until) return false;
    // The runs end on their own threads and tell nobody: a short look now and then.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The flag allows one drain at a time, which keeps the lane's tasks from overlapping. The drain
// works through a plain this, so the Lane must outlive it.
void Lane::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  if (draining_) return;
  draining_ = true;
  spawn([this] { drain(); });
}

void Lane::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // The empty check and the clearing of the flag share one lock; otherwise a task posted
      // between them would find draining_ still true and be left without a drain.
      if (queue_.empty()) {
        draining_ = false;
        return;
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run_logged(task);
  }
}

}  // namespace velmora::runtime
