/*
 * Follows the wallpaper window through the threads that keep it in place: setup attaches it and
 * starts the monitor, which wakes every 3000 ms, shows a hidden window again and rebuilds one that
 * is gone. The reset command also replaces the window, and the monitor must keep out of its way.
 * Waits run much faster than asked, so periods are measured in requested sleep and results are
 * awaited through log lines or polling. Where a pass must not come too early, the test holds the
 * monitor at the fixture's gate.
 */
#include "wallpaper/guards.h"

#include <thread>

#include "desktop_fixture.h"
#include "platform/async_runtime.h"
#include "wallpaper/attach.h"
#include "wallpaper/wallpaper_window.h"

using namespace velmora;
using namespace velmora::win32;
using namespace std::chrono_literals;

namespace {

class Guards : public test::WallpaperTest {
 protected:
  static bool in_wallpaper_workerw(HWND w) {
    auto i = sim::info(w);
    // IsWindowVisible also looks at the parents, so a window inside a hidden or lost parent does
    // not count as in place.
    return i && i->parent && sim::info(i->parent)->class_name == L"WorkerW" && IsWindowVisible(w);
  }
  // Waits (bounded) until the condition holds.
  static bool eventually(const std::function<bool()>& condition) {
    // At least one second of real time in all: 500 tries, 2 ms apart.
    for (int i = 0; i < 500; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return condition();
  }
};

}  // namespace

TEST_F(Guards, SetupThreadAttachesThenStartsTheMonitor) {
  auto window = start_guarded();
  HWND w = hwnd_of(*window);
  EXPECT_TRUE(in_wallpaper_workerw(w));
  auto lines = take_lines();
  auto done = std::find(lines.begin(), lines.end(), "壁纸窗口设置完成");
  ASSERT_NE(done, lines.end());
  // The attach's own last line comes directly before the setup's, so nothing else was logged
  // between them.
  EXPECT_EQ(*(done - 1), "[Win10方案] 壁纸窗口设置完成！");
  // The search starts at the setup's final line, so a monitor started before the attach was done
  // would fail here.
  EXPECT_NE(std::find(done, lines.end(), "[定时检查] 启动壁纸窗口监控任务"), lines.end());
}

TEST_F(Guards, AHiddenWallpaperIsShownAndReattachedWithinOnePeriod) {
  auto window = start_guarded();
  HWND w = hwnd_of(*window);
  // Held before the window is hidden; a pass running freely could show it again before the check
  // below sees it hidden.
  hold_monitor();
  ASSERT_TRUE(monitor_asleep());
  take_lines();
  ASSERT_TRUE(window->hide().ok());
  EXPECT_FALSE(IsWindowVisible(w));
  // Its next pass, one period later, brings it back.
  ASSERT_TRUE(let_monitor_pass());
  EXPECT_TRUE(logged("[定时检查] 壁纸窗口已恢复"));
  EXPECT_TRUE(*window->is_visible());
  EXPECT_TRUE(in_wallpaper_workerw(w));
  EXPECT_TRUE(logged("[定时检查] 壁纸窗口不可见，尝试恢复..."));
}

TEST_F(Guards, AVisibleWallpaperIsLeftAloneEvenWhenItLostItsPlace) {
  auto window = start_guarded();
  HWND w = hwnd_of(*window);
  SetParent(w, nullptr);  // visible, but no longer among the desktop windows
  take_lines();
  // Three monitor periods of requested sleep, so passes have run by then. They look at visibility
  // only and leave the lost parent as it is.
  auto until = slept() + 9000ms;
  ASSERT_TRUE(eventually([&] { return slept() >= until; }));
  EXPECT_FALSE(logged("[定时检查] 壁纸窗口不可见，尝试恢复..."));
  EXPECT_EQ(sim::info(w)->parent, nullptr);
}

TEST_F(Guards, AShellRestartIsRecovered) {
  auto window = start_guarded();
  HWND w = hwnd_of(*window);
  HWND old_worker = sim::info(w)->parent;
  sim::kill_shell();
  EXPECT_FALSE(IsWindowVisible(w));
  // While the shell is away the attach finds no Progman and the monitor tries again
  // on each pass, one attach per pass.
  ASSERT_TRUE(wait_for_line("未找到 Progman！"));
  sim::start_shell();
  ASSERT_TRUE(eventually([&] { return in_wallpaper_workerw(w); }));
  // A different parent shows that the window was attached to the new shell's WorkerW and not left
  // with the old handle.
  EXPECT_NE(sim::info(w)->parent, old_worker);
  EXPECT_EQ(sim::info(w)->width, 1920);
}

TEST_F(Guards, StopEndsTheMonitorAtItsNextWake) {
  wallpaper::stop_wallpaper_monitor();  // no monitor yet: nothing
  EXPECT_TRUE(take_lines().empty());
  start_guarded();
  wallpaper::stop_wallpaper_monitor();
  EXPECT_EQ(take_lines().back(), "[监控] 已发送停止信号");
  // The signal does not interrupt a sleep: the monitor sees it when its current wait ends.
  ASSERT_TRUE(wait_for_line("[定时检查] 收到停止信号，退出监控线程"));
  // The exit line is logged while the thread is still running, so its end has to be polled for.
  EXPECT_TRUE(eventually([] { return wallpaper::running_monitors() == 0; }));
}

TEST_F(Guards, ShowAttachThreadReattachesAfterAShortWait) {
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::show_attach_thread(window);
  // The function ran on the test's own thread, so the attach is done when it returns and nothing
  // has to be awaited.
  EXPECT_TRUE(in_wallpaper_workerw(w));
  EXPECT_GE(slept(), 100ms);
}

TEST_F(Guards, ResetRebuildsTheWindowAndTheMonitorGuardsTheNewOne) {
  auto window = start_guarded();
  HWND old_hwnd = hwnd_of(*window);
  take_lines();
  // Leaves out the monitor's sleeps, which go on during the reset and would hide how long the
  // reset itself waited.
  auto waited_before = slept_beside(3000ms);
  auto reset = call("reset_wallpaper_window");
  ASSERT_TRUE(reset.settled);
  EXPECT_TRUE(reset.ok) << reset.text;
  EXPECT_EQ(reset.text, "null");
  // The command is answered before the new window is attached, so its success alone does not mean
  // the window is in place.
  ASSERT_TRUE(wait_for_line("[复位] 新壁纸窗口已设置为桌面背景"));

  EXPECT_FALSE(IsWindow(old_hwnd));
  HWND fresh = wallpaper_hwnd();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, old_hwnd);
  EXPECT_TRUE(in_wallpaper_workerw(fresh));
  auto record = app().window("wallpaper");
  EXPECT_EQ(record->config.url, "wallpaper/index.html");
  EXPECT_TRUE(record->config.transparent);
  EXPECT_FALSE(record->config.decorations);
  EXPECT_TRUE(record->config.skip_taskbar);
  EXPECT_TRUE(record->config.desktop);
  EXPECT_FALSE(logged("[复位] 等待现有壁纸窗口销毁超时"));
  // Rebuilt on the Destroyed event, not after a fixed second (the monitor's periods
  // go on beside it for as long as the machine takes).
  EXPECT_LT(slept_beside(3000ms) - waited_before, 1000ms);

