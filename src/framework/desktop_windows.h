// Gives every framework window a window on the desktop the wallpaper host works
// on. On Windows the framework reads the real HWND and nothing needs registering;
// elsewhere each window gets a window of the simulated desktop (a host window of
// this process with a web view's chain of child windows) whose visibility follows
// the real one, and which goes away with it. The other way round, what the desktop
// does to it (placing, showing, hiding, parenting beneath the icons) reaches the
// real window through the framework, and the desktop's screen is the real one.
#pragma once

#include "framework/framework.h"

namespace velmora::fw {

#ifndef _WIN32
// The hooks themselves (what register_desktop_windows installs).
NativeWindowHooks simulated_window_hooks();
#endif

// Called once by main before the event loop runs.
void register_desktop_windows();

}  // namespace velmora::fw
