/*
 * Gives each test a fresh simulated desktop, a log capture and, on first use, a headless
 * application that runs the wallpaper commands. The host's sleeps go through a hook that adds up
 * the time asked for, counts waits by length and sends the monitor's sleep through a gate the test
 * can close. Host threads run beside the test, so the wait counts and the gate each have their own
 * mutex. Log checks read either the whole capture or the part after the mark that take_lines()
 * moves.
 */
#include "desktop_fixture.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "support/simulated_desktop.h"
#include "wallpaper/commands.h"
#include "wallpaper/guards.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/wallpaper_window.h"

namespace velmora::test {
namespace {

// The monitor's sleep between passes: the only wait of that length.
constexpr std::chrono::milliseconds kMonitorPeriod{3000};
// Real time a test gives the monitor to reach its gate.
constexpr std::chrono::seconds kGateTimeout{5};

bool polled_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return condition();
}

}  // namespace

std::chrono::milliseconds WallpaperTest::slept_beside(std::chrono::milliseconds period) const {
  // Example: 6600 ms slept with two waits of 3000 ms gives 600 ms.
  return slept() - period * waits_of(period);
}

long long WallpaperTest::waits_of(std::chrono::milliseconds period) const {
  std::lock_guard lock(waits_mutex_);
  auto it = waits_by_length_.find(period.count());
  return it == waits_by_length_.end() ? 0 : it->second;
}

void WallpaperTest::SetUp() {
  wallpaper::reset_saved_state();
  simulated_desktop::open();
  simulated_desktop::fast_waits([this](std::chrono::milliseconds d) {
    slept_ms_ += d.count();
    {
      // The lock ends with this block, before the gate. Held any longer, a monitor stopped at the
      // gate would also block every test that calls waits_of().
      std::lock_guard lock(waits_mutex_);
      ++waits_by_length_[d.count()];
    }
    if (d == kMonitorPeriod) monitor_gate();
  });
  log_ = std::make_unique<LogCapture>();
  wallpaper::add_wallpaper_commands(table_);
  spec_.invoke_handler = [this](fw::App& a, fw::InvokePtr invoke) {
    return table_.dispatch(a, invoke);
  };
  spec_.on_window_event = [this](fw::App&, fw::Window& w, fw::WindowEvent& e) {
    // Read anew at each event, so a test may set it after the application has started. It runs
    // before the host is told.
    if (extra_window_event_) extra_window_event_(w, e);
    wallpaper::notify_window_event(w.label(), e.kind);
  };
}

void WallpaperTest::TearDown() {
  {
    // Opens the gate first: a monitor still waiting in it could not get on to notice that it has
    // to stop.
    std::lock_guard lock(gate_mutex_);
    monitor_held_ = false;
  }
  gate_changed_.notify_all();
  // The host's threads hold a reference to the application and write to the log, so they are
  // stopped before either is destroyed.
  simulated_desktop::stop_wallpaper_threads();
  app_.reset();
  log_.reset();
  simulated_desktop::close();
}

void WallpaperTest::desktop_on(win32::DWORD build) {
  win32::sim::DesktopOptions options;
  if (build == 0)
    options.version.kind = win32::sim::VersionAnswer::Kind::CallFails;
  else
    options.version.build = build;
  // Starts the desktop anew, so call this before building the windows a test works with.
  win32::sim::reset(options);
}

fw::headless::HeadlessApp& WallpaperTest::app() {
  if (!app_) {
    app_ = std::make_unique<fw::headless::HeadlessApp>(spec_);
    EXPECT_TRUE(app_->start().ok());
    // The page that calls the commands.
    EXPECT_TRUE(app_->build_window({.label = "control", .url = "control/index.html"}).ok());
  }
  return *app_;
}

std::shared_ptr<fw::Window> WallpaperTest::wallpaper() {
  auto built = app().build_window(wallpaper::wallpaper_window_config());
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  if (!built) return nullptr;
  EXPECT_TRUE((*built)->show().ok());
  return *built;
}