  auto lines = take_lines();
  std::vector<std::string> steps;
  // Lines of the attach and the monitor may fall between the reset's steps; the prefix picks out
  // the steps in order.
  for (const auto& l : lines)
    if (l.rfind("[复位]", 0) == 0) steps.push_back(l);
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "[复位] 开始复位壁纸窗口...", "[复位] 正在关闭现有壁纸窗口...",
                       "[复位] 现有壁纸窗口已关闭", "[复位] 正在创建新的壁纸窗口...",
                       "[复位] 新壁纸窗口已显示", "[复位] 壁纸窗口复位完成",
                       "[复位] 新壁纸窗口已设置为桌面背景"}));

  // The monitor watches the new window.
  ASSERT_TRUE(app().get_window("wallpaper")->hide().ok());
  // Looks only at lines logged since take_lines() above, so an earlier recovery could not satisfy
  // it.
  ASSERT_TRUE(wait_for_next("[定时检查] 壁纸窗口已恢复"));
  EXPECT_TRUE(in_wallpaper_workerw(fresh));
  EXPECT_FALSE(logged("窗口句柄无效！"));
  EXPECT_FALSE(logged("获取窗口句柄失败: window not found"));
}

TEST_F(Guards, ResetWithoutAWindowBuildsOneAtOnce) {
  // This call is the first use of the application: it starts with the control window alone, so the
  // reset has nothing to close.
  auto reset = call("reset_wallpaper_window");
  EXPECT_TRUE(reset.ok) << reset.text;
  ASSERT_TRUE(wait_for_line("[复位] 新壁纸窗口已设置为桌面背景"));
  EXPECT_FALSE(logged("[复位] 正在关闭现有壁纸窗口..."));
  EXPECT_TRUE(in_wallpaper_workerw(wallpaper_hwnd()));
}

