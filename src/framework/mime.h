// Content types by file extension, for the embedded pages and for local files.
#pragma once

#include <string>
#include <string_view>

namespace velmora::fw {

// The content type for a path's extension (case-insensitive);
// "application/octet-stream" when the extension is unknown.
std::string mime_for_path(std::string_view path);

}  // namespace velmora::fw
