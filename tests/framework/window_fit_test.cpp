#include "framework/window_fit.h"

#include <gtest/gtest.h>

using namespace velmora::fw;

namespace {

struct Screen {
  const char* name;
  Area free;
  FrameMargins frame;
  // What the settings window (1200 × 800, at least 800 × 600, centred) gets.
  FittedSize size;
  Position corner;
};

}  // namespace

// The screens users have, with and without panels and a frame: the wanted size
// where it fits, and never a side beyond the free area.
TEST(WindowFit, TheSettingsWindowOnTheScreensUsersHave) {
  const Screen screens[] = {
      {"1920x1080", {0, 0, 1920, 1080}, {}, {1200, 800, 800, 600}, {360, 140}},
      {"1366x768", {0, 0, 1366, 768}, {}, {1200, 768, 800, 600}, {83, 0}},
      {"1366x768 with a bottom panel", {0, 0, 1366, 728}, {}, {1200, 728, 800, 600}, {83, 0}},
      {"1366x768 with a title bar", {0, 0, 1366, 768}, {1, 30, 1, 1}, {1200, 737, 800, 600}, {82, 0}},
      {"1280x1024 with a left panel", {48, 0, 1232, 1024}, {}, {1200, 800, 800, 600}, {64, 112}},
      {"1024x600", {0, 0, 1024, 600}, {}, {1024, 600, 800, 600}, {0, 0}},
      {"800x600", {0, 0, 800, 600}, {}, {800, 600, 800, 600}, {0, 0}},
      {"800x600 with a top panel", {0, 32, 800, 568}, {}, {800, 568, 800, 568}, {0, 32}},
      {"1080x1920", {0, 0, 1080, 1920}, {}, {1080, 800, 800, 600}, {0, 560}},
      {"3840x2160 right of the primary", {3840, 0, 3840, 2160}, {}, {1200, 800, 800, 600}, {5160, 680}},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    FittedSize fit = fit_size(Size{1200, 800}, Size{800, 600}, s.free, s.frame);
    EXPECT_EQ(fit.width, s.size.width);
    EXPECT_EQ(fit.height, s.size.height);
    EXPECT_EQ(fit.min_width, s.size.min_width);
    EXPECT_EQ(fit.min_height, s.size.min_height);
    int outer_width = fit.width + s.frame.left + s.frame.right;
    int outer_height = fit.height + s.frame.top + s.frame.bottom;
    Position corner = centre_in(s.free, outer_width, outer_height);
    EXPECT_EQ(corner.x, s.corner.x);
    EXPECT_EQ(corner.y, s.corner.y);
    // The whole frame lies in the free area.
    EXPECT_GE(corner.x, s.free.x);
    EXPECT_GE(corner.y, s.free.y);
    EXPECT_LE(corner.x + outer_width, s.free.x + s.free.width);
    EXPECT_LE(corner.y + outer_height, s.free.y + s.free.height);
  }
}

// No minimum asked: none given; a screen smaller than the frame alone still leaves a
// window of one pixel, never a negative one.
TEST(WindowFit, EdgesOfTheInput) {
  FittedSize none = fit_size(Size{640, 480}, Size{}, Area{0, 0, 1920, 1080}, {});
  EXPECT_EQ(none.width, 640);
  EXPECT_EQ(none.min_width, 0);
  EXPECT_EQ(none.min_height, 0);
  FittedSize tiny = fit_size(Size{640, 480}, Size{320, 240}, Area{0, 0, 20, 20}, {10, 30, 10, 10});
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.height, 1);
  EXPECT_EQ(tiny.min_width, 1);
}

// A framed window brought back inside a free area that changed under it: moved no
// further than it must, and to the area's edge on a side it fills.
TEST(WindowFit, KeepInsideMovesAFrameNoFurtherThanItMust) {
  struct Case {
    const char* name;
    Area area;
    Area frame;
    Position corner;
  };
  const Case cases[] = {
      {"inside already", {0, 0, 1366, 742}, {83, 10, 1210, 729}, {83, 10}},
      {"title bar above the top", {0, 0, 1366, 742}, {78, -24, 1210, 742}, {78, 0}},
      {"bottom under a panel that appeared", {0, 0, 1366, 742}, {83, 20, 1210, 729}, {83, 13}},
      {"past the right edge", {0, 0, 1366, 768}, {400, 0, 1210, 500}, {156, 0}},
      {"left of a left panel", {48, 0, 1232, 1024}, {0, 100, 1000, 700}, {48, 100}},
      {"filling the area", {0, 32, 800, 568}, {-5, 0, 800, 568}, {0, 32}},
      {"larger than the area", {0, 0, 1024, 600}, {30, 40, 1210, 829}, {0, 0}},
      {"on a screen right of the primary", {3840, 0, 3840, 2160}, {7000, 1500, 1210, 829}, {6470, 1331}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Position corner = keep_inside(c.area, c.frame);
    EXPECT_EQ(corner.x, c.corner.x);
    EXPECT_EQ(corner.y, c.corner.y);
  }
}