TEST_F(Guards, ResetFailsWithTheFrameworkErrorWhenTheOldWindowStays) {
  auto window = wallpaper();
  // Refusing the close means that no Destroyed event follows. The reset waits until its timeout,
  // then tries to build, and the label is still taken.
  extra_window_event_ = [](fw::Window& w, fw::WindowEvent& e) {
    if (w.label() == "wallpaper" && e.kind == fw::WindowEventKind::CloseRequested)
      e.prevent_close = true;
  };
  auto reset = call("reset_wallpaper_window");
  EXPECT_FALSE(reset.ok);
  EXPECT_EQ(reset.text, "创建壁纸窗口失败: a window with label `wallpaper` already exists");
  EXPECT_TRUE(logged("[复位] 等待现有壁纸窗口销毁超时"));
  EXPECT_FALSE(logged("[复位] 新壁纸窗口已显示"));
  auto history = app().window_history();
  // One record in the history means the failed build left no second window behind.
  EXPECT_EQ(std::count_if(history.begin(), history.end(),
                          [](const auto& r) { return r.config.label == "wallpaper"; }),
            1);
}

// However the window went, the monitor's next pass builds it anew, logs one line of
// its own (none of a reset's steps) and attaches the new window.
TEST_F(Guards, AWallpaperWindowThatIsGoneIsRebuiltWithinOnePeriod) {
  struct Way {
    const char* name;
    std::function<void()> end;
    const char* line;
  };
  // A lost page has its own line because the window itself is still there. ASSERT_TRUE inside
  // these lambdas leaves only the lambda, so a failed action is recorded and the loop goes on.
  const Way ways[] = {
      {"closed by the window manager", [this] { ASSERT_TRUE(app().user_close("wallpaper")); },
       "[定时检查] 壁纸窗口已不存在，重建壁纸窗口..."},
      {"destroyed under the framework", [this] { ASSERT_TRUE(app().get_window("wallpaper")->destroy()); },
       "[定时检查] 壁纸窗口已不存在，重建壁纸窗口..."},
      {"its page's process ended", [this] { ASSERT_TRUE(app().page_gone("wallpaper")); },
       "[定时检查] 壁纸页面已退出，重建壁纸窗口..."},
  };
  start_guarded();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Read again in each round, because the round before replaced the window.
    HWND old_hwnd = wallpaper_hwnd();
    auto built_before = app().window_history().size();
    take_lines();
    way.end();
    ASSERT_TRUE(eventually([&] {
      HWND now = wallpaper_hwnd();
      // The handle must have changed as well: after a lost page the old window may still be in
      // place and would pass the other two conditions.
      return now && now != old_hwnd && in_wallpaper_workerw(now);
    }));
    EXPECT_FALSE(IsWindow(old_hwnd));
    EXPECT_EQ(app().window_history().size(), built_before + 1);
    auto lines = take_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(way.line)), 1);
    // Together with the count above, this shows that the expected line is the monitor's only one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("[定时检查]", 0) == 0; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("[复位]", 0) == 0; }),
              0);
    EXPECT_TRUE(*app().get_window("wallpaper")->is_visible());
  }
  // Nothing more to do once it is back: no further rebuild.
  auto built = app().window_history().size();
  // Two monitor periods and a little more for other waits, enough for a second rebuild to show up.
  auto until = slept() + 6100ms;
  ASSERT_TRUE(eventually([&] { return slept() >= until; }));
  EXPECT_EQ(app().window_history().size(), built);
}

