/*
 * Keeps one in-memory tree of window records and answers the window-manager, version and shell
 * calls from it where user32 does not exist. A call takes the desktop's single mutex, finds its
 * window by handle and reads or changes the tree; calls that can change a followed window's place,
 * visibility or parent then run tell_followers. Enumeration callbacks and waits for a hung shell
 * run with the mutex released. The desktop is built on first use with its shell started, and the
 * functions in sim work on that same tree. The last error is kept per thread.
 */
#ifndef _WIN32

#include "platform/win32/simulated_desktop.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/endpoints.h"
#include "platform/log.h"

namespace velmora::win32 {
namespace {

constexpr std::intptr_t kDesktop = 0x10010;  // the desktop window: root of the tree
// Marks a window as the shell's: hanging, killing, resizing and rescuing go by this id, not by the
// class name.
constexpr DWORD kShellPid = 4096;
constexpr UINT kSpawnWorkerW = 0x052C;

// One node of the tree. The parent field and the parent's children list must agree, so a move is
// always unlink, new parent, link. x and y are relative to the parent. The owner is only stored
// and reported; destroying an owner does not destroy what it owns.
struct Window {
  std::wstring class_name;
  std::wstring title;
  std::intptr_t parent = kDesktop;
  std::intptr_t owner = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  DWORD pid = 0;
  int settings_changes = 0;
  int frame_changes = 0;
  std::vector<std::intptr_t> children;  // front to back
  // Windows of this program whose real window follows them, and what it was told.
  sim::AppWindowFollower follower;
  // The state the follower last heard of, and the base for finding the next change.
  sim::AppWindowState told;
};

// Everything the mutex guards. The methods do not lock: their caller holds the mutex, and as it is
// not recursive they must not call the public window functions.
struct Desktop {
  std::mutex mutex;
  std::map<std::intptr_t, Window> windows;
  // Not reset by clear, so a handle kept from before a reset does not name a window made after it.
  std::intptr_t next_handle = 0x20000;
  sim::VersionAnswer version;
  int screen_width = 1920;
  int screen_height = 1080;
  bool shell_running = false;
  bool shell_hung = false;
  bool icons_hidden = false;
  bool parent_refused = false;
  int shell_starts = 0;

  Desktop() { clear(); }

  // Leaves the version, the screen size and next_handle as they are. Followers vanish with their
  // windows and are not told.
  void clear() {
    windows.clear();
    Window root;
    root.class_name = L"#32769";
    root.parent = 0;
    root.style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    windows[kDesktop] = root;
    shell_running = shell_hung = icons_hidden = parent_refused = false;
    shell_starts = 0;
  }

  // Handles from callers are checked here first, because indexing the map with an unknown handle
  // would insert an empty window.
  Window* find(std::intptr_t h) {
    if (h == kDesktop) return nullptr;  // never a window the host may change
    auto it = windows.find(h);
    return it == windows.end() ? nullptr : &it->second;
  }
  Window& root() { return windows[kDesktop]; }
  std::vector<std::intptr_t>& siblings_of(const Window& w) { return windows[w.parent].children; }

  // Takes h out of the list of the parent it still names, so it must run before the parent field
  // changes.
  void unlink(std::intptr_t h) {
    auto& list = siblings_of(windows[h]);
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
  }
  // Places h among its parent's children: behind `after`, at the back, or in front.
  void link(std::intptr_t h, std::intptr_t after, bool at_bottom) {
    auto& list = siblings_of(windows[h]);
    // The front is the default, also when `after` is 0 or not a sibling. With children A, B and
    // `after` A the result is A, h, B.
    auto pos = list.begin();
    if (at_bottom) {
      pos = list.end();
    } else if (after) {
      auto it = std::find(list.begin(), list.end(), after);
      if (it != list.end()) pos = it + 1;
    }
    list.insert(pos, h);
  }

