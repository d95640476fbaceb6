/*
 * Works on Qt's windows through Qt's own xcb connection and turns raw X events into callbacks. The
 * free functions fetch the connection first and, without one, fall back to Qt, to a plain answer
 * or to doing nothing. Reading an atom or a property waits for the server's reply, while requests
 * that only change something are queued and flushed before the function returns. X11WindowWatch
 * looks up its atom when it is constructed, so the application object has to exist by then.
 */
#include "framework/qt/x11_windows.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace velmora::fw::qt {
namespace {

// The _NET_WM_DESKTOP value that stands for all desktops, not the index of one.
constexpr std::uint32_t kEveryWorkspace = 0xFFFFFFFF;

// xcb allocates its replies with malloc, so they have to be released with free and not with
// delete.
struct Free {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

// Null when Qt runs on another platform than X11; callers test for that before any xcb call.
xcb_connection_t* x11_connection() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The setup data came with the connection, so this needs no round trip.
xcb_window_t root_of(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 0 lets the server create an atom for a name it does not know yet, so NONE comes back only
// when the request fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit items of a property (atoms, windows, cardinals); empty when it is not set.
std::vector<std::uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
  // The first 0 leaves the property in place after reading; the last two numbers ask for at most
  // 1024 items of 32 bits from the start.
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr));
  // An unset property answers with type NONE and format 0, and one of another type with that type
  // and no data; both end here as an empty list.
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: three atoms are 12 bytes, and 12 / 4 gives 3 items.
  return std::vector<std::uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

// A window manager that follows the desktop's conventions: the root names a window
// that names itself (one left behind by a window manager that ended does not).
bool window_manager_running(xcb_connection_t* c) {
  xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
  auto named = property32(c, root_of(c), check, XCB_ATOM_WINDOW);
  if (named.empty()) return false;
  // If the root names window 0x400001, that window must hold 0x400001 in the same property. A
  // destroyed window gives an empty list, and an id since taken by some other window lacks the
  // property.
  auto itself = property32(c, named[0], check, XCB_ATOM_WINDOW);
  return !itself.empty() && itself[0] == named[0];
}

// The type property is a list, so the desktop atom counts at any place in it. Both atoms come from
// the caller, which spares a loop over many windows from asking for them each time.
bool of_desktop_type(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, xcb_atom_t desktop) {
  auto types = property32(c, window, type, XCB_ATOM_ATOM);
  return std::find(types.begin(), types.end(), desktop) != types.end();
}

}  // namespace

void set_transparent_for_input(QWindow& window, bool transparent) {
  xcb_connection_t* connection = x11_connection();
  if (!connection) {
    window.setFlag(Qt::WindowTransparentForInput, transparent);
    return;
  }
  // winId creates the native window if there is none yet, so the shape requests have something to
  // act on.
  auto id = static_cast<xcb_window_t>(window.winId());
  if (transparent) {
    // Zero rectangles make an empty region. Only the input shape is replaced, so what the window
    // shows does not change.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         id, 0, 0, 0, nullptr);
  } else {
    // A mask of NONE removes the input shape that was set, instead of setting one of the present
    // size.
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  }
  xcb_flush(connection);
}

bool native_window_exists(WId id) {
  xcb_connection_t* connection = x11_connection();
  if (!connection) return id != 0;
  // The attributes serve only as a probe: a window that is gone answers with an error and no
  // reply. A broken connection gives no reply either, and so counts as gone.
  auto cookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(id));
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_window_attributes_reply(connection, cookie, &error);
  bool exists = reply != nullptr;
  std::free(reply);
  std::free(error);
  return exists;
}

