#include "wallpaper/guards.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/win32/win32.h"
#include "wallpaper/attach.h"
#include "wallpaper/interaction.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/screen_follow.h"
#include "wallpaper/wallpaper_window.h"

namespace velmora::wallpaper {
namespace {

using namespace std::chrono_literals;

constexpr auto kMonitorPeriod = 3s;
// How long a rebuild waits for the old window's Destroyed event.
constexpr auto kDestroyedWait = 2000ms;
constexpr auto kDestroyedPoll = 10ms;

std::atomic<int> monitors_running{0};

// Destroyed events of `wallpaper` windows so far.
std::atomic<std::uint64_t> wallpapers_destroyed{0};
// The page of the `wallpaper` window built last has ended.
std::atomic<bool> wallpaper_page_gone{false};
// One rebuild at a time (a reset's and the monitor's would each take the label),
// and no pass of the monitor beside a reset.
std::mutex rebuild_mutex;

std::uint64_t destroyed_count() { return wallpapers_destroyed.load(); }

// Polled through the program's sleeper so that tests can shorten the wait.
bool wait_destroyed_after(std::uint64_t seen) {
  for (auto waited = 0ms; waited < kDestroyedWait; waited += kDestroyedPoll) {
    if (destroyed_count() > seen) return true;
    clock::sleep_for(kDestroyedPoll);
  }
  return destroyed_count() > seen;
}

// Visible to the framework and, where the window manager can say, on the desktop
// too: the framework's answer alone would miss a window whose shell went away,
// which is hidden there while the framework still thinks it shown.
bool shown(fw::Window& window) {
  auto visible = window.is_visible();
  if (!visible || !*visible) return false;
  auto native = window.native_handle();
  if (native && *native) return win32::IsWindowVisible(win32::from_handle_value(*native));
  return true;
}

// 500 ms after the monitor's rebuild: the attach, then the interactive mode the
// user last switched to, which the lost window had.
void rebuilt_attach_thread(fw::App& app, std::shared_ptr<fw::Window> window) {
  clock::sleep_for(500ms);
  attach_wallpaper_window(*window);
  if (INTERACTIVE_MODE.load()) (void)enable_wallpaper_interaction(app);
}

// How a rebuild speaks and what follows it: a reset logs each step and attaches;
// the monitor has logged its one line and brings the interactive mode back too.
enum class Rebuild { Reset, Monitor };

// Holding rebuild_mutex.
Status rebuild_window(fw::App& app, Rebuild kind) {
  auto say = [kind](const char* text) {
    if (kind == Rebuild::Reset) log::line(text);
  };
  if (auto old = app.get_window(kWallpaperLabel)) {
    say("[复位] 正在关闭现有壁纸窗口...");
    auto seen = destroyed_count();
    // Waited for: closing is not immediate, and a new window under the label the
    // old one still holds could not be built.
    if (old->close() && !wait_destroyed_after(seen)) say("[复位] 等待现有壁纸窗口销毁超时");
    say("[复位] 现有壁纸窗口已关闭");
  }
  say("[复位] 正在创建新的壁纸窗口...");
  wallpaper_page_gone = false;
  auto built = app.build_window(wallpaper_window_config());
  if (!built) return err("创建壁纸窗口失败: " + built.error());
  std::shared_ptr<fw::Window> window = *built;
  if (auto shown_now = window->show(); !shown_now)
    log::line("[复位] 显示新壁纸窗口失败: " + shown_now.error());
  else
    say("[复位] 新壁纸窗口已显示");
  try {
    if (kind == Rebuild::Reset)
      std::thread(reset_attach_thread, window).detach();
    else
      std::thread([&app, window] { rebuilt_attach_thread(app, window); }).detach();
  } catch (const std::system_error& e) {
    log::line(std::string("[复位] 无法启动附加线程: ") + e.what());
  }
  say("[复位] 壁纸窗口复位完成");
  return {};
}

// The monitor's rebuild of a window that is gone or whose page ended; false when
// there is nothing to rebuild. Holding rebuild_mutex.
bool rebuild_if_lost(fw::App& app, const fw::Window* window, const std::atomic<bool>& stop) {
  bool page_gone = window && wallpaper_page_gone.load();
  // An exit that began meanwhile destroys every window: nothing is to come back.
  if ((window && !page_gone) || stop.load()) return false;
  log::line(page_gone ? "[定时检查] 壁纸页面已退出，重建壁纸窗口..."
                      : "[定时检查] 壁纸窗口已不存在，重建壁纸窗口...");
  if (auto rebuilt = rebuild_window(app, Rebuild::Monitor); !rebuilt)
    log::line("[定时检查] " + rebuilt.error());
  return true;
}

// One pass of the monitor after its sleep, skipped whole while a reset rebuilds:
// the window it would look at is then the one being closed, or a new one not shown
// yet, and restoring either would run beside the reset's own attach.
void monitor_pass(fw::App& app, const std::atomic<bool>& stop) {
  std::unique_lock lock(rebuild_mutex, std::try_to_lock);
  if (!lock) return;
  // Looked up afresh each pass: after a reset the new window is the one guarded.
  auto window = app.get_window(kWallpaperLabel);
  if (rebuild_if_lost(app, window.get(), stop)) return;
  if (!window || shown(*window)) return;
  log::line("[定时检查] 壁纸窗口不可见，尝试恢复...");
  (void)window->show();
  attach_wallpaper_window(*window);
  log::line("[定时检查] 壁纸窗口已恢复");
}

}  // namespace

void setup_attach_thread(fw::App& app, std::shared_ptr<fw::Window> window) {
  follow_screen_changes(app);
  clock::sleep_for(500ms);
  attach_wallpaper_window(*window);
  log::line("壁纸窗口设置完成");
  start_wallpaper_monitor(app);
}

void show_attach_thread(std::shared_ptr<fw::Window> window) {
  clock::sleep_for(100ms);
  attach_wallpaper_window(*window);
}

void reset_attach_thread(std::shared_ptr<fw::Window> window) {
  clock::sleep_for(500ms);
  attach_wallpaper_window(*window);
  log::line("[复位] 新壁纸窗口已设置为桌面背景");
}

void start_wallpaper_monitor(fw::App& app) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  MONITOR_STOP_FLAG.set(flag);  // an older monitor can no longer be stopped
  ++monitors_running;
  try {
    std::thread([&app, flag] { wallpaper_monitor_thread(app, flag); }).detach();
  } catch (const std::system_error& e) {
    --monitors_running;
    log::line(std::string("[定时检查] 无法启动监控线程: ") + e.what());
  }
}

