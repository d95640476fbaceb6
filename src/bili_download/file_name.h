// The output file name of a download, made from the video's title.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::bili_download {

// The stem of a file name: control characters gone (those that part words become
// a blank), the characters < > : " / \ | ? * become "_"; at most 100 characters
// and max_bytes bytes (cut on a character boundary); white space trimmed, then
// full stops at both ends;
// "video" when nothing is left. The default leaves room in a 255-byte name for
// "_<quality>.mp4" and a transfer suffix.
std::string sanitize_file_name(std::string_view title, std::size_t max_bytes = 200);

// "<stem>_<quality>.mp4".
std::string output_file_name(std::string_view title, std::int32_t quality);

}  // namespace velmora::bili_download
