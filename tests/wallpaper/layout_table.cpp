/*
 * Holds the table of desktop layouts and plays one row of it against a DesktopDriver. A row's
 * arrange function changes a fresh desktop, the wallpaper is attached once, and the row's check
 * function then inspects the window tree before the log is compared. The driver answers for
 * parents, order and sizes, while styles and class lookups go through the Win32 calls directly, so
 * both must look at the same desktop. Two handles outlive a single function: the saved WorkerW and
 * Progman, which are reset for each row played, and second_of_two, which passes from an arrange to
 * its check.
 */
#include "layout_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "wallpaper/attach.h"
#include "wallpaper/discovery.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/windows_version.h"

namespace velmora::test {
namespace {

using namespace velmora::win32;

HWND progman() { return FindWindowW(L"Progman", nullptr); }
// The cast makes the signed LONG comparable with constants such as 0x94000000, which would
// otherwise be negative.
std::uint32_t style_of(HWND h) { return std::uint32_t(GetWindowLongW(h, GWL_STYLE)); }
std::uint32_t ex_style_of(HWND h) { return std::uint32_t(GetWindowLongW(h, GWL_EXSTYLE)); }

// For attaches that gave up: the window is still a top-level pop-up that takes the mouse. The
// width test tells something only if the driver builds the window at a width other than the
// screen's.
void expect_untouched(DesktopDriver& d, HWND w) {
  EXPECT_EQ(d.parent_of(w), nullptr);
  EXPECT_EQ(style_of(w) & (WS_CHILD | WS_POPUP), WS_POPUP);
  EXPECT_EQ(ex_style_of(w) & WS_EX_TRANSPARENT, 0u);
  EXPECT_NE(d.width_of(w), d.screen_width());
}

// A null expected_workerw accepts any WorkerW, as long as it does not hold the icons. The window
// keeps WS_POPUP inside its parent in this scheme, hence 0x94000000 and not the child style
// 0x54000000.
void expect_in_wallpaper_workerw(DesktopDriver& d, HWND w, HWND expected_workerw) {
  HWND parent = d.parent_of(w);
  ASSERT_TRUE(parent);
  EXPECT_EQ(wallpaper::class_name_of(parent), "WorkerW");
  if (expected_workerw) {
    EXPECT_EQ(parent, expected_workerw);
  }
  EXPECT_EQ(FindWindowExW(parent, nullptr, L"SHELLDLL_DefView", nullptr), nullptr);
  EXPECT_EQ(style_of(w), 0x94000000u);
  EXPECT_EQ(ex_style_of(w), 0x080000A0u);
  EXPECT_EQ(d.children(parent).back(), w);  // at the bottom of its parent
  EXPECT_EQ(d.width_of(w), d.screen_width());
  EXPECT_EQ(d.height_of(w), d.screen_height());
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(IsWindowVisible(FindWindowExW(w, nullptr, L"Chrome_WidgetWin_0", nullptr)));
}

void expect_between_icons_and_workerw(DesktopDriver& d, HWND w) {
  EXPECT_EQ(d.parent_of(w), progman());
  auto kids = d.children(progman());
  // Stops the helper before the fixed indexes below could run past a shorter list.
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(wallpaper::class_name_of(kids[0]), "SHELLDLL_DefView");
  EXPECT_EQ(kids[1], w);
  EXPECT_EQ(wallpaper::class_name_of(kids[2]), "WorkerW");
  EXPECT_EQ(style_of(w), 0x54000000u);
  EXPECT_EQ(ex_style_of(w), 0x080800A0u);
  EXPECT_EQ(d.width_of(w), d.screen_width());
  EXPECT_EQ(d.height_of(w), d.screen_height());
  // The switch to interactive mode works from these two saved handles, so a correct tree alone is
  // not enough.
  EXPECT_EQ(wallpaper::SAVED_WORKERW.get(), kids[2]);
  EXPECT_EQ(wallpaper::SAVED_PROGMAN.get(), progman());
}

// Written by that row's arrange and read by its check, which works because run_layout calls them
// in that order on one desktop.
HWND second_of_two;  // the later of the two WorkerW of that layout

// The version is read from the running system, so the line fits whatever build the driver offers;
// the true or false comes from the row and is what gets tested.
std::string version_line(bool new_scheme) {
  return "Windows 版本: " + wallpaper::version_text(wallpaper::query_windows_version()) +
         "，是否 24H2+: " + (new_scheme ? "true" : "false");
}

}  // namespace

// Rows are filled by position: name, new_scheme, version_unreadable, arrange, check, the lines
// expected in order, and the last line.
std::vector<Layout> layouts() {
  return {
      {"before 24H2", false, false, [](DesktopDriver&) {},
       [](DesktopDriver& d, HWND w) {
         expect_in_wallpaper_workerw(d, w, nullptr);
         // The shell's new WorkerW lies right behind Progman, which holds the icons.
         auto top = d.children(nullptr);
         // The list runs front to back, so the entry after Progman is the window directly behind
         // it. Both asserts are needed before at + 1 is read.
         auto at = std::find(top.begin(), top.end(), progman());
         ASSERT_NE(at, top.end());
         ASSERT_NE(at + 1, top.end());
         EXPECT_EQ(*(at + 1), d.parent_of(w));
       },
       {"已发送 0x052C 消息到 Progman", "在 Progman 下找到 SHELLDLL_DefView", "找到 1 个 WorkerW 窗口",
        "使用全局搜索找到的 WallpaperWorkerW", "使用 Win10/Win11 23H2- 方案",
        "[Win10方案] 当前样式: style=96000000, ex_style=00000080",
        "[Win10方案] 保存原始样式: style=96000000",
        "[Win10方案] 保存原始扩展样式: ex_style=00000080",
        "[Win10方案] 新样式: style=94000000, ex_style=080000A0",
        "[Win10方案] 尝试 SetParent 到 WorkerW...", "[Win10方案] 成功设置窗口位置和大小！",
        // A pop-up names its owner, not its parent, as on Windows.
        "[Win10方案] 最终父窗口: 0"},
       "[Win10方案] 壁纸窗口设置完成！"},
      {"24H2", true, false, [](DesktopDriver&) {}, expect_between_icons_and_workerw,
       {"找到 0 个 WorkerW 窗口", "使用 Windows 11 24H2+ 方案",
        "原样式: style=96000000, ex_style=00000080", "新样式: style=54000000, ex_style=080800A0",
        "成功设置窗口位置和大小！", "成功将壁纸窗口放在 SHELLDLL_DefView 后面",
        "成功将 WorkerW 放在壁纸窗口后面", "已保存 WorkerW 和 Progman 句柄，支持交互模式切换",
        "正在查找 WebView2 子窗口..."},
       "Windows 11 24H2+ 壁纸窗口设置完成！"},
      {"icons hidden", false, false, [](DesktopDriver& d) { d.set_icons_hidden(true); },
       [](DesktopDriver& d, HWND w) { expect_in_wallpaper_workerw(d, w, nullptr); },
       {"在 Progman 下找到 SHELLDLL_DefView", "使用 Win10/Win11 23H2- 方案"},
       "[Win10方案] 壁纸窗口设置完成！"},
      {"icons hidden on 24H2", true, false, [](DesktopDriver& d) { d.set_icons_hidden(true); },
       expect_between_icons_and_workerw, {"在 Progman 下找到 SHELLDLL_DefView"},
       "Windows 11 24H2+ 壁纸窗口设置完成！"},
      {"no Progman", false, false, [](DesktopDriver& d) { d.kill_shell(); }, expect_untouched, {},
       "未找到 Progman！"},
      {"no Progman on 24H2", true, false, [](DesktopDriver& d) { d.kill_shell(); },
       expect_untouched, {}, "未找到 Progman！"},
      {"hung shell", false, false, [](DesktopDriver& d) { d.set_shell_hung(true); },
       expect_untouched,
       {"已发送 0x052C 消息到 Progman", "找到 0 个 WorkerW 窗口", "在 Progman 下查找 WorkerW...",
        "未找到 WallpaperWorkerW"},
       "未找到 WallpaperWorkerW！"},
      {"hung shell on 24H2", true, false, [](DesktopDriver& d) { d.set_shell_hung(true); },
       [](DesktopDriver& d, HWND w) { EXPECT_EQ(d.parent_of(w), progman()); },
       {"已发送 0x052C 消息到 Progman"}, "Windows 11 24H2+ 壁纸窗口设置完成！"},
      {"two WorkerW without an icon host", false, false,
       [](DesktopDriver& d) {
         // Gives the order Progman, first, second. The attach must choose the second, so a search
         // that stops at the first WorkerW fails this row.
         HWND first = d.add_workerw(progman());
         second_of_two = d.add_workerw(first);
       },
       [](DesktopDriver& d, HWND w) { expect_in_wallpaper_workerw(d, w, second_of_two); },
       {"找到 2 个 WorkerW 窗口", "使用全局搜索找到的 WallpaperWorkerW"},
       "[Win10方案] 壁纸窗口设置完成！"},
      {"version unreadable", false, true, [](DesktopDriver&) {},
       [](DesktopDriver& d, HWND w) { expect_in_wallpaper_workerw(d, w, nullptr); },
       {"Windows 版本: 10.0.19041，是否 24H2+: false", "使用 Win10/Win11 23H2- 方案"},
       "[Win10方案] 壁纸窗口设置完成！"},
  };
}

// Returns false only when the driver refuses the layout. Failures found later are recorded with
// gtest and still return true, so the caller counts the row as run.
bool run_layout(DesktopDriver& driver, const Layout& layout) {
  if (!driver.fresh_desktop(layout.new_scheme, layout.version_unreadable)) return false;
  // Handles saved by an earlier row belong to windows of a desktop that has been replaced.
  wallpaper::reset_saved_state();
  layout.arrange(driver);
  auto window = driver.wallpaper();
  if (!window) {
    ADD_FAILURE() << "no wallpaper window";
    return true;
  }
  HWND w = driver.hwnd_of(*window);
  // Drops what the setup logged, so that lines.front() below is the first line of the attach.
  driver.take_lines();

  wallpaper::attach_wallpaper_window(*window);

  layout.check(driver, w);
  auto lines = driver.take_lines();
  if (lines.empty()) {
    ADD_FAILURE() << "nothing logged";
    return true;
  }
  EXPECT_EQ(lines.front(), "窗口句柄: " + wallpaper::handle_text(w));
  EXPECT_EQ(lines.back(), layout.last_line);
  std::vector<std::string> expected{"屏幕分辨率: " + std::to_string(driver.screen_width()) + "x" +
                                        std::to_string(driver.screen_height())};
  // A row with an unreadable version lists its own version line, since the text comes from a
  // fallback there.
  if (!layout.version_unreadable) expected.push_back(version_line(layout.new_scheme));
  expected.insert(expected.end(), layout.lines.begin(), layout.lines.end());
  auto from = lines.begin();
  for (const auto& line : expected) {
    // Each search starts after the previous match, so extra lines may lie between but the order
    // must hold: expecting A, C passes on A, B, C and fails on C, A. After a miss the start stays
    // put, so one absent line does not make the following ones fail too.
    auto at = std::find(from, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "missing or out of order: " << line;
    if (at != lines.end()) from = at + 1;
  }
  return true;
}

}  // namespace velmora::test
