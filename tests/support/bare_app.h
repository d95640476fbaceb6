// An application handle with nothing behind it: no windows, no tray, no
// autostart entry, and every posted task run at once on the calling thread.
// Tests derive from it and override only what their code asks of the App.
// Header-only so the Windows build of the wallpaper tests can use it too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/framework.h"

namespace velmora::test {

class BareApp : public fw::App {
 public:
  Result<std::shared_ptr<fw::Window>> build_window(fw::WindowConfig) override {
    return err("no windows in this test");
  }
  std::shared_ptr<fw::Window> get_window(const std::string&) override { return nullptr; }
  std::vector<std::string> window_labels() override { return {}; }
  void emit(const std::string&, const std::string&) override {}
  void emit_to(const std::string&, const std::string&, const std::string&) override {}
  std::vector<fw::Monitor> monitors() override { return {}; }
  Result<fw::Position> cursor_position() override { return err("no mouse in this test"); }
  void add_screen_listener(std::function<void()>) override {}
  void exit(int) override {}
  void post(std::function<void()> fn) override { fn(); }
  void run_on_loop(std::function<void()> fn) override { fn(); }
  bool on_loop_thread() const override { return true; }
  Status create_tray(fw::TrayConfig) override { return {}; }
  Status remove_tray(const std::string&) override { return {}; }
  Status autostart_enable() override { return {}; }
  Status autostart_disable() override { return {}; }
  Result<bool> autostart_is_enabled() override { return false; }
  fw::StateStore& state() override { return state_; }

 private:
  fw::StateStore state_;
};

}  // namespace velmora::test
