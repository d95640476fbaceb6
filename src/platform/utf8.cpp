/*
 * Decodes, checks, shortens and escapes UTF-8 one character at a time. The validity check, the
 * prefix cut and the log escaping all advance by the length utf8_sequence_length returns, and
 * differ in how they take a 0: the first gives up, the other two treat the byte as a unit of its
 * own and go on.
 */
#include "platform/utf8.h"

namespace velmora {

std::size_t utf8_sequence_length(std::string_view bytes, std::uint32_t* code_point) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.empty()) return 0;
  unsigned char lead = b(0);
  if (lead < 0x80) {
    if (code_point) *code_point = lead;
    return 1;
  }
  std::size_t len;
  std::uint32_t cp, min;
  // C0 and C1 are left out because they could only start overlong forms; leads above F4 would
  // exceed U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: for C3 A9, cp goes from 0x03 to 0xE9.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // min catches longer overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 gives
  // 0x110000 and fails the upper bound.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (code_point) *code_point = cp;
  return len;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = utf8_sequence_length(bytes);
    if (!n) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t n = utf8_sequence_length(text.substr(end));
    if (n == 0) n = 1;
    // A character that would cross the limit is left out whole: "é" with max_bytes 1 gives an
    // empty view.
    if (end + n > max_bytes) break;
    end += n;
  }
  return text.substr(0, end);
}

std::string escape_for_log(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex = [&](std::string& out, std::uint32_t value, int digits) {
    // Writes the highest digit first and keeps leading zeros: 0x1B with four digits becomes
    // "001b".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  };
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_sequence_length(bytes, &cp);
    if (n == 0) {
      out += "\\x";
      hex(out, static_cast<unsigned char>(bytes[0]), 2);
      // Only the bad byte is consumed, so a valid character right after it is still recognised.
      n = 1;
    } else if (is_control_character(cp) || cp == 0x2028 || cp == 0x2029) {
      switch (cp) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        default:
          out += "\\u";
          // Four digits are enough, as the largest value that gets here is 0x2029.
          hex(out, cp, 4);
      }
    } else {
      out.append(bytes.substr(0, n));
    }
    bytes.remove_prefix(n);
  }
  return out;
}

bool is_control_character(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The zero width space U+200B lies just past the 0x2000 to 0x200A range and does not count.
bool is_unicode_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace velmora
