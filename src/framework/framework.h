// The desktop web-view application framework every subsystem talks to.
// Backends: src/framework/qt (the real program) and src/framework/headless (native tests).
// Every function here may be called from any thread unless it says otherwise;
// operations on windows hop to the event-loop thread and wait for their outcome,
// except emit(), which never waits.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "framework/context.h"
#include "platform/result.h"

namespace velmora::fw {

class App;
class Window;

// ---- menus (window menus and the tray menu) ----
struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;  // a separator ignores id and text
  // A check item shows its mark; none: a plain item.
  std::optional<bool> checked;
  std::string accelerator;  // "Ctrl+S"; none when empty
  std::optional<Icon> icon;
  // A submenu: its text names it, its items open from it (it is no item of its own).
  bool submenu = false;
  std::vector<MenuItem> items;
  // The predefined close-window item of a window menu: it shows its text and closes
  // the window through the normal close path (close-requested first); choosing it is
  // no menu event. Tray menus leave it out.
  bool close_window = false;
};

struct Menu {
  std::vector<MenuItem> items;
};

// ---- windows ----
struct Size {
  double width = 0;
  double height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

// What a window is at one moment, read in one go. Positions and sizes are logical
// pixels; outer ones include the frame the window manager draws, where it draws one.
struct WindowInfo {
  std::string title;
  Position inner_position, outer_position;
  Size inner_size, outer_size;
  double scale_factor = 1;
  bool visible = false, focused = false, minimized = false, maximized = false, fullscreen = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool enabled = true, always_on_top = false, skip_taskbar = false;
  std::string theme = "light";  // "light" or "dark"
};

// A screen the windows can be on.
struct Monitor {
  std::string name;
  Position position;
  Size size;
  double scale_factor = 1;
};

// What a navigation handler decides.
enum class Navigation { Allow, Deny };

struct WindowConfig {
  std::string label;
  // A path inside the embedded front-end ("control/index.html") or an outside
  // address ("https://…"). Outside addresses are loaded as they are, and a window
  // built on one gets no page bridge: nothing it ever shows can call a command or
  // hear an event, not even a page of ours it is later navigated to.
  std::string url;
  std::optional<std::string> title;
  // None: the window covers the primary screen from the moment it is first shown.
  // A size (or minimum) larger than the screen's free area (the screen less its
  // panels) is cut down to that area, so that no window opens beyond the screen.
  std::optional<Size> inner_size;
  std::optional<Size> min_inner_size;
  bool center = false;
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool fullscreen = false;
  bool skip_taskbar = false;
  // The desktop's own window, as a wallpaper is: beneath every other window from
  // its first map, on every workspace, with no taskbar or pager entry and never
  // the keyboard focus. Where the desktop offers no such window (Windows), an
  // ordinary one that the program places itself.
  bool desktop = false;
  bool devtools = false;
  // The page loads again when the process that ran it ends (a crash, a kill),
  // instead of leaving the window empty; a page that ends again before it has
  // loaded comes back when the window is next shown.
  bool reload_on_page_gone = false;
  // Runs on the event-loop thread before every main-frame navigation.
  std::function<Navigation(const std::string& url)> on_navigation;
  // A page asked for a new window (window.open, target=_blank); the handler
  // decides; a new window is never opened by the framework itself.
  std::function<void(const std::string& url)> on_new_window;
  std::optional<Menu> menu;
  // A window menu item was chosen (id), on the event-loop thread.
  std::function<void(App&, Window&, const std::string& id)> on_menu_event;
};

// PageGone: the process that ran the window's page ended (crashed, killed); the
// window stays, showing nothing, until it is closed or navigated (or, with
// reload_on_page_gone, until its page has loaded again).
enum class WindowEventKind { CloseRequested, Destroyed, Focused, Resized, Moved, PageGone };

struct WindowEvent {
  WindowEventKind kind;
  // Set by a close-requested handler to keep the window.
  bool prevent_close = false;
};

// A handle to a window; stays valid after the window is gone (operations then fail
// with "window not found").
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status close() = 0;    // like the user closing it: close-requested runs first
  virtual Status destroy() = 0;  // no close-requested; destroyed follows
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_position(Position p) = 0;
  virtual Status set_size(Size s) = 0;
  virtual Status set_title(const std::string& title) = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<WindowInfo> info() = 0;
  virtual Status minimize() = 0;
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  // Centred on the screen it is on.
  virtual Status center() = 0;
  // Opens the developer tools of the window's page, or closes them when open.
  virtual Status toggle_devtools() = 0;
  // Replaces the window's menu bar (none: no bar). Its items are reported to
  // `chosen`, on the event-loop thread; the close-window item closes the window.
  virtual Status set_menu(std::optional<Menu> menu, std::function<void(const std::string& id)> chosen) = 0;
  // Shows the menu as a pop-up at the point of the window (none: at the mouse).
  virtual Status popup_menu(Menu menu, std::optional<Position> at,
                            std::function<void(const std::string& id)> chosen) = 0;
  // The current address, fully encoded: the form the navigation handler sees.
  virtual Result<std::string> url() = 0;
  virtual Status navigate(const std::string& url) = 0;
  virtual Status eval(const std::string& script) = 0;
  // The native window handle (an HWND on Windows, the simulated desktop's handle elsewhere).
  virtual Result<std::intptr_t> native_handle() = 0;
  // A listener of this window's events alone, called on the event-loop thread after
  // the program-wide handler; Destroyed is the last it hears. Fails once the window
  // is gone.
  virtual Status add_event_listener(std::function<void(const WindowEvent&)> listener) = 0;
};

