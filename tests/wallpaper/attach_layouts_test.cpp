// One table over desktop layouts: what the attach makes of each.
#include "wallpaper/attach.h"

#include <algorithm>

#include "desktop_fixture.h"
#include "layout_table.h"
#include "wallpaper/discovery.h"
#include "wallpaper/saved_state.h"

using namespace velmora;
using namespace velmora::win32;
using namespace std::chrono_literals;

namespace {

// The layouts on the simulated desktop.
class SimDriver : public test::DesktopDriver {
 public:
  // The fixture's wallpaper() and take_lines() are protected, so the test passes them in as
  // lambdas instead of the driver calling them.
  SimDriver(std::function<std::shared_ptr<fw::Window>()> build,
            std::function<std::vector<std::string>()> lines)
      : build_(std::move(build)), lines_(std::move(lines)) {}
  bool fresh_desktop(bool new_scheme, bool version_unreadable) override {
    // The old window goes through the framework before the desktop is reset. Its label would
    // otherwise still be taken and the next wallpaper() could not build a window.
    if (window_) (void)window_->destroy();
    window_.reset();
    sim::DesktopOptions o;
    // The build number picks the attach scheme, 26100 for the new one and 19041 for the older.
    // With an unreadable version the number is still set, but the version call fails, so the host
    // cannot learn it.
    o.version.build = new_scheme ? 26100 : 19041;
    if (version_unreadable) o.version.kind = sim::VersionAnswer::Kind::CallFails;
    sim::reset(o);
    return true;
  }
  void kill_shell() override { sim::kill_shell(); }
  void set_shell_hung(bool hung) override { sim::set_shell_hung(hung); }
  void set_icons_hidden(bool hidden) override { sim::set_icons_hidden(hidden); }
  HWND add_workerw(HWND behind) override {
    sim::WindowSpec s;
    s.class_name = L"WorkerW";
    s.style = WS_POPUP | WS_VISIBLE;
    s.behind = behind;
    return sim::create_window(s);
  }
  std::shared_ptr<fw::Window> wallpaper() override { return window_ = build_(); }
  HWND hwnd_of(fw::Window& window) override {
    auto h = window.native_handle();
    return h ? from_handle_value(*h) : nullptr;
  }
  // hwnd must be a window the simulated desktop still has, as the looked-up record is used without
  // a check; the same holds for the width and height below.
  HWND parent_of(HWND hwnd) override { return sim::info(hwnd)->parent; }
  std::vector<HWND> children(HWND parent) override { return sim::children(parent); }
  int width_of(HWND hwnd) override { return sim::info(hwnd)->width; }
  int height_of(HWND hwnd) override { return sim::info(hwnd)->height; }
  int screen_width() override { return GetSystemMetrics(SM_CXSCREEN); }
  int screen_height() override { return GetSystemMetrics(SM_CYSCREEN); }
  std::vector<std::string> take_lines() override { return lines_(); }

 private:
  std::function<std::shared_ptr<fw::Window>()> build_;
  std::function<std::vector<std::string>()> lines_;
  std::shared_ptr<fw::Window> window_;
};

class AttachLayouts : public test::WallpaperTest {};

}  // namespace

TEST_F(AttachLayouts, EachLayoutEndsInItsTreeAndLines) {
  SimDriver driver([this] { return wallpaper(); }, [this] { return take_lines(); });
  for (const auto& layout : test::layouts()) {
    SCOPED_TRACE(layout.name);
    // The slept total keeps growing over the whole table, so each layout is measured by the
    // difference.
    auto slept_before = slept();
    EXPECT_TRUE(test::run_layout(driver, layout));
    // A hung shell is given up at once: the only wait is the older scheme's own.
    EXPECT_LE(slept() - slept_before, 100ms);
  }
}

TEST_F(AttachLayouts, AttachingTwiceKeepsTheFirstStylesAndTheSamePlace) {
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  wallpaper::attach_wallpaper_window(*window);
  auto after_first = sim::describe_tree();
  // Drops the first attach's lines, so that the count below covers the second attach alone.
  take_lines();
  wallpaper::attach_wallpaper_window(*window);
  EXPECT_EQ(sim::describe_tree(), after_first);
  auto lines = take_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("保存原始") != std::string::npos; }),
            0);
  // The saved style still has the bit 0x02000000 that the live style lost in the first attach. Had
  // the second attach saved again, it would have stored 0x94000000 and the original would be gone.
  EXPECT_EQ(wallpaper::SAVED_STYLE.get(), 0x96000000u);
  EXPECT_EQ(sim::info(w)->style, 0x94000000u);
}

TEST_F(AttachLayouts, RefusedSetParentOn24H2KeepsTheChildStyleAndSavesNothing) {
  desktop_on(26100);
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  sim::set_parent_refused(true);
  wallpaper::attach_wallpaper_window(*window);
  EXPECT_EQ(sim::info(w)->parent, nullptr);
  // The refusal does not roll the style back: the window has no parent but keeps the style meant
  // for a child.
  EXPECT_EQ(sim::info(w)->style, 0x54000000u);
  // SetUp cleared the saved state, so empty values here mean that this attach stored nothing.
  EXPECT_EQ(wallpaper::SAVED_WORKERW.get(), std::nullopt);
  EXPECT_EQ(wallpaper::SAVED_PROGMAN.get(), std::nullopt);
  auto lines = take_lines();
  // The failure is the last line logged: this scheme stops there, while the older one below goes
  // on with a fallback.
  EXPECT_EQ(lines.back(), "SetParent 失败: 拒绝访问。 (0x80070005)");
}

TEST_F(AttachLayouts, RefusedSetParentOnOlderBuildsStillPlacesTheWindowAtTheBottom) {
  auto window = wallpaper();
  HWND w = hwnd_of(*window);
  sim::set_parent_refused(true);
  wallpaper::attach_wallpaper_window(*window);
  EXPECT_EQ(sim::info(w)->parent, nullptr);
  // Top-level windows are listed from front to back, so the last entry is the one at the bottom.
  // Without a parent, this order alone keeps the wallpaper behind the other windows.
  EXPECT_EQ(sim::top_level().back(), w);
  EXPECT_EQ(sim::info(w)->width, 1920);
  EXPECT_TRUE(logged("[Win10方案] SetParent 失败: 拒绝访问。 (0x80070005)"));
  EXPECT_TRUE(logged("[Win10方案] 尝试备用方案：不设置父窗口，直接调整Z-Order..."));
  EXPECT_TRUE(logged("[Win10方案] 壁纸窗口设置完成！"));
}
