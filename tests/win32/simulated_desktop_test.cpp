/*
 * Drives a simulated Windows desktop through the Win32 calls the wallpaper code uses and checks
 * the window tree that results. The simulator's state is shared by the whole process, so tests
 * start from sim::reset, often with a build number that decides where the WorkerW lives. Later
 * tests attach a follower to an application window and compare the changes it is told, and the
 * last ones go through the framework's window hooks up to a headless app. Handles of shell windows
 * hold only until the shell is killed and must then be looked up again.
 */
#include "platform/win32/simulated_desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "framework/desktop_windows.h"
#include "framework/headless/headless_app.h"
#include "platform/clock.h"

using namespace velmora;
using namespace velmora::win32;

namespace {

// Looks the window up on each call, so after a shell restart it gives the new handle, not the old
// one.
HWND progman() { return FindWindowW(L"Progman", nullptr); }

// Everything but the build keeps its default. The tests use 19045 for the older layout and 26100
// for the 24H2 one.
sim::DesktopOptions on_build(DWORD build) {
  sim::DesktopOptions o;
  o.version.build = build;
  return o;
}

// Dereferences the info at once, so h must be a window the simulator knows.
std::wstring class_of(HWND h) { return sim::info(h)->class_name; }

// What a followed window's real window is told, one line per change.
struct Told {
  std::vector<std::string> lines;
  // The lambda keeps a pointer to this object, so the Told must stay in place for as long as its
  // window may be reported on.
  sim::AppWindowFollower follower() {
    // Only the new state is written down, for example "0,0 1920x1080 shown above".
    return [this](HWND, const sim::AppWindowState&, const sim::AppWindowState& now) {
      lines.push_back(std::to_string(now.x) + "," + std::to_string(now.y) + " " +
                      std::to_string(now.width) + "x" + std::to_string(now.height) +
                      (now.visible ? " shown" : " hidden") + (now.beneath_icons ? " beneath" : " above"));
    };
  }
  // Empties the list as it hands it over, so a second take() gives only what was told since the
  // first.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(SimulatedDesktop, ShellDrawsProgmanWithTheIconViewAtTheBottom) {
  sim::reset();
  HWND p = progman();
  ASSERT_TRUE(p);
  // The list runs from front to back, so back() is the bottom window.
  EXPECT_EQ(sim::top_level().back(), p);
  HWND view = FindWindowExW(p, nullptr, L"SHELLDLL_DefView", nullptr);
  ASSERT_TRUE(view);
  // FindWindowExW looks at direct children only, so this proves the list sits inside the view and
  // not beside it.
  EXPECT_TRUE(FindWindowExW(view, nullptr, L"SysListView32", nullptr));
  EXPECT_EQ(sim::info(view)->pid, sim::shell_pid());
}

TEST(SimulatedDesktop, SpawnMessageAddsATopLevelWorkerWBehindTheIconHostBefore24H2) {
  sim::reset(on_build(19045));
  HWND p = progman();
  // Progman holds the icons: a new WorkerW goes right behind it, once.
  for (int i = 0; i < 2; ++i) EXPECT_NE(SendMessageTimeoutW(p, 0x052C, 0, 0, SMTO_BLOCK, 100, nullptr), 0);
  auto top = sim::top_level();
  ASSERT_GE(top.size(), 2u);
  // Second from the end is directly in front of the last, so Progman and the WorkerW are
  // neighbours with nothing between them.
  EXPECT_EQ(top[top.size() - 2], p);
  EXPECT_EQ(class_of(top.back()), L"WorkerW");
  // The message went out twice, and a count of 1 shows the second one reused what the first had
  // made.
  EXPECT_EQ(std::count_if(top.begin(), top.end(), [](HWND h) { return class_of(h) == L"WorkerW"; }), 1);
  EXPECT_TRUE(sim::children(p).size() == 1);  // only the icon view
}

TEST(SimulatedDesktop, SpawnMessageOn24H2KeepsTheWorkerWAChildOfProgman) {
  sim::reset(on_build(26100));
  HWND p = progman();
  // Taken before any message is sent: on this build the WorkerW is there from the start, behind
  // the icon view.
  auto kids = sim::children(p);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(class_of(kids[0]), L"SHELLDLL_DefView");
  EXPECT_EQ(class_of(kids[1]), L"WorkerW");
  SendMessageTimeoutW(p, 0x052C, 0, 0, SMTO_BLOCK, 100, nullptr);
  EXPECT_EQ(sim::children(p).size(), 2u);
  // With a null parent only top-level windows are searched, so finding nothing means the WorkerW
  // did not move out of Progman.
  EXPECT_FALSE(FindWindowExW(nullptr, nullptr, L"WorkerW", nullptr));
}

TEST(SimulatedDesktop, GetParentOfAPopupNamesItsOwnerAsOnWindows) {
  sim::reset();
  HWND p = progman();
  HWND w = sim::create_app_window("wallpaper");
  SetWindowLongW(w, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
  ASSERT_EQ(SetParent(w, p) != nullptr, true);
  // A popup is asked for its owner, and this one has none, so the answer is null although the tree
  // has it under Progman. Code that checks an attach with GetParent has to set WS_CHILD first.
  EXPECT_EQ(GetParent(w), nullptr);
  EXPECT_EQ(sim::info(w)->parent, p);
  // The style alone changes the answer; the window is not moved in the tree.
  SetWindowLongW(w, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE));
  EXPECT_EQ(GetParent(w), p);
  // SetParent answers the previous parent; for a top-level window the desktop.
  HWND previous = SetParent(w, nullptr);
  EXPECT_EQ(previous, p);
  // The window was top-level, yet the result is not null. That lets the other tests read a null
  // from SetParent as failure.
  EXPECT_TRUE(IsWindow(SetParent(w, p)));
}

TEST(SimulatedDesktop, FindWindowExWalksSiblingsInZOrderAfterTheGivenOne) {
  sim::reset();
  sim::WindowSpec spec;
  spec.class_name = L"WorkerW";
  // New windows go in front of older ones, so the order ends up c, b, a.
  HWND a = sim::create_window(spec);
  spec.class_name = L"Other";
  HWND b = sim::create_window(spec);  // in front of a
  spec.class_name = L"WorkerW";
  HWND c = sim::create_window(spec);  // in front of b
  EXPECT_EQ(FindWindowExW(nullptr, nullptr, L"WorkerW", nullptr), c);
  // The search goes on after a window of any class.
  EXPECT_EQ(FindWindowExW(nullptr, b, L"WorkerW", nullptr), a);
  // The search starts behind the given window and does not wrap round, so c is not found again.
  EXPECT_EQ(FindWindowExW(nullptr, a, L"WorkerW", nullptr), nullptr);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  // Class names match without regard to case, as window classes do.
  EXPECT_EQ(FindWindowW(L"progman", nullptr), progman());
  // Class and title must both match when both are given.
  EXPECT_EQ(FindWindowW(L"Progman", L"Somebody else"), nullptr);
}

TEST(SimulatedDesktop, SetWindowPosOrdersSiblingsAndIgnoresStrangers) {
  sim::reset(on_build(26100));
  HWND p = progman();
  auto kids = sim::children(p);  // view, workerw
  HWND w = sim::create_app_window("wallpaper");
  SetWindowLongW(w, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE));
  SetParent(w, p);  // in front
  // The second argument is the window to go behind, so w lands between the view and the WorkerW.
  ASSERT_TRUE(SetWindowPos(w, kids[0], 0, 0, 0, 0, 0x13));
  EXPECT_EQ(sim::children(p), (std::vector<HWND>{kids[0], w, kids[1]}));
  // The WorkerW is already last, so the order checked below stays the same.
  ASSERT_TRUE(SetWindowPos(kids[1], HWND_BOTTOM, 0, 0, 0, 0, 0x13));
  // With these flags the null does not bring w to the front: it takes the new size and keeps its
  // place.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 1280, 720, 0x74));
  EXPECT_EQ(sim::info(w)->width, 1280);
  EXPECT_EQ(sim::children(p), (std::vector<HWND>{kids[0], w, kids[1]}));
  // A window that is no sibling does not move it.
  HWND lone = sim::create_window({L"Lone"});
  // The call still succeeds; only the reordering is dropped.
  ASSERT_TRUE(SetWindowPos(w, lone, 0, 0, 0, 0, 0x13));
  EXPECT_EQ(sim::children(p), (std::vector<HWND>{kids[0], w, kids[1]}));
  EXPECT_FALSE(SetWindowPos(from_handle_value(12345), nullptr, 0, 0, 0, 0, 0x13));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SimulatedDesktop, AHungShellTimesOutOrIsAbandonedAtOnce) {
  sim::reset();
  std::vector<std::chrono::milliseconds> waits;
  // Records the waits instead of sleeping, so the test takes no real time. The lambda refers to
  // the local vector, so the sleeper is taken out again before the test ends.
  clock::set_sleeper([&](std::chrono::milliseconds d) { waits.push_back(d); });
  sim::set_shell_hung(true);
  EXPECT_EQ(SendMessageTimeoutW(progman(), 0x052C, 0, 0, SMTO_BLOCK, 100, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  // The abort flag gives up without waiting, so 500 never reaches the list and only the 100 of the
  // first call is in it.
  EXPECT_EQ(SendMessageTimeoutW(progman(), 0x052C, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 500, nullptr), 0);
  clock::set_sleeper(nullptr);
  EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100)}));
  // Nothing was answered: no WorkerW appeared.
  EXPECT_FALSE(FindWindowW(L"WorkerW", nullptr));
}

