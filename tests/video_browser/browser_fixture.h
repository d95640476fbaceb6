// The browser-window commands in a headless application: a page of ours in the
// `control` window calls them, the test plays the remote pages and the user.
// Waits return at once, except the one-second wait before the fullscreen script,
// which a test can hold back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/headless/headless_app.h"
#include "core/config/app_state.h"
#include "core/ipc/command_table.h"
#include "platform/json.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace velmora::video_browser::test {

// The waits asked for, and a gate for the one-second ones. Shared with the
// detached threads that may outlive a test.
struct Waits {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<long long> asked;
  bool held = false;
  void wait(std::chrono::milliseconds d);
  void release();
  std::size_t count(long long ms);
};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fw::headless::CallOutcome call(const std::string& name, const Json& args = Json::object());
  // Opens a browser window through its command and expects null.
  void open_video(const std::string& url);
  void open_bilibili();
  fw::headless::WindowRecord window(const std::string& label);
  // The events emitted with that name, their payloads in order.
  std::vector<std::string> payloads(const std::string& event);
  std::vector<std::string> events_among(const std::vector<std::string>& names);
  std::vector<std::string> lines_with(const std::string& fragment);
  std::filesystem::path config_path() const;
  void write_config(const std::string& bytes) const;
  Json stored_config() const;
  config::AppState& state();
  // Waits until every task and every queued event-loop job has run.
  void settle();

  std::unique_ptr<velmora::test::TempHome> home_;
  std::unique_ptr<velmora::test::LogCapture> log_;
  std::shared_ptr<Waits> waits_;
  ipc::CommandTable table_;
  fw::AppSpec spec_;
  std::unique_ptr<fw::headless::HeadlessApp> app_;
  // A close request for a browser window is refused while set.
  std::atomic<bool> keep_browsers_{false};
};

}  // namespace velmora::video_browser::test
