// The system's text for an errno value, as the program reports failed file work.
#pragma once

#include <string>

namespace velmora {

// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace velmora
