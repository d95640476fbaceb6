/*
 * Starts the program inside a prepared home folder and checks what start-up and exit leave behind:
 * windows and their settings, log lines, the tray, leftover files and waits. Each test sets its
 * conditions first (config file, stale files, system build), because start_program() acts on them
 * at once. The app it returns is then driven with user, tray and exit actions, and its windows are
 * read back. Log checks filter the log down to a known list of lines, so unrelated output does not
 * matter but a missing, extra or reordered line does.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core_fixture.h"
#include "core/config/config_json.h"

namespace velmora::test {
namespace {

// Used as a filter for the log. The last two lines are alternatives, so a correct start yields two
// of the three; having both here exposes a start that logs the wrong one.
const std::vector<std::string> kSetupLines = {
    "壁纸窗口已显示",
    "根据设置，显示控制窗口",
    "根据设置，启动时只显示壁纸，不显示控制窗口",
};

// Serves as both filter and expected result, so the steps must appear once each and in this order.
// The first line carries the exit code, so the list fits only an exit with code 0.
const std::vector<std::string> kExitLines = {
    "========== 程序退出，退出码: Some(0) ==========",
    "[退出] 步骤1: 停止监控线程...",
    "[退出] 步骤2: 清理壁纸窗口...",
    "[退出] 步骤3: 恢复桌面壁纸...",
    "[退出] 步骤4: 再次恢复桌面（双重保险）...",
    "[退出] 步骤5: 等待系统处理...",
    "========== 桌面恢复完成，程序退出 ==========",
};

// Changes one field of the full defaults, so the file parses and only the behaviour differs. The
// value is not checked here, which lets tests write misspelt ones.
std::string with_startup(const std::string& behavior) {
  config::AppConfig c = config::AppConfig::defaults();
  c.startup_behavior = behavior;
  return config::to_json_pretty(c);
}

using Startup = CoreTest;

TEST_F(Startup, WithoutAConfigFileTheWallpaperShowsAndNothingIsWritten) {
  auto& app = start_program();
  EXPECT_EQ(lines_among(kSetupLines),
            (std::vector<std::string>{"壁纸窗口已显示", "根据设置，启动时只显示壁纸，不显示控制窗口"}));

  auto wallpaper = app.window("wallpaper");
  ASSERT_TRUE(wallpaper);
  EXPECT_TRUE(wallpaper->visible);
  EXPECT_EQ(wallpaper->config.url, "wallpaper/index.html");
  EXPECT_FALSE(wallpaper->config.decorations);
  EXPECT_TRUE(wallpaper->config.transparent);
  EXPECT_TRUE(wallpaper->config.skip_taskbar);
  EXPECT_TRUE(wallpaper->config.desktop);
  // Size and title are optional values; these two checks say that none was set, not that they are
  // zero or empty.
  EXPECT_FALSE(wallpaper->config.inner_size);
  EXPECT_FALSE(wallpaper->config.title);

  auto control = app.window("control");
  // The control window is built even when it stays hidden, so showing it later needs no new
  // window.
  ASSERT_TRUE(control);
  EXPECT_FALSE(control->visible);
  EXPECT_EQ(control->config.url, "control/index.html");
  EXPECT_EQ(control->config.title, "Velmora 设置");
  // Both sizes must be present before the lines below dereference them.
  ASSERT_TRUE(control->config.inner_size && control->config.min_inner_size);
  EXPECT_EQ(control->config.inner_size->width, 1200);
  EXPECT_EQ(control->config.inner_size->height, 800);
  EXPECT_EQ(control->config.min_inner_size->width, 800);
  EXPECT_EQ(control->config.min_inner_size->height, 600);
  EXPECT_TRUE(control->config.center);
  EXPECT_TRUE(control->config.decorations);
  EXPECT_FALSE(control->config.skip_taskbar);
  EXPECT_FALSE(control->config.desktop);
  EXPECT_FALSE(control->config.transparent);

  // The wallpaper window is built and shown before the control window exists.
  auto history = app.window_history();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].config.label, "wallpaper");
  EXPECT_EQ(history[1].config.label, "control");

  // Start-up makes the config folder but does not save the defaults into it, so a missing file
  // stays missing.
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  EXPECT_TRUE(std::filesystem::is_directory(config_path().parent_path()));
  EXPECT_TRUE(log_->error_lines().empty());
}

TEST_F(Startup, OnlyTheExactShowControlShowsTheControlWindow) {
  struct Case {
    std::string file;
    bool shown;
  };
  // The value is matched exactly: a capital letter or a trailing space falls back to wallpaper
  // only. The last two rows do hold the right value, yet the file as a whole is refused, so the
  // defaults apply and nothing is salvaged from it.
  const Case cases[] = {
      {with_startup("show_control"), true},
      {with_startup("Show_control"), false},
      {with_startup("show_control "), false},
      {with_startup("wallpaper_only"), false},
      {"{\"startup_behavior\":\"show_control\",\"version\":\"\xFF\"}", false},  // not UTF-8
      {"{\"startup_behavior\":\"show_control\"}", false},                        // unparsable
  };
  for (const auto& c : cases) {
    // Gives each case a fresh fixture within one test. The framework has already run SetUp before
    // the loop and runs TearDown after it, so starting with TearDown keeps the calls paired.
    TearDown();
    SetUp();
    write_config(c.file);
    auto& app = start_program();
    EXPECT_EQ(app.window("control")->visible, c.shown) << c.file;
    EXPECT_EQ(lines_among(kSetupLines),
              (std::vector<std::string>{"壁纸窗口已显示", c.shown ? "根据设置，显示控制窗口"
                                                                : "根据设置，启动时只显示壁纸，不显示控制窗口"}))
        << c.file;
    // Compares the raw text, so a file that was refused must also be left as it was found.
    EXPECT_EQ(read_config(), c.file) << "setup never writes the file";
  }
}

// A save that was cut off (power loss, a kill) leaves its temporary file beside
// the real one; the next start clears them away and touches nothing else.
TEST_F(Startup, TemporaryFilesOfInterruptedSavesAreRemovedAtStart) {
  namespace fs = std::filesystem;
  // A value other than the default, so the visible control window below proves that the real file
  // was still read after the clearing.
  write_config(with_startup("show_control"));
  fs::path config_dir = config_path().parent_path();
  fs::path login_dir = home_->data() / "Velmora";
  fs::create_directories(login_dir);
  // What gets removed is a stored file's own name followed by .tmp-, a number, a dash and a
  // number, in either folder.
  const fs::path stale[] = {config_dir / "config.json.tmp-4242-0", config_dir / "config.json.tmp-17-3",
                            login_dir / "bili_login.json.tmp-99-1"};
  // Near misses, one rule broken in each: letters in place of the numbers, another file's name, a
  // different suffix, and nothing after the dash.
  const fs::path kept[] = {config_dir / "config.json.tmp-notes", config_dir / "other.json.tmp-1-2",
                           config_dir / "config.json.bak", login_dir / "bili_login.json.tmp-"};
  // Each stream is a temporary destroyed at the end of its statement, so the files are written and
  // closed before the program starts.
  for (const auto& p : stale) std::ofstream(p) << "{\"half\":";
  for (const auto& p : kept) std::ofstream(p) << "mine";
  fs::create_directories(config_dir / "config.json.tmp-5-5");  // a folder is not ours to remove
  auto& app = start_program();
  EXPECT_TRUE(app.window("control")->visible);
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::is_directory(config_dir / "config.json.tmp-5-5"));
  EXPECT_EQ(read_config(), with_startup("show_control"));
}

TEST_F(Startup, TrayMenuByBuild) {
  struct Case {
    unsigned build;
    std::vector<std::string> labels;
  };
  // The two sides of the boundary: 26099 has no items for showing and hiding the wallpaper, 26100
  // has both. An empty label stands for a separator.
  const Case cases[] = {
      {26099, {"打开设置", "", "退出"}},
      {26100, {"打开设置", "显示壁纸", "隐藏壁纸", "", "退出"}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    on_build(c.build);
    auto& app = start_program();
    auto tray = app.tray();
    ASSERT_TRUE(tray);
    EXPECT_FALSE(tray->menu_on_left_click);
    std::vector<std::string> labels;
    for (const auto& item : tray->menu.items) {
      // Turning separators into empty strings lets one comparison cover the texts, their order and
      // the place of the separator.
      labels.push_back(item.separator ? "" : item.text);
      EXPECT_TRUE(item.enabled);
    }
    EXPECT_EQ(labels, c.labels) << c.build;
  }
}

TEST_F(Startup, TrayHandlers) {
  // The tray test above shows that this build's menu has the show and hide items chosen below.
  on_build(26100);
  auto& app = start_program();
  // Only the left button's release opens the control window: not its press, not
  // a middle click, a right click or a double click.
  const fw::TrayIconEvent ignored[] = {
      {fw::TrayIconEventKind::RightClick},
      {fw::TrayIconEventKind::DoubleClick},
      {fw::TrayIconEventKind::Click, fw::MouseButton::Left, false},
      {fw::TrayIconEventKind::Click, fw::MouseButton::Middle, true},
      {fw::TrayIconEventKind::Click, fw::MouseButton::Middle, false},
      {fw::TrayIconEventKind::Click, fw::MouseButton::Right, true},
  };
  // An ignored event still succeeds; ignoring it is not an error.
  for (const auto& event : ignored) ASSERT_TRUE(app.tray_icon_event(event).ok());
  EXPECT_FALSE(app.window("control")->visible);
  // Naming only the kind leaves the button and the flag at their defaults, which mean a left
  // release. The row with Left and false above is the press.
  ASSERT_TRUE(app.tray_icon_event({fw::TrayIconEventKind::Click}).ok());
  EXPECT_TRUE(app.window("control")->visible);
  EXPECT_TRUE(app.window("control")->focused);

  ASSERT_TRUE(app.choose_tray_item("hide_wallpaper").ok());
  EXPECT_FALSE(app.window("wallpaper")->visible);
  ASSERT_TRUE(app.choose_tray_item("show_wallpaper").ok());
  EXPECT_TRUE(app.window("wallpaper")->visible);

  // Closing first hides the window, so the menu item has something to bring back.
  ASSERT_TRUE(app.user_close("control").ok());
  ASSERT_TRUE(app.choose_tray_item("open_control").ok());
  EXPECT_TRUE(app.window("control")->visible);

  // An unknown id is logged and otherwise does nothing; the call still succeeds and the program
  // keeps running.
  ASSERT_TRUE(app.choose_tray_item("bogus").ok());
  EXPECT_TRUE(log_->contains("未知的菜单项: bogus"));

  // Quitting from the tray takes the same seven-line exit path as a direct exit(0).
  ASSERT_TRUE(app.choose_tray_item("quit").ok());
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(lines_among(kExitLines), kExitLines);
}

TEST_F(Startup, ClosingTheControlWindowOnlyHidesIt) {
  write_config(with_startup("show_control"));
  auto& app = start_program();
  ASSERT_TRUE(app.user_close("control").ok());
  auto control = app.window("control");
  EXPECT_FALSE(control->visible);
  EXPECT_FALSE(control->destroyed);
  ASSERT_TRUE(app.get_window("control"));
  // Another window's close request is not held back.
  fw::WindowConfig other;
  // Any label but control will do: this window really is destroyed on close, which shows that the
  // hold depends on the label.
  other.label = "video-browser";
  other.url = "https://example.invalid/";
  ASSERT_TRUE(app.build_window(other).ok());
  ASSERT_TRUE(app.user_close("video-browser").ok());
  EXPECT_TRUE(app.window("video-browser")->destroyed);
}

TEST_F(Startup, ASecondStartBringsTheControlWindowForward) {
  auto& app = start_program();
  // Minimized first, so that the unminimize step has a visible effect to check.
  ASSERT_TRUE(app.user_minimize("control").ok());
  app.second_instance({{"velmora-desktop", "--autostart"}, "/"});
  // Lets the queued work of the second start finish before the window is read.
  app.drain();
  auto control = app.window("control");
  EXPECT_TRUE(control->visible);
  EXPECT_TRUE(control->focused);
  EXPECT_FALSE(control->minimized);
  // Restoring comes before showing and focusing. The user's own minimize is not in this list, so
  // it holds just the program's three calls.
  EXPECT_EQ(control->operations, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

TEST_F(Startup, ExitPrintsSevenLinesAndWaitsInOrder) {
  auto& app = start_program();
  app.exit(0);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(lines_among(kExitLines), kExitLines);
  // Step 1's wait, the wallpaper host's own waits inside its cleanup, then the
  // waits of steps 2, 4 and 5.
  auto waits = loop_waits();
  // The number of waits in the middle is left open; four is the least that gives a first one and a
  // separate last three. A valid run looks like 100, the host's waits, 200, 300, 500.
  ASSERT_GE(waits.size(), 4u);
  EXPECT_EQ(waits.front(), 100);
  EXPECT_EQ(std::vector<long long>(waits.end() - 3, waits.end()), (std::vector<long long>{200, 300, 500}));
}

TEST_F(Startup, ExitWithoutTheWallpaperWindowStillRestoresTheDesktop) {
  auto& app = start_program();
  // With no wallpaper window the host's own waits drop out, so the list below can be exact, while
  // all seven lines are still logged.
  ASSERT_TRUE(app.get_window("wallpaper")->destroy().ok());
  app.exit(0);
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(lines_among(kExitLines), kExitLines);
  EXPECT_EQ(loop_waits(), (std::vector<long long>{100, 200, 300, 500}));
}

}  // namespace
}  // namespace velmora::test
