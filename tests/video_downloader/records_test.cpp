#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "video_downloader/task_table.h"
#include "video_downloader/text.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora::video_downloader;

TEST(GenericTaskJson, NewTaskHasEveryKeyInOrder) {
  GenericDownloadTask t;
  t.id = "task_1";
  t.url = "https://example.org/v";
  t.platform = "generic";
  t.quality = "best[height<=?720]";
  EXPECT_EQ(serialize_generic_task(t),
            "{\"id\":\"task_1\",\"url\":\"https://example.org/v\",\"platform\":\"generic\","
            "\"title\":\"\",\"thumbnail\":null,\"progress\":0.0,\"status\":\"Pending\","
            "\"speed\":\"\",\"file_path\":null,\"error\":null,\"quality\":\"best[height<=?720]\"}");
  EXPECT_EQ(serialize_generic_tasks({}), "[]");
}

TEST(GenericTaskJson, FailedTaskCarriesItsMessageEscapedAndChineseUnescaped) {
  GenericDownloadTask t;
  t.id = "a";
  t.title = "视频\x01";
  t.status = GenericDownloadStatus::Error;
  t.error = "下载失败: \"x\\y\"";
  t.file_path = "/d/f.mp4";
  auto json = serialize_generic_task(t);
  EXPECT_NE(json.find("\"title\":\"视频\\u0001\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"status\":\"Error\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"error\":\"下载失败: \\\"x\\\\y\\\"\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"file_path\":\"/d/f.mp4\""), std::string::npos) << json;
  t.status = GenericDownloadStatus::Cancelled;
  EXPECT_NE(serialize_generic_task(t).find("\"status\":\"Cancelled\""), std::string::npos);
}

TEST(GenericTaskJson, ProgressIsAlwaysAFloatAndNullWhenNotFinite) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {-1.0, "-1.0"}, {45.5, "45.5"}, {100.0, "100.0"}, {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    GenericDownloadTask t;
    t.progress = c.value;
    EXPECT_NE(serialize_generic_task(t).find(std::string("\"progress\":") + c.text + ","),
              std::string::npos)
        << c.value;
  }
}

TEST(SanitizeTitle, Cases) {
  std::string long_title(150, 'a');
  std::string space_at_100 = std::string(99, 'b') + " " + "tail";
  struct Case {
    std::string title, expected;
  } cases[] = {
      {long_title, std::string(100, 'a')},
      {"  a:b:  ", "a_b_"},
      {"???", "___"},
      {"   ", ""},
      {"\\/:*?\"<>|", "_________"},
      {space_at_100, std::string(99, 'b')},
      {"\u3000全角空格\u3000", "全角空格"},
      {"con.", "con."},
      // Control characters go, those between words as a blank: no name on disk carries a
      // line break or a terminal's escape.
      {"T\n[定时检查] FORGED\x1b[31mRED\x1b[0m\x01", "T [定时检查] FORGED[31mRED[0m"},
      {"a\tb\u0085c\u009b\x7f" "d", "a b cd"},
      {"\r\n", ""},
      // Dots are the name's business (OutputName), not the title's.
      {"..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_title(c.title), c.expected) << c.title;
}

// The stem leaves room in a 255-byte file name for the extension and the tool's
// own suffixes (".f137.webm.part"): at most 200 bytes, cut between characters.
TEST(SanitizeTitle, TheStemFitsAFileNameInBytes) {
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string title, expected;
  } cases[] = {
      // Characters are counted, not bytes: 101 two-byte letters keep 100 of them.
      {repeat("é", 101), repeat("é", 100)},
      // 100 characters of three bytes (300) keep the 66 that fit in 200.
      {repeat("视", 100), repeat("视", 66)},
      {repeat("\xF0\x9F\x98\x80", 101), repeat("\xF0\x9F\x98\x80", 50)},
      // The cut comes before the trim: a blank left at the end goes too.
      {repeat("视", 66) + " " + repeat("视", 30), repeat("视", 66)},
      // Exactly 200 bytes fit.
      {repeat("视", 66) + "ab" + "视", repeat("视", 66) + "ab"},
  };
  for (const auto& c : cases) {
    auto stem = sanitize_title(c.title);
    EXPECT_EQ(stem, c.expected) << c.title;
    EXPECT_LE(stem.size() + std::string(".f137.webm.part").size(), 255u);
  }
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy("\xE4\xBD"), "\xEF\xBF\xBD");  // a cut sequence is one replacement
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(utf8_lossy("中文"), "中文");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("中文"));
  EXPECT_EQ(first_line("one\r\ntwo"), "one");
  EXPECT_EQ(first_line("\nsecond"), "");
}
