// The wallpaper window follows the screen it covers: after a change of the primary
// screen (its size, its place, another screen becoming primary) the window is made
// to cover it again at once, where it is: beneath the icons, or above them in the
// interactive mode. The monitor never looks at sizes.
#pragma once

#include "framework/framework.h"

namespace velmora::wallpaper {

// From now on each change of the screen sizes the `wallpaper` window to the
// screen's metrics, on a short thread of its own. Called once, by the setup thread.
void follow_screen_changes(fw::App& app);

// One follow: the `wallpaper` window placed at 0, 0 of its parent at the size of
// the screen, its parent, place among its siblings and styles untouched. Blocks for
// the window calls; never call it on the event-loop thread.
void fit_wallpaper_to_screen(fw::App& app);

}  // namespace velmora::wallpaper