void set_states_before_map(QWindow& window, bool skip_taskbar, bool desktop) {
  xcb_connection_t* c = x11_connection();
  if (!c || !(skip_taskbar || desktop)) return;
  auto id = static_cast<xcb_window_t>(window.winId());
  // The desktop window gets this state even with skip_taskbar false, since whatever passes the
  // return above wants it.
  std::vector<const char*> wanted = {"_NET_WM_STATE_SKIP_TASKBAR"};
  if (desktop) {
    wanted.push_back("_NET_WM_STATE_SKIP_PAGER");
    wanted.push_back("_NET_WM_STATE_BELOW");
    wanted.push_back("_NET_WM_STATE_STICKY");
  }
  xcb_atom_t state = atom(c, "_NET_WM_STATE");
  // The write below replaces the whole list, so the states already on the window are read first
  // and kept.
  auto states = property32(c, id, state, XCB_ATOM_ATOM);
  for (const char* name : wanted) {
    xcb_atom_t a = atom(c, name);
    // Adding only what is missing keeps the list from growing when this runs twice on one window.
    if (std::find(states.begin(), states.end(), a) == states.end()) states.push_back(a);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                      states.data());
  if (desktop) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &kEveryWorkspace);
    // The type Qt also writes, whenever it writes one (it reads it from the window's
    // property), written here for a window whose flags are not written again.
    xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  }
  xcb_flush(c);
}

std::optional<QMargins> frame_extents(QWindow& window) {
  xcb_connection_t* c = x11_connection();
  // The handle is tested before winId is called, which would otherwise create a native window just
  // to ask about its frame.
  if (!c || !window.handle()) return std::nullopt;
  // left, right, top, bottom
  auto sides = property32(c, static_cast<xcb_window_t>(window.winId()), atom(c, "_NET_FRAME_EXTENTS"),
                          XCB_ATOM_CARDINAL);
  if (sides.size() != 4) return std::nullopt;
  // QMargins takes left, top, right, bottom, so the middle two change places: 4, 4, 28, 4 in the
  // property becomes QMargins(4, 28, 4, 4).
  return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

void raise_among_desktop_windows(QWindow& window) {
  xcb_connection_t* c = x11_connection();
  if (!c) return;
  if (window_manager_running(c)) {
    // The window manager keeps windows of the desktop type in a layer beneath all
    // the others: raised, the window goes only as far as that layer's top.
    window.raise();
    return;
  }
  auto id = static_cast<xcb_window_t>(window.winId());
  // With no window manager to put frames around them, top-level windows are direct children of the
  // root, so this one list holds them in stacking order.
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root_of(c)), nullptr));
  if (!tree) return;
  xcb_atom_t type = atom(c, "_NET_WM_WINDOW_TYPE");
  xcb_atom_t desktop = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  // Bottom-most first: the last one of the desktop type is the top-most.
  xcb_window_t above = XCB_WINDOW_NONE;
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    // The window itself is left out because it cannot be its own sibling in the request below.
    // With children A (desktop), B, C (desktop), the loop ends on C.
    if (children[i] != id && of_desktop_type(c, children[i], type, desktop)) above = children[i];
  }
  if (above == XCB_WINDOW_NONE) return;
  // The values must stand in the order of the mask's bits, lowest first: the sibling, then the
  // stack mode.
  const std::uint32_t values[] = {above, XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(c);
}

// Without an X connection the atom keeps its 0, which is XCB_ATOM_NONE, and framed is never
// called.
X11WindowWatch::X11WindowWatch(X11WindowNews news) : news_(std::move(news)) {
  if (xcb_connection_t* c = x11_connection()) frame_extents_atom_ = atom(c, "_NET_FRAME_EXTENTS");
}

// Only listens: each path returns false, so Qt still handles the event itself.
bool X11WindowWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // Heard through each window's own structure and property events, not a parent's.
  switch (event->response_type & 0x7f) {
    // The bit masked off above marks an event that a client sent with SendEvent; those are treated
    // like the server's own.
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
      // The event field is the window the notice was selected on, and window the one it is about.
      // They differ when a parent hears of its child, and such a notice is passed over.
      if (e->event == e->window && news_.gone) news_.gone(static_cast<WId>(e->window));
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
      if (e->event == e->window && news_.mapped) news_.mapped(static_cast<WId>(e->window), false);
      break;
    }
    case XCB_MAP_NOTIFY: {
      auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (e->event == e->window && news_.mapped) news_.mapped(static_cast<WId>(e->window), true);
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
      // Deleting the property is notified too, so framed can also mean that there are no extents
      // any more.
      if (e->atom == frame_extents_atom_ && frame_extents_atom_ != XCB_ATOM_NONE && news_.framed)
        news_.framed(static_cast<WId>(e->window));
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace velmora::fw::qt