TEST(SimulatedDesktop, KillingTheShellHandsOurChildBackHiddenAndRestartRedraws) {
  sim::reset();
  HWND p = progman();
  HWND w = sim::create_app_window("wallpaper");
  // Shown first, so that finding it hidden afterwards can only come from the kill.
  sim::set_app_window_visible(w, true);
  SetParent(w, p);
  std::string before_kill_tree = sim::describe_tree();
  sim::kill_shell();
  EXPECT_FALSE(IsWindow(p));
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(sim::info(w)->parent, nullptr);
  EXPECT_FALSE(IsWindowVisible(w));
  // The child windows inside our own window survive together with it.
  EXPECT_TRUE(IsWindow(FindWindowExW(w, nullptr, L"Chrome_WidgetWin_0", nullptr)));
  sim::start_shell();
  EXPECT_TRUE(progman());
  EXPECT_NE(progman(), p);
  // The reset counts as the first start and start_shell as the second.
  EXPECT_EQ(sim::shell_starts(), 2);
  EXPECT_NE(before_kill_tree, sim::describe_tree());
}

TEST(SimulatedDesktop, VersionCallAnswersOrFailsAsConfigured) {
  using Kind = sim::VersionAnswer::Kind;
  // The rows fail one stage later each time: no module, no export, then a call that returns an
  // error status. The loop stops a case at the stage where it fails.
  struct Case {
    Kind kind;
    bool module, proc;
    LONG status;
  } cases[] = {{Kind::Answer, true, true, 0},
               {Kind::NoModule, false, false, 0},
               {Kind::NoExport, true, false, 0},
               {Kind::CallFails, true, true, LONG(0xC0000001)}};
  for (const auto& c : cases) {
    sim::reset();
    sim::set_version({c.kind, 10, 0, 26100});
    HMODULE m = GetModuleHandleW(L"ntdll.dll");
    EXPECT_EQ(m != nullptr, c.module);
    if (!m) continue;
    FARPROC f = GetProcAddress(m, "RtlGetVersion");
    EXPECT_EQ(f != nullptr, c.proc);
    if (!f) continue;
    OSVERSIONINFOW info{};
    // The callee identifies the structure by its size, so this has to be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_EQ(reinterpret_cast<RtlGetVersionFn>(f)(&info), c.status);
    if (c.status == 0) {
      EXPECT_EQ(info.dwBuildNumber, 26100u);
    }
  }
}