std::shared_ptr<fw::Window> WallpaperTest::start_guarded() {
  auto window = wallpaper();
  // The detached thread shares ownership of the window but only refers to the application;
  // TearDown() stops it before the application goes.
  std::thread(wallpaper::setup_attach_thread, std::ref(app()), window).detach();
  EXPECT_TRUE(wait_for_line("[定时检查] 启动壁纸窗口监控任务"));
  return window;
}

fw::headless::CallOutcome WallpaperTest::call(const std::string& name, const std::string& args) {
  return app().call("control", name, args);
}

win32::HWND WallpaperTest::hwnd_of(fw::Window& window) {
  auto h = window.native_handle();
  return h ? win32::from_handle_value(*h) : nullptr;
}

win32::HWND WallpaperTest::wallpaper_hwnd() {
  auto w = app().get_window("wallpaper");
  return w ? hwnd_of(*w) : nullptr;
}

std::vector<std::string> WallpaperTest::take_lines() {
  auto all = log_->lines();
  // Example: with taken_ at 5 and 8 lines captured, this returns the last 3 and moves the mark to
  // 8. The min keeps the start inside the list.
  std::vector<std::string> out(all.begin() + std::ptrdiff_t(std::min(taken_, all.size())), all.end());
  taken_ = all.size();
  return out;
}

bool WallpaperTest::logged(const std::string& line) const {
  // Searches the whole capture, including lines already handed out by take_lines(), and needs the
  // full line to match. An EXPECT_FALSE on it therefore covers the whole test so far.
  for (const auto& l : log_->lines())
    if (l == line) return true;
  return false;
}

bool WallpaperTest::wait_for_line(const std::string& fragment, std::chrono::milliseconds timeout) {
  // A fragment is enough here, and lines from before the last take_lines() count too; use
  // wait_for_next() when an older line could match.
  return polled_until([&] { return log_->contains(fragment); }, timeout);
}

bool WallpaperTest::wait_for_next(const std::string& line, int times,
                                  std::chrono::milliseconds timeout) {
  return polled_until(
      [&] {
        auto all = log_->lines();
        auto from = all.begin() + std::ptrdiff_t(std::min(taken_, all.size()));
        return std::count(from, all.end(), line) >= times;
      },
      timeout);
}

void WallpaperTest::monitor_gate() {
  std::unique_lock lock(gate_mutex_);
  if (!monitor_held_) return;
  ++asleep_times_;
  monitor_at_gate_ = true;
  gate_changed_.notify_all();
  // A permit given before the monitor gets here is not lost, since the condition looks at the
  // count and not at the notification. Each wake uses up one permit, so one permit lets one pass
  // run.
  gate_changed_.wait(lock, [this] { return !monitor_held_ || passes_let_ > 0; });
  if (passes_let_ > 0) --passes_let_;
  monitor_at_gate_ = false;
}

void WallpaperTest::hold_monitor() {
  std::lock_guard lock(gate_mutex_);
  monitor_held_ = true;
}

bool WallpaperTest::monitor_asleep() {
  std::unique_lock lock(gate_mutex_);
  return gate_changed_.wait_for(lock, kGateTimeout, [this] { return monitor_at_gate_; });
}

bool WallpaperTest::let_monitor_pass() {
  std::unique_lock lock(gate_mutex_);
  if (!gate_changed_.wait_for(lock, kGateTimeout, [this] { return monitor_at_gate_; })) return false;
  // The monitor is at the gate now, and its flag stays true until it wakes. The flag cannot show
  // that a pass has ended, so the number of arrivals is compared: if it was 3, the fourth arrival
  // means the pass is over.
  auto before = asleep_times_;
  ++passes_let_;
  gate_changed_.notify_all();
  return gate_changed_.wait_for(lock, kGateTimeout, [&] { return asleep_times_ > before; });
}

std::string WallpaperTest::shell_tree() {
  std::istringstream in(win32::sim::describe_tree());
  std::string line, out;
  // Keeps only the lines marked as the shell's, so windows of the application do not affect
  // comparisons.
  while (std::getline(in, line))
    if (line.find(" shell ") != std::string::npos) out += line + "\n";
  return out;
}

}  // namespace velmora::test
