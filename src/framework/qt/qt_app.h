// The App of the Qt backend: windows with web views on one shared profile, the
// page bridge, events to every window whose pages of our origin listen, the tray,
// the exit request.
// Everything Qt here lives on the event-loop thread; other threads come in
// through the loop gate.
#pragma once

#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "framework/app_spec.h"
#include "framework/context.h"
#include "framework/framework.h"
#include "framework/page_calls.h"
#include "framework/page_listeners.h"
#include "framework/qt/dialogs.h"
#include "framework/qt/event_outbox.h"
#include "framework/qt/loop_gate.h"
#include "framework/qt/screens.h"
#include "framework/qt/tray_releases.h"
#include "framework/qt/x11_windows.h"

class QMenu;
class QSystemTrayIcon;
class QWebEngineProfile;
class QWebEngineView;

namespace velmora::fw::qt {

class HostWindow;
class PageBridge;
class WebPage;

// What the built-ins need of Qt beyond the dialogs.
class QtBuiltinHost : public QtDialogs {
 public:
  using ListenChanged = std::function<void(const std::string& window_label, const std::string& event,
                                           std::uint64_t handler, bool listening)>;
  QtBuiltinHost(std::function<QWidget*(const std::string& label)> parent_of, ListenChanged listen_changed)
      : QtDialogs(std::move(parent_of)), listen_changed_(std::move(listen_changed)) {}
  std::string framework_version() override;
  std::optional<Icon> decode_image(const std::string& bytes) override;
  void listen_changed(const std::string& window_label, const std::string& event, std::uint64_t handler,
                      bool listening) override {
    listen_changed_(window_label, event, handler, listening);
  }

 private:
  ListenChanged listen_changed_;
};

class QtApp : public App {
 public:
  QtApp(AppSpec& spec, AppContext context, std::shared_ptr<LoopGate> gate);
  ~QtApp() override;

  // On the loop thread: setup, then the Ready run event.
  Status start();
  // The process's exit code once the exit sequence has run.
  int exit_code() const { return exit_code_; }
  // On the loop thread once the loop has ended: the windows, the tray and the
  // profile (which writes the pages' storage as it goes) are let go of; what else
  // calls in meanwhile finds the gate closed. The destructor does it too.
  void shutdown();

  Result<std::shared_ptr<Window>> build_window(WindowConfig config) override;
  std::shared_ptr<Window> get_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  void emit(const std::string& event, const std::string& payload_json) override;
  void emit_to(const std::string& label, const std::string& event, const std::string& payload_json) override;
  std::vector<Monitor> monitors() override;
  Result<Position> cursor_position() override;
  void add_screen_listener(std::function<void()> listener) override;
  Status remove_tray(const std::string& id) override;
  void exit(int code) override;
  void post(std::function<void()> fn) override;
  void run_on_loop(std::function<void()> fn) override;
  bool on_loop_thread() const override;
  Status create_tray(TrayConfig config) override;
  Status autostart_enable() override;
  Status autostart_disable() override;
  Result<bool> autostart_is_enabled() override;
  StateStore& state() override;

  struct Entry {
    std::uint64_t id = 0;
    WindowConfig config;
    HostWindow* host = nullptr;
    QWebEngineView* view = nullptr;
    WebPage* page = nullptr;
    PageBridge* bridge = nullptr;  // none in a window built on an outside address
    // What its pages listen to: an event goes to the window only then, and so costs
    // the program and the window's renderer nothing in a window that would drop it.
    PageListeners page_listeners;
    QWebEngineView* devtools = nullptr;
    std::intptr_t handle = 0;
    bool reported_visible = false;
    // Set while a change of the window flags hides and shows the window again.
    bool flags_changing = false;
    // Kept below every other window: the desktop holds it beneath its icons (a
    // desktop window from the start, until the desktop lifts it above them).
    bool beneath = false;
    // Its X window is mapped now; unmapped by another client (a window manager
    // minimising it, `xdotool windowunmap`) while Qt still shows it.
    bool mapped = false;
    bool unmapped_by_others = false;
    // A window of a size of its own was placed once more after a window manager
    // framed it: the frame is known from then on, and later fits only keep the
    // window inside the free area, where the user may have moved or sized it.
    bool placed_with_frame = false;
    // The mouse goes through it (the desktop's icons cover it, or it lets clicks through).
    bool transparent_for_input = false;
    // Where the desktop placed it, from the primary screen's top-left corner: it
    // moves with that corner.
    std::optional<QPoint> desktop_position;
    std::optional<QSize> desktop_size;
    // Its page loads again after its process ended, and has not finished since.
    bool reloading = false;
    // Its page ended again before it had loaded: it loads when the window is shown.
    bool reload_on_show = false;
    std::vector<std::function<void(const WindowEvent&)>> event_listeners;
  };
  // On the loop thread; nullptr once the window is gone.
  Entry* entry(std::uint64_t id);
  void close_window(std::uint64_t id);
  void destroy_window(std::uint64_t id);
  void show_window(Entry& e);
  void navigate(Entry& e, const std::string& url);
  void toggle_devtools(Entry& e);
  void set_menu(Entry& e, const std::optional<Menu>& menu, std::function<void(const std::string&)> chosen);

 private:
  std::shared_ptr<Window> handle_for(const Entry& e);
  void window_event(Entry& e, WindowEventKind kind, bool* prevented);
  void changed(std::uint64_t id, int qt_event);
  void page_call(std::uint64_t id, const QString& call_id, const QString& name, const QString& args);
  void finish_exit(int code);
  void follow_desktop(const NativeWindowChange& change);
  void primary_screen_changed();
  void size_window(Entry& e);
  void refit(Entry& e, bool framed);
  void refit_all();
  void native_window_mapped(WId id, bool mapped);
  void native_window_framed(WId id);
  Entry* by_native_id(WId id);
  void make_page(Entry& e);
  void page_gone(std::uint64_t id);
  void reload_page(Entry& e);
  void set_beneath(Entry& e, bool beneath);
  void stack_desktop_window(Entry& e);
  void keep_desktop_geometry(Entry& e);
  void apply_input(Entry& e);
  void native_window_gone(WId id);

  AppSpec& spec_;
  AppContext context_;
  std::shared_ptr<LoopGate> gate_;
  QtBuiltinHost dialogs_;
  PageCalls calls_;
  QWebEngineProfile* profile_ = nullptr;
  std::map<std::uint64_t, std::unique_ptr<Entry>> windows_;
  std::uint64_t next_id_ = 1;
  struct Tray {
    QSystemTrayIcon* icon = nullptr;
    QMenu* menu = nullptr;
    TrayConfig config;
  };
  void drop_tray(const std::string& id);
  std::unique_ptr<EventOutbox> outbox_;
  std::map<std::string, Tray> trays_;
  bool exiting_ = false;
  int exit_code_ = 0;
  std::uint64_t follower_key_ = 0;
  std::unique_ptr<X11WindowWatch> x11_watch_;
  std::unique_ptr<PrimaryScreenWatch> screen_watch_;
  std::unique_ptr<TrayReleases> tray_releases_;
  std::vector<std::function<void()>> screen_listeners_;
};

}  // namespace velmora::fw::qt
