#include "framework/console_lines.h"

#include "framework/urls.h"

namespace velmora::fw {

std::optional<std::string> console_line(std::string_view source_url, std::string_view message) {
  if (!is_own_origin(source_url)) return std::nullopt;
  std::string line;
  line.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\v' || c == '\f') {
      line += c == '\v' ? "\\v" : "\\f";
    } else if (message.substr(i, 2) == "\xC2\x85") {  // NEL
      line += "\\u0085";
      ++i;
    } else if (message.substr(i, 3) == "\xE2\x80\xA8" || message.substr(i, 3) == "\xE2\x80\xA9") {
      line += message[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace velmora::fw
