// Which console messages of the pages reach the program's output, and as what.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::fw {

// A message written by a script of our own origin (source_url is the script's
// address), as the line the engine would write for it: "js: " and the message.
// Nothing for every other source: outside pages and their frames, opaque-origin
// frames (about:srcdoc, data:, blob:) and code without an address of its own;
// their text is theirs, and never the program's output. The line goes out through
// the log's writer, which keeps it one line whatever the message holds.
std::optional<std::string> console_line(std::string_view source_url, std::string_view message);

}  // namespace velmora::fw
