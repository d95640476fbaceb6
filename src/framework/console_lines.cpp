/*
 * Turns a console message into an output line only if its source is ours.
 */
#include "framework/console_lines.h"

#include "framework/urls.h"

namespace velmora::fw {

std::optional<std::string> console_line(std::string_view source_url, std::string_view message) {
  if (!is_own_origin(source_url)) return std::nullopt;
  return "js: " + std::string(message);
}

}  // namespace velmora::fw
