// The layout table against a real window manager: Wine's user32, with the shell's
// windows drawn by a stand-in shell on a thread of its own that answers Progman's
// message 0x052C the way the build the prefix reports does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "framework/framework.h"
#include "layout_table.h"
#include "platform/clock.h"
#include "support/bare_app.h"
#include "support/log_capture.h"
#include "wallpaper/attach.h"
#include "wallpaper/interaction.h"
#include "wallpaper/saved_state.h"
#include "wallpaper/windows_version.h"

using namespace velmora;

namespace {

// Posted to the shell's thread, not to a window; lParam carries a heap-allocated std::function
// that the receiving loop deletes.
constexpr UINT kRunTask = WM_APP + 1;
constexpr UINT kSpawnWorkerW = 0x052C;

// Null stands for the desktop, whose children are the top-level windows. GW_CHILD gives the
// frontmost child and GW_HWNDNEXT the one behind it, so the result runs front to back.
std::vector<HWND> children_of(HWND parent) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(parent ? parent : GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    out.push_back(h);
  return out;
}

// Looks at direct children only, so a window whose grandchild has the class does not count.
bool has_child(HWND parent, const wchar_t* cls) {
  return FindWindowExW(parent, nullptr, cls, nullptr) != nullptr;
}

bool is_class(HWND h, const wchar_t* cls) {
  wchar_t name[256] = {};
  GetClassNameW(h, name, 256);
  return wcscmp(name, cls) == 0;
}

// The shell: its windows live on its own thread, which pumps their messages.
class StandInShell {
 public:
  StandInShell() {
    // Manual reset: once set it stays set, and a wait returns at once until hang() resets it.
    unhang_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::promise<DWORD> started;
    auto id = started.get_future();
    thread_ = std::thread([this, &started] { loop(started); });
    // Blocks until the loop has its message queue and hands over its id, so later posts have
    // somewhere to go.
    thread_id_ = id.get();
  }
  ~StandInShell() {
    // A hung thread would never read WM_QUIT and join() would not return, so it is released first.
    // The event is closed after the join because the thread may be waiting on it until then.
    SetEvent(unhang_);
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    CloseHandle(unhang_);
  }

  // Runs fn on the shell's thread and waits for it (after what was queued before).
  void run(std::function<void()> fn) {
    // The task refers to locals of this call, which works because the call does not return before
    // the task is done. It must come from another thread, and not while the shell is hung, or the
    // wait has no end.
    std::promise<void> done;
    auto finished = done.get_future();
    post([&] {
      fn();
      done.set_value();
    });
    pump_until(finished);
  }