void wallpaper_monitor_thread(fw::App& app, std::shared_ptr<std::atomic<bool>> stop) {
  log::line("[定时检查] 启动壁纸窗口监控任务");
  for (;;) {
    clock::sleep_for(kMonitorPeriod);
    if (stop->load()) {
      log::line("[定时检查] 收到停止信号，退出监控线程");
      break;
    }
    monitor_pass(app, *stop);
  }
  --monitors_running;
}

void stop_wallpaper_monitor() {
  auto flag = MONITOR_STOP_FLAG.get();
  if (!flag) return;
  (*flag)->store(true);
  log::line("[监控] 已发送停止信号");
}

int running_monitors() { return monitors_running.load(); }

void notify_window_event(const std::string& label, fw::WindowEventKind kind) {
  if (label != kWallpaperLabel) return;
  if (kind == fw::WindowEventKind::Destroyed) {
    // Whatever its page did, the window itself is gone now.
    wallpaper_page_gone = false;
    ++wallpapers_destroyed;
  }
  if (kind == fw::WindowEventKind::PageGone) wallpaper_page_gone = true;
}

Status reset_wallpaper_window(fw::App& app) {
  log::line("[复位] 开始复位壁纸窗口...");
  std::lock_guard lock(rebuild_mutex);
  return rebuild_window(app, Rebuild::Reset);
}

}  // namespace velmora::wallpaper
