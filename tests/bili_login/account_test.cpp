#include "bili_login/account.h"

#include "bili_web/site_http.h"
#include "support/raw_http_server.h"
#include "fake_site.h"

using namespace velmora;
using namespace velmora::bili_login;
using namespace velmora::bili_web;

namespace {

using AccountTest = test::SiteFixture;

// Logged in means an integer code 0 together with a boolean isLogin of true. Near misses such as
// 0.0, "0" or "true" read as logged out, yet the call still succeeds. User fields fall back one by
// one: mid 1.5 becomes 0 and uname 7 becomes empty without costing the login. The HTTP status has
// no say, so a 500 with good JSON still logs in.
TEST_F(AccountTest, TheNavAnswerDecidesLoggedInAndTheUser) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    bool logged_in;
    UserInfo user;
  };
  const Case cases[] = {
      {"bare isLogin", R"({"code":0,"data":{"isLogin":true}})", 200, true, {0, "", ""}},
      {"whole user", test::SiteFixture::nav_signed_in(99, "名字", "http://f"), 200, true, {99, "名字", "http://f"}},
      {"code 0.0", R"({"code":0.0,"data":{"isLogin":true}})", 200, false, {}},
      {"code text", R"({"code":"0","data":{"isLogin":true}})", 200, false, {}},
      {"isLogin text", R"({"code":0,"data":{"isLogin":"true"}})", 200, false, {}},
      {"not logged in", R"({"code":-101,"message":"账号未登录","data":{"isLogin":false}})", 200, false, {}},
      {"no data", R"({"code":0})", 200, false, {}},
      {"mid with fraction", R"({"code":0,"data":{"isLogin":true,"mid":1.5,"uname":7}})", 200, true, {0, "", ""}},
      {"mid beyond i64", R"({"code":0,"data":{"isLogin":true,"mid":9223372036854775808}})", 200, true, {0, "", ""}},
      {"negative mid", R"({"code":0,"data":{"isLogin":true,"mid":-5}})", 200, true, {-5, "", ""}},
      {"error status, JSON body", R"({"code":0,"data":{"isLogin":true}})", 500, true, {0, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the answer of the case before, so one running site serves the whole table.
    on("/x/web-interface/nav", test::answer(c.body, {}, c.status));
    auto status = fetch_bili_user_info("SESSDATA=x");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->logged_in, c.logged_in);
    if (c.logged_in) {
      EXPECT_EQ(status->cookie, "SESSDATA=x");
      EXPECT_EQ(status->user_info, c.user);
    } else {
      // Logged out must equal the default status in full: the cookie that was passed in is not
      // echoed back.
      EXPECT_EQ(*status, LoginStatus{});
    }
  }
}

TEST_F(AccountTest, TheNavRequestCarriesTheCookieAndTheShortUserAgent) {
  on("/x/web-interface/nav", test::answer(nav_signed_in()));
  // Text as it comes from joined Set-Cookie lines, with attributes and a comma inside Expires. It
  // has to arrive byte for byte, neither parsed nor cut down to its name=value pairs.
  const std::string cookie = "a=1; Path=/; HttpOnly; b=2; Expires=Wed, 21 Oct 2026 07:28:00 GMT";
  ASSERT_TRUE(fetch_bili_user_info(cookie).ok());
  auto requests = seen("/x/web-interface/nav");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Cookie"), cookie);
  EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
  // header() gives an empty string for a missing header and for an empty one, so this shows that
  // no Referer value was sent.
  EXPECT_EQ(requests[0].header("Referer"), "");

}

// An empty cookie text still goes as a Cookie header, empty (seen on the wire:
// the other stand-in drops a header without a value when it reads it).
TEST_F(AccountTest, AnEmptyCookieIsSentAsAnEmptyHeader) {
  test::RawHttpServer raw;
  raw.set("/x/web-interface/nav", {"application/json", nav_signed_in()});
  home.set_endpoints(R"({"bili_api":")" + raw.base() +
                     R"(","login_protocols":"http,https","bili_domains":["127.0.0.1"]})");
  ASSERT_TRUE(fetch_bili_user_info("").ok());
  auto sent = raw.requests_to("/x/web-interface/nav");
  ASSERT_EQ(sent.size(), 1u);
  // One empty string in the list means the header was there without a value; an absent header
  // would give an empty list.
  EXPECT_EQ(sent[0].header_values("Cookie"), std::vector<std::string>{""}) << sent[0].head;
}

TEST_F(AccountTest, NavFailuresCarryTheirPrefixes) {
  // The body decides the kind of failure: a 502 with HTML is reported as a parse failure, not by
  // its status.
  on("/x/web-interface/nav", test::answer("<html>502</html>", {}, 502));
  auto html = fetch_bili_user_info("a=1");
  ASSERT_FALSE(html.ok());
  EXPECT_EQ(html.error().rfind("解析失败: ", 0), 0u) << html.error();

  // With the server gone the connection itself fails. This comes last because nothing answers
  // afterwards.
  site.stop();
  auto down = fetch_bili_user_info("a=1");
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().rfind("请求失败: ", 0), 0u) << down.error();
}

