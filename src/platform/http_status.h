// The status line text of an HTTP answer for messages: "404 Not Found".
#pragma once

#include <string>

namespace velmora::http {

// The code, a blank and the standard reason phrase; "<unknown status code>" in the
// phrase's place for a code without one.
std::string status_text(long status);

}  // namespace velmora::http