TEST(SimulatedDesktop, FrameworkWindowsGetAHostWithAWebViewChain) {
  sim::reset();
  auto hooks = fw::simulated_window_hooks();
  // The hooks pass handles as plain integers, so they are converted on the way in and out.
  HWND w = from_handle_value(hooks.created("wallpaper"));
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(sim::info(w)->pid, sim::own_pid());
  EXPECT_FALSE(IsWindowVisible(w));
  hooks.visibility_changed(handle_value(w), true);
  EXPECT_TRUE(IsWindowVisible(w));
  // The innermost window of the web view chain; destroying the host must take it down too.
  HWND leaf = sim::find_class(L"Chrome_RenderWidgetHostHWND");
  ASSERT_TRUE(leaf);
  hooks.destroyed(handle_value(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(leaf));
}

TEST(SimulatedDesktop, ConcurrentCallsKeepTheTreeConsistent) {
  sim::reset();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      HWND w = sim::create_app_window("w" + std::to_string(t));
      for (int i = 0; i < 2000; ++i) {
        // Odd rounds attach and even rounds detach. The shell may be down or die between the
        // lookup and the call, so the handle can be null or stale and the result is not checked.
        SetParent(w, (i % 2) ? progman() : nullptr);
        SetWindowPos(w, HWND_BOTTOM, 0, 0, 10, 10, 0x70);
        // The callback calls back into the simulator, so enumeration has to allow that while other
        // threads change the tree.
        EnumWindows([](HWND h, LPARAM) -> BOOL { return IsWindow(h); }, 0);
      }
    });
  std::thread shell([&] {
    while (!stop) {
      sim::kill_shell();
      sim::start_shell();
    }
  });
  for (auto& th : threads) th.join();
  // Set only after the workers are done, so the shell keeps restarting under them throughout. Each
  // pass ends with start_shell, which is why Progman must exist at the end.
  stop = true;
  shell.join();
  EXPECT_TRUE(progman());
}

