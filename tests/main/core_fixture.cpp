/*
 * Gives each test a private world: a temporary home, a simulated desktop, captured log lines and a
 * command table filled by the core. A test then starts the app either through start_program, which
 * configures the whole spec, or through start_commands, which wires in only the managed state and
 * the table. Both leave the app in app_, which page_window, the wait recorder and TearDown then
 * work on.
 */
#include "core_fixture.h"

#include <algorithm>
#include <thread>

#include "main/app_commands.h"
#include "core/config/app_state.h"
#include "main/startup.h"
#include "platform/known_folder.h"
#include "platform/win32/simulated_desktop.h"
#include "support/files.h"
#include "support/simulated_desktop.h"

namespace velmora::test {

void CoreTest::SetUp() {
  home_ = std::make_unique<TempHome>();
  simulated_desktop::open();
  // Waits from other threads are dropped, so loop_waits_ holds only what could stall the event
  // loop. The mutex is needed because the test thread reads the list through loop_waits().
  simulated_desktop::fast_waits([this](std::chrono::milliseconds d) {
    if (app_ && app_->on_loop_thread()) {
      std::lock_guard lock(waits_mutex_);
      loop_waits_.push_back(d.count());
    }
  });
  log_ = std::make_unique<LogCapture>();
  core::add_app_commands(table_);
}

// Takes things down in the reverse of SetUp's order, so the app goes before the log, desktop and
// home it runs on. The wait for the log line ends after 500 rounds of 10 ms, about 5 seconds, and
// is skipped after start_commands.
void CoreTest::TearDown() {
  // Setup's attach thread starts the monitor after its wait; stop it only once
  // it has been started, or it would outlive the app.
  for (int i = 0; i < 500 && program_started_ && !log_->contains("壁纸窗口设置完成"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  program_started_ = false;
  simulated_desktop::stop_wallpaper_threads();
  app_.reset();
  log_.reset();
  simulated_desktop::close();
  home_.reset();
}

// The pages of both main windows may subscribe to events.
fw::AppContext CoreTest::context() {
  fw::AppContext context;
  context.capability.identifier = "default";
  context.capability.windows = {"control", "wallpaper"};
  context.capability.granted = {"event.listen", "event.unlisten"};
  return context;
}

void CoreTest::on_build(unsigned build) {
  win32::sim::DesktopOptions options;
  options.version.build = build;
  win32::sim::reset(options);
}

fw::headless::HeadlessApp& CoreTest::start_program() {
  // The program gets a copy of table_ taken here, so a test's own rows must be added before this
  // call.
  auto table = std::make_shared<ipc::CommandTable>(table_);
  core::configure_app(spec_, table);
  program_started_ = true;
  app_ = std::make_unique<fw::headless::HeadlessApp>(spec_, context());
  auto started = app_->start();
  EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
  return *app_;
}

fw::headless::HeadlessApp& CoreTest::start_commands() {
  spec_.state.manage(std::make_shared<config::AppState>());
  // Dispatches into table_ itself, not a copy, so rows added after the start can still be called.
  spec_.invoke_handler = [this](fw::App& a, fw::InvokePtr invoke) { return table_.dispatch(a, invoke); };
  spec_.autostart_args = std::vector<std::string>{"--autostart"};
  app_ = std::make_unique<fw::headless::HeadlessApp>(spec_, context());
  EXPECT_TRUE(app_->start().ok());
  return *app_;
}

void CoreTest::page_window(const std::string& label, const std::string& page) {
  fw::WindowConfig config;
  config.label = label;
  config.url = page;
  // Needs a started app, since app_ is dereferenced unchecked.
  auto built = app_->build_window(config);
  ASSERT_TRUE(built.ok()) << built.error();
}

std::filesystem::path CoreTest::config_path() const {
  return known_folder::config_dir() / "config.json";
}

void CoreTest::write_config(const std::string& bytes) const { test::write_file(config_path(), bytes); }

std::string CoreTest::read_config() const { return test::read_file(config_path()); }

std::vector<long long> CoreTest::loop_waits() {
  std::lock_guard lock(waits_mutex_);
  return loop_waits_;
}

// Keeps repeats, so a test can also count how often a line was logged.
std::vector<std::string> CoreTest::lines_among(const std::vector<std::string>& wanted) const {
  std::vector<std::string> out;
  for (const auto& line : log_->lines())
    if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) out.push_back(line);
  return out;
}

}  // namespace velmora::test
