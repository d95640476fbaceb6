#include "framework/software_drawing.h"

#include <algorithm>
#include <cctype>

namespace velmora::fw {
namespace {

bool contains_ignoring_case(std::string_view text, std::string_view part) {
  auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  auto at = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  return at != text.end();
}

// A flag's name: what comes before its value ("--flag=value").
std::string_view flag_name(std::string_view flag) { return flag.substr(0, flag.find('=')); }

bool has_flag(std::string_view flags, std::string_view flag) {
  std::size_t start = 0;
  while (start < flags.size()) {
    std::size_t end = flags.find(' ', start);
    if (end == std::string_view::npos) end = flags.size();
    // The same flag with any value, or none, counts as the flag.
    if (flag_name(flags.substr(start, end - start)) == flag_name(flag)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // Windows without a GPU driver: Direct3D's WARP ("Microsoft Basic Render Driver", also
  // inside ANGLE's name) and the system's own OpenGL 1.1 ("GDI Generic").
  for (std::string_view name :
       {"llvmpipe", "softpipe", "swiftshader", "software", "microsoft basic render driver", "gdi generic"}) {
    if (contains_ignoring_case(renderer, name)) return true;
  }
  return false;
}

std::string with_engine_flags(std::string_view flags, std::initializer_list<std::string_view> added) {
  std::string out(flags);
  for (std::string_view flag : added) {
    if (has_flag(out, flag)) continue;
    if (!out.empty() && out.back() != ' ') out += ' ';
    out += flag;
  }
  return out;
}

std::string with_software_drawing_flags(std::string_view flags) {
  return with_engine_flags(flags, {"--disable-gpu-compositing", "--enable-webgl-software-rendering",
                                   "--num-raster-threads=1"});
}

}  // namespace velmora::fw