  std::intptr_t create(const sim::WindowSpec& spec) {
    std::intptr_t h = next_handle;
    next_handle += 4;
    Window w;
    w.class_name = spec.class_name;
    w.title = spec.title;
    w.parent = spec.parent ? handle_value(spec.parent) : kDesktop;
    // A parent that no longer exists makes the window top-level instead of failing.
    if (!windows.count(w.parent)) w.parent = kDesktop;
    w.owner = handle_value(spec.owner);
    w.style = spec.style;
    w.ex_style = spec.ex_style;
    w.x = spec.x;
    w.y = spec.y;
    w.width = spec.width;
    w.height = spec.height;
    w.pid = spec.pid;
    // The record has to be in the map before link, which reads the parent from it.
    windows[h] = w;
    link(h, handle_value(spec.behind), spec.at_bottom);
    return h;
  }

  void destroy(std::intptr_t h) {
    // Makes a second call harmless: kill_shell destroys handles that may already have gone with
    // their parent.
    if (!find(h)) return;
    // Goes through a copy, since each destroyed child removes itself from the list.
    for (auto child : std::vector<std::intptr_t>(windows[h].children)) destroy(child);
    unlink(h);
    windows.erase(h);
  }

  // Looks at direct children only, unlike first_of_class, which searches the whole subtree.
  bool has_child_of_class(std::intptr_t parent, const std::wstring& cls) {
    for (auto c : windows[parent].children)
      if (windows[c].class_name == cls) return true;
    return false;
  }

  // Depth first, front to back: a child is compared before its own descendants, and those before
  // the next sibling. The answer is 0 if no class matches exactly.
  std::intptr_t first_of_class(std::intptr_t parent, const std::wstring& cls) {
    for (auto c : windows[parent].children) {
      if (windows[c].class_name == cls) return c;
      if (auto d = first_of_class(c, cls)) return d;
    }
    return 0;
  }

  sim::AppWindowState app_state(std::intptr_t h) {
    const auto& w = windows[h];
    sim::AppWindowState s;
    s.width = w.width;
    s.height = w.height;
    // Sums the offsets up to the desktop to get screen coordinates: a window at (100, 50) inside a
    // parent at (10, 20) is at (110, 70).
    for (auto a = h; a && a != kDesktop; a = windows[a].parent) {
      s.x += windows[a].x;
      s.y += windows[a].y;
    }
    // Only the window's own style bit counts here; IsWindowVisible also asks its ancestors.
    s.visible = (w.style & WS_VISIBLE) != 0;
    // The desktop is no result of find, so a top-level window is never beneath the icons. A
    // WorkerW of another process does not count either.
    if (const auto* p = find(w.parent); p && p->pid == kShellPid) {
      if (p->class_name == L"WorkerW") {
        s.beneath_icons = true;
      } else if (p->class_name == L"Progman") {
        // Behind the icon view unless the view is still behind the window.
        const auto& list = p->children;
        auto it = std::find(list.begin(), list.end(), h);
        // Searches from the window towards the back. Children view, h, WorkerW give true; h, view
        // give false. With no icon view at all the answer is true.
        s.beneath_icons = std::none_of(it, list.end(), [&](std::intptr_t sibling) {
          return windows[sibling].class_name == L"SHELLDLL_DefView";
        });
      }
    }
    s.transparent_for_input = s.beneath_icons || (w.ex_style & WS_EX_TRANSPARENT) != 0;
    return s;
  }

  // After every call that moves, shows, hides or re-parents windows: each followed
  // window whose state changed tells its follower.
  void tell_followers() {
    // The follower runs under the mutex and in the middle of this loop, so it must neither call a
    // window function nor change the tree.
    for (auto& [h, w] : windows) {
      if (!w.follower) continue;
      auto now = app_state(h);
      // Calls that leave the visible result alone stay silent, such as a style change that touches
      // neither visibility nor mouse transparency.
      if (now == w.told) continue;
      auto before = w.told;
      w.told = now;
      w.follower(from_handle_value(h), before, now);
    }
  }

