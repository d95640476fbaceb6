/*
 * Turns raw bytes into text for generated C++ source and reads or replaces whole files. Failures
 * come back as error values that name the path, and a replacement is written beside the target and
 * then renamed over it.
 */
#include "common/generated_source.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velmora::tools {

std::string string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Room for the backslash, three digits and the terminator. Always writing three digits keeps
      // a following digit apart: byte 1 and then '2' gives \0012.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  out += '"';
  return out;
}

std::string byte_list(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Five characters per byte, plus more than enough for a newline every 20: 40 bytes reserve 203
  // and use 202.
  out.reserve(bytes.size() * 5 + bytes.size() / 16 + 1);
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    out += "0x";
    out += digits[c >> 4];
    out += digits[c & 0xf];
    out += ',';
    if (++column == 20) {
      out += '\n';
      column = 0;
    }
  }
  return out;
}

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("cannot open " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return err("cannot read " + path.string());
  return bytes;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path partial = target;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return err("cannot create " + partial.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes, so a late write error shows in the check below, before the target is
    // touched.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return err("cannot write " + partial.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return err("cannot replace " + target.string() + ": " + ec.message());
  }
  return {};
}

}  // namespace velmora::tools
