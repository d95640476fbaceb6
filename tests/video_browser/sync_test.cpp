// Detecting the video in a window and sending it to the wallpaper: from the sync
// page's commands and from the windows' menus.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "browser_fixture.h"
#include "core/config/app_config.h"
#include "core/config/config_json.h"
#include "platform/known_folder.h"
#include "video_browser/menu_sync.h"
#include "video_browser/sync.h"

namespace velmora::video_browser::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kYouTubeWatch = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
constexpr const char* kYouTubeEmbed = "https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1&mute=0&rel=0";
constexpr const char* kBiliVideo = "https://www.bilibili.com/video/BV1xx411c7mD?p=1";

// What the user keeps: a light theme, the control window at start, a clock.
const char* kStored = R"({
  "version": "1.0.0",
  "theme": "light",
  "wallpaper_type": "clock",
  "wallpaper_url": null,
  "components": [{"id": "clock-1", "type_": "clock", "x": 50.0, "y": 50.0, "width": 300.0, "height": 100.0,
                  "style": {"fontSize": 72}, "data": {"format": "24h"}}],
  "background": {"type_": "color", "value": "#123456"},
  "bilibili_mode": "interactive",
  "startup_behavior": "show_control",
  "particle_config": {"count": 3}
})";

Json with(Json record, const char* type, const std::string& url, const Json& mode) {
  record["wallpaper_type"] = type;
  record["wallpaper_url"] = url;
  record["bilibili_mode"] = mode;
  return record;
}

class SyncTest : public BrowserTest {
 protected:
  // The page's detected video synced through the command.
  fw::headless::CallOutcome sync_page(const std::string& bvid, const std::string& mode) {
    return call("sync_bilibili_to_wallpaper", Json{{"bvid", bvid}, {"mode", mode}});
  }
  void click(const std::string& label, const std::string& item) {
    ASSERT_TRUE(app_->choose_window_menu(label, item).ok());
    settle();
  }
  Json last_config_changed() {
    auto all = payloads("config-changed");
    return all.empty() ? Json() : Json::parse(all.back());
  }
};

TEST_F(SyncTest, EverySyncChangesThreeFieldsAndKeepsTheRest) {
  const Json stored = Json::parse(kStored);
  write_config(kStored);
  auto out = sync_page("BV1xx411c7mD", "normal");
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "null");
  Json expected = with(stored, "bilibili_video", "https://www.bilibili.com/video/BV1xx411c7mD", "normal");
  EXPECT_EQ(stored_config(), expected);
  EXPECT_EQ(last_config_changed(), expected);
  EXPECT_EQ(payloads("config-changed").back(), config::to_json(config::from_json_value(expected).value()));

  // The menus take the stored mode, "interactive" here, and write it back.
  open_video(kYouTubeWatch);
  write_config(kStored);
  click("video-browser", kSyncEmbed);
  EXPECT_EQ(stored_config(), with(stored, "video", kYouTubeEmbed, "interactive"));
  EXPECT_EQ(events_among({"video-detected", "config-changed", "video-menu-sync-success", "video-menu-sync-error"}),
            (std::vector<std::string>{"config-changed",  // the page's sync above
                                      "video-detected", "config-changed", "video-menu-sync-success"}));
  EXPECT_EQ(payloads("video-menu-sync-success"), std::vector<std::string>{"\"嵌入式播放器\""});
  EXPECT_EQ(Json::parse(payloads("video-detected").at(0)), (Json{{"url", kYouTubeWatch}, {"video_id", "dQw4w9WgXcQ"}}));

  write_config(kStored);
  click("video-browser", kSyncWebpage);
  EXPECT_EQ(stored_config(), with(stored, "video", kYouTubeWatch, "interactive"));
  EXPECT_EQ(payloads("video-menu-sync-success").back(), "\"直接网页\"");

  open_bilibili();
  ASSERT_TRUE(app_->page_navigate("bilibili-browser", kBiliVideo).ok());
  write_config(kStored);
  click("bilibili-browser", kSyncToWallpaper);
  EXPECT_EQ(stored_config(), with(stored, "bilibili_video", "https://www.bilibili.com/video/BV1xx411c7mD", "interactive"));
  EXPECT_EQ(payloads("bilibili-menu-sync-success"), std::vector<std::string>{"null"});
  EXPECT_EQ(Json::parse(payloads("bilibili-video-detected").back()), (Json{{"url", kBiliVideo}, {"bvid", "BV1xx411c7mD"}}));

}