  // Build 26100 is the first to count, 26099 and 19041 do not. A version call set to fail gives
  // the older layout, whatever the build number.
  bool is_24h2() const {
    return version.kind == sim::VersionAnswer::Kind::Answer && version.major >= 10 &&
           version.build > 26099;
  }

  sim::WindowSpec shell_spec(const wchar_t* cls, const wchar_t* title, std::intptr_t parent,
                             DWORD style) {
    sim::WindowSpec s;
    s.class_name = cls;
    s.title = title;
    // The desktop is passed as no parent, which create turns back into kDesktop.
    s.parent = from_handle_value(parent == kDesktop ? 0 : parent);
    s.style = style;
    s.width = screen_width;
    s.height = screen_height;
    s.pid = kShellPid;
    return s;
  }

  void start_shell() {
    // A running shell is left alone, so shell_starts counts real starts only.
    if (shell_running) return;
    shell_running = true;
    ++shell_starts;
    auto progman_spec = shell_spec(L"Progman", L"Program Manager", kDesktop,
                                   WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    progman_spec.at_bottom = true;
    auto progman = create(progman_spec);
    auto view = create(shell_spec(L"SHELLDLL_DefView", L"", progman,
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    create(shell_spec(L"SysListView32", L"FolderView", view,
                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    if (is_24h2()) add_progman_workerw(progman);
    // The new list view is created visible, so a "hide icons" switch set earlier has to be applied
    // again after each start.
    apply_icons_hidden();
  }

  void add_progman_workerw(std::intptr_t progman) {
    auto spec = shell_spec(L"WorkerW", L"", progman, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    // At the bottom of Progman's children means behind the icon view, which leaves room for a
    // window between the two.
    spec.at_bottom = true;
    create(spec);
  }

  void apply_icons_hidden() {
    for (auto& [h, w] : windows)
      if (w.pid == kShellPid && w.class_name == L"SysListView32") {
        if (icons_hidden)
          w.style &= ~WS_VISIBLE;
        else
          w.style |= WS_VISIBLE;
      }
  }

  void kill_shell() {
    if (!shell_running) return;
    shell_running = false;
    // Windows of other processes inside the shell's windows survive the shell: they
    // go back to the desktop, hidden, where the program can find them again.
    std::vector<std::intptr_t> shell;
    // Handles are collected first, because destroying while walking the map would invalidate the
    // loop.
    for (auto& [h, w] : windows)
      if (w.pid == kShellPid) shell.push_back(h);
    for (auto h : shell) {
      if (!find(h)) continue;
      // Every rescue comes before the first destroy, since destroy takes all descendants,
      // whichever process they belong to.
      for (auto c : std::vector<std::intptr_t>(windows[h].children)) rescue(c);
    }
    for (auto h : shell) destroy(h);
    // Told once at the end, so a follower gets the move to the desktop and the hiding as one
    // change.
    tell_followers();
  }

  // Goes down through the shell's windows to the first window of another process and moves that
  // one with its whole subtree. Its WS_CHILD bit, position and size stay as they were.
  void rescue(std::intptr_t h) {
    auto& w = windows[h];
    if (w.pid == kShellPid) {
      for (auto c : std::vector<std::intptr_t>(w.children)) rescue(c);
      return;
    }
    // The old parent's list must lose the window while the parent field still names it.
    unlink(h);
    w.parent = kDesktop;
    w.style &= ~WS_VISIBLE;
    link(h, 0, false);
  }

  // Progman's answer to 0x052C, as each Windows build draws it.
  void spawn_workerw(std::intptr_t progman) {
    if (is_24h2()) {
      // start_shell has already made this WorkerW, so the message adds one only if it has been
      // destroyed since.
      if (!has_child_of_class(progman, L"WorkerW")) add_progman_workerw(progman);
      return;
    }
    // Older builds: a top-level WorkerW directly behind the window holding the icons.
    std::intptr_t host = 0;
    // The icon view may sit in Progman or in another top-level window, so the host is found by its
    // child, not by its class.
    for (auto top : root().children)
      if (has_child_of_class(top, L"SHELLDLL_DefView")) {
        host = top;
        break;
      }
    if (!host) return;
    auto& list = root().children;
    auto it = std::find(list.begin(), list.end(), host);
    // Keeps a repeated message from piling up windows. The first turns Progman into Progman,
    // WorkerW; the second finds that empty WorkerW directly behind the host and returns.
    if (it + 1 != list.end()) {
      auto& next = windows[*(it + 1)];
      if (next.class_name == L"WorkerW" && next.pid == kShellPid &&
          !has_child_of_class(*(it + 1), L"SHELLDLL_DefView"))
        return;
    }
    auto spec = shell_spec(L"WorkerW", L"", kDesktop,
                           WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    spec.ex_style = WS_EX_TOOLWINDOW;
    spec.behind = from_handle_value(host);
    create(spec);
  }
};

// The build the program's desktop starts as: the "simulated_windows_build"
// setting, so that either Windows scheme (and what only 24H2 offers) runs here.
DWORD program_build() {
  const std::string text = endpoints::get("simulated_windows_build");
  DWORD build = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), build);
  // The whole text must be a number: "22631" is taken, while "22631a", "0" or a value too large
  // for a DWORD falls back to the default build.
  if (ec != std::errc() || end != text.data() + text.size() || build == 0) {
    log::line("[设置] simulated_windows_build 无效，使用 19041: " + text);
    return sim::VersionAnswer{}.build;
  }
  return build;
}

// The first call builds the desktop and reads the build setting, once; a later change of that
// setting has no effect here. Static initialisation lets one thread do it while others wait, so
// the setup needs no lock.
Desktop& desktop() {
  static Desktop* d = [] {
    auto* made = new Desktop;  // lives until the process ends: threads use it at exit
    made->version.build = program_build();
    made->start_shell();
    return made;
  }();
  return *d;
}

// Written on failure only. A successful call leaves the old value, so it means something only
// right after a call that failed.
thread_local DWORD last_error = 0;

// A null name matches every class, and case is ignored, as Windows does for class names.
bool class_matches(const std::wstring& name, const WCHAR* wanted) {
  if (!wanted) return true;
  std::wstring w(wanted);
  if (w.size() != name.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (std::towlower(w[i]) != std::towlower(name[i])) return false;
  return true;
}

// A null title matches every window; otherwise the text must be equal, including case.
bool title_matches(const std::wstring& title, const WCHAR* wanted) {
  return !wanted || title == wanted;
}

// Handles of the enumeration, taken under the lock; callbacks run without it.
BOOL enumerate(std::vector<std::intptr_t> handles, WNDENUMPROC proc, LPARAM param) {
  for (auto h : handles) {
    {
      // Held for the check alone: the callback may call window functions, which lock this same
      // mutex and would deadlock. Windows destroyed by an earlier callback are skipped, and
      // windows created since the list was taken are not visited.
      std::lock_guard lock(desktop().mutex);
      if (!desktop().find(h)) continue;
    }
    if (!proc(from_handle_value(h), param)) return FALSE;
  }
  return TRUE;
}

// Lists each window before its own children, front to back.
void descendants(Desktop& d, std::intptr_t parent, std::vector<std::intptr_t>& out) {
  for (auto c : d.windows[parent].children) {
    out.push_back(c);
    descendants(d, c, out);
  }
}

LONG sim_rtl_get_version(OSVERSIONINFOW* info) {
  std::lock_guard lock(desktop().mutex);
  const auto& v = desktop().version;
  // The caller must set the size field first, as with the real call. Both failure codes are
  // negative as LONG, and a failure leaves the structure untouched.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return LONG(0xC000000D);
  if (v.kind == sim::VersionAnswer::Kind::CallFails) return LONG(0xC0000001);
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = 2;
  return 0;
}

}  // namespace

// ---- the window-manager calls ----

HWND FindWindowW(const WCHAR* class_name, const WCHAR* title) {
  // Takes no lock itself, because FindWindowExW does.
  return FindWindowExW(nullptr, nullptr, class_name, title);
}

HWND FindWindowExW(HWND parent, HWND child_after, const WCHAR* class_name, const WCHAR* title) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  std::intptr_t p = parent ? handle_value(parent) : kDesktop;
  if (parent && !d.find(p)) {
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  const auto& list = d.windows[p].children;
  auto it = list.begin();
  if (child_after) {
    // The search goes on behind child_after, so passing in the previous result walks through all
    // matches. A window that is not a direct child of this parent ends the search with nothing.
    it = std::find(list.begin(), list.end(), handle_value(child_after));
    if (it == list.end()) return nullptr;
    ++it;
  }
  for (; it != list.end(); ++it) {
    const auto& w = d.windows[*it];
    if (class_matches(w.class_name, class_name) && title_matches(w.title, title))
      return from_handle_value(*it);
  }
  return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  std::vector<std::intptr_t> handles;
  {
    std::lock_guard lock(desktop().mutex);
    // A copy of the top-level list, front to back, so callbacks may reorder or destroy windows.
    handles = desktop().root().children;
  }
  return enumerate(std::move(handles), proc, param);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  std::vector<std::intptr_t> handles;
  {
    auto& d = desktop();
    std::lock_guard lock(d.mutex);
    std::intptr_t p = parent ? handle_value(parent) : kDesktop;
    if (parent && !d.find(p)) {
      last_error = ERROR_INVALID_WINDOW_HANDLE;
      return FALSE;
    }
    descendants(d, p, handles);
  }
  return enumerate(std::move(handles), proc, param);
}

int GetClassNameW(HWND hwnd, WCHAR* buffer, int max_count) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w) {
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  if (!buffer || max_count <= 0) return 0;
  // Leaves room for the terminator: with max_count 4, "Progman" is cut to "Pro" and the result is
  // 3.
  int n = std::min<int>(int(w->class_name.size()), max_count - 1);
  std::copy_n(w->class_name.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w || cmd != GW_HWNDNEXT) {
    last_error = w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  // The list runs front to back, so the next window is the one directly behind; the last one has
  // none.
  const auto& list = d.siblings_of(*w);
  auto it = std::find(list.begin(), list.end(), handle_value(hwnd));
  if (it == list.end() || it + 1 == list.end()) return nullptr;
  return from_handle_value(*(it + 1));
}

HWND GetParent(HWND hwnd) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w) {
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  // As on Windows: a child window names its parent, any other window its owner.
  if (w->style & WS_CHILD) return w->parent == kDesktop ? nullptr : from_handle_value(w->parent);
  return from_handle_value(w->owner);
}

HWND SetParent(HWND child, HWND new_parent) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto h = handle_value(child);
  auto* w = d.find(h);
  std::intptr_t p = new_parent ? handle_value(new_parent) : kDesktop;
  if (!w || (new_parent && !d.find(p))) {
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
  }
  if (d.parent_refused) {
    last_error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // Walks from the new parent up to the desktop. If A holds B, moving A into B meets A on the way
  // and is refused before anything changes.
  for (auto a = p; a && a != kDesktop; a = d.windows[a].parent)
    if (a == h) {  // a window cannot go inside itself
      last_error = ERROR_INVALID_PARAMETER;
      return nullptr;
    }
  auto previous = w->parent;
  d.unlink(h);
  d.windows[h].parent = p;
  // The window lands in front of its new siblings, so a caller who wants it behind the icon view
  // must still order it with SetWindowPos. Style, x and y are kept, and x and y now count from the
  // new parent.
  d.link(h, 0, false);
  d.tell_followers();
  // For a top-level window this is the desktop's handle, not null, so null still means failure.
  return from_handle_value(previous);
}

LONG GetWindowLongW(HWND hwnd, int index) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w || (index != GWL_STYLE && index != GWL_EXSTYLE)) {
    last_error = w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  return LONG(index == GWL_STYLE ? w->style : w->ex_style);
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w || (index != GWL_STYLE && index != GWL_EXSTYLE)) {
    last_error = w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE;
    return 0;
  }
  // The whole word is replaced. A caller that leaves out WS_VISIBLE hides the window, so existing
  // bits have to be read and merged first.
  auto& field = index == GWL_STYLE ? w->style : w->ex_style;
  LONG previous = LONG(field);
  field = DWORD(value);
  // WS_EX_TRANSPARENT lets the mouse through at once, whatever follows.
  d.tell_followers();
  return previous;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  auto& d = desktop();
  bool blocked = false;
  {
    std::lock_guard lock(d.mutex);
    auto* w = d.find(handle_value(hwnd));
    blocked = w && w->pid == kShellPid && d.shell_hung && !(flags & SWP_ASYNCWINDOWPOS);
  }
  // The owner of the window has to take part; a hung one keeps the caller waiting.
  if (blocked) clock::sleep_for(std::chrono::milliseconds(sim::kHungShellWaitMs));
  // The window is looked up again, because it may have been destroyed while the mutex was free
  // during the wait.
  std::lock_guard lock(d.mutex);
  auto h = handle_value(hwnd);
  auto* w = d.find(h);
  if (!w) {
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return FALSE;
  }
  // Order comes before place and size, so an unknown insert_after fails with nothing changed.
  if (!(flags & SWP_NOZORDER)) {
    auto after = handle_value(insert_after);
    if (insert_after == HWND_BOTTOM) {
      d.unlink(h);
      d.link(h, 0, true);
    } else if (insert_after == HWND_TOP) {
      d.unlink(h);
      d.link(h, 0, false);
    } else if (after != h) {
      auto* a = d.find(after);
      if (!a) {
        last_error = ERROR_INVALID_WINDOW_HANDLE;
        return FALSE;
      }
      // Only a sibling orders a window; another window leaves its place alone.
      if (a->parent == w->parent) {
        d.unlink(h);
        d.link(h, after, false);
      }
    }
  }
  w = d.find(h);
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    w->width = cx;
    w->height = cy;
  }
  if (flags & SWP_FRAMECHANGED) ++w->frame_changes;
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Told once after all flags are applied, so moving, resizing and showing in one call reach the
  // follower as one change.
  d.tell_followers();
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w) {
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return FALSE;
  }
  // The result is the earlier state, not success. Every command except SW_HIDE simply shows the
  // window.
  BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (cmd == SW_HIDE)
    w->style &= ~WS_VISIBLE;
  else
    w->style |= WS_VISIBLE;
  d.tell_followers();
  return was_visible;
}

BOOL IsWindow(HWND hwnd) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto h = handle_value(hwnd);
  return (h == kDesktop || d.find(h)) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  // One hidden ancestor is enough to make a window invisible, even with its own bit set. An
  // unknown handle ends in FALSE.
  for (auto h = handle_value(hwnd); h != kDesktop; h = d.windows[h].parent) {
    auto* w = d.find(h);
    if (!w || !(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM, LPARAM, UINT flags, UINT timeout_ms,
                            DWORD_PTR* result) {
  auto& d = desktop();
  bool hung;
  {
    std::lock_guard lock(d.mutex);
    auto* w = d.find(handle_value(hwnd));
    if (!w) {
      last_error = ERROR_INVALID_WINDOW_HANDLE;
      return 0;
    }
    // Only the shell's windows can hang; the program's own windows always answer.
    hung = w->pid == kShellPid && d.shell_hung;
    if (!hung) {
      if (msg == WM_SETTINGCHANGE) ++w->settings_changes;
      // No follower needs telling: a new WorkerW neither moves an existing window nor changes its
      // order relative to the icon view.
      if (msg == kSpawnWorkerW && w->class_name == L"Progman") d.spawn_workerw(handle_value(hwnd));
      if (result) *result = 0;
      return 1;
    }
  }
  // Sleeps after the lock is released, so other threads can use the desktop meanwhile. With the
  // abort flag the same time-out error comes at once.
  if (!(flags & SMTO_ABORTIFHUNG)) clock::sleep_for(std::chrono::milliseconds(timeout_ms));
  last_error = ERROR_TIMEOUT;
  return 0;
}

int GetSystemMetrics(int index) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  if (index == SM_CXSCREEN) return d.screen_width;
  if (index == SM_CYSCREEN) return d.screen_height;
  return 0;
}

HMODULE GetModuleHandleW(const WCHAR* module_name) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  if (!module_name || !class_matches(L"ntdll.dll", module_name) ||
      d.version.kind == sim::VersionAnswer::Kind::NoModule) {
    last_error = 126;  // ERROR_MOD_NOT_FOUND
    return nullptr;
  }
  // Only a token: GetProcAddress checks that it is not null and never reads through it.
  return reinterpret_cast<HMODULE>(std::intptr_t(0x7FF800000000));
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  if (!module || !name || std::string(name) != "RtlGetVersion" ||
      d.version.kind == sim::VersionAnswer::Kind::NoExport) {
    last_error = 127;  // ERROR_PROC_NOT_FOUND
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(&sim_rtl_get_version);
}

DWORD GetLastError() { return last_error; }

// ---- the shell's process, as taskkill and explorer.exe reach it ----

void end_session_shell() {
  std::lock_guard lock(desktop().mutex);
  // The shell's windows are gone when this returns, so there is no process to wait for.
  desktop().kill_shell();
}

Status start_shell() {
  std::lock_guard lock(desktop().mutex);
  desktop().start_shell();
  return {};
}

// ---- what tests and the program's window registration use ----
namespace sim {

void reset(const DesktopOptions& options) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  d.clear();
  // Version and screen size must be set before the shell starts, since its layout and window sizes
  // come from them.
  d.version = options.version;
  d.screen_width = options.screen_width;
  d.screen_height = options.screen_height;
  if (options.shell_running) d.start_shell();
}

void set_version(const VersionAnswer& version) {
  std::lock_guard lock(desktop().mutex);
  // Windows already drawn stay as they are; the new build shows in the next version call, shell
  // start or 0x052C message.
  desktop().version = version;
}

DWORD shell_pid() { return kShellPid; }
DWORD own_pid() { return DWORD(::getpid()); }

HWND create_window(const WindowSpec& spec) {
  std::lock_guard lock(desktop().mutex);
  return from_handle_value(desktop().create(spec));
}

void destroy_window(HWND hwnd) {
  std::lock_guard lock(desktop().mutex);
  desktop().destroy(handle_value(hwnd));
}

void start_shell() { (void)win32::start_shell(); }
void kill_shell() { end_session_shell(); }

bool shell_running() {
  std::lock_guard lock(desktop().mutex);
  return desktop().shell_running;
}

int shell_starts() {
  std::lock_guard lock(desktop().mutex);
  return desktop().shell_starts;
}

void set_shell_hung(bool hung) {
  std::lock_guard lock(desktop().mutex);
  desktop().shell_hung = hung;
}

void set_icons_hidden(bool hidden) {
  std::lock_guard lock(desktop().mutex);
  desktop().icons_hidden = hidden;
  // Applies the switch to the current list view; the stored value serves later shell starts.
  desktop().apply_icons_hidden();
}

void set_parent_refused(bool refused) {
  std::lock_guard lock(desktop().mutex);
  desktop().parent_refused = refused;
}

void set_screen_size(int width, int height) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  d.screen_width = width;
  d.screen_height = height;
  // The program's own windows keep their size, so no follower has to be told.
  for (auto& [h, w] : d.windows)
    if (w.pid == kShellPid) {
      w.width = width;
      w.height = height;
    }
}

// Returns a copy taken under the lock; later changes to the window do not show in it.
std::optional<WindowInfo> info(HWND hwnd) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  auto* w = d.find(handle_value(hwnd));
  if (!w) return std::nullopt;
  WindowInfo i;
  i.hwnd = hwnd;
  i.class_name = w->class_name;
  i.title = w->title;
  i.parent = w->parent == kDesktop ? nullptr : from_handle_value(w->parent);
  i.owner = from_handle_value(w->owner);
  i.style = w->style;
  i.ex_style = w->ex_style;
  i.x = w->x;
  i.y = w->y;
  i.width = w->width;
  i.height = w->height;
  i.pid = w->pid;
  i.settings_changes = w->settings_changes;
  i.frame_changes = w->frame_changes;
  return i;
}

std::vector<HWND> top_level() { return children(nullptr); }

std::vector<HWND> children(HWND parent) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  std::vector<HWND> out;
  auto p = parent ? handle_value(parent) : kDesktop;
  // Uses the map directly because find refuses the desktop, which is a valid parent here. An
  // unknown handle gives an empty list.
  if (!d.windows.count(p)) return out;
  for (auto c : d.windows[p].children) out.push_back(from_handle_value(c));
  return out;
}

