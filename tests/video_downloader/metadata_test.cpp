/*
 * Checks how what yt-dlp prints, and how it exits, turns into the JSON and the Chinese messages
 * the user gets. The fixture tests script a fake tool through answer(), then call
 * parse_generic_video, which runs that tool and reads its output, error text and exit code. The
 * script stays in force until the next answer(), so each case sets it before the call it checks.
 * The plain tests need no tool: they hand strings or JSON values straight to map_ytdlp_error,
 * download_failure_text and duration_text and compare whole results.
 */
#include "video_downloader/metadata.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_home.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_errors.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;
using namespace velmora::video_downloader;

namespace {

class Metadata : public ::testing::Test {
 protected:
  // FailuresOfTheTool deletes the file at this same path to see what happens when the tool cannot
  // be run.
  void SetUp() override { tool.install_at(installed_tool_path()); }
  // Writes all three parts on each call, so the defaults wipe what an earlier case left: after
  // answer("", "", 1), a plain answer(" \n\t\r\n") is back to exit code 0 and an empty standard
  // error.
  void answer(const std::string& out, const std::string& err = "", int code = 0) {
    tool.set("dump.out", out);
    tool.set("dump.err", err);
    tool.set("dump.code", std::to_string(code));
  }

  // Must stay the first member: the initializers of path and tool below call home.home(), and
  // members are built in the order they are declared.
  test::TempHome home;
  // No test here creates this folder, so a yt-dlp installed on the machine is not found through
  // PATH in place of the fake one.
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
};

}  // namespace

TEST_F(Metadata, AnswersTheVideoInformationWithTheFourChoices) {
  test::LogCapture log;
  // The lone 2160 format must not show in the answer: the four qualities are fixed, not taken from
  // the video. The duration loses its fraction, and 3725 seconds are 62 * 60 + 5, hence "62:05".
  // With both extractor keys present, the lower-case "generic" of the first one is the platform.
  answer(R"({"title":"短片 100%","thumbnail":"https://i.example/t.jpg","extractor":"generic",
             "extractor_key":"Generic","duration":3725.9,"formats":[{"height":2160}]})");
  // The spaces would reveal any trimming, and a trimmed address would begin with a dash, which a
  // command line takes for an option.
  std::string url = " -https://example.org/v.mp4 ";
  auto info = parse_generic_video(url);
  ASSERT_TRUE(info.ok()) << info.error();
  // Compared as one string, so the alphabetical order of the keys counts too. In the format
  // selectors the "?" after "<=" also lets through formats whose height is unknown.
  EXPECT_EQ(*info,
            "{\"duration\":\"62:05\",\"platform\":\"generic\",\"qualities\":["
            "{\"format_id\":\"best\",\"label\":\"最佳质量\",\"resolution\":\"自动选择\"},"
            "{\"format_id\":\"best[height<=?1080]\",\"label\":\"1080P\",\"resolution\":\"1920x1080\"},"
            "{\"format_id\":\"best[height<=?720]\",\"label\":\"720P\",\"resolution\":\"1280x720\"},"
            "{\"format_id\":\"best[height<=?480]\",\"label\":\"480P\",\"resolution\":\"854x480\"}],"
            "\"thumbnail\":\"https://i.example/t.jpg\",\"title\":\"短片 100%\","
            "\"url\":\" -https://example.org/v.mp4 \"}");
  // Two spaces after the colon: one belongs to the label, the other is the address's own.
  EXPECT_TRUE(log.contains("[解析视频] URL:  -https://example.org/v.mp4 "));
  // The address reaches the tool behind the end of its options, untouched.
  auto calls = tool.calls();
  // One parse costs one run of the tool.
  ASSERT_EQ(calls.size(), 1u);
  std::vector<std::string> expected = {
      "--ignore-config", "--dump-json", "--no-playlist", "--playlist-items", "1", "--no-warnings", "--user-agent",
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Safari/537.36",
      "--add-headers", "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8", "--", url};
  EXPECT_EQ(calls[0], expected);
}

TEST_F(Metadata, MissingOrMistypedKeysTakeTheirFallbacks) {
  // Each expected text is only the beginning of the answer, up to the qualities. An array counts
  // as an object without keys. An extractor of the wrong type gives way to extractor_key, but an
  // empty string is a string and stays as the platform. A duration of 0 or "60" becomes null.
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {"{}", "{\"duration\":null,\"platform\":\"未知平台\",\"qualities\":"},
      {"[1,2]", "{\"duration\":null,\"platform\":\"未知平台\",\"qualities\":"},
      {R"({"title":null,"extractor":5,"extractor_key":"Key","duration":"60"})",
       "{\"duration\":null,\"platform\":\"Key\",\"qualities\":"},
      {R"({"extractor":"","duration":0})", "{\"duration\":null,\"platform\":\"\",\"qualities\":"},
  };
  for (const auto& c : cases) {
    answer(c.json);
    auto info = parse_generic_video("u");
    ASSERT_TRUE(info.ok()) << info.error();
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(info->rfind(c.expected, 0), 0u) << *info;
    EXPECT_NE(info->find("\"thumbnail\":null,\"title\":\"未知标题\",\"url\":\"u\"}"), std::string::npos)
        << *info;
  }
}

