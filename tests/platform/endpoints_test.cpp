/*
 * Checks that addresses come from built-in defaults, which an endpoints.json in the home can
 * override key by key. Each test puts a file into a temporary home and then asks for a value, so a
 * change to the file must show in the next lookup. A file that breaks a rule changes nothing and
 * leaves a line in the log.
 */
#include "platform/endpoints.h"

#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

using namespace velmora;

TEST(Endpoints, DefaultsAndOverrides) {
  test::TempHome home;
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
  home.set_endpoints(R"({"bili_api": "http://127.0.0.1:9", "bili_domains": ["127.0.0.1"]})");
  EXPECT_EQ(endpoints::get("bili_api"), "http://127.0.0.1:9");
  EXPECT_EQ(endpoints::list("bili_domains"), std::vector<std::string>{"127.0.0.1"});
  // A key the file does not name keeps its default even while others are overridden.
  EXPECT_EQ(endpoints::get("bili_www"), "https://www.bilibili.com");
}

TEST(Endpoints, ABadFileIsLoggedAndIgnored) {
  test::TempHome home;
  test::LogCapture logs;
  // Valid JSON, but the value is a number where text is needed.
  home.set_endpoints(R"({"bili_api": 5})");
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
  EXPECT_TRUE(logs.contains("endpoints.json"));
  home.set_endpoints("{not json");
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
}

// Each of these files is refused whole: the defaults stand and one line says why.
TEST(Endpoints, RefusesWhatTheOtherReadersRefuse) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // The value alone fills the whole limit of 1048576 bytes, so the key and the quotes around it
  // push the file over.
  const std::string big_value(1024 * 1024, 'a');
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF{\"bili_api\": \"http://127.0.0.1:9\"}", "expected value at line 1 column 1"},
      {R"({"bili_api": "http://127.0.0.1:9", "bili_api": "http://127.0.0.1:8"})",
       "duplicate field `bili_api`"},
      {"{\"bili_api\": \"" + big_value + "\"}", "larger than 1048576 bytes"},
      {R"({"bili_domains": ["127.0.0.1", 5]})", "value of bili_domains is not text"},
  };
  for (const Case& c : cases) {
    // A new home and a new capture for each case, so that a reason found in the log can only come
    // from this file.
    test::TempHome home;
    test::LogCapture logs;
    home.set_endpoints(c.text);
    EXPECT_TRUE(endpoints::get("bili_api") == "https://api.bilibili.com") << c.reason;
    EXPECT_TRUE(logs.contains("[设置] endpoints.json 无效，已忽略: ")) << c.reason;
    EXPECT_TRUE(logs.contains(c.reason)) << c.reason;
  }
}

TEST(Endpoints, AFileOfExactlyTheLimitIsRead) {
  test::TempHome home;
  std::string text = R"({"bili_api": "http://127.0.0.1:9"})";
  // Blanks after the closing brace are legal JSON, so the padding brings the file to exactly
  // 1048576 bytes without changing its meaning. With the oversized case above, this fixes the
  // limit as inclusive.
  text += std::string(1024 * 1024 - text.size(), ' ');
  home.set_endpoints(text);
  EXPECT_EQ(endpoints::get("bili_api"), "http://127.0.0.1:9");
}

TEST(Endpoints, TheFilesOwnBytesAreLoggedEscaped) {
  test::TempHome home;
  test::LogCapture logs;
  home.set_endpoints("{\"bili_api\": \"\xFF\x01\"}");
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
  ASSERT_EQ(logs.lines().size(), 1u);
  const std::string line = logs.lines().front();
  // Looks for the four characters \xff, the written-out form; the next check makes sure that the
  // raw byte itself is absent.
  EXPECT_NE(line.find("\\xff"), std::string::npos) << line;
  EXPECT_EQ(line.find('\xFF'), std::string::npos) << line;
  EXPECT_TRUE(is_valid_utf8(line)) << line;
}