TEST(SimulatedDesktop, AFollowedWindowIsToldWhatTheCallsChange) {
  sim::reset(on_build(26100));
  HWND p = progman();
  auto kids = sim::children(p);  // view, workerw
  Told told;
  HWND w = sim::create_app_window("wallpaper", told.follower());
  // The real window's own report and a change of style alone tell nothing.
  sim::set_app_window_visible(w, true);
  SetWindowLongW(w, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE));
  ASSERT_TRUE(SetParent(w, p));  // in front of the icon view: not beneath it yet
  // Attaching changed neither place, size, visibility nor depth as the follower sees them, so
  // there was nothing to tell.
  EXPECT_TRUE(told.take().empty());
  // The steps run in order and build on one another. An empty list means the call left our
  // window's state as it was, as when the WorkerW goes behind it or an already hidden window is
  // hidden again. In the last step the size is passed as 0x0 but SWP_NOSIZE keeps 1920x1080.
  struct Step {
    std::function<void()> call;
    Lines told;
  } steps[] = {
      {[&] { SetWindowPos(w, nullptr, 0, 0, 1920, 1080, 0x74); }, {"0,0 1920x1080 shown above"}},
      {[&] { SetWindowPos(w, kids[0], 0, 0, 0, 0, 0x13); }, {"0,0 1920x1080 shown beneath"}},
      {[&] { SetWindowPos(kids[1], w, 0, 0, 0, 0, 0x4013); }, {}},
      // Another window's move changes ours: the icon view goes behind it.
      {[&] { SetWindowPos(kids[0], w, 0, 0, 0, 0, 0x4013); }, {"0,0 1920x1080 shown above"}},
      {[&] { SetWindowPos(w, kids[0], 0, 0, 0, 0, 0x13); }, {"0,0 1920x1080 shown beneath"}},
      {[&] { ShowWindow(w, SW_HIDE); }, {"0,0 1920x1080 hidden beneath"}},
      {[&] { ShowWindow(w, SW_HIDE); }, {}},
      {[&] { SetWindowPos(w, nullptr, 0, 0, 0, 0, 0x37 | SWP_SHOWWINDOW); },
       {"0,0 1920x1080 shown beneath"}},
      {[&] { SetParent(w, nullptr); }, {"0,0 1920x1080 shown above"}},
      {[&] { SetWindowPos(w, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); },
       {"40,30 1920x1080 shown above"}},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    steps[i].call();
    // Taking after every call ties each line to the step that caused it.
    EXPECT_EQ(told.take(), steps[i].told) << "step " << i;
  }
}

