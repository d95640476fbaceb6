// Fetching a cover image of the site for a page, with the site's own headers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/result.h"

namespace velmora::bili_download {

inline constexpr std::size_t kImageBodyLimit = 10 * 1024 * 1024;

// True for an http(s) address whose host lies within one of the image hosts.
bool image_address_allowed(const std::string& url);

// The image's bytes. Only image hosts are fetched, at every redirect hop too;
// the body is capped at kImageBodyLimit.
Result<std::string> proxy_image(std::string url, const std::optional<std::string>& cookie);

// "[255,0,16]".
std::string bytes_json(const std::string& bytes);

}  // namespace velmora::bili_download
