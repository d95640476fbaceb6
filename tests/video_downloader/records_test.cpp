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
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_title(c.title), c.expected) << c.title;
  // An emoji counts as one character, not as its four bytes.
  std::string emoji = "\xF0\x9F\x98\x80";
  std::string with_emoji;
  for (int i = 0; i < 101; ++i) with_emoji += emoji;
  EXPECT_EQ(sanitize_title(with_emoji).size(), 100 * emoji.size());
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