  void start(bool new_scheme) {
    new_scheme_ = new_scheme;
    run([this] {
      int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
      // Passes this as the creation parameter, from which progman_proc later finds the shell
      // object.
      HWND progman = CreateWindowExW(0, L"Progman", L"Program Manager",
                                     WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                     w, h, nullptr, nullptr, nullptr, this);
      // Progman lies behind the other top-level windows, as a desktop does.
      SetWindowPos(progman, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      HWND view = CreateWindowExW(0, L"SHELLDLL_DefView", L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, w,
                                  h, progman, nullptr, nullptr, nullptr);
      CreateWindowExW(0, L"SysListView32", L"FolderView",
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, w, h, view,
                      nullptr, nullptr, nullptr);
      // In the new scheme the WorkerW is there from the start, so even a shell that hangs before
      // the attach has one under Progman. In the older scheme it appears only in answer to 0x052C.
      if (new_scheme_) add_progman_workerw(progman);
    });
  }

  // Only the thread that created a window can destroy it, so this runs on the shell's thread. The
  // handles are collected first and each is tested again, since destroying one window also takes
  // the windows it owns.
  void kill() {
    run([this] {
      std::vector<HWND> mine;
      EnumThreadWindows(GetCurrentThreadId(),
                        [](HWND h, LPARAM p) -> BOOL {
                          reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
                          return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&mine));
      for (HWND h : mine)
        if (IsWindow(h)) DestroyWindow(h);
    });
  }

  // The thread stops taking messages until unhung. Hung once this returns: a thread
  // takes the messages sent to it before those posted, so a message the test sends
  // before the thread has reached the wait would still be answered.
  void hang() {
    hung_ = true;
    // The event is still set after an earlier unhang(), and without the reset the wait below would
    // end immediately.
    ResetEvent(unhang_);
    std::promise<void> waiting;
    auto reached = waiting.get_future();
    post([this, &waiting] {
      waiting.set_value();
      WaitForSingleObject(unhang_, INFINITE);
    });
    pump_until(reached);
  }
  // May be called when nothing hangs; the event is then just left set.
  void unhang() {
    SetEvent(unhang_);
    hung_ = false;
  }
  bool hung() const { return hung_; }

  // The window handed to SetWindowPos is the one to insert after, so the new WorkerW lands
  // directly behind it: passing Progman gives Progman, WorkerW.
  HWND add_workerw(HWND behind) {
    HWND made = nullptr;
    run([&] {
      made = CreateWindowExW(WS_EX_TOOLWINDOW, L"WorkerW", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                             nullptr, nullptr, nullptr);
      SetWindowPos(made, behind, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    });
    return made;
  }

 private:
  // The heap copy outlives this call, and the loop takes ownership of it with the message.
  void post(std::function<void()> fn) {
    auto* task = new std::function<void()>(std::move(fn));
    PostThreadMessageW(thread_id_, kRunTask, 0, reinterpret_cast<LPARAM>(task));
  }
  // Our own windows keep answering meanwhile: the shell's work may send to them.
  static void pump_until(std::future<void>& ready) {
    // A future is not a handle that Windows can wait on together with messages, so it is polled:
    // dispatch what is queued, then sleep until new input or at most 5 ms. A plain wait would
    // deadlock when the shell's thread sends a message to a window of this thread.
    while (ready.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
  }

  static LRESULT CALLBACK progman_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kSpawnWorkerW) {
      // Null until WM_CREATE has stored the pointer, hence the test below. The procedure runs on
      // the shell's thread, so spawn_workerw can create windows without going through run().
      auto* self = reinterpret_cast<StandInShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self) self->spawn_workerw(hwnd);
      return 0;
    }
    if (msg == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }

  void add_progman_workerw(HWND progman) {
    HWND worker = CreateWindowExW(0, L"WorkerW", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  progman, nullptr, nullptr, nullptr);
    // Puts it behind the icon view among Progman's children; the attach later places the wallpaper
    // between the two.
    SetWindowPos(worker, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  // As the shell of each build answers 0x052C.
  void spawn_workerw(HWND progman) {
    if (new_scheme_) {
      // Repeated messages leave one WorkerW, not several.
      if (!has_child(progman, L"WorkerW")) add_progman_workerw(progman);
      return;
    }
    // The icon host is the frontmost top-level window with a SHELLDLL_DefView as direct child.
    // Without one there is nothing to place a WorkerW behind, and the message has no effect.
    HWND host = nullptr;
    for (HWND top : children_of(nullptr))
      if (has_child(top, L"SHELLDLL_DefView")) {
        host = top;
        break;
      }
    if (!host) return;
    HWND next = GetWindow(host, GW_HWNDNEXT);
    // A WorkerW without icons already lies behind the host, so none is added. In the row with two
    // WorkerW this keeps the count at 2.
    if (next && is_class(next, L"WorkerW") && !has_child(next, L"SHELLDLL_DefView")) return;
    HWND made = CreateWindowExW(WS_EX_TOOLWINDOW, L"WorkerW", L"",
                                WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                nullptr, nullptr, nullptr);
    SetWindowPos(made, host, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }

  void loop(std::promise<DWORD>& started) {
    WNDCLASSW progman{};
    progman.lpfnWndProc = progman_proc;
    progman.lpszClassName = L"Progman";
    // A second shell in the same process finds the name already registered. The failure is ignored
    // because the first registration still serves: the procedure is static and takes its shell
    // object from the window.
    RegisterClassW(&progman);
    for (const wchar_t* cls : {L"SHELLDLL_DefView", L"SysListView32", L"WorkerW"}) {
      WNDCLASSW c{};
      c.lpfnWndProc = DefWindowProcW;
      c.lpszClassName = cls;
      RegisterClassW(&c);
    }
    MSG msg;
    // PostThreadMessageW fails for a thread without a queue, and this peek creates it. It
    // therefore has to come before the id is handed out.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
    started.set_value(GetCurrentThreadId());
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; either ends the thread.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Thread messages have no window, so DispatchMessageW would drop them and the task would
      // never run.
      if (!msg.hwnd && msg.message == kRunTask) {
        auto* task = reinterpret_cast<std::function<void()>*>(msg.lParam);
        (*task)();
        delete task;
        continue;
      }
      DispatchMessageW(&msg);
    }
  }

  std::thread thread_;
  DWORD thread_id_ = 0;
  HANDLE unhang_ = nullptr;
  bool new_scheme_ = false;
  bool hung_ = false;
};

// A framework window as far as the host asks: its native handle.
class TestWindow : public fw::Window {
 public:
  // Borrows the handle; WineDriver creates and destroys the window behind it.
  explicit TestWindow(HWND hwnd) : hwnd_(hwnd) {}
  const std::string& label() const override { return label_; }
  Status show() override { return {}; }
  Status hide() override { return {}; }
  Status unminimize() override { return {}; }
  Status set_focus() override { return {}; }
  Status close() override { return {}; }
  Status destroy() override { return {}; }
  Status set_always_on_top(bool) override { return {}; }
  Status set_position(fw::Position) override { return {}; }
  Status set_size(fw::Size) override { return {}; }
  Status set_title(const std::string&) override { return {}; }
  Result<bool> is_visible() override { return bool(IsWindowVisible(hwnd_)); }
  Result<fw::WindowInfo> info() override { return err("not asked by the host"); }
  Status minimize() override { return {}; }
  Status maximize() override { return {}; }
  Status unmaximize() override { return {}; }
  Status center() override { return {}; }
  Status toggle_devtools() override { return {}; }
  Status set_menu(std::optional<fw::Menu>, std::function<void(const std::string&)>) override { return {}; }
  Status popup_menu(fw::Menu, std::optional<fw::Position>, std::function<void(const std::string&)>) override {
    return {};
  }
  Result<std::string> url() override { return std::string("wallpaper/index.html"); }
  Status navigate(const std::string&) override { return {}; }
  Status eval(const std::string&) override { return {}; }
  Result<std::intptr_t> native_handle() override { return reinterpret_cast<std::intptr_t>(hwnd_); }
  Status add_event_listener(std::function<void(const fw::WindowEvent&)>) override { return {}; }

 private:
  HWND hwnd_;
  std::string label_ = "wallpaper";
};

// The application as far as the interactive switch asks: the `wallpaper` window.
class TestApp : public test::BareApp {
 public:
  explicit TestApp(std::shared_ptr<fw::Window> wallpaper) : wallpaper_(std::move(wallpaper)) {}
  std::shared_ptr<fw::Window> get_window(const std::string& label) override {
    return label == "wallpaper" ? wallpaper_ : nullptr;
  }
  std::vector<std::string> window_labels() override { return {"wallpaper"}; }

 private:
  std::shared_ptr<fw::Window> wallpaper_;
};

class WineDriver : public test::DesktopDriver {
 public:
  WineDriver() {
    for (const wchar_t* cls : {L"Velmora_Window", L"Chrome_WidgetWin_0", L"Chrome_WidgetWin_1",
                               L"Chrome_RenderWidgetHostHWND"}) {
      WNDCLASSW c{};
      c.lpfnWndProc = DefWindowProcW;
      c.lpszClassName = cls;
      RegisterClassW(&c);
    }
  }
  // Runs before the members are destroyed, so the wallpaper goes while the shell's thread is still
  // there.
  ~WineDriver() override { drop_window(); }

  bool fresh_desktop(bool new_scheme, bool version_unreadable) override {
    // The driver cannot change the version that the system reports or make it unreadable, so such
    // rows are refused. On build 26100, for example, the row "before 24H2" returns false here.
    if (version_unreadable || wallpaper::is_windows_11_24h2() != new_scheme) return false;
    // The order matters. The wallpaper may be a child of a shell window and would be destroyed
    // along with it, leaving hwnd_ stale; and kill() waits for the shell's thread, which must no
    // longer hang.
    drop_window();
    shell_.unhang();
    shell_.kill();
    shell_.start(new_scheme);
    return true;
  }
  void kill_shell() override { shell_.kill(); }
  void set_shell_hung(bool hung) override {
    if (hung)
      shell_.hang();
    else
      shell_.unhang();
  }
  void set_icons_hidden(bool hidden) override {
    shell_.run([hidden] {
      HWND view = FindWindowExW(FindWindowW(L"Progman", nullptr), nullptr, L"SHELLDLL_DefView", nullptr);
      // Hides just the list inside the icon view. SHELLDLL_DefView itself stays, so the attach can
      // still find it.
      ShowWindow(FindWindowExW(view, nullptr, L"SysListView32", nullptr), hidden ? SW_HIDE : SW_SHOW);
    });
  }
  HWND add_workerw(HWND behind) override { return shell_.add_workerw(behind); }

  std::shared_ptr<fw::Window> wallpaper() override {
    drop_window();
    // These styles plus WS_VISIBLE, set when the window is shown, give the 96000000 that the table
    // expects as the original style; the tool-window bit is its ex_style 00000080.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"Velmora_Window", L"wallpaper",
                            WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
    // Each window becomes the parent of the next, so only Chrome_WidgetWin_0 is a direct child of
    // the wallpaper.
    HWND parent = hwnd_;
    for (const wchar_t* cls : {L"Chrome_WidgetWin_0", L"Chrome_WidgetWin_1", L"Chrome_RenderWidgetHostHWND"})
      parent = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               0, 0, 800, 600, parent, nullptr, nullptr, nullptr);
    // Shown without activation: taking activation from a hung shell window would wait on it.
    ShowWindow(hwnd_, SW_SHOWNA);
    return std::make_shared<TestWindow>(hwnd_);
  }
  HWND hwnd_of(fw::Window& window) override {
    return reinterpret_cast<HWND>(*window.native_handle());
  }
  HWND parent_of(HWND hwnd) override {
    settle();
    // GetParent would name the owner of a pop-up, and the older scheme leaves WS_POPUP on the
    // wallpaper inside the WorkerW. GA_PARENT gives the real parent, which is the desktop window
    // for a top-level one.
    HWND parent = GetAncestor(hwnd, GA_PARENT);
    return parent == GetDesktopWindow() ? nullptr : parent;
  }
  std::vector<HWND> children(HWND parent) override {
    settle();
    return children_of(parent);
  }
  int width_of(HWND hwnd) override {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r.right - r.left;
  }
  int height_of(HWND hwnd) override {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r.bottom - r.top;
  }
  int screen_width() override { return GetSystemMetrics(SM_CXSCREEN); }
  int screen_height() override { return GetSystemMetrics(SM_CYSCREEN); }
  std::vector<std::string> take_lines() override {
    auto all = log_.lines();
    // The capture keeps all lines, and taken_ remembers how many were handed out: with 5 lines and
    // taken_ at 3, the last 2 are returned. The min keeps the start within the list.
    std::vector<std::string> out(all.begin() + std::ptrdiff_t(std::min(taken_, all.size())), all.end());
    taken_ = all.size();
    return out;
  }

 private:
  // Changes handed to the shell's thread (SWP_ASYNCWINDOWPOS) are done once it has
  // worked through its queue; a hung shell is left alone.
  void settle() {
    // An empty task is enough, because run() returns only after the tasks posted earlier have been
    // worked through. On a hung thread it would wait without end.
    if (!shell_.hung()) shell_.run([] {});
  }
  void drop_window() {
    if (hwnd_) DestroyWindow(hwnd_);
    // Cleared so that a repeated drop, as in fresh_desktop followed by wallpaper, does nothing.
    hwnd_ = nullptr;
  }

  StandInShell shell_;
  HWND hwnd_ = nullptr;
  test::LogCapture log_;
  std::size_t taken_ = 0;
};

}  // namespace

TEST(WineDesktop, EachLayoutOfThisBuildEndsInItsTreeAndLines) {
  WineDriver driver;
  int ran = 0;
  for (const auto& layout : test::layouts()) {
    SCOPED_TRACE(layout.name);
    std::printf("layout: %s\n", layout.name);
    auto started = std::chrono::steady_clock::now();
    // A refused layout is skipped without being counted or timed.
    if (!test::run_layout(driver, layout)) continue;
    ++ran;
    // Nothing waits on a hung shell beyond the bounded message time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // Releases the shell after the timing, so the next fresh_desktop can drop the wallpaper
    // without a hung parent.
    driver.set_shell_hung(false);
  }
  std::printf("layouts run on build %u: %d\n", unsigned(wallpaper::query_windows_version().build), ran);
  // The table has four rows for 24H2 and five readable ones for older builds, so at least four run
  // on either. Fewer means that rows were refused by mistake.
  EXPECT_GE(ran, 4);
}

// Repeats the round trip of the simulated desktop with real windows: attach, enable, disable. It
// needs the new scheme, so it is skipped where the system reports an older build.
TEST(WineDesktop, InteractiveModeLiftsTheWallpaperAboveTheIconsAndBack) {
  WineDriver driver;
  if (!driver.fresh_desktop(true, false)) GTEST_SKIP() << "an older build";
  wallpaper::reset_saved_state();
  auto window = driver.wallpaper();
  HWND w = driver.hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  HWND progman = FindWindowW(L"Progman", nullptr);
  HWND view = FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr);
  HWND worker = *wallpaper::SAVED_WORKERW.get();
  auto behind_icons = std::vector<HWND>{view, w, worker};
  ASSERT_EQ(driver.children(progman), behind_icons);

  // The switch finds its window through the application by label, so the app gets the same window
  // that was attached.
  TestApp app(window);
  ASSERT_TRUE(wallpaper::enable_wallpaper_interaction(app).ok());
  EXPECT_EQ(driver.children(progman), (std::vector<HWND>{w, view, worker}));
  EXPECT_EQ(std::uint32_t(GetWindowLongW(w, GWL_EXSTYLE)) & WS_EX_TRANSPARENT, 0u);

  wallpaper::disable_wallpaper_interaction(app);
  EXPECT_EQ(driver.children(progman), behind_icons);
  EXPECT_EQ(std::uint32_t(GetWindowLongW(w, GWL_STYLE)), 0x54000000u);
  EXPECT_EQ(std::uint32_t(GetWindowLongW(w, GWL_EXSTYLE)), 0x080800A0u);
}

int main(int argc, char** argv) {
  // Unbuffered, so the name of the layout being run is already visible if the process hangs or
  // crashes.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
