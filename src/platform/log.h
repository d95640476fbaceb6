// The program's diagnostic lines. Whole lines, from any thread; standard output
// for the log, standard error for the few warnings that go there. Every text is
// written as escape_for_log writes it (platform/utf8.h), wherever it came from: a
// call is exactly one line, and no text sends a terminal its codes.
#pragma once

#include <functional>
#include <string_view>

namespace velmora::log {

void line(std::string_view text);
void error_line(std::string_view text);

// Tests capture the lines, as they would be written; nullptr restores the
// standard streams.
using Sink = std::function<void(bool is_error, std::string_view text)>;
void set_sink(Sink sink);

}  // namespace velmora::log