TEST(SimulatedDesktop, AFollowedWindowInsideAWorkerWIsBeneathWhereverTheWorkerWIs) {
  sim::reset(on_build(19045));
  HWND p = progman();
  SendMessageTimeoutW(p, 0x052C, 0, 0, SMTO_BLOCK, 100, nullptr);
  HWND workerw = FindWindowW(L"WorkerW", nullptr);
  ASSERT_TRUE(workerw);
  Told told;
  HWND w = sim::create_app_window("wallpaper", told.follower());
  ASSERT_TRUE(SetParent(w, workerw));
  ASSERT_TRUE(SetWindowPos(w, HWND_BOTTOM, 0, 0, 1920, 1080, 0x70));
  // Places on the screen add up along the parents.
  ASSERT_TRUE(SetWindowPos(workerw, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | 0x4000));
  // One line per call: SetParent puts the still hidden 800x600 window beneath the icons,
  // SetWindowPos sizes and shows it, and moving the WorkerW shifts it from 0,0 to 100,50 although
  // its own offset stays 0,0.
  EXPECT_EQ(told.take(), (Lines{"0,0 800x600 hidden beneath", "0,0 1920x1080 shown beneath",
                                "100,50 1920x1080 shown beneath"}));
  // The shell goes away: the window is handed back to the desktop, hidden.
  sim::kill_shell();
  // Without the WorkerW its 100,50 no longer counts, so the window is back at 0,0.
  EXPECT_EQ(told.take(), Lines{"0,0 1920x1080 hidden above"});
  // A window nobody follows is still moved about as before.
  HWND other = sim::create_app_window("control");
  EXPECT_TRUE(SetWindowPos(other, nullptr, 5, 5, 10, 10, 0x74));
  EXPECT_TRUE(told.take().empty());
}

TEST(SimulatedDesktop, TheFrameworksScreenSizesTheMetricsAndTheShell) {
  // Build 26100 has a WorkerW without the spawn message, so all three shell windows can be checked
  // below.
  sim::reset(on_build(26100));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  auto hooks = fw::simulated_window_hooks();
  hooks.screen_changed(2560, 1440);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 2560);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1440);
  for (HWND shell :
       {progman(), sim::find_class(L"SHELLDLL_DefView"), sim::find_class(L"WorkerW")}) {
    ASSERT_TRUE(shell);
    EXPECT_EQ(sim::info(shell)->width, 2560);
    EXPECT_EQ(sim::info(shell)->height, 1440);
  }
  // A fresh desktop measures what it is configured with again.
  sim::DesktopOptions small;
  small.screen_width = 1280;
  small.screen_height = 720;
  sim::reset(small);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

