/*
 * Steps through text one UTF-8 character at a time, copying valid ones and replacing each byte
 * that starts none.
 */
#include "bili_download/utf8_text.h"

#include <algorithm>

#include "platform/utf8.h"

namespace velmora::bili_download {

std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
  // At least 1, so a loop that adds the result always moves on.
  return std::max<std::size_t>(1, utf8_sequence_length(text.substr(pos)));
}

std::string utf8_repaired(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8_char_length(text, i);
    // A length of 1 means either ASCII or an invalid byte; the high bit tells them apart.
    if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace velmora::bili_download
