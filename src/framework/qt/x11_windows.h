// What the Qt backend does to its top-level windows on the X server itself, where
// Qt offers nothing that holds: letting the mouse through a window, and hearing
// that another client destroyed one of them.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWindow>
#include <functional>

namespace velmora::fw::qt {

// On X11 an empty input shape: every pointer event goes to what lies below the
// window; off, the shape is reset to the window's own, whatever size it takes
// later (Qt's WindowTransparentForInput, turned off, keeps the size the window had
// then). Elsewhere Qt's flag.
void set_transparent_for_input(QWindow& window, bool transparent);

// Whether the X server still has the window (on other platforms: whether it has an id).
bool native_window_exists(WId id);

// Calls gone with the X window's id, on the loop thread, when the X server reports
// a top-level window of this process destroyed (`xdotool windowclose`, another
// client's XDestroyWindow): Qt goes on drawing into a window that is no more and
// tells nobody. Qt itself destroys a window's X window when it makes it anew (a
// change of its flags): the id the backend holds by then, and the X server, tell
// the two apart.
class X11WindowWatch : public QAbstractNativeEventFilter {
 public:
  explicit X11WindowWatch(std::function<void(WId)> gone) : gone_(std::move(gone)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  std::function<void(WId)> gone_;
};

}  // namespace velmora::fw::qt
