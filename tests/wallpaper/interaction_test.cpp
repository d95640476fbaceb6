/*
 * Sends the interaction commands to a simulated desktop and compares what they leave behind: the
 * order of Progman's children, the style words of the wallpaper window and the logged lines. A
 * test places the window with attach_wallpaper_window first when a switch is meant to work,
 * because on 24H2 the attach saves the WorkerW and Progman handles that both directions of the
 * switch look up. take_lines empties the log between steps, so a comparison that follows sees the
 * lines of the later calls alone. Tests that do not call desktop_on run on build 19041, the older
 * scheme.
 */
#include "wallpaper/interaction.h"

#include "desktop_fixture.h"
#include "wallpaper/attach.h"
#include "wallpaper/discovery.h"
#include "wallpaper/saved_state.h"

using namespace velmora;
using namespace velmora::win32;

namespace {

class Interaction : public test::WallpaperTest {
 protected:
  static HWND progman() { return FindWindowW(L"Progman", nullptr); }
  static std::wstring cls(HWND h) { return sim::info(h)->class_name; }
};

}  // namespace

TEST_F(Interaction, On24H2TheWallpaperGoesAboveTheIconsAndBackWithItsStyles) {
  desktop_on(26100);
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  HWND view = sim::find_class(L"SHELLDLL_DefView");
  HWND worker = *wallpaper::SAVED_WORKERW.get();
  // Children are listed front to back, so the icons cover the wallpaper and the wallpaper covers
  // the WorkerW. Interactive mode only swaps the first two entries.
  auto behind_icons = std::vector<HWND>{view, w, worker};
  ASSERT_EQ(sim::children(progman()), behind_icons);
  take_lines();

  for (int round = 0; round < 2; ++round) {  // enabling twice ends the same
    auto enabled = call("enable_wallpaper_interaction");
    ASSERT_TRUE(enabled.settled);
    EXPECT_TRUE(enabled.ok) << enabled.text;
    EXPECT_EQ(enabled.text, "null");
    EXPECT_EQ(sim::info(w)->parent, progman());
    EXPECT_EQ(sim::children(progman()), (std::vector<HWND>{w, view, worker}));
    // 0x94000000 is WS_POPUP, WS_VISIBLE and WS_CLIPSIBLINGS; the attached window has 0x54000000,
    // with WS_CHILD in place of WS_POPUP. The parent stays Progman although the window is now a
    // pop-up.
    EXPECT_EQ(sim::info(w)->style, 0x94000000u);
    // Without WS_EX_TRANSPARENT (0x20) the window can take the mouse: 0x080800A0 becomes
    // 0x08080080, and the layered, no-activate and tool-window bits stay.
    EXPECT_EQ(sim::info(w)->ex_style, 0x08080080u);
  }
  // Holds the lines of both rounds, so front() comes from the first enable and back() from the
  // second.
  auto lines = take_lines();
  EXPECT_EQ(lines.front(), "启用壁纸交互模式...");
  EXPECT_TRUE(logged("窗口样式已修改为 POPUP: 94000000"));
  EXPECT_TRUE(logged("扩展样式已修改（移除透明）: 08080080"));
  EXPECT_TRUE(logged("成功将 SHELLDLL_DefView 放在壁纸窗口后面"));
  EXPECT_EQ(lines.back(), "壁纸交互模式已启用");

  auto disabled = call("disable_wallpaper_interaction");
  EXPECT_TRUE(disabled.ok);
  EXPECT_EQ(sim::children(progman()), behind_icons);
  EXPECT_EQ(sim::info(w)->style, 0x54000000u);
  EXPECT_EQ(sim::info(w)->ex_style, 0x080800A0u);
  lines = take_lines();
  // The whole list is compared, so an added, dropped or reordered log line fails here. The handle
  // is formatted at run time because its value is not fixed.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "禁用壁纸交互模式...", "Windows 版本: 10.0.26100，是否 24H2+: true",
                       "将壁纸窗口恢复到桌面图标下面...", "在 Progman 下找到 SHELLDLL_DefView",
                       "当前样式: style=94000000, ex_style=08080080",
                       "新样式: style=54000000, ex_style=080800A0", "使用 Windows 11 24H2+ 恢复方案",
                       "SetParent 成功！父窗口 Progman: " + wallpaper::handle_text(progman()),
                       "成功将 WorkerW 放到最底层", "成功将壁纸窗口放在 SHELLDLL_DefView 后面",
                       "成功将 WorkerW 放在壁纸窗口后面", "壁纸窗口已恢复到桌面图标下面！",
                       "当前层级：WorkerW → 壁纸窗口 → SHELLDLL_DefView（桌面图标）",
                       "壁纸交互模式已禁用"}));
}

