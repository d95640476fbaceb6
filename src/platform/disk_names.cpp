/*
 * Cleans text for file names, reading it one UTF-8 character at a time, and renames without
 * overwriting through a Linux call.
 */
#include "platform/disk_names.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/utf8.h"

namespace velmora::disk_names {

std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_sequence_length(text, &cp);
    if (n == 0) {
      // Copying just this one byte keeps the loop moving and lets a valid character right after it
      // be recognised.
      out.push_back(text.front());
      text.remove_prefix(1);
      continue;
    }
    if (!is_control_character(cp)) {
      out.append(text.substr(0, n));
    } else if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) {
      out.push_back(' ');
    }
    text.remove_prefix(n);
  }
  return out;
}

std::string visible_stem(std::string_view stem, std::string_view fallback) {
  bool uncovered = false;  // white space counts once a full stop before it went
  for (;;) {
    std::uint32_t cp = 0;
    std::size_t n = utf8_sequence_length(stem, &cp);
    // ". .a b" loses three characters and gives "a b"; " .a" stays, because its blank comes before
    // any full stop.
    if (n == 0 || !(cp == '.' || (uncovered && is_unicode_white_space(cp)))) break;
    uncovered = uncovered || cp == '.';
    stem.remove_prefix(n);
  }
  return std::string(stem.empty() ? fallback : stem);
}

Result<bool> move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel checks and renames in one step; a separate existence test would leave a gap for
  // another file to appear.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return Error{std::strerror(errno)};
}

}  // namespace velmora::disk_names
