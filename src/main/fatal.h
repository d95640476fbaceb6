// Ends the program after a failure it cannot go on from: the message on standard
// error, then exit code 101 without running any further handler.
#pragma once

#include <string_view>

namespace velmora::core {

[[noreturn]] void fatal(std::string_view message);

}  // namespace velmora::core