// The whole way: what the host does to a registered window on the simulated
// desktop reaches the framework's window, and the framework's own visibility
// reports are not told back.
TEST(SimulatedDesktop, CallsOnARegisteredWindowReachTheFramework) {
  sim::reset(on_build(26100));
  // Installed before the app builds its windows, so that they get simulated hosts. The hooks are
  // global and are cleared at the end for the tests that follow.
  fw::set_native_window_hooks(fw::simulated_window_hooks());
  fw::native_window_hooks().screen_changed(2560, 1440);
  {
    fw::AppSpec spec;
    fw::headless::HeadlessApp app(spec);
    ASSERT_TRUE(app.start());
    fw::WindowConfig config;
    config.label = "wallpaper";
    config.url = "wallpaper/index.html";
    config.visible = false;
    auto window = app.build_window(config).value();
    // A second window, there to show that changes to the first are not reported to it.
    ASSERT_TRUE(app.build_window({.label = "control", .url = "control/index.html"}).ok());
    ASSERT_TRUE(window->show());
    HWND hwnd = from_handle_value(window->native_handle().value());
    HWND p = progman();
    HWND view = FindWindowExW(p, nullptr, L"SHELLDLL_DefView", nullptr);
    ASSERT_TRUE(IsWindowVisible(hwnd));

    // The attach on 24H2 builds, as the wallpaper host makes it.
    SetWindowLongW(hwnd, GWL_STYLE, LONG(0x54000000));
    ASSERT_TRUE(SetParent(hwnd, p));
    // The size comes from the metrics, so the 2560x1440 announced above has to show up in the
    // recorded changes.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), 0x74));
    ASSERT_TRUE(SetWindowPos(hwnd, view, 0, 0, 0, 0, 0x13));
    // Changes are compared only after a drain, here and below.
    app.drain();
    EXPECT_EQ(app.window("wallpaper")->desktop_changes,
              (Lines{"position(0,0)", "size(2560x1440)", "beneath(true)", "transparent_for_input(true)"}));

    // Hidden and shown by the framework: the desktop hears it and tells nothing back.
    ASSERT_TRUE(window->hide());
    ASSERT_TRUE(window->show());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Hidden and detached by the desktop: the framework hears it.
    ShowWindow(hwnd, SW_HIDE);
    SetParent(hwnd, nullptr);
    SetWindowPos(hwnd, nullptr, -10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    app.drain();
    // The record is never emptied, so the first four entries are the old ones. The framework's own
    // hide and show left no entry between them and visible(false). The final move reports the size
    // again although it did not change.
    EXPECT_EQ(app.window("wallpaper")->desktop_changes,
              (Lines{"position(0,0)", "size(2560x1440)", "beneath(true)", "transparent_for_input(true)",
                     "visible(false)", "beneath(false)", "transparent_for_input(false)",
                     "position(-10,20)", "size(2560x1440)"}));
    // Out from beneath the icons the window takes the mouse unless it lets it through.
    SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT));
    SetWindowLongW(hwnd, GWL_EXSTYLE, LONG(WS_EX_TOOLWINDOW));
    app.drain();
    auto changes = app.window("wallpaper")->desktop_changes;
    EXPECT_EQ(Lines(changes.end() - 2, changes.end()),
              (Lines{"transparent_for_input(true)", "transparent_for_input(false)"}));
    EXPECT_TRUE(app.window("control")->desktop_changes.empty());
    // The record's own fields stay what the framework was asked.
    EXPECT_TRUE(app.window("wallpaper")->visible);
    // The desktop's ShowWindow is missing here because only calls made through the framework's
    // window count as operations.
    EXPECT_EQ(app.window("wallpaper")->operations, (Lines{"show", "hide", "show"}));
  }
  // Changes after the app has gone reach nobody.
  fw::NativeWindowChange late;
  late.handle = 1;
  late.visible = true;
  fw::report_native_window_change(late);
  fw::set_native_window_hooks({});
}
