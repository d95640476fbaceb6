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

bool has_flag(std::string_view flags, std::string_view flag) {
  std::size_t start = 0;
  while (start < flags.size()) {
    std::size_t end = flags.find(' ', start);
    if (end == std::string_view::npos) end = flags.size();
    std::string_view one = flags.substr(start, end - start);
    // A flag with a value ("--flag=value") counts as the flag.
    if (one == flag || (one.size() > flag.size() && one.substr(0, flag.size()) == flag &&
                        one[flag.size()] == '=')) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  for (std::string_view name : {"llvmpipe", "softpipe", "swiftshader", "software"}) {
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

}  // namespace velmora::fw
