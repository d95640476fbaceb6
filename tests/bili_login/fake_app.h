// An application handle that only records what is emitted; the login commands
// need nothing else of it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/framework.h"

namespace velmora::test {

// Records emitted events in order and runs posted work on the spot, so a test sees the effects as
// soon as the call returns, with no loop to drain.
class EmitRecorder : public fw::App {
 public:
  // Copies under the lock, so the list can be read while another thread emits.
  std::vector<std::pair<std::string, std::string>> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  void emit(const std::string& event, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    emitted_.emplace_back(event, payload_json);
  }

  Result<std::shared_ptr<fw::Window>> build_window(fw::WindowConfig) override { return unused(); }
  std::shared_ptr<fw::Window> get_window(const std::string&) override { return nullptr; }
  std::vector<std::string> window_labels() override { return {}; }
  void exit(int) override {}
  // Runs fn inside the call, so fn must not take a lock the caller holds.
  void post(std::function<void()> fn) override { fn(); }
  void run_on_loop(std::function<void()> fn) override { fn(); }
  // Fits work that runs in place: whichever thread asks counts as the loop thread.
  bool on_loop_thread() const override { return true; }
  Status create_tray(fw::TrayConfig) override { return unused(); }
  Status autostart_enable() override { return unused(); }
  Status autostart_disable() override { return unused(); }
  Result<bool> autostart_is_enabled() override { return unused(); }
  fw::StateStore& state() override { return state_; }

 private:
  // A test that strays into such a call gets this text instead of a quiet success.
  static Error unused() { return err("not part of this test"); }
  // Mutable so that the const emitted() can lock it. It guards emitted_, not state_.
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> emitted_;
  fw::StateStore state_;
};

}  // namespace velmora::test
