// "404 Not Found": a status code and its standard reason phrase.
#pragma once

#include <string>

namespace velmora::bili_download {

// "<unknown status code>" after the code when no phrase is registered for it.
std::string http_status_text(long status);

}  // namespace velmora::bili_download
