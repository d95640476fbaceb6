// What the Qt backend does to its top-level windows on the X server itself, where
// Qt offers nothing that holds: letting the mouse through a window, what a window
// manager reads when it takes a window on, the frame it draws, the order among the
// desktop's own windows, and hearing what other clients did to our windows.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QWindow>
#include <functional>
#include <optional>

namespace velmora::fw::qt {

// On X11 an empty input shape: every pointer event goes to what lies below the
// window; off, the shape is reset to the window's own, whatever size it takes
// later (Qt's WindowTransparentForInput, turned off, keeps the size the window had
// then). Elsewhere Qt's flag.
void set_transparent_for_input(QWindow& window, bool transparent);

// Whether the X server still has the window (on other platforms: whether it has an id).
bool native_window_exists(WId id);

// Adds to the window's _NET_WM_STATE, before it is mapped, what a window manager
// reads only when it takes a window on (and drops when the window is withdrawn):
// no taskbar entry with skip_taskbar (Qt::Tool sets none on X11); for the desktop's
// own window also its type, no pager entry, below every other window, sticky and on
// every workspace (_NET_WM_DESKTOP). Qt keeps the states it finds there when it maps
// the window.
// Nothing elsewhere than on X11.
void set_states_before_map(QWindow& window, bool skip_taskbar, bool desktop);

// What the window manager draws around the window, as it says on the window
// (_NET_FRAME_EXTENTS); none while no window manager has framed it.
std::optional<QMargins> frame_extents(QWindow& window);

// The desktop's own window (of the desktop type) in front of every other window of
// that type, as the desktop icons of a file manager: under a window manager raised
// within the desktop's layer, which no other window is below; on an X server
// without one, put directly above the top-most of them, where there is one.
void raise_among_desktop_windows(QWindow& window);

// What the X server tells about top-level windows of this process, on the loop
// thread, by the X window's id:
// - gone: another client destroyed it (`xdotool windowclose`, XDestroyWindow): Qt
//   goes on drawing into a window that is no more and tells nobody. Qt itself
//   destroys a window's X window when it makes it anew (a change of its flags): the
//   id the backend holds by then, and the X server, tell the two apart.
// - mapped: it was mapped or unmapped, by Qt or by anyone else (a window manager
//   minimising it, `xdotool windowunmap`), which Qt does not take for hidden.
// - framed: the window manager said anew what it draws around it.
struct X11WindowNews {
  std::function<void(WId)> gone;
  std::function<void(WId, bool mapped)> mapped;
  std::function<void(WId)> framed;
};

class X11WindowWatch : public QAbstractNativeEventFilter {
 public:
  explicit X11WindowWatch(X11WindowNews news);
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  X11WindowNews news_;
  unsigned frame_extents_atom_ = 0;
};

}  // namespace velmora::fw::qt
