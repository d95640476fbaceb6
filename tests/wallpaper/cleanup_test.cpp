/*
 * Runs the host's exit steps against the simulated desktop and compares the window tree, the
 * shell's start count and the log with what they were before. On older builds, the fixture's
 * default, the window is destroyed and the shell restarted, but only if this process had attached
 * a window. On build 26100 the window is detached and hidden, and the shell's windows are
 * refreshed without a restart. Tests empty the log just before the step they check, so the
 * expected lines belong to that step.
 */
#include "wallpaper/cleanup.h"

#include "desktop_fixture.h"
#include "wallpaper/attach.h"
#include "wallpaper/discovery.h"
#include "wallpaper/guards.h"

using namespace velmora;
using namespace velmora::win32;
using namespace std::chrono_literals;

namespace {

class Cleanup : public test::WallpaperTest {
 protected:
  // The exit sequence's part of the host, on the event-loop thread.
  void exit_sequence() {
    app().run_on_loop([this] {
      wallpaper::stop_wallpaper_monitor();
      // The window is looked up by label at this moment, so the cleanup is skipped if it is
      // already gone.
      if (auto w = app().get_window("wallpaper")) wallpaper::cleanup_wallpaper_window(*w);
      // The restore runs twice in a row, which must do no harm; its log lines therefore come in
      // pairs in the expectations below.
      wallpaper::restore_desktop_wallpaper();
      wallpaper::restore_desktop_wallpaper();
    });
  }
  static HWND progman() { return FindWindowW(L"Progman", nullptr); }
};

}  // namespace

TEST_F(Cleanup, OlderBuildsDestroyTheWindowAndRestartTheShellAfterTheirAttach) {
  // The application starts on first use and brings the control window with it. Starting it before
  // the snapshot puts that window in both trees, so they can be equal at the end.
  app();
  auto before = sim::describe_tree();  // the control window and the shell
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  // Makes sure the attach changed the tree, as the equality after the exit would otherwise prove
  // nothing.
  ASSERT_NE(sim::describe_tree(), before);
  take_lines();

  exit_sequence();

  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(app().get_window("wallpaper"), nullptr);  // gone through the framework
  // One start for the desktop's own shell and one for the restart.
  EXPECT_EQ(sim::shell_starts(), 2);
  EXPECT_EQ(sim::describe_tree(), before);
  EXPECT_EQ(take_lines(),
            (std::vector<std::string>{
                "[清理] Win10/Win11 23H2- 使用简化清理流程",
                "正在清理壁纸窗口（Win10/Win11 23H2-）- 使用终极方案...",
                "[Win10] 步骤1: 隐藏壁纸窗口...", "[Win10] 壁纸窗口已销毁",
                "[Win10] 步骤4: 重启 Explorer 进程以恢复桌面...",
                "[重启Explorer] 正在重启 Windows 资源管理器...", "[重启Explorer] Explorer 已重新启动",
                "[Win10] 桌面恢复完成", "[桌面恢复] Win10/Win11 23H2- 不需要恢复桌面，跳过",
                "[桌面恢复] Win10/Win11 23H2- 不需要恢复桌面，跳过"}));
}

TEST_F(Cleanup, OlderBuildsLeaveTheShellAloneWhenNothingWasAttached) {
  auto window = wallpaper();
  // Without a shell the attach has nothing to hang the window on, so the process counts as never
  // having attached, although the shell is back by the time of the exit.
  sim::kill_shell();
  wallpaper::attach_wallpaper_window(*window);  // finds no Progman
  sim::start_shell();
  // Read after start_shell(), which is itself a start; only a further one by the cleanup would
  // change the number.
  int starts = sim::shell_starts();
  exit_sequence();
  EXPECT_EQ(sim::shell_starts(), starts);
  EXPECT_TRUE(sim::shell_running());
  EXPECT_FALSE(logged("[重启Explorer] 正在重启 Windows 资源管理器..."));
  EXPECT_TRUE(logged("[Win10] 本进程未曾将壁纸挂到桌面，无需重启 Explorer"));
  EXPECT_TRUE(logged("[Win10] 桌面恢复完成"));
}