TEST_F(Guards, ARebuiltWallpaperComesBackInTheInteractiveModeLastSwitchedTo) {
  desktop_on(26100);
  start_guarded();
  HWND view = sim::find_class(L"SHELLDLL_DefView");
  HWND progman = FindWindowW(L"Progman", nullptr);
  auto above_icons = [&](HWND w) {
    auto order = sim::children(progman);
    // Children are listed front to back, so the wallpaper has to be first with the icon view
    // directly behind it.
    return !order.empty() && order.front() == w && order.at(1) == view;
  };
  ASSERT_TRUE(call("enable_wallpaper_interaction").ok);
  ASSERT_TRUE(above_icons(wallpaper_hwnd()));
  HWND old_hwnd = wallpaper_hwnd();
  // Drops the line logged by the command itself, so the wait below can only be met by the rebuilt
  // window being switched.
  take_lines();
  ASSERT_TRUE(app().user_close("wallpaper"));
  // The rebuilt window is attached behind the icons first, then lifted.
  ASSERT_TRUE(wait_for_next("壁纸交互模式已启用"));
  ASSERT_NE(wallpaper_hwnd(), old_hwnd);
  EXPECT_TRUE(above_icons(wallpaper_hwnd()));
  EXPECT_EQ(sim::info(wallpaper_hwnd())->ex_style & WS_EX_TRANSPARENT, 0u);

  // Switched back to normal, a rebuilt window stays behind the icons.
  ASSERT_TRUE(call("disable_wallpaper_interaction").ok);
  old_hwnd = wallpaper_hwnd();
  take_lines();
  ASSERT_TRUE(app().page_gone("wallpaper"));
  // The mode is normal again, so the attach's final line is the one to wait for; no switch follows
  // it.
  ASSERT_TRUE(wait_for_next("Windows 11 24H2+ 壁纸窗口设置完成！"));
  ASSERT_NE(wallpaper_hwnd(), old_hwnd);
  EXPECT_EQ(sim::info(wallpaper_hwnd())->parent, progman);
  auto order = sim::children(progman);
  // The reverse of the interactive order: icons in front, wallpaper directly behind.
  EXPECT_EQ(order.front(), view);
  EXPECT_EQ(order.at(1), wallpaper_hwnd());
}

// A reset under way is the monitor's to wait out, not to rebuild or restore beside.
TEST_F(Guards, TheMonitorNeverRebuildsBesideAReset) {
  start_guarded();
  take_lines();
  // Each call returns before its window is attached, so the next reset can start while earlier
  // attaches and the monitor are still at work.
  for (int i = 0; i < 5; ++i) {
    auto reset = call("reset_wallpaper_window");
    ASSERT_TRUE(reset.ok) << reset.text;
  }
  // Every reset's attach has run, then two whole passes of the monitor after them.
  ASSERT_TRUE(wait_for_next("[复位] 新壁纸窗口已设置为桌面背景", 5));
  auto passes = waits_of(3000ms);
  // A wait is counted when it begins. If 4 had begun, the fifth may end a pass that was already
  // under way, so only the passes before the sixth and the seventh are sure to be whole.
  ASSERT_TRUE(eventually([&] { return waits_of(3000ms) >= passes + 3; }));
  EXPECT_FALSE(logged("创建壁纸窗口失败"));
  // Searches everything logged since the test began, so a rebuild during any of the five resets
  // would be found.
  EXPECT_FALSE(logged("[定时检查] 壁纸窗口已不存在，重建壁纸窗口..."));
  EXPECT_FALSE(logged("[定时检查] 壁纸窗口不可见，尝试恢复..."));
  EXPECT_TRUE(in_wallpaper_workerw(wallpaper_hwnd()));
}
