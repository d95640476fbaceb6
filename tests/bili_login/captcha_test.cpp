/*
 * Checks how the captcha answer becomes a set of parameters or an error text, and what the request
 * for it looks like. A test sets the answer of the captcha path on the fake site, calls
 * get_bili_captcha_params, then compares the serialized parameters or the error and inspects the
 * recorded request.
 */
#include "bili_login/captcha.h"

#include "bili_web/site_http.h"
#include "fake_site.h"

using namespace velmora;
using namespace velmora::bili_login;
using namespace velmora::bili_web;

namespace {

using CaptchaTest = test::SiteFixture;

// Missing or mistyped data fields become empty strings. The call fails on a body that does not
// parse or a code that is not the integer 0, so "0" and 0.0 are refusals. The HTTP status does not
// matter: 503 with code 0 still gives parameters.
TEST_F(CaptchaTest, AnswersMapToParamsOrTexts) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string result;  // the JSON, or the error text (prefix)
    bool ok;
  };
  const Case cases[] = {
      {"whole", R"({"code":0,"data":{"token":"t","geetest":{"gt":"g","challenge":"c"}}})", 200,
       R"({"gt":"g","challenge":"c","token":"t"})", true},
      {"no data", R"({"code":0})", 200, R"({"gt":"","challenge":"","token":""})", true},
      {"mistyped values", R"({"code":0,"data":{"token":1,"geetest":"x"}})", 200, R"({"gt":"","challenge":"","token":""})", true},
      {"error status, JSON body", R"({"code":0,"data":{"token":"t"}})", 503, R"({"gt":"","challenge":"","token":"t"})", true},
      {"code text", R"({"code":"0","message":"m"})", 200, "获取验证码参数失败: m", false},
      {"code 0.0", R"({"code":0.0,"message":"m"})", 200, "获取验证码参数失败: m", false},
      {"no code, no message", R"({"data":{}})", 200, "获取验证码参数失败: 未知错误", false},
      {"HTML", "<html>error</html>", 502, "解析验证码参数失败: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    on("/x/passport-login/captcha", test::answer(c.body, {}, c.status));
    auto r = get_bili_captcha_params();
    ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? serialize_captcha_params(*r) : r.error());
    if (c.ok) {
      EXPECT_EQ(serialize_captcha_params(*r), c.result);
    } else {
      // Compared over the length of the expected text, because the parser's own wording follows
      // the prefix in the HTML case.
      EXPECT_EQ(r.error().substr(0, c.result.size()), c.result);
    }
  }
  auto sent = seen("/x/passport-login/captcha");
  // A retry after the 502 or 503 would raise this count, as a cached answer would lower it.
  ASSERT_EQ(sent.size(), std::size(cases)) << "every call asks anew";
  EXPECT_EQ(sent[0].query, "source=main-fe-header");
  EXPECT_EQ(sent[0].header("User-Agent"), std::string(SHORT_USER_AGENT));
  // Four cases failed above, and none wrote a log line: the error goes to the caller alone.
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(CaptchaTest, NoCookieTravelsEvenWhenSignedIn) {
  // Puts a cookie into the process-wide state; without one the empty header below would prove
  // nothing.
  save_login_state({true, "a=1", UserInfo{}});
  load_login_state();
  on("/x/passport-login/captcha", test::answer(R"({"code":0})"));
  ASSERT_TRUE(get_bili_captcha_params().ok());
  EXPECT_EQ(seen("/x/passport-login/captcha").at(0).header("Cookie"), "");

  site.stop();
  auto down = get_bili_captcha_params();
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().rfind("获取验证码参数失败: ", 0), 0u) << down.error();
}

}  // namespace
