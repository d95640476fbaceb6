// window.* and webview.*: the windows' operations and what they are, for the page
// (the calling window unless the call names another by `label`).
#include "framework/builtins.h"
#include "framework/page_calls.h"

namespace velmora::fw {
namespace {

// Positions and sizes are answered in the shapes args::position and args::size read, so a page can
// send an answer back as the `value` of set_position or set_size.
Json position_json(Position p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(Size s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name},
              {"position", position_json(m.position)},
              {"size", size_json(m.size)},
              {"scaleFactor", m.scale_factor}};
}

bool contains(const Monitor& m, double x, double y) {
  // The left and top edges belong to the monitor, the right and bottom ones do not. With two
  // monitors 1920 wide side by side, x = 1919 is on the first and x = 1920 on the second, never on
  // both.
  return x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width &&
         y < m.position.y + m.size.height;
}

Json monitor_at(App& app, double x, double y) {
  // The first monitor holding the point is answered, which settles the case of mirrored or
  // overlapping ones. A point on no monitor gives null, not a refusal.
  for (const Monitor& m : app.monitors())
    if (contains(m, x, y)) return monitor_json(m);
  return nullptr;
}

// A row that runs one operation of the window and answers null.
BuiltinRow operation(Status (Window::*op)()) {
  // `op` is a pointer to a member function, so the row is tied to no window: the window is looked
  // up at each call. When there is none, window() has sent the refusal and the row just ends.
  return [op](const BuiltinCall& c) {
    auto window = c.window();
    if (!window) return;
    Status done = ((*window).*op)();
    if (!done) return c.reject(done.error());
    c.resolve(nullptr);
  };
}

// A row that answers from what the window is now.
BuiltinRow query(std::function<Json(const WindowInfo&)> pick) {
  return [pick = std::move(pick)](const BuiltinCall& c) {
    auto window = c.window();
    if (!window) return;
    // Fetched anew for each call, so nothing is remembered between calls; `pick` sees only a state
    // that was read successfully.
    auto info = window->info();
    if (!info) return c.reject(info.error());
    c.resolve(pick(*info));
  };
}

// The settings a page may give a window it makes.
WindowConfig config_of(const Json& options) {
  WindowConfig config;
  // The one setting a page has to give: args::text throws without it, while the others fall back
  // to a default.
  config.label = args::text(options, "label");
  config.url = args::optional_text(options, "url").value_or("about:blank");
  config.title = args::optional_text(options, "title");
  auto width = args::optional_number(options, "width");
  auto height = args::optional_number(options, "height");
  // One dimension is enough: a width of 1024 alone gives 1024 × 600. With neither, inner_size is
  // left as WindowConfig has it, and the 800 and 600 here play no part.
  if (width || height) config.inner_size = Size{width.value_or(800), height.value_or(600)};
  config.center = args::flag(options, "center");
  // These two are on unless switched off, the remaining switches off unless switched on, so a
  // label alone asks for a visible window with decorations.
  config.visible = args::optional_flag(options, "visible").value_or(true);
  config.decorations = args::optional_flag(options, "decorations").value_or(true);
  config.transparent = args::flag(options, "transparent");
  config.fullscreen = args::flag(options, "fullscreen");
  config.skip_taskbar = args::flag(options, "skipTaskbar");
  return config;
}

void create(const BuiltinCall& c) {
  const Json& options = args::member(c.args, "options");
  // Options are required here, since the label is among them; the menu and tray rows, in contrast,
  // take null as no options.
  if (!options.is_object()) throw args::BadArgs{"`options` must be an object"};
  auto built = c.app.build_window(config_of(options));
  if (!built) return c.reject(built.error());
  // No handle is answered: the page reaches the new window through the label it chose.
  c.resolve(nullptr);
}

}  // namespace