TEST_F(Metadata, FailuresOfTheTool) {
  // The text fits two rows, the unsupported address and "login"; the former has to win.
  answer("", "ERROR: Unsupported URL: u\nplease login\n", 1);
  EXPECT_EQ(parse_generic_video("u").error(),
            "不支持的链接格式。请检查链接是否正确，或该网站需要登录才能访问。");
  answer("", "", 1);
  EXPECT_EQ(parse_generic_video("u").error(), "解析失败: 未知错误");
  // The exit code is 0 here, so blank output alone must count as a failure.
  answer(" \n\t\r\n");
  EXPECT_EQ(parse_generic_video("u").error(), "无法获取视频信息，请检查链接是否有效。");
  // Output that is no video description: the reader's own words never reach the user.
  for (const char* out : {"<html>oops</html>\n", "{\"title\":\"t\",\"duration\":1e400}\n", "{\"a\":\n"}) {
    // The three outputs fail differently: no JSON at all, a number beyond the range of a double
    // (about 1.8e308), and an object that breaks off. One message covers them.
    answer(out);
    EXPECT_EQ(parse_generic_video("u").error(), "解析视频数据失败: yt-dlp 的输出无法识别") << out;
  }
  // The standard error of a run that succeeded is not looked at.
  answer("{}", "WARNING: Unsupported URL");
  EXPECT_TRUE(parse_generic_video("u").ok());

  // Comes last because no later call in this test could reach the tool. Only the prefix is
  // compared, not the reason after it.
  std::filesystem::remove(installed_tool_path());
  EXPECT_EQ(parse_generic_video("u").error().rfind("运行 yt-dlp 失败: ", 0), 0u);
}

// The tool prints one JSON object per video, one a line.
TEST_F(Metadata, APageWithSeveralVideosGivesItsFirst) {
  // Two objects in a row are not one JSON document, so the output cannot be parsed as a whole.
  answer("{\"title\":\"Two page (1)\",\"extractor\":\"html5\"}\n{\"title\":\"Two page (2)\",\"extractor\":\"html5\"}\n");
  auto info = parse_generic_video("u");
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(Json::parse(*info)["title"], "Two page (1)");
}

// What a local server cannot make the real tool say: the site's own reasons, which the
// tool relays with the site's hint to sign in.
TEST_F(Metadata, AgeLimitedAndPrivateVideosInTheToolsWords) {
  // "Sign in" by itself leads to the login message, as the table test below shows, so the age and
  // private rows must win over it in these two texts.
  answer("", "ERROR: [youtube] HtVdAasjOgU: Sign in to confirm your age. This video may be inappropriate for some users.\n", 1);
  EXPECT_EQ(parse_generic_video("https://www.youtube.com/watch?v=HtVdAasjOgU").error(), "该视频有年龄限制。");
  answer("", "ERROR: [youtube] nc7XRrTpQWA: Private video. Sign in if you've been granted access to this video\n", 1);
  EXPECT_EQ(parse_generic_video("https://www.youtube.com/watch?v=nc7XRrTpQWA").error(), "该视频是私密的，无法访问。");
}

