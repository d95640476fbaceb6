/*
 * Works out window sizes and positions in whole units on one screen area, each axis by itself. A
 * length that does not fit puts the window at the area's left or top edge.
 */
#include "framework/window_fit.h"

#include <algorithm>
#include <cmath>

namespace velmora::fw {
namespace {

// Negative lengths become 0 and halves round up: 799.5 gives 800.
int whole(double logical) { return static_cast<int>(std::lround(std::max(0.0, logical))); }

// From 100 with room 1000, a length of 600 starts at 100 + 400 / 2 = 300.
int centred(int from, int room, int length) { return length >= room ? from : from + (room - length) / 2; }

int inside(int from, int room, int at, int length) {
  if (length >= room) return from;
  // The return above keeps the upper bound from falling below the lower one, which clamp requires.
  return std::clamp(at, from, from + room - length);
}

}  // namespace

FittedSize fit_size(Size wanted, Size minimum, Area area, FrameMargins frame) {
  // At least 1, even where the frame's margins alone exceed the area.
  int room_width = std::max(1, area.width - frame.left - frame.right);
  int room_height = std::max(1, area.height - frame.top - frame.bottom);
  FittedSize out;
  out.width = std::min(whole(wanted.width), room_width);
  out.height = std::min(whole(wanted.height), room_height);
  out.min_width = std::min(whole(minimum.width), room_width);
  out.min_height = std::min(whole(minimum.height), room_height);
  return out;
}

Position centre_in(Area area, int outer_width, int outer_height) {
  return Position{centred(area.x, area.width, outer_width), centred(area.y, area.height, outer_height)};
}

Position keep_inside(Area area, Area frame) {
  return Position{inside(area.x, area.width, frame.x, frame.width), inside(area.y, area.height, frame.y, frame.height)};
}

}  // namespace velmora::fw
