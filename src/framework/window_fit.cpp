#include "framework/window_fit.h"

#include <algorithm>
#include <cmath>

namespace velmora::fw {
namespace {

int whole(double logical) { return static_cast<int>(std::lround(std::max(0.0, logical))); }

int centred(int from, int room, int length) { return length >= room ? from : from + (room - length) / 2; }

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

Position centre_in(Area area, int outer_width, int outer_height) {
  return Position{centred(area.x, area.width, outer_width), centred(area.y, area.height, outer_height)};
}

}  // namespace velmora::fw