// The two commands treat an old build differently. Enable checks the version before it logs
// anything and answers with an error, while disable runs, finds no saved handles even though the
// window was attached, and still answers ok. The tree must be the same after both.
TEST_F(Interaction, OlderBuildsRefuseInteractiveModeBeforeDoingAnything) {
  auto window = wallpaper();
  wallpaper::attach_wallpaper_window(*window);
  auto tree = sim::describe_tree();
  take_lines();
  auto enabled = call("enable_wallpaper_interaction");
  EXPECT_FALSE(enabled.ok);
  EXPECT_EQ(enabled.text, "交互模式需要 Windows 11 24H2 或更高版本");
  EXPECT_TRUE(take_lines().empty());

  auto disabled = call("disable_wallpaper_interaction");
  EXPECT_TRUE(disabled.ok);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{
                              "禁用壁纸交互模式...", "Windows 版本: 10.0.19041，是否 24H2+: false",
                              "将壁纸窗口恢复到桌面图标下面...", "未找到保存的 WorkerW 或 Progman，无法恢复！",
                              "壁纸交互模式已禁用"}));
  EXPECT_EQ(sim::describe_tree(), tree);
}

TEST_F(Interaction, MissingWindowOrHandlesAreReportedAsThePartsSay) {
  desktop_on(26100);
  // No wallpaper window: only enable fails.
  auto enabled = call("enable_wallpaper_interaction");
  EXPECT_FALSE(enabled.ok);
  EXPECT_EQ(enabled.text, "未找到壁纸窗口！");
  EXPECT_TRUE(call("disable_wallpaper_interaction").ok);
  EXPECT_TRUE(logged("未找到壁纸窗口！"));
  EXPECT_TRUE(call("set_wallpaper_click_through", R"({"enable":true})").ok);
  take_lines();

  // Before the first attach saved the handles: logged, answered null, nothing changed.
  auto window = wallpaper();
  // Taken with the window built but not yet attached, so a switch that moved it without saved
  // handles would show as a difference.
  auto tree = sim::describe_tree();
  enabled = call("enable_wallpaper_interaction");
  EXPECT_TRUE(enabled.ok);
  EXPECT_TRUE(logged("未找到保存的 WorkerW 或 Progman，无法切换到交互模式！"));
  EXPECT_EQ(take_lines().back(), "壁纸交互模式已启用");
  EXPECT_EQ(sim::describe_tree(), tree);
}

TEST_F(Interaction, ClickThroughTogglesTheTransparentBitOnTheWindowAndItsWebView) {
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  HWND web = *wallpaper::find_webview2_child(w);
  EXPECT_EQ(cls(web), L"Chrome_WidgetWin_0");
  take_lines();

  EXPECT_TRUE(call("set_wallpaper_click_through", R"({"enable":false})").ok);
  // Only bit 0x20 goes: 0x080000A0 becomes 0x08000080. The layered bit 0x00080000 is absent
  // because this is the older scheme's attach.
  EXPECT_EQ(sim::info(w)->ex_style, 0x08000080u);
  EXPECT_EQ(sim::info(web)->ex_style & 0x20u, 0u);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"当前扩展样式: 080000A0, 设置穿透: false",
                                                    "WebView2 窗口穿透设置完成", "鼠标穿透设置完成: false"}));
  EXPECT_TRUE(call("set_wallpaper_click_through", R"({"enable":true})").ok);
  EXPECT_EQ(sim::info(w)->ex_style, 0x080000A0u);
  EXPECT_EQ(sim::info(web)->ex_style & 0x20u, 0x20u);
  take_lines();

  // Without a web view child only the window's own style changes.
  for (HWND c : sim::children(w)) sim::destroy_window(c);
  EXPECT_TRUE(call("set_wallpaper_click_through", R"({"enable":false})").ok);
  EXPECT_EQ(sim::info(w)->ex_style, 0x08000080u);
  // The WebView2 line seen in the first call is missing here, which shows that the child's step
  // was skipped and not merely without effect.
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"当前扩展样式: 080000A0, 设置穿透: false",
                                                    "鼠标穿透设置完成: false"}));

  // The argument must be a boolean.
  auto wrong = call("set_wallpaper_click_through", R"({"enable":"true"})");
  EXPECT_FALSE(wrong.ok);
  EXPECT_NE(wrong.text.find("invalid args `enable` for command `set_wallpaper_click_through`"),
            std::string::npos)
      << wrong.text;
  // The last valid call left the bit cleared, so a string "true" accepted as a boolean would show
  // up here as 0x080000A0.
  EXPECT_EQ(sim::info(w)->ex_style, 0x08000080u);
}

// Attaching again must undo the interactive order and styles by itself, with no disable call
// before it: the icons return to the front, the window follows them, and 0x20 is set again.
TEST_F(Interaction, AReattachEndsInteractiveMode) {
  desktop_on(26100);
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  ASSERT_TRUE(call("enable_wallpaper_interaction").ok);
  wallpaper::attach_wallpaper_window(*window);
  HWND view = sim::find_class(L"SHELLDLL_DefView");
  EXPECT_EQ(sim::children(progman()).front(), view);
  EXPECT_EQ(sim::children(progman())[1], w);
  EXPECT_EQ(sim::info(w)->ex_style, 0x080800A0u);
}
