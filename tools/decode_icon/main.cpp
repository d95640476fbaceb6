// decode_icon <icon file> <output.cpp>
// Turns the bundle icon's 256 x 256 image into the default window icon's pixels
// (8-bit RGBA, not premultiplied, rows top to bottom) as C++ source defining
//   std::span<const std::uint8_t> velmora::manifest::default_icon_rgba();
#include <QImage>
#include <iostream>
#include <string>

#include "common/generated_source.h"
#include "common/ico.h"

namespace {

constexpr int kSide = 256;

velmora::Result<std::string> decode(const std::string& ico_path) {
  auto ico = velmora::tools::read_file(ico_path);
  if (!ico) return velmora::err(ico.error());
  auto png = velmora::tools::png_from_ico(*ico, kSide, kSide);
  // png_from_ico sees only bytes, so the path is added to its message here.
  if (!png) return velmora::err(ico_path + ": " + png.error());
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(png->data()),
                          static_cast<int>(png->size()), "PNG")) {
    return velmora::err(ico_path + ": the PNG image does not decode");
  }
  // The size matched so far is the one the icon directory states; the PNG carries its own, and the
  // row loop below reads exactly kSide rows of kSide pixels.
  if (image.width() != kSide || image.height() != kSide) {
    return velmora::err(ico_path + ": the image is not " + std::to_string(kSide) + " x " +
                        std::to_string(kSide));
  }
  // Whatever format the PNG decoded to, this fixes the byte order in memory as R, G, B, A.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  std::string rgba;
  rgba.reserve(kSide * kSide * 4);
  // Copied row by row through constScanLine, so the result holds 1024 bytes a row with nothing
  // between rows, 262144 in all.
  for (int y = 0; y < kSide; ++y) {
    rgba.append(reinterpret_cast<const char*>(image.constScanLine(y)), kSide * 4);
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: decode_icon <icon file> <output.cpp>\n";
    return 2;
  }
  auto rgba = decode(argv[1]);
  if (!rgba) {
    std::cerr << "decode_icon: " << rgba.error() << "\n";
    return 1;
  }
  // byte_list gives only the inside of the braces, so the text around it supplies them.
  const std::string source =
      "// Generated at build time by decode_icon from the bundle icon; edit the icon instead.\n"
      "#include <cstdint>\n#include <span>\n\nnamespace velmora::manifest {\nnamespace {\n\n"
      "const std::uint8_t pixels[] = {\n" +
      velmora::tools::byte_list(*rgba) +
      "};\n\n}  // namespace\n\n"
      "std::span<const std::uint8_t> default_icon_rgba() { return pixels; }\n\n"
      "}  // namespace velmora::manifest\n";
  // Reached only after a full decode, so a bad icon leaves an earlier output file as it was.
  if (auto written = velmora::tools::write_file_atomically(argv[2], source); !written) {
    std::cerr << "decode_icon: " << written.error() << "\n";
    return 1;
  }
  return 0;
}
