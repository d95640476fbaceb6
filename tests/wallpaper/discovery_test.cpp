/*
 * Checks the searches by which the host finds the icon view, the WorkerW to put the wallpaper in,
 * the web view's child window and a window's native handle. Each test arranges a few windows on
 * the simulated desktop, where front-to-back order decides which is seen first. As several steps
 * of a search can give the same window, the log lines are compared as well to tell which step
 * found it.
 */
#include "wallpaper/discovery.h"

#include "desktop_fixture.h"

using namespace velmora;
using namespace velmora::win32;

namespace {

class Discovery : public test::WallpaperTest {
 protected:
  // Without `behind`, a new window goes in front of the existing ones and is therefore enumerated
  // before them.
  HWND top(const wchar_t* cls, HWND behind = nullptr, bool at_bottom = false) {
    sim::WindowSpec s;
    s.class_name = cls;
    s.behind = behind;
    s.at_bottom = at_bottom;
    return sim::create_window(s);
  }
  HWND child(HWND parent, const wchar_t* cls) {
    sim::WindowSpec s;
    s.class_name = cls;
    s.parent = parent;
    s.style = WS_CHILD | WS_VISIBLE;
    return sim::create_window(s);
  }
  void move_view_to(HWND host) {
    HWND view = sim::find_class(L"SHELLDLL_DefView");
    // Moves the existing view instead of making a second one, so its handle stays valid for the
    // comparisons and no copy remains under Progman.
    SetParent(view, host);
  }
};

}  // namespace

TEST_F(Discovery, ShellViewUnderProgmanThenUnderAWorkerWThenAnywhere) {
  HWND view = sim::find_class(L"SHELLDLL_DefView");
  EXPECT_EQ(wallpaper::find_shell_view(), view);
  EXPECT_TRUE(logged("在 Progman 下找到 SHELLDLL_DefView"));

  // The icon view lives in a top-level WorkerW (behind another, empty one).
  HWND empty = top(L"WorkerW");
  // Placed behind the empty one, so the search has to go past a WorkerW without the view instead
  // of stopping at the first.
  HWND host = top(L"WorkerW", empty);
  move_view_to(host);
  take_lines();
  EXPECT_EQ(wallpaper::find_shell_view(), view);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"在 WorkerW 下找到 SHELLDLL_DefView"});

  // Only the enumeration of all top-level windows finds it, silently.
  HWND other = top(L"SomeShellHost");
  // The host's class is neither Progman nor WorkerW, so both earlier steps come up empty.
  move_view_to(other);
  EXPECT_EQ(wallpaper::find_shell_view(), view);
  EXPECT_TRUE(take_lines().empty());

  sim::destroy_window(view);
  EXPECT_EQ(wallpaper::find_shell_view(), std::nullopt);
}

TEST_F(Discovery, WallpaperWorkerWIsTheLastTopLevelCandidate) {
  HWND progman = wallpaper::find_progman();
  HWND first = top(L"WorkerW", progman);
  HWND second = top(L"WorkerW", first);
  HWND icons = top(L"WorkerW");  // in front of all
  child(icons, L"SHELLDLL_DefView");
  take_lines();
  // Front to back the candidates are icons, first, second. The one holding the icon view is ruled
  // out, and of the other two the later one wins.
  EXPECT_EQ(wallpaper::find_wallpaper_workerw(progman), second);
  EXPECT_EQ(take_lines(),
            (std::vector<std::string>{
                "找到 3 个 WorkerW 窗口",
                "  IconsWorkerW (包含 SHELLDLL_DefView): " + wallpaper::handle_text(icons),
                "  WallpaperWorkerW (不包含 SHELLDLL_DefView): " + wallpaper::handle_text(first),
                "  WallpaperWorkerW (不包含 SHELLDLL_DefView): " + wallpaper::handle_text(second),
                "使用全局搜索找到的 WallpaperWorkerW"}));
}

TEST_F(Discovery, WithoutTopLevelWorkerWTheChildOfProgmanWithoutIconsIsTaken) {
  desktop_on(26100);
  HWND progman = wallpaper::find_progman();
  // On this build the worker is a child of Progman and the last in its order, behind the icon
  // view.
  HWND worker = sim::children(progman).back();
  take_lines();
  EXPECT_EQ(wallpaper::find_wallpaper_workerw(progman), worker);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{
                              "找到 0 个 WorkerW 窗口", "在 Progman 下查找 WorkerW...",
                              "在 Progman 下找到 WallpaperWorkerW: " + wallpaper::handle_text(worker)}));
}

TEST_F(Discovery, AWindowWhoseClassOnlyStartsWithWorkerWIsNotTaken) {
  HWND progman = wallpaper::find_progman();
  HWND icons = top(L"WorkerW");
  move_view_to(icons);
  // The real WorkerW now holds the icons and is ruled out, which leaves this lookalike as the only
  // window a loose class comparison could pick.
  top(L"WorkerWX", icons);
  take_lines();
  EXPECT_EQ(wallpaper::find_wallpaper_workerw(progman), std::nullopt);
  auto lines = take_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "未找到 WallpaperWorkerW");
}

TEST_F(Discovery, WebView2ChildIsTheFirstDescendantNamingChromeWebViewOrMicrosoft) {
  HWND host = top(L"Host");
  child(host, L"Chrome_WidgetWin_1");  // behind the next child: enumerated later
  HWND plain = child(host, L"Plain");
  HWND deep = child(plain, L"LegacyMicrosoft");  // ends in "Microsoft": counts
  // The search goes down into Plain, the child in front, before it reaches its sibling. That is
  // why the deeper window wins over Chrome_WidgetWin_1.
  EXPECT_EQ(wallpaper::find_webview2_child(host), deep);
  EXPECT_EQ(wallpaper::find_webview2_child(plain), deep);
  // The window asked about is not a candidate itself: its own class would match, but it has no
  // descendants.
  EXPECT_EQ(wallpaper::find_webview2_child(deep), std::nullopt);
  // Case matters.
  HWND lower = top(L"Host2");
  child(lower, L"chrome_widget");
  EXPECT_EQ(wallpaper::find_webview2_child(lower), std::nullopt);
}

TEST_F(Discovery, ResolvingTheHandleReportsEachFailure) {
  auto window = wallpaper();
  ASSERT_TRUE(window);
  HWND hwnd = hwnd_of(*window);
  take_lines();
  EXPECT_EQ(wallpaper::resolve_window_handle(*window, true), hwnd);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"窗口句柄: " + wallpaper::handle_text(hwnd)});

  // The desktop lost the window behind the framework's back.
  sim::destroy_window(hwnd);
  // The framework still hands out the old handle, so the failure comes from checking it against
  // the desktop.
  EXPECT_EQ(wallpaper::resolve_window_handle(*window), std::nullopt);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"窗口句柄无效！"});

  // A window the framework has no desktop window for.
  fw::set_native_window_hooks({});
  // Built after the hooks were cleared, so no desktop window was made for it and it has no handle
  // of the expected kind.
  auto bare = app().build_window({.label = "bare", .url = "x.html"});
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(wallpaper::resolve_window_handle(**bare), std::nullopt);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"非 Windows 窗口句柄"});

  // The test still holds the window object, but the framework no longer knows the window, so
  // asking for the handle fails and the framework's error text ends up in the log line.
  ASSERT_TRUE(window->destroy().ok());
  EXPECT_EQ(wallpaper::resolve_window_handle(*window), std::nullopt);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"获取窗口句柄失败: window not found"});
}