TEST(MapYtdlpError, TheToolsPhrasesThenWholeWordsCaseExactly) {
  struct Case {
    // When no row fits, the message is the prefix and the first line of err, without its carriage
    // return. An empty first line gives an empty reason, while an empty err gives the words for an
    // unknown error. A byte that is not UTF-8 becomes U+FFFD. Advice is cut by its wording, not by
    // punctuation: "a. b -- c; d! e?" stays whole.
    std::string err, message;
  } cases[] = {
      {"ERROR: Unsupported URL; login", "不支持的链接格式。请检查链接是否正确，或该网站需要登录才能访问。"},
      {"HTTP Error 403: Forbidden", "访问被拒绝（403）。该网站可能需要登录或启用了反爬机制。"},
      {"HTTP Error 404: Not Found", "视频不存在（404）。请检查链接是否正确。"},
      {"Sign in to confirm you're not a bot", "该视频需要登录才能访问。请尝试其他视频或使用浏览器 cookies。"},
      {"ERROR: [vimeo] 1: This video is only available for registered users. Use --cookies-from-browser or "
       "--cookies for the authentication.",
       "该视频需要登录才能访问。请尝试其他视频或使用浏览器 cookies。"},
      {"ERROR: [tiktok] 7: This video is private", "该视频是私密的，无法访问。"},
      {"this video is unavailable", "该视频在您所在地区不可用（地区限制）。"},
      {"ERROR: [generic] x: This video is not available from your location due to geo restriction",
       "该视频在您所在地区不可用（地区限制）。"},
      {"ERROR: [youtube] x: The uploader has not made this video available in your country.",
       "该视频在您所在地区不可用（地区限制）。"},
      {"ERROR: [ard] x: This video is age-restricted", "该视频有年龄限制。"},
      // No row inside a longer word: "age" in "webpage" or "images", "geo" in "geometry",
      // "region" in "regional", "login" in "loginform".
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error",
       "解析失败: ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error"},
      {"geometry of images", "解析失败: geometry of images"},
      {"regional loginform", "解析失败: regional loginform"},
      {"access forbidden", "解析失败: access forbidden"},
      {"first\r\nsecond", "解析失败: first"},
      {"\nsecond", "解析失败: "},
      {"", "解析失败: 未知错误"},
      {"bad \xFF byte", "解析失败: bad \xEF\xBF\xBD byte"},
      // The tool's reason stays, its advice goes: nothing a user of this program can do.
      {"ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error (caused by "
       "<HTTPError 500: 'Internal Server Error'>); please report this issue on  "
       "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. Confirm you are "
       "on the latest version using  yt-dlp -U",
       "解析失败: ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error (caused "
       "by <HTTPError 500: 'Internal Server Error'>)"},
      {"ERROR: [generic] m: Requested format is not available. Use --list-formats for a list of available formats",
       "解析失败: ERROR: [generic] m: Requested format is not available."},
      {"ERROR: Postprocessing: ffmpeg not found. Please install or provide the path using --ffmpeg-location",
       "解析失败: ERROR: Postprocessing: ffmpeg not found."},
      {"ERROR: x: An extractor error has occurred. Please report this issue on  https://github.com/yt-dlp/yt-dlp/issues",
       "解析失败: ERROR: x: An extractor error has occurred."},
      {"ERROR: a. b -- c; d! e?", "解析失败: ERROR: a. b -- c; d! e?"},
  };
  for (const auto& c : cases) EXPECT_EQ(map_ytdlp_error(c.err), c.message) << c.err;
}

TEST(DownloadFailureText, TheRowsSentenceElseTheToolsErrorLine) {
  // With nothing but blanks to report, the prefix stands alone, without a colon.
  EXPECT_EQ(download_failure_text(""), "下载失败");
  EXPECT_EQ(download_failure_text(" \n"), "下载失败");
  EXPECT_EQ(download_failure_text("ERROR: unable to download video data: HTTP Error 404: Not Found\n"),
            "下载失败: 视频不存在（404）。请检查链接是否正确。");
  // The line starting with "ERROR:" is preferred to the retry line before it, and the carriage
  // return inside it is dropped.
  EXPECT_EQ(download_failure_text("[download] Got error: x. Retrying (1/10)...\n"
                                  "ERROR: \r[download] Got error: HTTP Error 500: Internal Server Error. "
                                  "Giving up after 10 retries\n"),
            "下载失败: ERROR: [download] Got error: HTTP Error 500: Internal Server Error. Giving up after 10 retries");
  // Without an "ERROR:" line the first line serves as the reason.
  EXPECT_EQ(download_failure_text("something odd\nmore\n"), "下载失败: something odd");
  EXPECT_EQ(download_failure_text("ERROR: Postprocessing: Conversion failed!; please report this issue on  "
                                  "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue "
                                  "template. Confirm you are on the latest version using  yt-dlp -U\n"),
            "下载失败: ERROR: Postprocessing: Conversion failed!");
}

TEST(DurationText, MinutesAndSecondsWithoutHours) {
  struct Case {
    // Held as Json so that signed, unsigned and floating numbers, strings and null all go through
    // the same call.
    Json value;
    // No text for zero, negative or non-numeric values. Minutes are padded to two digits but may
    // grow longer: 6000 seconds give "100:00". 1e300 does not fit a 64-bit integer and is held at
    // its maximum, 9223372036854775807, which is 153722867280912930 * 60 + 7.
    std::optional<std::string> text;
  } cases[] = {
      {59.9, "00:59"}, {60, "01:00"}, {3600, "60:00"}, {3725, "62:05"}, {6000u, "100:00"},
      {0, std::nullopt}, {-5, std::nullopt}, {"60", std::nullopt}, {nullptr, std::nullopt},
      {1e300, "153722867280912930:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_text(c.value), c.text) << c.value;
}
