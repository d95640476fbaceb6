// draw_brand <logo.png> <icon.ico>...
// Draws the product's logo (1048 x 1048) and icon (one 256 x 256 PNG image in an
// icon file, written to every icon path given). Run by hand when the artwork changes;
// the results are kept in the tree.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "common/generated_source.h"
#include "common/ico.h"

namespace {

constexpr int kLogoSide = 1048;
constexpr int kIconSide = 256;

// The artwork on a 1000 x 1000 canvas: a rounded tile from violet to teal, a rising
// sun held by a bold "V", and three soft waves standing for the moving wallpaper.
QImage draw(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; clearing it also leaves the corners outside the rounded
  // tile transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on all coordinates and pen widths are in canvas units: the 112 wide stroke of the
  // "V" comes out about 117 pixels wide in the logo and 29 in the icon.
  p.scale(side / 1000.0, side / 1000.0);

  const QRectF tile(40, 40, 920, 920);
  QPainterPath tile_path;
  tile_path.addRoundedRect(tile, 210, 210);
  QLinearGradient ground(tile.topLeft(), tile.bottomRight());
  ground.setColorAt(0, QColor(0x2b, 0x1e, 0x6b));
  ground.setColorAt(1, QColor(0x0e, 0x7c, 0x86));
  p.fillPath(tile_path, ground);
  // The glow fills the tile's square bounds and the waves run from 0 to 1000, past the tile's
  // edges at 40 and 960; the clip cuts both to the rounded shape.
  p.setClipPath(tile_path);

  QRadialGradient glow(QPointF(320, 260), 520);
  glow.setColorAt(0, QColor(255, 255, 255, 56));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(tile, glow);

  const int wave_alpha[] = {70, 46, 28};
  for (int i = 0; i < 3; ++i) {
    QPainterPath wave;
    // Base lines at 700, 785 and 870, each wave fainter than the one above. One full sine period
    // spans the canvas, and 1.3 radians of shift per wave keeps the crests from lining up.
    const double base = 700 + i * 85;
    for (int x = 0; x <= 1000; x += 10) {
      const double y = base + 26 * std::sin((x / 1000.0) * 2 * std::numbers::pi + i * 1.3);
      if (x == 0) {
        wave.moveTo(x, y);
      } else {
        wave.lineTo(x, y);
      }
    }
    p.setPen(QPen(QColor(255, 255, 255, wave_alpha[i]), 16, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
  }
  // The sun and the "V" lie wholly inside the tile and need no clip.
  p.setClipping(false);

  QRadialGradient sun(QPointF(500, 250), 62);
  sun.setColorAt(0, QColor(0xff, 0xe6, 0x9a));
  sun.setColorAt(1, QColor(0xff, 0xb8, 0x4d));
  // Without this the last wave's pen would outline the sun.
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(500, 250), 62, 62);

  QPainterPath v;
  v.moveTo(285, 300);
  v.lineTo(500, 735);
  v.lineTo(715, 300);
  QLinearGradient light(QPointF(500, 300), QPointF(500, 735));
  light.setColorAt(0, QColor(0xff, 0xff, 0xff));
  light.setColorAt(1, QColor(0x9f, 0xf3, 0xe6));
  // The sun's brush is still set and would fill the triangle between the arms, since drawPath
  // fills open paths too.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(light), 112, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(v);
  // Painting has to finish before the image is handed to the caller.
  p.end();
  return image;
}

velmora::Result<std::string> png_bytes(const QImage& image) {
  // Declared before the buffer, which writes into it and so must not outlive it.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return velmora::err("PNG encoding failed");
  return bytes.toStdString();
}

// Takes the whole Result so that a failed encoding and a failed write are reported in one place.
bool write(const std::string& path, const velmora::Result<std::string>& bytes) {
  if (!bytes) {
    std::cerr << "draw_brand: " << bytes.error() << "\n";
    return false;
  }
  if (auto written = velmora::tools::write_file_atomically(path, *bytes); !written) {
    std::cerr << "draw_brand: " << written.error() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: draw_brand <logo.png> <icon.ico>...\n";
    return 2;
  }
  const std::string logo_path = argv[1];
  const std::vector<std::string> icon_paths(argv + 2, argv + argc);
  // Must come before QGuiApplication, which picks its platform plugin when constructed. The
  // offscreen one needs no display; a value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  if (!write(logo_path, png_bytes(draw(kLogoSide)))) return 1;
  // Encoded once, so all icon paths get the same bytes. An encoding error travels on inside the
  // Result and is reported by the first write below.
  auto icon_png = png_bytes(draw(kIconSide));
  velmora::Result<std::string> icon =
      icon_png ? velmora::Result<std::string>(
                     velmora::tools::ico_with_png(*icon_png, kIconSide, kIconSide))
               : velmora::Result<std::string>(velmora::err(icon_png.error()));
  for (const std::string& path : icon_paths) {
    // Stops at the first failure; files written before it stay.
    if (!write(path, icon)) return 1;
  }
  return 0;
}