TEST_F(SyncTest, TheLogLinesOfAMenuSyncInOrder) {
  open_video(kYouTubeWatch);
  click("video-browser", kSyncEmbed);
  std::vector<std::string> wanted = {
      "[VIDEO_BROWSER] 菜单点击：使用嵌入式播放器同步",
      "[VIDEO_DETECT] 检测当前视频...",
      "[VIDEO_DETECT] 当前 URL: https://www.youtube.com/watch?…",
      "[VIDEO_DETECT] 检测到视频，ID: dQw4w9WgXcQ",
      "[VIDEO_BROWSER] 检测到视频: https://www.youtube.com/watch?… -> dQw4w9WgXcQ",
      "[VIDEO_BROWSER] 开始调用 sync_video_to_wallpaper_embed",
      "[嵌入式播放器] 同步视频到壁纸，URL: https://www.youtube.com/watch?…，视频ID: dQw4w9WgXcQ，模式: normal",
      "[嵌入式播放器] URL: https://www.youtube.com/embed/dQw4w9WgXcQ?…",
      "[嵌入式播放器] config-changed 事件发送成功",
      "[嵌入式播放器] 视频已同步到壁纸",
      "[VIDEO_BROWSER] sync_video_to_wallpaper_embed 调用完成",
  };
  std::vector<std::string> seen;
  for (const auto& line : log_->lines())
    if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) seen.push_back(line);
  EXPECT_EQ(seen, wanted);

  open_bilibili();
  ASSERT_TRUE(app_->page_navigate("bilibili-browser", kBiliVideo).ok());
  click("bilibili-browser", kSyncToWallpaper);
  wanted = {"[BILIBILI] 菜单点击：同步当前页面到背景",
            "检测当前视频...",
            "当前 URL: https://www.bilibili.com/video/BV1xx411c7mD?…",
            "检测到视频页面，BV号: BV1xx411c7mD",
            "[BILIBILI] 检测到视频: https://www.bilibili.com/video/BV1xx411c7mD?… -> BV1xx411c7mD",
            "[BILIBILI] 当前模式: normal, 开始同步...",
            "同步哔哩哔哩视频到壁纸，BV号: BV1xx411c7mD，模式: normal",
            "哔哩哔哩视频页面已同步到壁纸"};
  seen.clear();
  for (const auto& line : log_->lines())
    if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) seen.push_back(line);
  EXPECT_EQ(seen, wanted);
}

// A page's address may carry a session in its query, its fragment or its user part:
// no line of the open, the detection or the syncs shows them.
TEST_F(SyncTest, NoLogLineCarriesTheQueryFragmentOrCredentialsOfAnAddress) {
  const std::string watch = "https://viewer:pw-9f3@www.youtube.com/watch?v=dQw4w9WgXcQ&sid=sess-9f3#t=sess-9f3";
  open_video(watch);
  click("video-browser", kSyncEmbed);
  click("video-browser", kSyncWebpage);
  open_bilibili();
  ASSERT_TRUE(app_->page_navigate("bilibili-browser", "https://www.bilibili.com/video/BV1xx411c7mD?vd_source=sess-9f3").ok());
  click("bilibili-browser", kSyncToWallpaper);
  ASSERT_TRUE(call("detect_current_video").ok);
  const auto lines = log_->lines();
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("sess-9f3"), std::string::npos) << line;
    EXPECT_EQ(line.find("pw-9f3"), std::string::npos) << line;
  }
  for (const char* shown : {"[VIDEO_BROWSER] 目标URL: https://www.youtube.com/watch?…#…",
                            "[VIDEO_DETECT] 当前 URL: https://www.youtube.com/watch?…#…",
                            "[VIDEO_BROWSER] 检测到视频: https://www.youtube.com/watch?…#… -> dQw4w9WgXcQ",
                            "[直接网页] URL: https://www.youtube.com/watch?…#…",
                            "当前 URL: https://www.bilibili.com/video/BV1xx411c7mD?…"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), shown), lines.end()) << shown;
  }
}

