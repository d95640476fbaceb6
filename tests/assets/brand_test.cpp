// The logo and icon files are what the pages, the bundle and the default window
// icon expect of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "assets/table_check.h"
#include "common/ico.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};

// Reads four bytes, highest first: 00 00 04 18 gives 1048. The cast keeps bytes from 0x80 up from
// being sign-extended. The caller makes sure that at + 4 is within the string.
std::uint32_t big_endian(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::optional<PngHeader> png_header(const std::string& png) {
  // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
  // checksum 4. The fixed offsets below, 16 to 25, lie within them.
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  return PngHeader{big_endian(png, 16), big_endian(png, 20), static_cast<unsigned char>(png[24]),
                   static_cast<unsigned char>(png[25])};
}

// PNG colour type 6: red, green and blue with alpha.
constexpr int kRgba = 6;

TEST(Brand, LogoIs1048SquareRgbaPng) {
  auto header = png_header(test::file_bytes(fs::path(VELMORA_FRONTEND_DIR) / "logo.png"));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 1048u);
  EXPECT_EQ(header->height, 1048u);
  EXPECT_EQ(header->bit_depth, 8);
  EXPECT_EQ(header->colour_type, kRgba);
}

TEST(Brand, IconHoldsOne256SquareRgbaPngAndTheBundleHasTheSameIcon) {
  const std::string ico = test::file_bytes(fs::path(VELMORA_FRONTEND_DIR) / "favicon.ico");
  ASSERT_GE(ico.size(), 6u);
  // The length is given because the literal starts with a zero byte and would otherwise make an
  // empty string.
  EXPECT_EQ(ico.substr(0, 6), std::string("\0\0\1\0\1\0", 6));  // an icon, one image
  auto png = tools::png_from_ico(ico, 256, 256);
  ASSERT_TRUE(png) << png.error();
  auto header = png_header(*png);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 256u);
  EXPECT_EQ(header->height, 256u);
  EXPECT_EQ(header->bit_depth, 8);
  EXPECT_EQ(header->colour_type, kRgba);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both binary files.
  EXPECT_TRUE(test::file_bytes(VELMORA_MANIFEST_ICON) == ico);
}

}  // namespace
}  // namespace velmora
