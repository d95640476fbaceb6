// The table of desktop layouts the attach is tried on. A driver sets each layout
// up: the simulated desktop here, Wine's own window manager with stand-in shell
// windows in the Windows build.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "platform/win32/win32.h"

namespace velmora::test {

class DesktopDriver {
 public:
  virtual ~DesktopDriver() = default;
  // A fresh desktop with the shell running, on a build of the scheme (24H2 and
  // later or older); false when this driver cannot give that one.
  virtual bool fresh_desktop(bool new_scheme, bool version_unreadable) = 0;
  virtual void kill_shell() = 0;
  virtual void set_shell_hung(bool hung) = 0;
  virtual void set_icons_hidden(bool hidden) = 0;
  // A visible top-level WorkerW of the shell, directly behind `behind`.
  virtual win32::HWND add_workerw(win32::HWND behind) = 0;
  // The `wallpaper` window as setup builds and shows it.
  virtual std::shared_ptr<fw::Window> wallpaper() = 0;
  virtual win32::HWND hwnd_of(fw::Window& window) = 0;
  // The real parent (nullptr for a top-level window), whatever GetParent says.
  virtual win32::HWND parent_of(win32::HWND hwnd) = 0;
  // Front to back; nullptr: the top-level windows.
  virtual std::vector<win32::HWND> children(win32::HWND parent) = 0;
  virtual int width_of(win32::HWND hwnd) = 0;
  virtual int height_of(win32::HWND hwnd) = 0;
  virtual int screen_width() = 0;
  virtual int screen_height() = 0;
  // Lines logged since the last call.
  virtual std::vector<std::string> take_lines() = 0;
};

struct Layout {
  const char* name;
  bool new_scheme;
  bool version_unreadable;
  std::function<void(DesktopDriver&)> arrange;
  std::function<void(DesktopDriver&, win32::HWND wallpaper)> check;
  // Logged in this order (other lines may come between).
  std::vector<std::string> lines;
  std::string last_line;
};

std::vector<Layout> layouts();

// Sets the layout up, attaches the wallpaper and checks tree and lines; false
// when the driver cannot give the layout.
bool run_layout(DesktopDriver& driver, const Layout& layout);

}  // namespace velmora::test
