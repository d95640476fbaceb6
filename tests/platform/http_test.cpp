#include "platform/http.h"

#include <gtest/gtest.h>

#include "support/fake_server.h"

using namespace velmora;

namespace {

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = site.server();
    s.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1; Path=/");
      res.set_header("Set-Cookie", "b=2; Path=/");
      res.set_content("ok", "text/plain");
    });
    s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    s.Get("/hop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/cookies");
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    site.start();
  }
  test::FakeServer site;
};

TEST_F(HttpTest, RepeatedHeadersKeepEveryValue) {
  auto r = http::send({.url = site.base() + "/cookies"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ok");
  EXPECT_EQ(r->header_values("set-cookie"), (std::vector<std::string>{"a=1; Path=/", "b=2; Path=/"}));
}

TEST_F(HttpTest, FormIsUrlEncodedInOrder) {
  http::Request req{.method = "POST", .url = site.base() + "/form"};
  req.form = http::Headers{{"tel", "138 0000"}, {"code", "a&b=c"}};
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "application/x-www-form-urlencoded|tel=138%200000&code=a%26b%3Dc");
}

TEST_F(HttpTest, RedirectsAreCheckedHopByHopAndBounded) {
  std::vector<std::string> offered;
  http::Request req{.url = site.base() + "/hop", .max_redirects = 3};
  req.allow_redirect = [&](const std::string& u) {
    offered.push_back(u);
    return true;
  };
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "ok");
  EXPECT_EQ(offered, (std::vector<std::string>{site.base() + "/cookies"}));

  req.allow_redirect = [](const std::string&) { return false; };
  auto refused = http::send(req);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "redirect refused: " + site.base() + "/cookies");

  auto looping = http::send({.url = site.base() + "/loop", .max_redirects = 3});
  ASSERT_FALSE(looping.ok());
  EXPECT_EQ(looping.error(), "too many redirects");

  auto unfollowed = http::send({.url = site.base() + "/hop"});
  ASSERT_TRUE(unfollowed.ok());
  EXPECT_EQ(unfollowed->status, 302);
}

TEST_F(HttpTest, StreamingAndLimits) {
  size_t got = 0;
  http::Request req{.url = site.base() + "/big"};
  req.on_body = [&](std::string_view chunk) {
    got += chunk.size();
    return true;
  };
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(got, 100000u);
  EXPECT_TRUE(r->body.empty());

  req.on_body = [](std::string_view) { return false; };
  auto stopped = http::send(req);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "aborted");

  http::Request capped{.url = site.base() + "/big", .max_body_bytes = 1000};
  auto too_big = http::send(capped);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error(), "body too large");
}

TEST_F(HttpTest, ProtocolsAreLimited) {
  auto r = http::send({.url = site.base() + "/cookies", .protocols = "https"});
  EXPECT_FALSE(r.ok());
  auto file = http::send({.url = "file:///etc/passwd"});
  EXPECT_FALSE(file.ok());
}

TEST(HttpUrl, HostsAndDomains) {
  EXPECT_EQ(http::host_of("https://API.Bilibili.com/x"), "api.bilibili.com");
  EXPECT_TRUE(http::host_within("api.bilibili.com", "bilibili.com"));
  EXPECT_TRUE(http::host_within("bilibili.com", "bilibili.com"));
  EXPECT_FALSE(http::host_within("evilbilibili.com", "bilibili.com"));
  EXPECT_FALSE(http::host_within("bilibili.com.evil.net", "bilibili.com"));
  EXPECT_EQ(http::resolve("https://a.com/x/y", "../z?q=1"), "https://a.com/z?q=1");
  EXPECT_EQ(http::encode_component("a b/é"), "a%20b%2F%C3%A9");
  EXPECT_EQ(http::decode_component("a%20b%2F%C3%A9"), "a b/é");
}

}  // namespace
