// A temporary home, a simulated desktop, the log, fast waits and a headless
// application running the core's own spec (or only its command table).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/app_spec.h"
#include "framework/headless/headless_app.h"
#include "core/ipc/command_table.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace velmora::test {

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The simulated Windows build (before the app starts).
  void on_build(unsigned build);
  // The program's whole spec (setup included) with the core's rows, started.
  fw::headless::HeadlessApp& start_program();
  // Only the managed state and the command table (no setup), started; the test
  // builds the windows it needs.
  fw::headless::HeadlessApp& start_commands();
  fw::headless::HeadlessApp& app() { return *app_; }
  static fw::AppContext context();

  // A window of our own origin for pages to call from.
  void page_window(const std::string& label, const std::string& page = "control/index.html");

  std::filesystem::path config_path() const;
  void write_config(const std::string& bytes) const;
  std::string read_config() const;

  // The waits the event-loop thread asked for, in order (ms).
  std::vector<long long> loop_waits();
  // Lines logged that are among wanted, in the order they came.
  std::vector<std::string> lines_among(const std::vector<std::string>& wanted) const;

  ipc::CommandTable table_;
  fw::AppSpec spec_;
  std::unique_ptr<TempHome> home_;
  std::unique_ptr<LogCapture> log_;

 private:
  std::unique_ptr<fw::headless::HeadlessApp> app_;
  bool program_started_ = false;
  std::mutex waits_mutex_;
  std::vector<long long> loop_waits_;
};

}  // namespace velmora::test
