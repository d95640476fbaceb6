/*
 * Hands functions from any thread to the event loop through the context object given to open().
 * post() queues and returns at once, while run() builds on it and blocks the caller until the
 * function has been executed, or calls it directly when already on the loop thread. The mutex
 * guards the context, whose null value means the gate is closed.
 */
#include "framework/qt/loop_gate.h"

#include <QMetaObject>
#include <QObject>
#include <future>

namespace velmora::fw::qt {

void LoopGate::open(QObject* context) {
  std::lock_guard lock(mutex_);
  context_ = context;
  // The calling thread is recorded as the loop thread, so open() has to be called on it: run()
  // decides by this id whether to call inline or to queue.
  loop_id_ = std::this_thread::get_id();
}

void LoopGate::close() {
  std::lock_guard lock(mutex_);
  // Only the context is cleared. The thread id stays, so run() on the loop thread still calls its
  // function inline after closing.
  context_ = nullptr;
}

bool LoopGate::post(std::function<void()> fn) {
  // The lock is held over the check and the queueing, so close() cannot come between them. The
  // function itself does not run under it, since a queued call only puts an event in the context's
  // queue; it may therefore call post() again.
  std::lock_guard lock(mutex_);
  if (!context_) return false;
  QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
  return true;
}

bool LoopGate::run(std::function<void()> fn) {
  // Queueing from the loop thread and then waiting would deadlock: the loop could not reach the
  // task while this call blocks it.
  if (on_loop_thread()) {
    fn();
    return true;
  }
  // The promise breaks when the loop ends before running the task.
  auto done = std::make_shared<std::promise<void>>();
  // The future is taken before the task is queued, because the loop may run the task before post()
  // even returns. The promise is shared because std::function needs a copyable callable and a
  // promise can only be moved.
  auto future = done->get_future();
  if (!post([fn = std::move(fn), done]() mutable {
        fn();
        done->set_value();
      })) {
    // The gate was closed and nothing was queued, so there is nothing to wait for.
    return false;
  }
  try {
    future.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

}  // namespace velmora::fw::qt