// The wallpaper frames what a sync writes: a player host set to another scheme writes nothing.
TEST_F(SyncTest, AnEmbeddedPlayerOfAnotherSchemeIsNotWritten) {
  home_->set_endpoints(R"({"youtube_www":"javascript:parent.eval(1)//"})");
  write_config(kStored);
  open_video(kYouTubeWatch);
  click("video-browser", kSyncEmbed);
  EXPECT_EQ(stored_config(), Json::parse(kStored));
  EXPECT_TRUE(payloads("config-changed").empty());
  EXPECT_EQ(payloads("video-menu-sync-error"), std::vector<std::string>{"\"壁纸地址不是 http(s) 网页\""});
  EXPECT_EQ(lines_with("未同步").size(), 1u);
  EXPECT_EQ(lines_with("未同步").at(0), "壁纸地址不是 http(s) 网页，未同步: javascript:…?…");
}

TEST_F(SyncTest, AMissingFileMeansTheDefaultsAndAnUnreadableOneTheFixedRecord) {
  ASSERT_EQ(stored_config(), nullptr);
  ASSERT_TRUE(sync_page("BV1xx411c7mD", "").ok);
  config::AppConfig defaults = config::AppConfig::defaults();
  defaults.wallpaper_type = "bilibili_video";
  defaults.wallpaper_url = "https://www.bilibili.com/video/BV1xx411c7mD";
  defaults.bilibili_mode = "";  // an empty mode is written as it is
  EXPECT_EQ(stored_config(), Json::parse(config::to_json(defaults)));

  write_config("{\"theme\": \"\xff\xfe\"}");
  open_video("https://www.iqiyi.com/v_19rrok4nt0.html");
  click("video-browser", kSyncEmbed);
  EXPECT_EQ(stored_config(), (Json{{"version", "1.0.0"},
                                   {"theme", "dark"},
                                   {"wallpaper_type", "video"},
                                   {"wallpaper_url", "https://www.iqiyi.com/v_19rrok4nt0.html"},
                                   {"components", Json::array()},
                                   {"background", {{"type_", "color"}, {"value", "#1A1A1D"}}},
                                   {"bilibili_mode", "normal"},
                                   {"startup_behavior", "wallpaper_only"},
                                   {"particle_config", nullptr}}));
}

TEST_F(SyncTest, AFailedSaveIsReportedAsAFailureEverywhere) {
  open_video(kYouTubeWatch);
  open_bilibili();
  ASSERT_TRUE(app_->page_navigate("bilibili-browser", kBiliVideo).ok());
  std::filesystem::remove_all(known_folder::config_dir());  // the save does not create it

  auto out = sync_page("BV1xx411c7mD", "normal");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text.rfind("保存配置失败: ", 0), 0u) << out.text;
  EXPECT_GT(out.text.size(), std::string("保存配置失败: ").size());
  click("video-browser", kSyncEmbed);
  click("video-browser", kSyncWebpage);
  click("bilibili-browser", kSyncToWallpaper);

  EXPECT_TRUE(payloads("config-changed").empty());
  EXPECT_TRUE(payloads("video-menu-sync-success").empty());
  EXPECT_TRUE(payloads("bilibili-menu-sync-success").empty());
  for (const auto& payload : payloads("video-menu-sync-error"))
    EXPECT_EQ(Json::parse(payload).get<std::string>().rfind("保存配置失败: ", 0), 0u) << payload;
  EXPECT_EQ(payloads("video-menu-sync-error").size(), 2u);
  ASSERT_EQ(payloads("bilibili-menu-sync-error").size(), 1u);
  EXPECT_EQ(Json::parse(payloads("bilibili-menu-sync-error")[0]), Json(out.text));
  EXPECT_EQ(lines_with("保存配置失败: ").size(), 4u);
  EXPECT_TRUE(lines_with("已同步到壁纸").empty());
  EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(SyncTest, AFailedDetectionSendsTheWindowsErrorEventAndWritesNothing) {
  // No window at all, a page of no platform, the site's home page.
  video_menu_sync_webpage_task(*app_);
  open_video("https://www.example.com/watch?v=dQw4w9WgXcQ");
  click("video-browser", kSyncWebpage);
  open_bilibili();
  click("bilibili-browser", kSyncToWallpaper);
  EXPECT_EQ(payloads("video-menu-sync-error"),
            (std::vector<std::string>{"\"浏览器窗口未打开\"", "\"当前页面不是视频页面\""}));
  EXPECT_EQ(payloads("bilibili-menu-sync-error"), std::vector<std::string>{"\"当前页面不是视频页面\""});
  EXPECT_EQ(lines_with("[VIDEO_BROWSER] 检测视频失败: 当前页面不是视频页面").size(), 1u);
  EXPECT_EQ(lines_with("[BILIBILI] 检测视频失败: 当前页面不是视频页面").size(), 1u);
  EXPECT_TRUE(payloads("config-changed").empty());
  EXPECT_EQ(stored_config(), nullptr);
}

TEST_F(SyncTest, ThePagesDetectionReadsTheWindowItOpened) {
  EXPECT_EQ(call("detect_current_video").text, "浏览器窗口未打开");
  open_video("https://www.bilibili.com/");
  EXPECT_EQ(call("detect_current_video").text, "当前页面不是视频页面");
  for (const char* address : {"https://www.bilibili.com/video/BV1xx411c7", "https://www.bilibili.com/?bvid=BV1xx411c7mD"}) {
    ASSERT_TRUE(app_->page_navigate("video-browser", address).ok());
    EXPECT_EQ(call("detect_current_video").text, "当前页面不是视频页面") << address;
  }
  EXPECT_TRUE(payloads("bilibili-video-detected").empty());
  ASSERT_TRUE(app_->page_navigate("video-browser", kBiliVideo).ok());
  auto out = call("detect_current_video");
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_EQ(Json::parse(out.text), Json::array({kBiliVideo, "BV1xx411c7mD"}));
  EXPECT_EQ(Json::parse(payloads("bilibili-video-detected").at(0)), (Json{{"url", kBiliVideo}, {"bvid", "BV1xx411c7mD"}}));

  // Once the Bilibili window exists, it is the one read.
  open_bilibili();
  EXPECT_EQ(call("detect_current_video").text, "当前页面不是视频页面");
}

TEST_F(SyncTest, TheEmbeddedPlayerIsThatOfThePlatformWhosePatternFoundTheId) {
  const std::string address = "https://www.bilibili.com/go?to=youtube.com/watch&v=dQw4w9WgXcQ";
  open_video(address);
  click("video-browser", kSyncEmbed);
  EXPECT_EQ(stored_config()["wallpaper_url"], kYouTubeEmbed);
}

TEST_F(SyncTest, OneClickRunsOneSyncHoweverOftenTheWindowWasOpened) {
  for (int i = 0; i < 3; ++i) open_video(kYouTubeWatch);
  for (int i = 0; i < 3; ++i) open_bilibili();
  ASSERT_TRUE(app_->page_navigate("bilibili-browser", kBiliVideo).ok());
  click("video-browser", kSyncEmbed);
  click("bilibili-browser", kSyncToWallpaper);
  EXPECT_EQ(lines_with("菜单点击").size(), 2u);
  EXPECT_EQ(payloads("video-detected").size(), 1u);
  EXPECT_EQ(payloads("config-changed").size(), 2u);
  EXPECT_EQ(payloads("video-menu-sync-success").size(), 1u);
  EXPECT_EQ(payloads("bilibili-menu-sync-success").size(), 1u);
}

TEST_F(SyncTest, MenuClicksWhileAPageSyncsNeverDeadlock) {
  open_video(kYouTubeWatch);
  open_bilibili();
  ASSERT_TRUE(app_->page_navigate("bilibili-browser", kBiliVideo).ok());
  constexpr int kRounds = 25;
  auto page = std::async(std::launch::async, [this] {
    int ok = 0;
    for (int i = 0; i < kRounds; ++i) ok += sync_page("BV1xx411c7mD", i % 2 ? "normal" : "interactive").ok;
    return ok;
  });
  auto menus = std::async(std::launch::async, [this] {
    for (int i = 0; i < kRounds; ++i) {
      (void)app_->choose_window_menu("video-browser", i % 2 ? kSyncEmbed : kSyncWebpage);
      (void)app_->choose_window_menu("bilibili-browser", kSyncToWallpaper);
    }
  });
  ASSERT_EQ(page.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(menus.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(page.get(), kRounds);
  settle();
  EXPECT_EQ(payloads("config-changed").size(), 3u * kRounds);
  EXPECT_EQ(payloads("video-menu-sync-success").size(), std::size_t(kRounds));
  EXPECT_EQ(payloads("bilibili-menu-sync-success").size(), std::size_t(kRounds));
  EXPECT_TRUE(stored_config().is_object());
}

TEST_F(SyncTest, APoisonedLockStopsTheSync) {
  open_video(kYouTubeWatch);
  try {
    auto guard = state().config_manager.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(sync_page("BV1xx411c7mD", "normal").text, "poisoned lock: another task failed inside");
  click("video-browser", kSyncEmbed);
  EXPECT_EQ(payloads("video-menu-sync-error"), std::vector<std::string>{"\"poisoned lock: another task failed inside\""});
  EXPECT_TRUE(lines_with("保存配置失败").empty());
}

}  // namespace
}  // namespace velmora::video_browser::test
