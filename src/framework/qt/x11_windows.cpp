#include "framework/qt/x11_windows.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace velmora::fw::qt {

void set_transparent_for_input(QWindow& window, bool transparent) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) {
    window.setFlag(Qt::WindowTransparentForInput, transparent);
    return;
  }
  xcb_connection_t* connection = x11->connection();
  auto id = static_cast<xcb_window_t>(window.winId());
  if (transparent) {
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         id, 0, 0, 0, nullptr);
  } else {
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  }
  xcb_flush(connection);
}

bool native_window_exists(WId id) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return id != 0;
  xcb_connection_t* connection = x11->connection();
  auto cookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(id));
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_window_attributes_reply(connection, cookie, &error);
  bool exists = reply != nullptr;
  std::free(reply);
  std::free(error);
  return exists;
}

bool X11WindowWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
  // Heard through the window's own structure events, not a parent's.
  if (destroyed->event == destroyed->window) gone_(static_cast<WId>(destroyed->window));
  return false;
}

}  // namespace velmora::fw::qt
