#include "platform/endpoints.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/temp_home.h"

using namespace velmora;

TEST(Endpoints, DefaultsAndOverrides) {
  test::TempHome home;
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
  home.set_endpoints(R"({"bili_api": "http://127.0.0.1:9", "bili_domains": ["127.0.0.1"]})");
  EXPECT_EQ(endpoints::get("bili_api"), "http://127.0.0.1:9");
  EXPECT_EQ(endpoints::list("bili_domains"), std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(endpoints::get("bili_www"), "https://www.bilibili.com");
}

TEST(Endpoints, ABadFileIsLoggedAndIgnored) {
  test::TempHome home;
  test::LogCapture logs;
  home.set_endpoints(R"({"bili_api": 5})");
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
  EXPECT_TRUE(logs.contains("endpoints.json"));
  home.set_endpoints("{not json");
  EXPECT_EQ(endpoints::get("bili_api"), "https://api.bilibili.com");
}
