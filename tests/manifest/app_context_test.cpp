// The context start-up builds: identity, the front-end handed in and the icon.
#include "manifest/app_context.h"

#include <gtest/gtest.h>

#include "frontend_assets.h"
#include "platform/process.h"

namespace velmora {
namespace {

TEST(AppContext, CarriesIdentityPackageAndTheFrontEndHandedIn) {
  const fw::AppContext context = manifest::run_app_context_builder(frontend::asset_set());
  EXPECT_EQ(context.product.product_name, "Velmora");
  EXPECT_EQ(context.product.version, "0.1.0");
  EXPECT_EQ(context.product.identifier, "com.velmora.desktop");
  EXPECT_EQ(context.package.name, "Velmora");
  EXPECT_EQ(context.package.version, "0.1.0");
  EXPECT_EQ(context.package.authors, "you");
  EXPECT_EQ(context.package.package_name, "velmora-desktop");
  EXPECT_FALSE(context.package.description.empty());
  // The description must stay on one line, so a line break in it fails here.
  EXPECT_EQ(context.package.description.find('\n'), std::string::npos);

  // Paths, script hashes and one file's contents together show that the context carries the same
  // set it was handed.
  EXPECT_EQ(context.assets.paths(), frontend::asset_set().paths());
  EXPECT_EQ(context.assets.script_hashes(), frontend::script_hashes());
  EXPECT_EQ(context.assets.get("/favicon.ico"), frontend::asset_set().get("/favicon.ico"));
  EXPECT_EQ(context.capability.identifier, "default");
}

TEST(AppContext, DefaultIconIsTheBundleIconAsRgbaPixels) {
  // Built with an empty front end, so the icon cannot depend on the assets.
  const fw::Icon icon = manifest::build_app_context({}).default_icon;
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  // 256 × 256 pixels of 4 bytes each make 262144.
  ASSERT_EQ(icon.rgba.size(), 262144u);
  // ffmpeg's own decoder reads the same icon file into the same pixel layout.
  auto decoded = process::run(
      {"ffmpeg",
       {"-v", "error", "-i", VELMORA_BUNDLE_ICON, "-f", "rawvideo", "-pix_fmt", "rgba", "-"}});
  ASSERT_TRUE(decoded.ok() && decoded->success())
      << (decoded.ok() ? decoded->err : decoded.error());
  // Compared inside EXPECT_TRUE, so a mismatch does not print both pixel buffers.
  EXPECT_TRUE(decoded->out == std::string(icon.rgba.begin(), icon.rgba.end()));
  // Drawn artwork: transparent corners, an opaque middle.
  EXPECT_EQ(icon.rgba[3], 0);
  // Alpha is the fourth byte of a pixel, so index 3 is the top left corner. Row 128, column 128 is
  // pixel 32896, whose alpha sits at 32896 × 4 + 3 = 131587.
  EXPECT_EQ(icon.rgba[(128 * 256 + 128) * 4 + 3], 255);
}

}  // namespace
}  // namespace velmora
