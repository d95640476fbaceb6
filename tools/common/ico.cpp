/*
 * Writes and reads icon files byte by byte, low byte first whatever the machine's own byte order.
 * The writer puts a header and one directory entry in front of the unchanged PNG; the reader walks
 * the directory to the first entry of the wanted size and returns a copy of its bytes. The get
 * helpers check no bounds, so the reader tests lengths before it calls them.
 */
#include "common/ico.h"

#include <cstdint>

namespace velmora::tools {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::uint32_t get16(std::string_view in, std::size_t at) {
  return static_cast<unsigned char>(in[at]) | static_cast<unsigned char>(in[at + 1]) << 8;
}

std::uint32_t get32(std::string_view in, std::size_t at) {
  return get16(in, at) | get16(in, at + 2) << 16;
}

// The directory stores 256 as 0.
int dimension(unsigned char stored) { return stored == 0 ? 256 : stored; }

}  // namespace

std::string ico_with_png(std::string_view png, int width, int height) {
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon
  put16(out, 1);  // one image
  // A side of 256 becomes 0 here, which dimension() turns back into 256.
  out += static_cast<char>(width & 0xff);
  out += static_cast<char>(height & 0xff);
  out += '\0';     // no palette
  out += '\0';     // reserved
  put16(out, 1);   // colour planes
  put16(out, 32);  // bits per pixel
  put32(out, static_cast<std::uint32_t>(png.size()));
  put32(out, kHeaderSize + kEntrySize);
  out += png;
  return out;
}

Result<std::string> png_from_ico(std::string_view ico, int width, int height) {
  if (ico.size() < kHeaderSize || get16(ico, 0) != 0 || get16(ico, 2) != 1) {
    return err("not an icon file");
  }
  const std::size_t count = get16(ico, 4);
  // With the whole directory known to be present, the loop can read its entries unchecked.
  if (ico.size() < kHeaderSize + count * kEntrySize) return err("icon directory cut short");
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeaderSize + i * kEntrySize;
    if (dimension(ico[entry]) != width || dimension(ico[entry + 1]) != height) continue;
    const std::size_t size = get32(ico, entry + 8);
    const std::size_t offset = get32(ico, entry + 12);
    // Compared by subtraction because offset + size could wrap in a 32-bit size_t; the first test
    // keeps the difference from going below zero.
    if (offset > ico.size() || size > ico.size() - offset) return err("icon image cut short");
    std::string_view image = ico.substr(offset, size);
    if (!image.starts_with(kPngSignature)) return err("icon image is not PNG");
    return std::string(image);
  }
  return err("no " + std::to_string(width) + " x " + std::to_string(height) + " image in the icon");
}

}  // namespace velmora::tools
