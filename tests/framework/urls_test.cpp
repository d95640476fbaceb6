/*
 * Follows an address through the launch page: launch_url wraps it, is_launch_page knows the
 * result, and launch_target gives the address back or nullopt. The refused page has an origin of
 * its own, told apart by is_refused_navigation.
 */
#include "framework/urls.h"

#include <gtest/gtest.h>

namespace velmora::fw {
namespace {

TEST(LaunchPage, CarriesTheAddressExactlyAsTheEngineWroteIt) {
  // Escapes a decoding pass would undo, an own fragment, signs that read as separators.
  const char* targets[] = {
      "http://127.0.0.1:8080/r",
      "https://player.example.com/player.html?bvid=BV1xx411c7mD&page=1&autoplay=1",
      "http://host/a%2Fb%23c?q=%26x%3D1&plus=a+b&p=%25#frag%20z",
      "http://host/%E4%B8%AD?x='q'",
  };
  for (const char* target : targets) {
    std::string url = launch_url(target);
    EXPECT_TRUE(is_launch_page(url)) << url;
    EXPECT_FALSE(is_own_origin(url)) << url;
    EXPECT_EQ(launch_target(url), target) << url;
    // A redirect hands the launch page the fragment of the address it left.
    EXPECT_EQ(launch_target(url + "#frag%20z"), target) << url;
  }
}

TEST(LaunchPage, GoesOnlyToWebPages) {
  // The wrapping is right here and the target is at fault: a scheme other than http or https,
  // nothing at all, or a raw space, control byte or non-ASCII byte.
  for (const char* target : {"velmora://localhost/control/index.html", "asset://localhost/%2Fetc%2Fpasswd",
                             "javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "",
                             "http://host/a b", "http://host/\x01", "https://host/\xE4\xB8\xAD"}) {
    EXPECT_EQ(launch_target(launch_url(target)), std::nullopt) << target;
  }
  // One thing wrong in each: the parameter's name, a longer host, another host, the http scheme.
  for (const char* url : {"velmora://launch/?target=http%3A%2F%2Fh%2F", "velmora://launch.example/?to=http%3A%2F%2Fh%2F",
                          "velmora://localhost/?to=http%3A%2F%2Fh%2F", "http://launch/?to=http%3A%2F%2Fh%2F"}) {
    EXPECT_EQ(launch_target(url), std::nullopt) << url;
  }
}

TEST(RefusedNavigation, IsItsOwnOrigin) {
  EXPECT_TRUE(is_refused_navigation(std::string(kRefusedOrigin) + "/"));
  // A longer host, or a path on localhost, does not count.
  EXPECT_FALSE(is_refused_navigation("velmora://refused.example.com/"));
  EXPECT_FALSE(is_refused_navigation("velmora://localhost/refused/"));
  EXPECT_FALSE(is_own_origin(std::string(kRefusedOrigin) + "/"));
}

}  // namespace
}  // namespace velmora::fw
