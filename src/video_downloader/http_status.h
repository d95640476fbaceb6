// The status line text of an HTTP answer for messages: "404 Not Found".
#pragma once

#include <string>

namespace velmora::video_downloader {

// The code and its standard reason phrase, "<unknown status code>" for a code
// without one.
std::string http_status_text(long status);

}  // namespace velmora::video_downloader
