/*
 * Builds the file name of a download from its title and quality code. The title loses its control
 * characters, has forbidden ones replaced, is shortened by characters and then by bytes, and is
 * trimmed at both ends last, because shortening can expose a new space or dot at the end.
 */
#include "bili_download/file_name.h"

#include <vector>

#include "bili_download/utf8_text.h"
#include "platform/disk_names.h"
#include "platform/utf8.h"

namespace velmora::bili_download {
namespace {

// The mask strips the length bits of the lead byte, and each further byte adds six bits. For E3 80
// 80 the mask is 0x0F and the result 0x3000. The caller passes the length of a character that lies
// wholly within the text.
std::uint32_t decode(std::string_view text, std::size_t pos, std::size_t len) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (len == 1) return b(0);
  std::uint32_t cp = b(0) & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (b(i) & 0x3F);
  return cp;
}

// Keeps the byte position beside the code point, so trimming goes by character and the result is
// still cut by bytes.
struct Char {
  std::size_t pos, len;
  std::uint32_t cp;
};

}  // namespace

std::string sanitize_file_name(std::string_view raw_title, std::size_t max_bytes) {
  // A title's control characters would make a name that breaks every line showing it.
  const std::string clean = disk_names::without_control_characters(raw_title);
  std::string_view title = clean;
  // Characters of the title with the forbidden ones replaced, at most 100 of them.
  std::string replaced;
  std::size_t count = 0;
  for (std::size_t i = 0; i < title.size() && count < 100; ++count) {
    std::size_t n = utf8_char_length(title, i);
    unsigned char c = static_cast<unsigned char>(title[i]);
    bool forbidden =
        n == 1 && std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos;
    if (forbidden) {
      replaced += '_';
    } else if (n == 1 && c >= 0x80) {
      // One bad byte becomes three, so the byte limit is applied only after the replacing.
      replaced += "\xEF\xBF\xBD";  // a byte that starts no character
    } else {
      replaced.append(title.substr(i, n));
    }
    i += n;
  }
  std::string_view cut = utf8_prefix(replaced, max_bytes);

  std::vector<Char> chars;
  for (std::size_t i = 0; i < cut.size();) {
    std::size_t n = utf8_char_length(cut, i);
    chars.push_back({i, n, decode(cut, i, n)});
    i += n;
  }
  std::size_t first = 0, last = chars.size();
  while (first < last && is_unicode_white_space(chars[first].cp)) ++first;
  while (last > first && is_unicode_white_space(chars[last - 1].cp)) --last;
  while (first < last && chars[first].cp == '.') ++first;
  while (last > first && chars[last - 1].cp == '.') --last;
  // Nothing but white space and dots, or an empty title, still gives a usable name.
  if (first == last) return "video";
  std::size_t begin = chars[first].pos;
  std::size_t end = chars[last - 1].pos + chars[last - 1].len;
  return std::string(cut.substr(begin, end - begin));
}

std::string output_file_name(std::string_view title, std::int32_t quality) {
  // The suffix is added after the shortening, so it is never cut off and comes on top of the byte
  // limit.
  return sanitize_file_name(title) + "_" + std::to_string(quality) + ".mp4";
}

}  // namespace velmora::bili_download
