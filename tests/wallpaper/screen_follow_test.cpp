#include "wallpaper/screen_follow.h"

#include <thread>

#include "desktop_fixture.h"
#include "wallpaper/guards.h"

using namespace velmora;
using namespace velmora::win32;
using namespace std::chrono_literals;

namespace {

class ScreenFollow : public test::WallpaperTest {
 protected:
  int count(const std::string& fragment) {
    int n = 0;
    for (const auto& line : seen_)
      if (line.find(fragment) != std::string::npos) ++n;
    return n;
  }
  // Waits (bounded) until `fragment` has been logged n times since the last take.
  bool wait_count(const std::string& fragment, int n) {
    for (int i = 0; i < 2500; ++i) {
      for (auto& line : take_lines()) seen_.push_back(line);
      if (count(fragment) >= n) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  std::vector<std::string> seen_;
};

struct Case {
  const char* name;
  DWORD build;
  bool interactive;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ScreenFollowOnEachPlace : public ScreenFollow, public ::testing::WithParamInterface<Case> {};

}  // namespace

// Grown and shrunk, the window covers the screen each time, and stays exactly
// where the attach (or the interactive mode) put it among the desktop's windows.
TEST_P(ScreenFollowOnEachPlace, TheWindowCoversTheScreenAfterEachChangeAndKeepsItsPlace) {
  desktop_on(GetParam().build);
  auto window = start_guarded();
  HWND w = hwnd_of(*window);
  if (GetParam().interactive) {
    ASSERT_TRUE(call("enable_wallpaper_interaction").ok);
  }
  const std::string tree = sim::describe_tree();
  const auto parent = sim::info(w)->parent;
  ASSERT_NE(parent, nullptr);
  int changes = 0;
  for (auto [width, height] : {std::pair{1280, 720}, {3840, 2160}, {1080, 1920}, {1920, 1080}}) {
    app().change_screen(width, height);
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    ASSERT_TRUE(wait_count("[屏幕变化] 壁纸窗口已覆盖屏幕: ", ++changes)) << size;
    EXPECT_EQ(count("[屏幕变化] 屏幕分辨率: " + size + "，调整壁纸窗口..."), 1);
    auto now = *sim::info(w);
    EXPECT_EQ((std::vector<int>{now.x, now.y, now.width, now.height}), (std::vector<int>{0, 0, width, height}))
        << size;
    // Only the rectangle changed: the parent, the order, the styles stay.
    EXPECT_EQ(now.parent, parent);
    EXPECT_EQ(sim::describe_tree(), tree) << size;
    // And the real window is told to take it (handed to the loop before the line).
    app().drain();
    auto changed = app().window("wallpaper")->desktop_changes;
    EXPECT_EQ(changed.back(), "size(" + size + ")");
  }
  EXPECT_EQ(count("[定时检查] 壁纸窗口不可见"), 0);
}

INSTANTIATE_TEST_SUITE_P(, ScreenFollowOnEachPlace,
                         ::testing::Values(Case{"OlderBuildInsideTheWorkerW", 19041, false},
                                           Case{"On24H2BehindTheIcons", 26100, false},
                                           Case{"On24H2InInteractiveMode", 26100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Changes in quick succession follow each other on threads of their own: however
// they interleave, the window ends at the size the screen has last.
TEST_F(ScreenFollow, ChangesInQuickSuccessionEndAtTheLastSize) {
  auto window = start_guarded();
  HWND w = hwnd_of(*window);
  app().change_screen(1280, 720);
  app().change_screen(800, 600);
  app().change_screen(3440, 1440);
  ASSERT_TRUE(wait_count("[屏幕变化] 壁纸窗口已覆盖屏幕: ", 3));
  EXPECT_EQ(sim::info(w)->width, 3440);
  EXPECT_EQ(sim::info(w)->height, 1440);
}

// While the window is gone (until a rebuild, whose attach sizes the new one) there
// is nothing to follow. No monitor here: its rebuild would end the gap at any time.
TEST_F(ScreenFollow, WithoutAWallpaperWindowTheChangeIsOnlyLogged) {
  auto window = wallpaper();
  wallpaper::follow_screen_changes(app());
  ASSERT_TRUE(window->destroy().ok());
  app().change_screen(1366, 768);
  EXPECT_TRUE(wait_for_line("[屏幕变化] 未找到壁纸窗口！"));
}