// ---- run events ----
enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind;
  std::optional<int> exit_code;  // ExitRequested: Some(code) / None
};

// ---- commands ----
struct ReadArgs;

// One call of a page: the name, the argument object as JSON text, the calling window.
// respond() settles the page's promise exactly once; later calls are ignored.
class Invoke {
 public:
  virtual ~Invoke() = default;
  virtual const std::string& command() const = 0;
  virtual const std::string& args_json() const = 0;
  virtual const std::string& window_label() const = 0;
  // What the backend read of the argument text off the loop, handed over once;
  // null when it read nothing (framework/invoke_args.h reads either way).
  virtual std::shared_ptr<ReadArgs> take_read_args() { return nullptr; }
  // ok: json_text is already-written JSON and reaches the page untouched.
  virtual void resolve(std::string json_text) = 0;
  // The error travels as a plain string.
  virtual void reject(std::string error) = 0;
};

using InvokePtr = std::shared_ptr<Invoke>;

// ---- tray ----
enum class TrayIconEventKind { Click, DoubleClick, RightClick };
enum class MouseButton { Left, Right, Middle };
struct TrayIconEvent {
  TrayIconEventKind kind;
  MouseButton button = MouseButton::Left;
  // Whether the button went up (released); a press reports false.
  bool button_up = true;
};

struct TrayConfig {
  std::string id = "main";
  std::string tooltip;
  std::string title;
  bool visible = true;
  // The picture; none: the application's default window icon.
  std::optional<Icon> icon;
  Menu menu;
  bool menu_on_left_click = true;
  std::function<void(App&, const std::string& item_id)> on_menu_event;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
};

// ---- dialogs (for pages and for native code) ----
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// ---- the managed-state store ----
class StateStore {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    values_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> values_;
};

// ---- the application handle ----
class App {
 public:
  virtual ~App() = default;

  // Builds a window; callable from any thread. A label already in use is refused
  // with "a window with label `<label>` already exists".
  virtual Result<std::shared_ptr<Window>> build_window(WindowConfig config) = 0;
  virtual std::shared_ptr<Window> get_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() = 0;

  // To every listening page of our own origin in every window, frames included.
  // Never blocks; safe from any thread, also while holding locks.
  virtual void emit(const std::string& event, const std::string& payload_json) = 0;
  // The same, to the pages of one window only.
  virtual void emit_to(const std::string& label, const std::string& event, const std::string& payload_json) = 0;

  // The screens, the primary one first (none without a display), and where the
  // mouse is on them.
  virtual std::vector<Monitor> monitors() = 0;
  virtual Result<Position> cursor_position() = 0;
  // Called on the event-loop thread each time the primary screen changes its size
  // or place, or another screen becomes the primary one; the desktop's screen
  // metrics tell the new size by then. Callable from any thread.
  virtual void add_screen_listener(std::function<void()> listener) = 0;

  // Asks the loop to exit; the run-event handler sees ExitRequested with the code.
  virtual void exit(int code) = 0;

  // Runs fn on the event-loop thread (queued); never waits.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the event-loop thread and waits for it (runs inline on that thread).
  virtual void run_on_loop(std::function<void()> fn) = 0;
  virtual bool on_loop_thread() const = 0;

  // Shows the tray icon of config.id, in place of one shown under that id before.
  virtual Status create_tray(TrayConfig config) = 0;
  virtual Status remove_tray(const std::string& id) = 0;

  // Autostart plugin: a per-user start-up entry carrying the configured arguments.
  virtual Status autostart_enable() = 0;
  virtual Status autostart_disable() = 0;
  virtual Result<bool> autostart_is_enabled() = 0;

  virtual StateStore& state() = 0;
};

// Where the native handle of each window comes from. On Windows the backend reads
// the real HWND. Elsewhere the program registers every window with the simulated
// Windows desktop through this hook, set once before the loop runs; the backend
// reports each window's creation, visibility changes and destruction to it.
struct NativeWindowHooks {
  std::function<std::intptr_t(const std::string& label)> created;
  std::function<void(std::intptr_t handle, bool visible)> visibility_changed;
  std::function<void(std::intptr_t handle)> destroyed;
  // The size of the real primary screen, reported by a backend that has one when
  // its loop starts and whenever it changes (the headless backend never does).
  std::function<void(int width, int height)> screen_changed;
};
void set_native_window_hooks(NativeWindowHooks hooks);
const NativeWindowHooks& native_window_hooks();

// The other way round: what the simulated desktop did to a registered window, for
// the backend to carry over to the real window. Only what changed is set.
struct NativeWindowChange {
  std::intptr_t handle = 0;
  std::optional<Position> position;  // on the primary screen
  std::optional<Size> size;
  std::optional<bool> visible;
  // Parented beneath the desktop icons: the window stays below every other window.
  std::optional<bool> beneath;
  // The mouse goes through the window to whatever lies below it.
  std::optional<bool> transparent_for_input;
};
using NativeWindowFollower = std::function<void(const NativeWindowChange&)>;
// A backend follows its windows while it runs; every follower hears every change
// and acts on its own handles only. The key removes the follower again (a change
// already on its way may still arrive just after).
std::uint64_t add_native_window_follower(NativeWindowFollower follower);
void remove_native_window_follower(std::uint64_t key);
// Called by the desktop from any thread, possibly under its own lock: followers
// must hand the change over to their loop and never wait.
void report_native_window_change(const NativeWindowChange& change);

}  // namespace velmora::fw