// The result is the whole Set-Cookie lines, attributes included, joined with "; " in order of
// arrival. Lines with bytes outside ASCII and empty ones are left out; when none remains the call
// fails instead of giving an empty cookie.
TEST_F(AccountTest, RedirectCookiesAreTheLastAnswersUsableValuesJoined) {
  on("/login/two", test::answer("ok", {"SESSDATA=s1; Path=/; Domain=.site.test; HttpOnly", "bili_jct=j1; Path=/"}));
  on("/login/mixed", test::answer("ok", {"bad=\xE6\x97\xA5", "good=1; Path=/"}));
  on("/login/only-bad", test::answer("ok", {"bad=\x80"}));
  on("/login/only-empty", test::answer("ok", {""}));
  on("/login/chain", [](const test::SeenRequest&, httplib::Response& res) {
    res.status = 302;
    // Set by the hop and not by the final answer, so it must be missing from the result of the
    // chain case.
    res.headers.emplace("Set-Cookie", "first=hop; Path=/");
    res.set_header("Location", "/login/two");
  });
  struct Case {
    const char* path;
    // nullopt marks a case in which the call has to fail.
    std::optional<std::string> cookie;
  };
  const Case cases[] = {
      {"/login/two", "SESSDATA=s1; Path=/; Domain=.site.test; HttpOnly; bili_jct=j1; Path=/"},
      {"/login/mixed", "good=1; Path=/"},
      {"/login/only-bad", std::nullopt},
      {"/login/only-empty", std::nullopt},
      {"/login/chain", "SESSDATA=s1; Path=/; Domain=.site.test; HttpOnly; bili_jct=j1; Path=/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto cookie = fetch_cookies_from_redirect(base() + c.path + "?token=abc");
    if (c.cookie) {
      ASSERT_TRUE(cookie.ok()) << cookie.error();
      EXPECT_EQ(*cookie, *c.cookie);
    } else {
      ASSERT_FALSE(cookie.ok());
      EXPECT_EQ(cookie.error(), "未能从跳转URL获取Cookie");
    }
  }
  auto hop = seen("/login/two");
  // This path was fetched directly and again at the end of the chain. back() is the chain's
  // request, sent just after a hop that had set a cookie, so an empty Cookie header shows that hop
  // cookies are not carried along.
  ASSERT_FALSE(hop.empty());
  EXPECT_EQ(hop.back().header("Cookie"), "") << "no cookie travels with the redirect fetch";
  EXPECT_EQ(hop.back().header("User-Agent"), std::string(SHORT_USER_AGENT));
}

// The address is checked at the start and again at a redirect. The failures share one prefix and
// leave the address out of the text, because its query holds the login token.
TEST_F(AccountTest, OnlyTheSitesOwnAddressesAreFetchedAndNoneIsNamed) {
  on("/login/away", [](const test::SeenRequest&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://localhost:1/steal?token=secret-hop");
  });
  on("/login/loop", [](const test::SeenRequest&, httplib::Response& res) {
    res.status = 302;
    // Redirects to itself, so the fetch can end only if the caller gives up.
    res.set_header("Location", "/login/loop");
  });
  struct Case {
    const char* name;
    std::string address;
    // Whether the site gets at least one request. The away and loop cases start from an allowed
    // address and fail later; the others must be refused before anything is sent.
    bool reaches_site;
  };
  const Case cases[] = {
      {"not absolute", "/x/passport-login?token=t", false},
      {"not a URL", "::::", false},
      {"outside the domains", "http://localhost:" + std::to_string(site.port()) + "/login/two?token=t", false},
      {"a hop outside the domains", base() + "/login/away?token=t", true},
      {"endless redirects", base() + "/login/loop", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests of earlier cases are still in the record, so only growth counts.
    auto before = all_seen().size();
    auto cookie = fetch_cookies_from_redirect(c.address);
    ASSERT_FALSE(cookie.ok());
    EXPECT_EQ(cookie.error().rfind("访问跳转URL失败: ", 0), 0u) << cookie.error();
    EXPECT_EQ(cookie.error().find("token"), std::string::npos) << cookie.error();
    EXPECT_EQ(all_seen().size() > before, c.reaches_site);
  }

  // Plain http is refused once the settings allow https only.
  home.set_endpoints(R"({"bili_domains":["127.0.0.1"]})");
  // This test sets no answer for /login/two, but the site records unknown paths as well, so an
  // unchanged count shows that nothing was sent.
  auto before = all_seen().size();
  auto plain = fetch_cookies_from_redirect(base() + "/login/two");
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().rfind("访问跳转URL失败: ", 0), 0u);
  EXPECT_EQ(all_seen().size(), before);
}

}  // namespace
