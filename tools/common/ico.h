// Icon files holding PNG images: the only kind our tools write and read.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora::tools {

// An icon file with one image: the PNG bytes of a picture of width x height
// (at most 256 each).
std::string ico_with_png(std::string_view png, int width, int height);

// The PNG bytes of the icon file's image of width x height.
Result<std::string> png_from_ico(std::string_view ico, int width, int height);

}  // namespace velmora::tools
