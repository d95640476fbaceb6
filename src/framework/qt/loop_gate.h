// The way into the Qt event loop from any thread. Once the loop has ended the
// gate is closed: posts are dropped and waits return false.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

class QObject;

namespace velmora::fw::qt {

class LoopGate {
 public:
  // On the loop thread, before the loop runs.
  void open(QObject* context);
  // On the loop thread, after the loop has ended.
  void close();
  bool post(std::function<void()> fn);
  // Runs fn on the loop thread and waits (inline on it). False when fn did not run.
  bool run(std::function<void()> fn);
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_id_; }

 private:
  std::mutex mutex_;
  QObject* context_ = nullptr;
  std::thread::id loop_id_;
};

}  // namespace velmora::fw::qt
