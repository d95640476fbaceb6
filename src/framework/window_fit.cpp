#include "framework/window_fit.h"

#include <algorithm>
#include <cmath>

namespace velmora::fw {
namespace {

int whole(double logical) { return static_cast<int>(std::lround(std::max(0.0, logical))); }

// The coordinate of one side: centred, or the least move that keeps [start, start+length)
// inside [from, from+room); a window longer than the room starts where the room does.
int along(int from, int room, int length, bool center, int at) {
  if (length >= room) return from;
  if (center) return from + (room - length) / 2;
  return std::clamp(at, from, from + room - length);
}

}  // namespace

FittedSize fit_size(Size wanted, Size minimum, Area area, FrameMargins frame) {
  int room_width = std::max(1, area.width - frame.left - frame.right);
  int room_height = std::max(1, area.height - frame.top - frame.bottom);
  FittedSize out;
  out.width = std::min(whole(wanted.width), room_width);
  out.height = std::min(whole(wanted.height), room_height);
  out.min_width = std::min(whole(minimum.width), room_width);
  out.min_height = std::min(whole(minimum.height), room_height);
  return out;
}

Position place_in(Area area, int outer_width, int outer_height, bool center, Position at) {
  return Position{along(area.x, area.width, outer_width, center, at.x),
                  along(area.y, area.height, outer_height, center, at.y)};
}

}  // namespace velmora::fw
