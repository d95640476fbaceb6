/*
 * Runs the application framework in memory, without a display: windows are records, and page
 * calls, dialog answers, tray choices and user actions are driven through methods and can be
 * looked up afterwards. Window operations and the program's handlers run on one loop thread. A
 * mutex guards the records for readers on other threads, and it is released before a handler or
 * hook is called, since that code may come back into the app. A page call goes through the loop to
 * the dispatcher, and its answer returns through the same queue. Window handles share the core, so
 * they can outlive the app and then fail because the loop has stopped.
 */
#include "framework/headless/headless_app.h"

#include <condition_variable>

#include "framework/autostart.h"
#include "framework/headless/loop.h"
#include "framework/page_listeners.h"
#include "framework/urls.h"
#include "platform/json.h"

namespace velmora::fw::headless {
namespace {

// Shared by the core's lists and the window handles, so a record can still be read after its
// window is destroyed. The record is written on the loop thread only, under the core's mutex; its
// config does not change once the window is in `live`.
struct WindowState {
  WindowRecord record;
  PageListeners listeners;
  // One entry for each handler that heard an event: two handlers of one emit give two entries.
  // Navigation clears the listeners but leaves these.
  std::vector<DeliveredEvent> delivered;
  std::vector<std::function<void(const WindowEvent&)>> event_listeners;
};

// Formats a size for the operation log without a needless fraction: "800.0" is cut to "800", while
// "1.5" stays as it is.
std::string number(double v) {
  std::string s = Json(v).dump();
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace

// The state behind the app and its window handles, held by shared_ptr so that handles and queued
// tasks can keep it. It is also the host that page calls turn to for dialogs and listener changes.
struct HeadlessApp::Core : BuiltinHost, std::enable_shared_from_this<HeadlessApp::Core> {
  // Members are initialised in declared order, so spec and context must stay above calls, which is
  // given both. The core itself is only partly built at that point.
  Core(AppSpec& s, AppContext c) : spec(s), context(std::move(c)), calls(spec, context, *this) {}

  // Held by reference: the caller's spec has to outlive the work that uses it.
  AppSpec& spec;
  AppContext context;
  // Set right after construction and cleared once the loop has stopped; in between, the loop
  // thread passes it to handlers.
  App* app = nullptr;
  PageCalls calls;

  // Guards the lists and window states that several threads read. It is not recursive, so it must
  // not be held when calling a method that locks it again.
  std::mutex mutex;
  // Notified when a window goes, an event is emitted, a run event is recorded or the exit code is
  // set; each waiter checks its own condition again.
  std::condition_variable changed;
  // Windows in build order, destroyed ones included, so a label used twice has two entries here
  // but at most one in `live`.
  std::vector<std::shared_ptr<WindowState>> all;
  std::map<std::string, std::shared_ptr<WindowState>> live;
  std::vector<EmittedEvent> emitted;
  std::map<std::string, TrayConfig> trays;
  // Answers are queued ahead and used first in, first out. With its queue empty, a dialog is
  // answered at once with none, or with false for a message.
  std::deque<std::optional<std::vector<std::string>>> open_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::deque<bool> message_answers;
  std::vector<DialogRequest> dialog_requests;
  std::vector<RunEvent> run_events;
  // Set by the first exit request; later ones see it and do nothing.
  bool exit_started = false;
  std::optional<int> exit_code;
  std::uint64_t next_handler = 1;
  std::uint64_t follower_key = 0;
  std::vector<std::function<void()>> screen_listeners;  // on the loop thread only

  // Declared last: its thread stops first, before the state it works on goes.
  Loop loop;

  // Runs fn on the loop thread; "window not found" when the loop has ended.
  Status on_loop(const std::function<Status()>& fn) {
    Status out = err("window not found");
    // run waits until fn has finished, which is why callers may capture their locals by reference.
    if (!loop.run([&] { out = fn(); })) return err("window not found");
    return out;
  }

  // The pointer keeps the state alive after the lock is released. Only on the loop thread is the
  // window sure to stay undestroyed meanwhile, because destruction happens there.
  std::shared_ptr<WindowState> find_live(const std::string& label) {
    std::lock_guard lock(mutex);
    auto it = live.find(label);
    return it == live.end() ? nullptr : it->second;
  }

  // Takes the mutex itself, so the caller must not hold it.
  void record(WindowState& w, std::string op) {
    std::lock_guard lock(mutex);
    w.record.operations.push_back(std::move(op));
  }

  void window_event(const std::shared_ptr<WindowState>& w, WindowEventKind kind, bool* prevented);

  // On the loop thread.
  Status set_visible(const std::shared_ptr<WindowState>& w, bool visible) {
    bool changed_now;
    std::intptr_t handle;
    {
      std::lock_guard lock(mutex);
      if (w->record.destroyed) return err("window not found");
      w->record.operations.push_back(visible ? "show" : "hide");
      // Only a real change reaches the hook: showing a window twice records "show" twice but calls
      // the hook once.
      changed_now = w->record.visible != visible;
      w->record.visible = visible;
      // A hidden window cannot keep the focus, and showing it again does not give it back.
      if (!visible) w->record.focused = false;
      handle = w->record.native_handle;
    }
    const auto& hooks = native_window_hooks();
    // The handle was copied under the lock, so the hook can run without it. A zero handle means
    // there is no native window to tell.
    if (changed_now && handle && hooks.visibility_changed) hooks.visibility_changed(handle, visible);
    return {};
  }

  // On the loop thread: the window goes away, Destroyed follows.
  void destroy(const std::shared_ptr<WindowState>& w) {
    std::intptr_t handle;
    {
      std::lock_guard lock(mutex);
      // Makes a second destroy do nothing, so Destroyed is sent once. This matters when a
      // close-requested handler destroys the window itself and close() then gets here as well.
      if (w->record.destroyed) return;
      w->record.destroyed = true;
      w->record.visible = false;
      handle = w->record.native_handle;
      auto it = live.find(w->record.config.label);
      // The label is free before Destroyed is sent, so a handler may build a new window under it
      // straight away.
      if (it != live.end() && it->second == w) live.erase(it);
      changed.notify_all();
    }
    const auto& hooks = native_window_hooks();
    // The native window goes first: handlers that hear Destroyed find it already reported as gone.
    if (handle && hooks.destroyed) hooks.destroyed(handle);
    window_event(w, WindowEventKind::Destroyed, nullptr);
  }

  // On the loop thread: close-requested, then destroy unless prevented.
  void close(const std::shared_ptr<WindowState>& w) {
    // Filled in by window_event from the event's prevent_close; true leaves the window as it was.
    bool prevented = false;
    window_event(w, WindowEventKind::CloseRequested, &prevented);
    if (!prevented) destroy(w);
  }

  // On the loop thread: the simulated desktop moved, showed, hid or re-parented one
  // of our windows.
  void follow_desktop(const NativeWindowChange& change) {
    std::lock_guard lock(mutex);
    for (auto& [label, w] : live) {
      // A window without a native one has handle 0. Skipping zero stops a change without a handle
      // from matching all of those.
      if (!change.handle || w->record.native_handle != change.handle) continue;
      auto& out = w->record.desktop_changes;
      auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
      // Changes are noted as text in a fixed order, and the record's own position, size and
      // visibility stay untouched. A move to 10,20 with size 800 by 600 adds "position(10,20)" and
      // then "size(800x600)".
      if (change.beneath) out.push_back("beneath(" + flag(*change.beneath) + ")");
      if (change.position)
        out.push_back("position(" + std::to_string(change.position->x) + "," +
                      std::to_string(change.position->y) + ")");
      if (change.size)
        out.push_back("size(" + number(change.size->width) + "x" +
                      number(change.size->height) + ")");
      if (change.visible) out.push_back("visible(" + flag(*change.visible) + ")");
      if (change.transparent_for_input)
        out.push_back("transparent_for_input(" + flag(*change.transparent_for_input) + ")");
    }
  }

  // On the loop thread: a main-frame navigation passes the window's handler.
  bool navigation_allowed(const std::shared_ptr<WindowState>& w, const std::string& url) {
    // Copied under the lock and called after it, so the handler can use the window it decides
    // about. Without a handler the navigation is allowed.
    std::function<Navigation(const std::string&)> handler;
    {
      std::lock_guard lock(mutex);
      handler = w->record.config.on_navigation;
    }
    return !handler || handler(url) == Navigation::Allow;
  }

  void run_event(RunEventKind kind, std::optional<int> code) {
    RunEvent event{kind, code};
    // The handler runs before the event is recorded, so whoever finds the event in run_events
    // knows that the handler has returned.
    if (spec.on_run_event) spec.on_run_event(*app, event);
    std::lock_guard lock(mutex);
    run_events.push_back(event);
    changed.notify_all();
  }

  // ---- BuiltinHost ----
  void open_dialog(const std::string& label, const OpenDialogOptions& options,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override {
    std::optional<std::vector<std::string>> answer;
    {
      std::lock_guard lock(mutex);
      // Only the options of this kind of dialog are filled in; the other two stay at their
      // defaults.
      DialogRequest request{"open", label, options, {}, {}};
      dialog_requests.push_back(std::move(request));
      if (!open_answers.empty()) {
        answer = std::move(open_answers.front());
        open_answers.pop_front();
      }
    }
    // Called before open_dialog returns, on the same thread, and with the mutex released because
    // the answer may lead to further calls into the core.
    done(std::move(answer));
  }
  void save_dialog(const std::string& label, const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override {
    std::optional<std::string> answer;
    {
      std::lock_guard lock(mutex);
      dialog_requests.push_back(DialogRequest{"save", label, {}, options, {}});
      if (!save_answers.empty()) {
        answer = std::move(save_answers.front());
        save_answers.pop_front();
      }
    }
    done(std::move(answer));
  }
  void message_dialog(const std::string& label, const MessageDialogOptions& options,
                      std::function<void(bool)> done) override {
    // Without a queued answer the message counts as not accepted.
    bool answer = false;
    {
      std::lock_guard lock(mutex);
      dialog_requests.push_back(DialogRequest{"message", label, {}, {}, options});
      if (!message_answers.empty()) {
        answer = message_answers.front();
        message_answers.pop_front();
      }
    }
    done(answer);
  }
  std::string framework_version() override { return "headless"; }
  std::optional<Icon> decode_image(const std::string&) override { return std::nullopt; }
  void listen_changed(const std::string& label, const std::string& event, std::uint64_t handler,
                      bool listening) override {
    // The window may have gone since the page asked, and then the change is dropped. The lookup
    // locks the mutex itself, so it has to come before the lock below.
    auto w = find_live(label);
    if (!w) return;
    std::lock_guard lock(mutex);
    w->listeners.change(event, handler, listening);
  }
};

namespace {

// A light handle: several can stand for one window, since the state is shared and read afresh for
// each operation. Operations go to the loop thread through on_loop, where a destroyed window gives
// "window not found".
class HeadlessWindow : public Window {
 public:
  // The label is copied so that label() can return a reference without the lock or the loop. It is
  // read from state_, which is declared earlier and set by then; the parameter has already been
  // moved from.
  HeadlessWindow(std::shared_ptr<HeadlessApp::Core> core, std::shared_ptr<WindowState> state)
      : core_(std::move(core)), state_(std::move(state)), label_(state_->record.config.label) {}

  const std::string& label() const override { return label_; }
  Status show() override {
    return core_->on_loop([&] { return core_->set_visible(state_, true); });
  }
  Status hide() override {
    return core_->on_loop([&] { return core_->set_visible(state_, false); });
  }
  Status unminimize() override {
    return op("unminimize", [](WindowRecord& r) { r.minimized = false; });
  }
  Status set_focus() override {
    // Sends Focused on each call, even if the window had the focus already, and leaves the focused
    // flag of other windows alone.
    return op("set_focus", [](WindowRecord& r) { r.focused = true; }, WindowEventKind::Focused);
  }
  Status close() override {
    return core_->on_loop([&]() -> Status {
      // Checked first so that nothing is recorded on a destroyed window. The window cannot go
      // between this check and the close, as both run in one task on the loop.
      if (gone()) return err("window not found");
      core_->record(*state_, "close");
      core_->close(state_);
      // Success means that the close was requested; a handler may have kept the window.
      return {};
    });
  }
  Status destroy() override {
    return core_->on_loop([&]() -> Status {
      if (gone()) return err("window not found");
      core_->record(*state_, "destroy");
      core_->destroy(state_);
      return {};
    });
  }
  Status set_always_on_top(bool on) override {
    return op(std::string("set_always_on_top(") + (on ? "true" : "false") + ")",
              [on](WindowRecord& r) { r.always_on_top = on; });
  }
  Status set_position(Position p) override {
    return op("set_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")",
              [p](WindowRecord& r) { r.position = p; }, WindowEventKind::Moved);
  }
  Status set_size(Size sz) override {
    return op("set_size(" + number(sz.width) + "x" + number(sz.height) + ")",
              [sz](WindowRecord& r) { r.size = sz; }, WindowEventKind::Resized);
  }
  Status set_title(const std::string& title) override {
    return op("set_title(" + title + ")", [title](WindowRecord& r) { r.title = title; });
  }
  Result<bool> is_visible() override {
    bool visible = false;
    Status s = read([&](const WindowRecord& r) { visible = r.visible; });
    if (!s) return err(s.error());
    return visible;
  }
  Result<WindowInfo> info() override {
    // What the record does not hold keeps its default, such as resizable true and scale factor 1.
    // No frame is drawn, so inner and outer values are equal, and a position never set reads as
    // 0,0.
    WindowInfo info;
    Status s = read([&](const WindowRecord& r) {
      const WindowConfig& c = r.config;
      info.title = r.title.value_or("");
      if (r.position) info.inner_position = info.outer_position = *r.position;
      if (r.size) info.inner_size = info.outer_size = *r.size;
      info.visible = r.visible;
      info.focused = r.focused;
      info.minimized = r.minimized;
      info.maximized = r.maximized;
      // Taken from the config, because no operation here changes the fullscreen, decoration or
      // taskbar settings.
      info.fullscreen = c.fullscreen;
      info.decorated = c.decorations;
      info.always_on_top = r.always_on_top;
      info.skip_taskbar = c.skip_taskbar;
    });
    if (!s) return err(s.error());
    return info;
  }
  Status minimize() override {
    return op("minimize", [](WindowRecord& r) {
      r.minimized = true;
      r.focused = false;
    });
  }
  Status maximize() override {
    return op("maximize", [](WindowRecord& r) { r.maximized = true; }, WindowEventKind::Resized);
  }
  Status unmaximize() override {
    return op("unmaximize", [](WindowRecord& r) { r.maximized = false; }, WindowEventKind::Resized);
  }
  // There is no screen to centre on, so the recorded position stays and only the operation and a
  // Moved event tell of the call.
  Status center() override { return op("center", [](WindowRecord&) {}, WindowEventKind::Moved); }
  Status toggle_devtools() override {
    return op("toggle_devtools", [](WindowRecord& r) { r.devtools_open = !r.devtools_open; });
  }
  Status set_menu(std::optional<Menu> menu, std::function<void(const std::string&)> chosen) override {
    return op("set_menu", [&](WindowRecord& r) {
      // Moving out of the parameter works because op runs the change at most once, before set_menu
      // returns.
      r.menu = std::move(menu);
      r.menu_chosen = std::move(chosen);
    });
  }
  Status popup_menu(Menu menu, std::optional<Position>, std::function<void(const std::string&)> chosen) override {
    // The requested point is not kept, as nothing is drawn.
    return op("popup_menu", [&](WindowRecord& r) {
      r.popup = std::move(menu);
      r.menu_chosen = std::move(chosen);
    });
  }
  Result<std::string> url() override {
    std::string url;
    Status s = read([&](const WindowRecord& r) { url = r.url; });
    if (!s) return err(s.error());
    return url;
  }
  Status navigate(const std::string& url) override {
    return core_->on_loop([&]() -> Status {
      if (gone()) return err("window not found");
      // Resolved before anything else, so that the handler, the operation log and the record see
      // the same form of the address.
      std::string target = page_url(url);
      core_->record(*state_, "navigate(" + target + ")");
      // A refused navigation still succeeds as an operation: it stays in the log, while the
      // address and the listeners remain those of the old page.
      if (!core_->navigation_allowed(state_, target)) return {};
      std::lock_guard lock(core_->mutex);
      state_->record.url = target;
      // The listeners belonged to the page that is leaving; the next one has to register its own.
      // Native event listeners belong to the window and stay.
      state_->listeners.clear();
      return {};
    });
  }
  Status eval(const std::string& script) override {
    // The script is only recorded; there is no page to run it.
    return op("eval", [script](WindowRecord& r) { r.scripts.push_back(script); });
  }
  Result<std::intptr_t> native_handle() override {
    std::intptr_t handle = 0;
    Status s = read([&](const WindowRecord& r) { handle = r.native_handle; });
    if (!s) return err(s.error());
    return handle;
  }
  Status add_event_listener(std::function<void(const WindowEvent&)> listener) override {
    return core_->on_loop([&]() -> Status {
      std::lock_guard lock(core_->mutex);
      if (state_->record.destroyed) return err("window not found");
      state_->event_listeners.push_back(std::move(listener));
      return {};
    });
  }

 private:
  // Locks the mutex, so it cannot be called with the mutex held.
  bool gone() {
    std::lock_guard lock(core_->mutex);
    return state_->record.destroyed;
  }
  // A recorded change of the window, and the window event it causes, if any.
  Status op(std::string name, const std::function<void(WindowRecord&)>& change,
            std::optional<WindowEventKind> event = std::nullopt) {
    return core_->on_loop([&]() -> Status {
      {
        std::lock_guard lock(core_->mutex);
        if (state_->record.destroyed) return err("window not found");
        state_->record.operations.push_back(name);
        // Runs under the mutex, so a change may touch the record but must not call back into the
        // core.
        change(state_->record);
      }
      // Sent after the lock has ended: a Resized listener that calls info() would otherwise lock
      // the same mutex twice on one thread.
      if (event) core_->window_event(state_, *event, nullptr);
      return {};
    });
  }
  // Works like op but records no operation, so looking at a window leaves no trace in its log. The
  // callback runs under the mutex too and should only copy values out.
  Status read(const std::function<void(const WindowRecord&)>& look) {
    return core_->on_loop([&]() -> Status {
      std::lock_guard lock(core_->mutex);
      if (state_->record.destroyed) return err("window not found");
      look(state_->record);
      return {};
    });
  }

  std::shared_ptr<HeadlessApp::Core> core_;
  std::shared_ptr<WindowState> state_;
  std::string label_;
};

}  // namespace

// Defined down here because it needs the complete HeadlessWindow. The program-wide handler comes
// first, then the window's own listeners.
void HeadlessApp::Core::window_event(const std::shared_ptr<WindowState>& w, WindowEventKind kind,
                                     bool* prevented) {
  WindowEvent event{kind, false};
  if (spec.on_window_event) {
    // Lives only for this call; a handler that wants to keep the window has to get a handle of its
    // own.
    HeadlessWindow handle(shared_from_this(), w);
    spec.on_window_event(*app, handle, event);
  }
  std::vector<std::function<void(const WindowEvent&)>> listeners;
  {
    std::lock_guard lock(mutex);
    // Copied so that a listener may add another while the loop below runs; the new one first hears
    // the next event.
    listeners = w->event_listeners;
  }
  for (const auto& listener : listeners) listener(event);
  // The window's own listeners get the event as const, so the decision to keep the window is the
  // program-wide handler's.
  if (prevented) *prevented = event.prevent_close;
}

HeadlessApp::HeadlessApp(AppSpec& spec, AppContext context)
    : core_(std::make_shared<Core>(spec, std::move(context))) {
  core_->app = this;
  // Handed to the loop like every other change: the desktop may call under its lock.
  std::weak_ptr<Core> weak = core_;
  // The weak pointer is locked twice, once to reach the loop and once when the queued task runs,
  // because the core may go in between.
  core_->follower_key = add_native_window_follower([weak](const NativeWindowChange& change) {
    if (auto core = weak.lock()) {
      core->loop.post([weak, change] {
        if (auto c = weak.lock()) c->follow_desktop(change);
      });
    }
  });
}

HeadlessApp::~HeadlessApp() {
  // The order matters: first no new desktop changes, then no running tasks, and only then is the
  // app pointer cleared, since tasks on the loop still use it.
  remove_native_window_follower(core_->follower_key);
  core_->loop.stop();
  // Handles that outlive the app (threads that kept one) find the loop stopped.
  core_->app = nullptr;
}

Status HeadlessApp::start() {
  Status outcome;
  bool ran = core_->loop.run([&] {
    if (core_->spec.setup) outcome = core_->spec.setup(*this);
    // Ready is sent only after a setup that succeeded; a failed one is returned to the caller
    // instead. Without a setup function the outcome stays a success and Ready follows.
    if (outcome) core_->run_event(RunEventKind::Ready, std::nullopt);
  });
  if (!ran) return err("the event loop has ended");
  return outcome;
}

Result<std::shared_ptr<Window>> HeadlessApp::build_window(WindowConfig config) {
  std::shared_ptr<Window> built;
  Status s = core_->on_loop([&]() -> Status {
    auto w = std::make_shared<WindowState>();
    {
      std::lock_guard lock(core_->mutex);
      // Checked and taken under one lock. The label of a destroyed window is no longer in `live`
      // and can be used again.
      if (core_->live.count(config.label)) {
        return err("a window with label `" + config.label + "` already exists");
      }
      w->record.config = config;
      // Stays the address if the navigation handler refuses the first page; the window is built
      // all the same.
      w->record.url = "about:blank";
      // Decided once from the configured address. Later navigation does not change it, so a window
      // built on an outside page never gains the bridge.
      w->record.bridge = is_own_origin(page_url(config.url));
      w->record.title = config.title;
      w->record.size = config.inner_size;
      core_->all.push_back(w);
      core_->live[config.label] = w;
    }
    const auto& hooks = native_window_hooks();
    // A change that the desktop reports during this call waits in the loop's queue, so the handle
    // is in the record before follow_desktop searches for it.
    std::intptr_t handle = hooks.created ? hooks.created(config.label) : 0;
    std::string target = page_url(config.url);
    // By now the window can be found by its label, so the handler can already look it up.
    bool load = core_->navigation_allowed(w, target);
    {
      std::lock_guard lock(core_->mutex);
      w->record.native_handle = handle;
      if (load) w->record.url = target;
    }
    if (config.visible) {
      {
        std::lock_guard lock(core_->mutex);
        // Set directly and not through set_visible, so a window that starts visible has no "show"
        // in its log.
        w->record.visible = true;
      }
      if (handle && hooks.visibility_changed) hooks.visibility_changed(handle, true);
    }
    built = std::make_shared<HeadlessWindow>(core_, w);
    return {};
  });
  if (!s) return err(s.error());
  return built;
}

std::shared_ptr<Window> HeadlessApp::get_window(const std::string& label) {
  auto w = core_->find_live(label);
  if (!w) return nullptr;
  // Each call makes a new handle, so two handles of one window are different pointers with the
  // same label.
  return std::make_shared<HeadlessWindow>(core_, w);
}

std::vector<std::string> HeadlessApp::window_labels() {
  std::lock_guard lock(core_->mutex);
  std::vector<std::string> out;
  for (const auto& [label, w] : core_->live) out.push_back(label);
  return out;
}

void HeadlessApp::emit(const std::string& event, const std::string& payload_json) {
  {
    std::lock_guard lock(core_->mutex);
    // Recorded on the calling thread at once, while delivery waits for the loop: emitted() can
    // show an event that no page has received yet.
    core_->emitted.push_back({event, payload_json});
    core_->changed.notify_all();
  }
  auto core = core_;
  core_->loop.post([core, event, payload_json] {
    std::lock_guard lock(core->mutex);
    for (auto& [label, w] : core->live) {
      // Handlers are looked up when the task runs, not at the emit. A page that starts to listen
      // in between still hears the event, and a window destroyed in between does not.
      for (auto handler : w->listeners.handlers(event)) w->delivered.push_back({event, payload_json, handler});
    }
  });
}

void HeadlessApp::exit(int code) {
  auto core = core_;
  core_->loop.post([core, code] {
    {
      std::lock_guard lock(core->mutex);
      // The first request wins: exit(0) followed by exit(3) ends with code 0.
      if (core->exit_started) return;
      core->exit_started = true;
    }
    core->run_event(RunEventKind::ExitRequested, code);
    // Collected first because destroy takes the mutex and erases from `live`, which would break a
    // loop running over that map.
    std::vector<std::shared_ptr<WindowState>> windows;
    {
      std::lock_guard lock(core->mutex);
      for (auto& [label, w] : core->live) windows.push_back(w);
    }
    for (auto& w : windows) core->destroy(w);
    core->run_event(RunEventKind::Exit, code);
    std::lock_guard lock(core->mutex);
    // Set last, so wait_exit returns only after these windows are gone and the Exit handler has
    // returned. The loop itself keeps running until the app is destroyed.
    core->exit_code = code;
    core->changed.notify_all();
  });
}

void HeadlessApp::post(std::function<void()> fn) { core_->loop.post(std::move(fn)); }
void HeadlessApp::run_on_loop(std::function<void()> fn) { core_->loop.run(std::move(fn)); }
bool HeadlessApp::on_loop_thread() const { return core_->loop.on_loop_thread(); }

Status HeadlessApp::create_tray(TrayConfig config) {
  return core_->on_loop([&]() -> Status {
    std::lock_guard lock(core_->mutex);
    // Copied before config is moved, so that the key never comes from a moved-from string. An icon
    // already under this id is replaced.
    std::string id = config.id;
    core_->trays[id] = std::move(config);
    return {};
  });
}

Status HeadlessApp::remove_tray(const std::string& id) {
  return core_->on_loop([&]() -> Status {
    std::lock_guard lock(core_->mutex);
    if (!core_->trays.erase(id)) return err("no tray icon with id `" + id + "`");
    return {};
  });
}

void HeadlessApp::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  auto core = core_;
  core_->loop.post([core, label, event, payload_json] {
    std::lock_guard lock(core->mutex);
    auto w = core->live.find(label);
    // An unknown label drops the event silently. Events sent this way are not added to `emitted`,
    // so wait_for_emit does not see them.
    if (w == core->live.end()) return;
    for (auto handler : w->second->listeners.handlers(event)) w->second->delivered.push_back({event, payload_json, handler});
  });
}

// No display: no screen and no mouse.
std::vector<Monitor> HeadlessApp::monitors() { return {}; }
Result<Position> HeadlessApp::cursor_position() { return err("there is no mouse without a display"); }

Status HeadlessApp::autostart_enable() {
  // The start-up arguments in the spec stand for the plugin: without them, each of the three
  // autostart calls is refused. None of them goes through the loop.
  if (!core_->spec.autostart_args) return err("the autostart plugin is not registered");
  return autostart::enable(autostart::current_executable(), *core_->spec.autostart_args);
}
Status HeadlessApp::autostart_disable() {
  if (!core_->spec.autostart_args) return err("the autostart plugin is not registered");
  return autostart::disable();
}
Result<bool> HeadlessApp::autostart_is_enabled() {
  if (!core_->spec.autostart_args) return err("the autostart plugin is not registered");
  return autostart::is_enabled();
}

StateStore& HeadlessApp::state() { return core_->spec.state; }

std::future<CallOutcome> HeadlessApp::call_async(const std::string& label, const std::string& name,
                                                 const std::string& args_json, bool own_origin) {
  // Shared because std::function needs callables that can be copied, and a promise cannot be.
  auto promise = std::make_shared<std::promise<CallOutcome>>();
  auto future = promise->get_future();
  PageCall call{label, own_origin, name, args_json};
  // Weak, so that a call still waiting for its answer does not keep the core alive.
  std::weak_ptr<Core> weak = core_;
  auto invoke = std::make_shared<PageInvoke>(call, [weak, label, promise](bool ok, std::string text) {
    // The answer takes the loop's queue, as events do: it reaches the page behind
    // every event emitted before it, whatever thread answers.
    auto answer = std::make_shared<CallOutcome>(CallOutcome{true, ok, std::move(text)});
    auto arrive = [weak, label, promise, answer] {
      if (auto core = weak.lock()) {
        std::lock_guard lock(core->mutex);
        auto it = core->live.find(label);
        // Lets the caller check the order of events and answer: if three events had reached the
        // window's handlers by now, this is 3.
        if (it != core->live.end()) answer->delivered_before = it->second->delivered.size();
      }
      promise->set_value(std::move(*answer));
    };
    auto core = weak.lock();
    // With the core gone or the loop ended there is no queue left, so the answer is settled on the
    // answering thread and the future does not wait for ever.
    if (!core || !core->loop.post(arrive)) arrive();
  }, [weak](std::function<void()> task) {
    if (auto core = weak.lock()) core->loop.post(std::move(task));
  });
  bool dispatched = false;
  // run waits for the task, so `dispatched` has its final value when it is read below.
  core_->loop.run([&] {
    auto w = core_->find_live(label);
    if (!w) return;
    {
      // Like the Qt bridge: nothing from a window without one, or whose page is not
      // ours, is taken.
      std::lock_guard lock(core_->mutex);
      // Both are needed: the bridge depends on the address the window was built with, the second
      // test on the page it shows now.
      if (!w->record.bridge || !is_own_origin(w->record.url)) return;
    }
    dispatched = own_origin;
    core_->calls.dispatch(*this, invoke);
  });
  // A dropped call (outside page, no such window, loop ended) never settles.
  if (!dispatched) promise->set_value(CallOutcome{});
  return future;
}

CallOutcome HeadlessApp::call(const std::string& label, const std::string& name,
                              const std::string& args_json, bool own_origin,
                              std::chrono::milliseconds timeout) {
  auto future = call_async(label, name, args_json, own_origin);
  // A timeout gives the same default outcome as a dropped call. On the loop thread this wait would
  // hold up the very queue that the answer has to pass through.
  if (future.wait_for(timeout) != std::future_status::ready) return CallOutcome{};
  return future.get();
}

Result<std::uint64_t> HeadlessApp::listen(const std::string& label, const std::string& event) {
  std::uint64_t handler;
  {
    std::lock_guard lock(core_->mutex);
    // Taken even if the call below fails, so numbers are never reused and may have gaps.
    handler = core_->next_handler++;
  }
  Json args{{"event", event}, {"handler", handler}};
  // Goes the way of a page's own call and not straight to the listener list, so a refusal comes
  // back as an error.
  CallOutcome out = call(label, "event.listen", args.dump());
  if (!out.settled) return err("no answer");
  if (!out.ok) return err(out.text);
  return handler;
}

std::vector<DeliveredEvent> HeadlessApp::delivered(const std::string& label) {
  // Waits for deliveries queued before this call, so an event emitted just now is included.
  drain();
  std::lock_guard lock(core_->mutex);
  std::vector<DeliveredEvent> out;
  for (const auto& w : core_->all) {
    // The search goes on after a match: when a label was used again, the newest window's events
    // are returned.
    if (w->record.config.label == label) out = w->delivered;
  }
  return out;
}

std::vector<EmittedEvent> HeadlessApp::emitted() {
  std::lock_guard lock(core_->mutex);
  return core_->emitted;
}

bool HeadlessApp::wait_for_emit(const std::string& event, std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mutex);
  return core_->changed.wait_for(lock, timeout, [&] {
    // Searches the whole history, so an event emitted before this call counts at once and the wait
    // ends without blocking.
    for (const auto& e : core_->emitted) {
      if (e.event == event) return true;
    }
    return false;
  });
}

Result<bool> HeadlessApp::page_navigate(const std::string& label, const std::string& url) {
  bool moved = false;
  Status s = core_->on_loop([&]() -> Status {
    auto w = core_->find_live(label);
    if (!w) return err("window not found");
    std::string from;
    {
      std::lock_guard lock(core_->mutex);
      from = w->record.url;
    }
    // The handler is asked only if the page itself may go there. A refusal by either is no error:
    // the result is false and the page stays.
    if (!page_may_navigate(from, url) || !core_->navigation_allowed(w, url)) return {};
    std::lock_guard lock(core_->mutex);
    w->record.url = url;
    w->listeners.clear();
    moved = true;
    return {};
  });
  if (!s) return err(s.error());
  return moved;
}

Status HeadlessApp::page_open_window(const std::string& label, const std::string& url) {
  return core_->on_loop([&]() -> Status {
    auto w = core_->find_live(label);
    if (!w) return err("window not found");
    // No window is opened here; without a handler the request has no effect. The config can be
    // read without the lock, as it does not change after the build.
    if (w->record.config.on_new_window) w->record.config.on_new_window(url);
    return {};
  });
}

Status HeadlessApp::user_close(const std::string& label) {
  return core_->on_loop([&]() -> Status {
    auto w = core_->find_live(label);
    if (!w) return err("window not found");
    // Takes the same path as Window::close but records no "close" operation, so the log tells the
    // program's closing from the user's.
    core_->close(w);
    return {};
  });
}

Status HeadlessApp::user_minimize(const std::string& label) {
  return core_->on_loop([&]() -> Status {
    auto w = core_->find_live(label);
    if (!w) return err("window not found");
    std::lock_guard lock(core_->mutex);
    // Changes the record alone: no operation is logged and no event is sent, as with the user's
    // other actions here.
    w->record.minimized = true;
    w->record.focused = false;
    return {};
  });
}

Status HeadlessApp::page_gone(const std::string& label) {
  return core_->on_loop([&]() -> Status {
    auto w = core_->find_live(label);
    if (!w) return err("window not found");
    core_->window_event(w, WindowEventKind::PageGone, nullptr);
    // Looked at after the event, because a handler may have destroyed the window in the meantime.
    if (w->record.config.reload_on_page_gone && !w->record.destroyed) core_->record(*w, "reload");
    return {};
  });
}

void HeadlessApp::add_screen_listener(std::function<void()> listener) {
  // The list is touched on the loop thread only, so it needs no mutex.
  core_->loop.run([&] { core_->screen_listeners.push_back(std::move(listener)); });
}

void HeadlessApp::change_screen(int width, int height) {
  core_->loop.run([&] {
    const auto& hooks = native_window_hooks();
    // The desktop learns the size first, so listeners that ask it for its metrics get the new
    // ones.
    if (hooks.screen_changed) hooks.screen_changed(width, height);
    // A copy, because a listener may add another and so move the list while it is being walked.
    auto listeners = core_->screen_listeners;
    for (const auto& listener : listeners) listener();
  });
}

Status HeadlessApp::choose_window_menu(const std::string& label, const std::string& item_id) {
  return core_->on_loop([&]() -> Status {
    auto w = core_->find_live(label);
    if (!w) return err("window not found");
    if (!w->record.config.menu) return err("the window has no menu");
    for (const auto& item : w->record.config.menu->items) {
      // Compared before the menu handler is considered: this item closes the window and is no menu
      // event.
      if (item.close_window && item.id == item_id) {
        core_->close(w);
        return {};
      }
    }
    if (w->record.config.on_menu_event) {
      HeadlessWindow handle(core_, w);
      // The id is passed on without checking that the menu has such an item.
      w->record.config.on_menu_event(*this, handle, item_id);
    }
    return {};
  });
}

std::optional<WindowRecord> HeadlessApp::window(const std::string& label) {
  std::lock_guard lock(core_->mutex);
  if (auto it = core_->live.find(label); it != core_->live.end()) return it->second->record;
  // Searched from the newest back, so among destroyed windows that shared a label the last one
  // built is returned.
  for (auto it = core_->all.rbegin(); it != core_->all.rend(); ++it) {
    if ((*it)->record.config.label == label) return (*it)->record;
  }
  return std::nullopt;
}

std::vector<WindowRecord> HeadlessApp::window_history() {
  std::lock_guard lock(core_->mutex);
  std::vector<WindowRecord> out;
  for (const auto& w : core_->all) out.push_back(w->record);
  return out;
}

std::optional<TrayConfig> HeadlessApp::tray(const std::string& id) {
  std::lock_guard lock(core_->mutex);
  auto it = core_->trays.find(id);
  if (it == core_->trays.end()) return std::nullopt;
  return it->second;
}

Status HeadlessApp::choose_tray_item(const std::string& item_id, const std::string& tray_id) {
  return core_->on_loop([&]() -> Status {
    std::function<void(App&, const std::string&)> handler;
    {
      std::lock_guard lock(core_->mutex);
      auto it = core_->trays.find(tray_id);
      if (it == core_->trays.end()) return err("no tray icon");
      // Copied so that the handler can run unlocked and may even replace or remove the tray it
      // belongs to.
      handler = it->second.on_menu_event;
    }
    if (handler) handler(*this, item_id);
    return {};
  });
}

Status HeadlessApp::tray_icon_event(TrayIconEvent event) {
  return core_->on_loop([&]() -> Status {
    std::function<void(App&, const TrayIconEvent&)> handler;
    {
      std::lock_guard lock(core_->mutex);
      // Icon events go to the tray with the default id; one shown under another id does not get
      // them.
      auto it = core_->trays.find("main");
      if (it == core_->trays.end()) return err("no tray icon");
      handler = it->second.on_icon_event;
    }
    if (handler) handler(*this, event);
    return {};
  });
}

void HeadlessApp::answer_open(std::optional<std::vector<std::string>> paths) {
  std::lock_guard lock(core_->mutex);
  // Has to be queued before the dialog opens, since an opening dialog does not wait. A queued none
  // stands for a cancelled dialog.
  core_->open_answers.push_back(std::move(paths));
}
void HeadlessApp::answer_save(std::optional<std::string> path) {
  std::lock_guard lock(core_->mutex);
  core_->save_answers.push_back(std::move(path));
}
void HeadlessApp::answer_message(bool accepted) {
  std::lock_guard lock(core_->mutex);
  core_->message_answers.push_back(accepted);
}
std::vector<DialogRequest> HeadlessApp::dialog_requests() {
  std::lock_guard lock(core_->mutex);
  return core_->dialog_requests;
}

void HeadlessApp::second_instance(SecondInstance other) {
  core_->loop.run([&] {
    // Runs on the loop thread like the other handlers, and the caller waits until it has returned.
    if (core_->spec.single_instance) core_->spec.single_instance(*this, other);
  });
}

std::vector<RunEvent> HeadlessApp::run_events() {
  std::lock_guard lock(core_->mutex);
  return core_->run_events;
}

std::optional<int> HeadlessApp::wait_exit(std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mutex);
  // Returns at once if the exit is already over. After a timeout the code is still unset and the
  // caller gets none.
  core_->changed.wait_for(lock, timeout, [&] { return core_->exit_code.has_value(); });
  return core_->exit_code;
}

void HeadlessApp::drain() {
  // An empty task queued behind the earlier ones: when it has run, so have they. On the loop
  // thread it runs in place and waits for nothing.
  core_->loop.run([] {});
}

}  // namespace velmora::fw::headless
