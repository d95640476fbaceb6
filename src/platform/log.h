// The program's diagnostic lines. Whole lines, from any thread; standard output
// for the log, standard error for the few warnings that go there.
#pragma once

#include <functional>
#include <string_view>

namespace velmora::log {

void line(std::string_view text);
void error_line(std::string_view text);

// Tests capture the lines; nullptr restores the standard streams.
using Sink = std::function<void(bool is_error, std::string_view text)>;
void set_sink(Sink sink);

}  // namespace velmora::log