TEST_F(Cleanup, On24H2TheWindowIsDetachedAndHiddenAndTheDesktopRefreshed) {
  desktop_on(26100);
  // Takes the shell's windows only, because the wallpaper window survives the cleanup as a hidden
  // top-level window and would make the full trees differ.
  auto shell_before = shell_tree();
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  take_lines();

  exit_sequence();

  ASSERT_TRUE(IsWindow(w));  // hidden, not destroyed
  EXPECT_EQ(sim::info(w)->parent, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(shell_tree(), shell_before);
  EXPECT_EQ(sim::shell_starts(), 1);
  EXPECT_GE(sim::info(progman())->settings_changes, 1);
  auto lines = take_lines();
  // Fixed positions work because no monitor was started here, so stopping it logs nothing and the
  // cleanup's lines come first.
  EXPECT_EQ(lines[0], "正在清理壁纸窗口（Win11 24H2+）...");
  EXPECT_EQ(lines[1], "当前父窗口: " + wallpaper::handle_text(progman()));
  EXPECT_EQ(lines[2], "已将窗口从父窗口中移除");
  EXPECT_EQ(lines[3], "壁纸窗口清理完成");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "========== 桌面壁纸恢复完成 =========="), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[机制2] 再次发送 0x052C 消息..."), 2);
}

TEST_F(Cleanup, On24H2AWindowWithoutParentIsStillHidden) {
  desktop_on(26100);
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  // Only the cleanup runs in this test, not the restore, so the count must stay as it is: a window
  // without a parent gives no reason to refresh the desktop.
  int changes = sim::info(progman())->settings_changes;
  app().run_on_loop([&] { wallpaper::cleanup_wallpaper_window(*window); });
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_TRUE(logged("当前父窗口: 0"));
  EXPECT_FALSE(logged("已将窗口从父窗口中移除"));
  EXPECT_EQ(sim::info(progman())->settings_changes, changes);
}

TEST_F(Cleanup, RestoreRefreshesOnlyTopLevelWindowsOfClassWorkerW) {
  desktop_on(26100);
  sim::WindowSpec s;
  s.class_name = L"WorkerW";
  HWND worker = sim::create_window(s);
  s.class_name = L"WorkerWX";
  // Its class begins with "WorkerW", so a prefix comparison would refresh it too; the class must
  // match exactly.
  HWND lookalike = sim::create_window(s);
  take_lines();
  wallpaper::restore_desktop_wallpaper();
  EXPECT_EQ(sim::info(worker)->settings_changes, 1);
  EXPECT_EQ(sim::info(lookalike)->settings_changes, 0);
  auto lines = take_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  刷新 WorkerW: " + wallpaper::handle_text(worker)), 1);
  // Counts by prefix, whatever handle follows. One line in total also rules out the WorkerW that
  // this build keeps as a child of Progman.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("  刷新 WorkerW:", 0) == 0; }),
            1);
}

TEST_F(Cleanup, RestoreWithoutProgmanOrWithAHungShellEndsPromptly) {
  desktop_on(26100);
  sim::kill_shell();
  take_lines();
  wallpaper::restore_desktop_wallpaper();
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"========== 开始恢复桌面壁纸（Win11 24H2+ 方案）==========",
                                                    "错误：未找到 Progman 窗口！"}));
  // With the shell back, Progman is found again and the restore goes past the early exit above,
  // now against windows that do not answer.
  sim::start_shell();
  sim::set_shell_hung(true);
  auto slept_before = slept();
  wallpaper::restore_desktop_wallpaper();
  // Only the restore's own two pauses: no message waited on the hung shell.
  EXPECT_EQ(slept() - slept_before, 200ms);
  EXPECT_EQ(take_lines().back(), "========== 桌面壁纸恢复完成 ==========");
}
