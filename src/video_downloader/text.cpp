/*
 * Cleans and cuts byte strings, mostly by walking them one UTF-8 sequence at a time; lines are cut
 * on plain bytes. Where decoding yields length 0, each walking loop still moves on by at least one
 * byte, so broken input cannot stall it.
 */
#include "video_downloader/text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace velmora::video_downloader {
namespace {

// How many bytes one replacement covers: the longest prefix of a sequence that
// could still have been valid (the "maximal subpart" rule), at least one byte.
std::size_t invalid_run(std::string_view bytes) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = b(0);
  std::size_t len = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  std::size_t i = 1;
  for (; i < len && i < bytes.size(); ++i) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (i == 1) {
      // The second byte has narrower ranges after some leads: E0 and F0 would otherwise admit
      // overlong forms, ED surrogates, and F4 values above U+10FFFF.
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    }
    if (b(i) < lo || b(i) > hi) break;
  }
  // For E2 82 41 the expected length is 3, 82 fits and 41 does not, so 2 is returned: one
  // replacement, and the 41 is kept as "A".
  return i;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::uint32_t cp;
    if (std::size_t n = utf8_sequence_length(bytes, &cp)) {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    } else {
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(invalid_run(bytes));
    }
  }
  return out;
}

std::string trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::uint32_t cp = 0xFFFD;
    std::size_t n = utf8_sequence_length(text.substr(pos), &cp);
    if (!n) n = 1;
    if (!is_unicode_white_space(cp)) {
      if (!seen) begin = pos;
      seen = true;
      // Moves only past characters that are not white space, so inner blanks survive: " a b "
      // gives begin 1, end 4 and "a b".
      end = pos + n;
    }
    pos += n;
  }
  return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

std::string first_line(std::string_view text) {
  auto lf = text.find('\n');
  // Without a line feed the text is returned whole, a trailing carriage return included.
  if (lf == std::string_view::npos) return std::string(text);
  auto line = text.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

std::string first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    std::uint32_t cp;
    std::size_t n = utf8_sequence_length(text.substr(pos), &cp);
    pos += n ? n : 1;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace velmora::video_downloader
