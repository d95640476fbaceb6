#include "browser_fixture.h"

#include <thread>

#include "platform/async_runtime.h"
#include "platform/clock.h"
#include "platform/known_folder.h"
#include "support/files.h"
#include "video_browser/commands.h"

namespace velmora::video_browser::test {

using namespace std::chrono_literals;

void Waits::wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex);
  asked.push_back(d.count());
  changed.notify_all();
  if (d == 1000ms) changed.wait_for(lock, 10s, [this] { return !held; });
}

void Waits::release() {
  std::lock_guard lock(mutex);
  held = false;
  changed.notify_all();
}

std::size_t Waits::count(long long ms) {
  std::lock_guard lock(mutex);
  return static_cast<std::size_t>(std::count(asked.begin(), asked.end(), ms));
}

void BrowserTest::SetUp() {
  home_ = std::make_unique<velmora::test::TempHome>();
  log_ = std::make_unique<velmora::test::LogCapture>();
  waits_ = std::make_shared<Waits>();
  clock::set_sleeper([waits = waits_](std::chrono::milliseconds d) { waits->wait(d); });
  add_video_browser_commands(table_);
  spec_.state.manage(std::make_shared<config::AppState>());
  spec_.invoke_handler = [this](fw::App& a, fw::InvokePtr invoke) { return table_.dispatch(a, invoke); };
  spec_.on_window_event = [this](fw::App&, fw::Window& w, fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::CloseRequested && w.label() != "control" && keep_browsers_) {
      e.prevent_close = true;
    }
  };
  app_ = std::make_unique<fw::headless::HeadlessApp>(spec_);
  ASSERT_TRUE(app_->start().ok());
  fw::WindowConfig control;
  control.label = "control";
  control.url = "bilibili/sync.html";
  ASSERT_TRUE(app_->build_window(control).ok());
}

void BrowserTest::TearDown() {
  waits_->release();
  settle();
  app_.reset();
  clock::set_sleeper(nullptr);
  log_.reset();
  home_.reset();
}

void BrowserTest::settle() {
  runtime::wait_idle();
  app_->drain();
}

fw::headless::CallOutcome BrowserTest::call(const std::string& name, const Json& args) {
  auto out = app_->call("control", name, args.dump());
  EXPECT_TRUE(out.settled) << name;
  return out;
}

void BrowserTest::open_video(const std::string& url) {
  auto out = call("open_video_browser", Json{{"url", url}});
  ASSERT_TRUE(out.ok) << out.text;
  ASSERT_EQ(out.text, "null");
}

void BrowserTest::open_bilibili() {
  auto out = call("open_bilibili_browser");
  ASSERT_TRUE(out.ok) << out.text;
}

fw::headless::WindowRecord BrowserTest::window(const std::string& label) {
  auto record = app_->window(label);
  EXPECT_TRUE(record.has_value()) << label;
  return record.value_or(fw::headless::WindowRecord{});
}

std::vector<std::string> BrowserTest::payloads(const std::string& event) {
  std::vector<std::string> out;
  for (const auto& e : app_->emitted())
    if (e.event == event) out.push_back(e.payload_json);
  return out;
}

std::vector<std::string> BrowserTest::events_among(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& e : app_->emitted())
    if (std::find(names.begin(), names.end(), e.event) != names.end()) out.push_back(e.event);
  return out;
}

std::vector<std::string> BrowserTest::lines_with(const std::string& fragment) {
  std::vector<std::string> out;
  for (const auto& line : log_->lines())
    if (line.find(fragment) != std::string::npos) out.push_back(line);
  return out;
}

std::filesystem::path BrowserTest::config_path() const { return known_folder::config_dir() / "config.json"; }

void BrowserTest::write_config(const std::string& bytes) const { velmora::test::write_file(config_path(), bytes); }

Json BrowserTest::stored_config() const {
  std::error_code ec;
  if (!std::filesystem::exists(config_path(), ec)) return nullptr;
  return Json::parse(velmora::test::read_file(config_path()));
}

config::AppState& BrowserTest::state() { return *spec_.state.get<config::AppState>(); }

}  // namespace velmora::video_browser::test