void add_window_builtins(BuiltinTable& t) {
  t["window.center"] = operation(&Window::center);
  t["window.close"] = operation(&Window::close);
  t["window.hide"] = operation(&Window::hide);
  t["window.maximize"] = operation(&Window::maximize);
  t["window.minimize"] = operation(&Window::minimize);
  t["window.set_focus"] = operation(&Window::set_focus);
  t["window.show"] = operation(&Window::show);
  t["window.unmaximize"] = operation(&Window::unmaximize);
  t["window.unminimize"] = operation(&Window::unminimize);
  t["window.create"] = create;
  t["window.set_always_on_top"] = [](const BuiltinCall& c) {
    // A call without `value` switches the setting off and is not refused, unlike set_position,
    // set_size and set_title, which need theirs.
    bool on = args::optional_flag(c.args, "value").value_or(false);
    if (auto w = c.window()) {
      Status done = w->set_always_on_top(on);
      done ? c.resolve(nullptr) : c.reject(done.error());
    }
  };
  t["window.set_position"] = [](const BuiltinCall& c) {
    // Read before the window is looked up, so a malformed value is refused as invalid arguments
    // even when the window does not exist. There is no else branch below because window() answers
    // for a missing window itself.
    Position p = args::position(c.args, "value");
    if (auto w = c.window()) {
      Status done = w->set_position(p);
      done ? c.resolve(nullptr) : c.reject(done.error());
    }
  };
  t["window.set_size"] = [](const BuiltinCall& c) {
    Size s = args::size(c.args, "value");
    if (auto w = c.window()) {
      Status done = w->set_size(s);
      done ? c.resolve(nullptr) : c.reject(done.error());
    }
  };
  t["window.set_title"] = [](const BuiltinCall& c) {
    std::string title = args::text(c.args, "value");
    if (auto w = c.window()) {
      Status done = w->set_title(title);
      done ? c.resolve(nullptr) : c.reject(done.error());
    }
  };
  t["window.get_all_windows"] = [](const BuiltinCall& c) { c.resolve(c.app.window_labels()); };
  // Each of these rows reads the window's whole state and picks one value. A page asking for
  // several makes separate calls, between which the window may change.
  t["window.scale_factor"] = query([](const WindowInfo& i) { return Json(i.scale_factor); });
  t["window.inner_position"] = query([](const WindowInfo& i) { return position_json(i.inner_position); });
  t["window.outer_position"] = query([](const WindowInfo& i) { return position_json(i.outer_position); });
  t["window.inner_size"] = query([](const WindowInfo& i) { return size_json(i.inner_size); });
  t["window.outer_size"] = query([](const WindowInfo& i) { return size_json(i.outer_size); });
  t["window.is_fullscreen"] = query([](const WindowInfo& i) { return Json(i.fullscreen); });
  t["window.is_minimized"] = query([](const WindowInfo& i) { return Json(i.minimized); });
  t["window.is_maximized"] = query([](const WindowInfo& i) { return Json(i.maximized); });
  t["window.is_focused"] = query([](const WindowInfo& i) { return Json(i.focused); });
  t["window.is_decorated"] = query([](const WindowInfo& i) { return Json(i.decorated); });
  t["window.is_resizable"] = query([](const WindowInfo& i) { return Json(i.resizable); });
  t["window.is_maximizable"] = query([](const WindowInfo& i) { return Json(i.maximizable); });
  t["window.is_minimizable"] = query([](const WindowInfo& i) { return Json(i.minimizable); });
  t["window.is_closable"] = query([](const WindowInfo& i) { return Json(i.closable); });
  t["window.is_visible"] = query([](const WindowInfo& i) { return Json(i.visible); });
  t["window.is_enabled"] = query([](const WindowInfo& i) { return Json(i.enabled); });
  t["window.is_always_on_top"] = query([](const WindowInfo& i) { return Json(i.always_on_top); });
  t["window.is_skip_taskbar"] = query([](const WindowInfo& i) { return Json(i.skip_taskbar); });
  t["window.title"] = query([](const WindowInfo& i) { return Json(i.title); });
  t["window.theme"] = query([](const WindowInfo& i) { return Json(i.theme); });
  t["window.current_monitor"] = [](const BuiltinCall& c) {
    auto window = c.window();
    if (!window) return;
    auto info = window->info();
    if (!info) return c.reject(info.error());
    // The window's centre decides. At x = 1800 and 800 wide, its centre is at 2200, so it counts
    // as on a monitor starting at 1920 although its left edge is on the one before. A window whose
    // centre is on no monitor gives null.
    c.resolve(monitor_at(c.app, info->outer_position.x + info->outer_size.width / 2,
                         info->outer_position.y + info->outer_size.height / 2));
  };
  t["window.primary_monitor"] = [](const BuiltinCall& c) {
    auto all = c.app.monitors();
    // The first in the list is taken as the primary one, so this depends on the order
    // app.monitors() gives. An empty list answers null.
    c.resolve(all.empty() ? Json(nullptr) : monitor_json(all.front()));
  };
  t["window.monitor_from_point"] = [](const BuiltinCall& c) {
    // The point is compared directly with the monitors' positions and sizes, so it has to be in
    // the same units as those.
    c.resolve(monitor_at(c.app, args::number(c.args, "x"), args::number(c.args, "y")));
  };
  t["window.available_monitors"] = [](const BuiltinCall& c) {
    Json out = Json::array();
    for (const Monitor& m : c.app.monitors()) out.push_back(monitor_json(m));
    c.resolve(out);
  };
  t["window.cursor_position"] = [](const BuiltinCall& c) {
    auto at = c.app.cursor_position();
    if (!at) return c.reject(at.error());
    c.resolve(position_json(*at));
  };

  // Each window has the one web view that fills it, under the window's label.
  t["webview.create_webview_window"] = create;
  t["webview.get_all_webviews"] = [](const BuiltinCall& c) {
    Json out = Json::array();
    // Both names are the window's label, so a page can use either to address the window.
    for (const auto& label : c.app.window_labels()) out.push_back({{"label", label}, {"windowLabel", label}});
    c.resolve(out);
  };
  // The web view covers the inside of the window, so its position and size are the inner ones,
  // without the frame.
  t["webview.webview_position"] = query([](const WindowInfo& i) { return position_json(i.inner_position); });
  t["webview.webview_size"] = query([](const WindowInfo& i) { return size_json(i.inner_size); });
  t["webview.toggle_devtools"] = operation(&Window::toggle_devtools);
}

}  // namespace velmora::fw
