// Where a window of a given size goes on a screen: no window opens larger than the
// screen's free area (the screen less its panels), nor beyond its edges.
#pragma once

#include "framework/framework.h"

namespace velmora::fw {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the window manager draws around a window (0 where it draws nothing or has not
// said yet).
struct FrameMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct FittedSize {
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
};

// The window's own size (without its frame) on the area: the wanted size where it fits
// with its frame, each side cut down to the area where it does not; the minimum is cut
// down alike, so that the window can still be made as small as the area. A side with
// no minimum has 0.
FittedSize fit_size(Size wanted, Size minimum, Area area, FrameMargins frame);

// The top-left corner of a frame of that size centred in the area (at the area's own
// corner on a side that the frame fills).
Position centre_in(Area area, int outer_width, int outer_height);

// The top-left corner that brings a frame (the window with what the window manager
// draws around it) inside the area, moving it no further than it must: where it lies
// inside already, where it is; on a side it fills or overfills, at the area's edge.
Position keep_inside(Area area, Area frame);

}  // namespace velmora::fw