HWND find_class(const std::wstring& class_name) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  return from_handle_value(d.first_of_class(kDesktop, class_name));
}

std::string describe_tree() {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  std::string out;
  std::function<void(std::intptr_t, int)> walk = [&](std::intptr_t parent, int depth) {
    for (auto c : d.windows[parent].children) {
      const auto& w = d.windows[c];
      out += std::string(std::size_t(depth) * 2, ' ');
      out += utf8_from_wide(w.class_name.data(), w.class_name.size());
      out += w.pid == kShellPid ? " shell" : " own";
      out += (w.style & WS_VISIBLE) ? " visible" : " hidden";
      if (w.pid != kShellPid) {
        char styles[40];
        // A fresh window from create_app_window reads "Velmora_Window own hidden
        // 86000000/00000080".
        std::snprintf(styles, sizeof styles, " %08X/%08X", unsigned(w.style), unsigned(w.ex_style));
        out += styles;
      }
      out += "\n";
      walk(c, depth + 1);
    }
  };
  walk(kDesktop, 0);
  return out;
}

HWND create_app_window(const std::string& label, AppWindowFollower follower) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  WindowSpec top;
  top.class_name = L"Velmora_Window";
  // Each byte becomes one wide character, so the title matches the label for plain ASCII labels.
  top.title.assign(label.begin(), label.end());
  // Without WS_VISIBLE the window starts hidden, until a show call or the real window's own
  // report.
  top.style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  top.ex_style = WS_EX_TOOLWINDOW;
  top.width = 800;
  top.height = 600;
  top.pid = own_pid();
  auto host = d.create(top);
  // The web view's own windows: container, browser host, render widget.
  auto parent = host;
  for (const wchar_t* cls :
       {L"Chrome_WidgetWin_0", L"Chrome_WidgetWin_1", L"Chrome_RenderWidgetHostHWND"}) {
    WindowSpec child;
    child.class_name = cls;
    child.parent = from_handle_value(parent);
    child.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    child.width = 800;
    child.height = 600;
    child.pid = own_pid();
    // Each new window becomes the parent of the next, which makes a nested chain, not three
    // siblings.
    parent = d.create(child);
  }
  auto& made = d.windows[host];
  // Records the starting state before the follower is attached, so creation itself is not reported
  // and the first change has a base to compare with.
  made.told = d.app_state(host);
  made.follower = std::move(follower);
  return from_handle_value(host);
}

void set_app_window_visible(HWND hwnd, bool visible) {
  auto& d = desktop();
  std::lock_guard lock(d.mutex);
  if (auto* w = d.find(handle_value(hwnd))) {
    if (visible)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~WS_VISIBLE;
    // Marks the new visibility as already told. Otherwise the next tell_followers would see a
    // difference and send the real window's own change back to it.
    w->told.visible = visible;
  }
}

}  // namespace sim
}  // namespace velmora::win32

#endif
