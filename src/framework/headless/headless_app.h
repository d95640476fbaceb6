// The framework without a display, for native tests. It keeps the Qt backend's
// rules (one event-loop thread, commands dispatched through the same page-call
// rules, events queued to the loop) and records what a test wants to observe:
// windows with their settings and operations, emitted and delivered events, run
// events, dialog requests. Tests play the pages, the user and the tray.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_spec.h"
#include "framework/context.h"
#include "framework/framework.h"
#include "framework/page_calls.h"

namespace velmora::fw::headless {

class Loop;

// What a test sees of one window (live or gone).
struct WindowRecord {
  WindowConfig config;  // as it was built (handlers included)
  std::string url;      // the current address
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool always_on_top = false;
  bool maximized = false;
  bool devtools_open = false;
  bool destroyed = false;
  // The menu bar a page set (the one built with the window stays in config.menu),
  // the last pop-up menu, and where a choice in either goes.
  std::optional<Menu> menu;
  std::optional<Menu> popup;
  std::function<void(const std::string& id)> menu_chosen;
  // Whether the window has a page bridge: only windows built on a page of ours.
  bool bridge = false;
  std::optional<std::string> title;
  std::optional<Position> position;
  std::optional<Size> size;
  std::intptr_t native_handle = 0;
  // Every operation in order: "show", "hide", "unminimize", "set_focus", "close",
  // "destroy", "set_always_on_top(true)", "set_position(10,20)", "set_size(800x600)",
  // "set_title(…)", "navigate(…)", "eval".
  std::vector<std::string> operations;
  std::vector<std::string> scripts;  // evaluated scripts, in order
  // What the simulated desktop did to the window, in order, as the Qt backend
  // carries it over to the real window (the fields above stay what the framework
  // itself was asked): "beneath(true)", "position(0,0)", "size(1920x1080)",
  // "visible(false)", "transparent_for_input(true)"; one change lists its parts in
  // that order.
  std::vector<std::string> desktop_changes;
};

struct EmittedEvent {
  std::string event;
  std::string payload_json;
};

// An event as a listening page of the window received it.
struct DeliveredEvent {
  std::string event;
  std::string payload_json;
  std::uint64_t handler = 0;
};

// The answer a page got. settled is false when the call was dropped (a call from
// an outside page) or no answer came in time.
struct CallOutcome {
  bool settled = false;
  bool ok = false;
  std::string text;  // the result JSON text, or the rejection string
  // How many events the window's listening pages had received when the answer
  // reached the page: an answer comes behind every event emitted before it.
  std::size_t delivered_before = 0;
};

struct DialogRequest {
  std::string kind;  // "open", "save" or "message"
  std::string window_label;
  OpenDialogOptions open;
  SaveDialogOptions save;
  MessageDialogOptions message;
};

class HeadlessApp : public App {
 public:
  // The spec must outlive the app (its state store is the app's).
  explicit HeadlessApp(AppSpec& spec, AppContext context = {});
  ~HeadlessApp() override;

  // Runs setup and then the Ready run event on the loop thread; setup's outcome
  // (the Qt backend ends the program with "Failed to setup app: …" instead).
  Status start();

  // ---- App ----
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

  // ---- pages ----
  // A page in the window calls a command or a built-in ("event.listen", …).
  // own_origin false plays an outside page: the call is dropped.
  std::future<CallOutcome> call_async(const std::string& label, const std::string& name,
                                      const std::string& args_json = "{}", bool own_origin = true);
  // The same, waiting for the answer (up to timeout).
  CallOutcome call(const std::string& label, const std::string& name,
                   const std::string& args_json = "{}", bool own_origin = true,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // A page of the window subscribes to an event (through "event.listen"); the
  // handler id it used.
  Result<std::uint64_t> listen(const std::string& label, const std::string& event);
  // Events the window's listening pages received, in order.
  std::vector<DeliveredEvent> delivered(const std::string& label);
  // Every emit, in order, from any thread.
  std::vector<EmittedEvent> emitted();
  // Waits until an event of that name was emitted (true) or the timeout passes.
  bool wait_for_emit(const std::string& event,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The page itself navigates (a link, a script): the outside-page rule and the
  // window's navigation handler decide. Whether the page moved.
  Result<bool> page_navigate(const std::string& label, const std::string& url);
  // The page asks for a new window; the window's new-window handler gets it.
  Status page_open_window(const std::string& label, const std::string& url);

  // ---- the user ----
  // The user closes the window (close-requested runs first).
  Status user_close(const std::string& label);
  Status user_minimize(const std::string& label);
  // The process of the window's page ends (a crash, a kill); a window built to
  // reload then records "reload".
  Status page_gone(const std::string& label);
  // The primary screen takes this size, as a display would: the desktop hears it
  // (the screen hook) and then every screen listener, on the loop thread.
  void change_screen(int width, int height);
  // A window menu item is chosen (the close-window item by its id closes the window).
  Status choose_window_menu(const std::string& label, const std::string& item_id);
  // The last window record with that label (the live one, else the last one gone).
  std::optional<WindowRecord> window(const std::string& label);
  // Every window record ever built, in build order.
  std::vector<WindowRecord> window_history();

  // ---- tray ----
  std::optional<TrayConfig> tray(const std::string& id = "main");
  Status choose_tray_item(const std::string& item_id, const std::string& tray_id = "main");
  Status tray_icon_event(TrayIconEvent event);

  // ---- dialogs: scripted answers, taken in order; none left means cancel ----
  void answer_open(std::optional<std::vector<std::string>> paths);
  void answer_save(std::optional<std::string> path);
  void answer_message(bool accepted);
  std::vector<DialogRequest> dialog_requests();

  // ---- single instance: another copy started with these arguments ----
  void second_instance(SecondInstance other);

  // ---- run events ----
  std::vector<RunEvent> run_events();
  // The code of a completed exit, waiting up to timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until every task queued to the loop so far has run.
  void drain();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace velmora::fw::headless
