// Which video an address shows, and the addresses the wallpaper shows it by.
#include "video_browser/video_id.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace velmora::video_browser {
namespace {

const char* name(Platform p) {
  switch (p) {
    case Platform::Bilibili:
      return "bilibili";
    case Platform::YouTube:
      return "youtube";
    case Platform::Iqiyi:
      return "iqiyi";
    case Platform::Tencent:
      return "tencent";
    case Platform::Mgtv:
      return "mgtv";
  }
  return "?";
}

std::string found(std::string_view address) {
  auto id = extract_video_id(address);
  return id ? std::string(name(id->platform)) + " " + id->id : "none";
}

TEST(ExtractVideoId, EveryPlatformAndTheEdgesBetweenThem) {
  test::TempHome home;
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.bilibili.com/video/BV1xx411c7mD?p=2", "bilibili BV1xx411c7mD"},
      {"https://m.bilibili.com/video/BV1xx411c7mDextra", "bilibili BV1xx411c7mD"},
      // Anywhere in the address, the query included: the leftmost run wins.
      {"https://www.bilibili.com/list?a=BV1Ab411c7mD&b=BV1xx411c7mD", "bilibili BV1Ab411c7mD"},
      {"https://www.bilibili.com/video/BV1xx411c7m", "none"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "youtube dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?list=x&v=dQw4w9WgXcQ&t=3", "youtube dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQLONGER", "youtube dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXc", "none"},
      {"https://youtu.be/dQw4w9WgXcQ?t=30", "youtube dQw4w9WgXcQ"},
      {"https://youtuXbe/dQw4w9WgXcQ", "none"},  // the short host's dot is a dot
      // A Bilibili address without an id hands on to the later platforms.
      {"https://www.bilibili.com/?from=youtube.com&v=dQw4w9WgXcQ", "youtube dQw4w9WgXcQ"},
      {"https://www.iqiyi.com/v_19rrok4nt0.html?vfm=x", "iqiyi 19rrok4nt0"},
      {"https://www.iqiyi.com/a_19rrok4nt0.html", "none"},
      {"https://v.qq.com/x/cover/mzc00200abcdefg/x0012abcdef.html", "tencent mzc00200abcdefg"},
      {"https://v.qq.com/x/page/abcdefghijklmnopq.html", "tencent abcdefghijklmnopq"},
      {"https://v.qq.com/x/page?vid=abcdefghijklmnopq", "none"},
      {"https://v.qq.com/x/cover/short/x.html", "none"},
      {"https://www.mgtv.com/b/334727/12345678.html?fpa=1", "mgtv 12345678"},
      {"https://www.mgtv.com/b/334727/abc.html", "none"},
      {"https://www.example.com/watch?v=dQw4w9WgXcQ", "none"},
      // The domain texts are case-sensitive substrings of the whole address.
      {"https://WWW.BILIBILI.COM/video/BV1xx411c7mD", "none"},
      {"https://evil.example/?bilibili.com/BV1xx411c7mD", "bilibili BV1xx411c7mD"},
      {"", "none"},
  };
  for (const auto& [address, expected] : cases) EXPECT_EQ(found(address), expected) << address;
}

TEST(ExtractVideoId, DomainTextsAreSettings) {
  test::TempHome home;
  home.set_endpoints(R"({"youtube_domain_text": "127.0.0.1:4100", "youtube_short_host": "127.0.0.1:4101"})");
  EXPECT_EQ(found("http://127.0.0.1:4100/watch?v=dQw4w9WgXcQ"), "youtube dQw4w9WgXcQ");
  EXPECT_EQ(found("http://127.0.0.1:4101/dQw4w9WgXcQ"), "youtube dQw4w9WgXcQ");
  EXPECT_EQ(found("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), "none");
}

TEST(BilibiliVideoPageId, NeedsTheVideoPathAndTenCharacters) {
  test::TempHome home;
  EXPECT_EQ(bilibili_video_page_id("https://www.bilibili.com/video/BV1xx411c7mD/?p=1"), "BV1xx411c7mD");
  EXPECT_EQ(bilibili_video_page_id("https://www.bilibili.com/video/BV1xx411c7"), std::nullopt);
  EXPECT_EQ(bilibili_video_page_id("https://www.bilibili.com/?bvid=BV1xx411c7mD"), std::nullopt);
  EXPECT_EQ(bilibili_video_page_id("https://www.bilibili.com/"), std::nullopt);
  // The id is the first one anywhere, once the path says it is a video page.
  EXPECT_EQ(bilibili_video_page_id("https://x.example/?r=BV1Ab411c7mD/video/BV1xx411c7mD"), "BV1Ab411c7mD");
}

TEST(EmbedPlayerAddress, EachPlatformsPlayerWithTheIdUnchanged) {
  test::TempHome home;
  const std::pair<VideoId, const char*> cases[] = {
      {{Platform::Bilibili, "BV1xx411c7mD"},
       "https://player.bilibili.com/player.html?bvid=BV1xx411c7mD&page=1&high_quality=1&danmaku=0&autoplay=1&mute=0"},
      {{Platform::YouTube, "dQw4w9WgXcQ"}, "https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1&mute=0&rel=0"},
      {{Platform::Iqiyi, "19rrok4nt0"}, "https://www.iqiyi.com/v_19rrok4nt0.html"},
      {{Platform::Tencent, "mzc00200abcdefg"}, "https://v.qq.com/txp/iframe/player.html?vid=mzc00200abcdefg"},
      {{Platform::Mgtv, "12345678"}, "https://www.mgtv.com/v/12345678/12345678.html"},
  };
  for (const auto& [video, address] : cases) EXPECT_EQ(embed_player_address(video), address);
  // The short link and the watch page give one player.
  EXPECT_EQ(embed_player_address(*extract_video_id("https://youtu.be/dQw4w9WgXcQ")),
            embed_player_address(*extract_video_id("https://www.youtube.com/watch?v=dQw4w9WgXcQ")));
  EXPECT_EQ(bilibili_video_page("BV1xx411c7mD"), "https://www.bilibili.com/video/BV1xx411c7mD");
}

TEST(EmbedPlayerAddress, HostsAreSettingsAndAPageSentIdStaysInItsSegment) {
  test::TempHome home;
  home.set_endpoints(R"({"bili_www": "http://127.0.0.1:4100/", "youtube_www": "http://127.0.0.1:4200"})");
  EXPECT_EQ(embed_player_address({Platform::YouTube, "dQw4w9WgXcQ"}),
            "http://127.0.0.1:4200/embed/dQw4w9WgXcQ?autoplay=1&mute=0&rel=0");
  EXPECT_EQ(bilibili_video_page("BV1xx411c7mD"), "http://127.0.0.1:4100/video/BV1xx411c7mD");
  EXPECT_EQ(bilibili_video_page("x/../../evil?#"), "http://127.0.0.1:4100/video/x%2F..%2F..%2Fevil%3F%23");
}

}  // namespace
}  // namespace velmora::video_browser
