/*
 * Exercises both halves of a text message login, requesting the code and logging in with it,
 * against a fake site. Each test registers the site's answers by path, makes the call, then
 * compares the result with the requests the site saw and the lines that were logged. A login also
 * asks the nav path who is signed in, so its outcome hangs on two answers. The two text helpers
 * behind the masked log lines are checked without a site.
 */
#include "bili_login/sms_login.h"

#include "bili_web/site_http.h"
#include "fake_site.h"
#include "platform/utf8.h"
#include "support/emit_recorder.h"

using namespace velmora;
using namespace velmora::bili_login;
using namespace velmora::bili_web;

namespace {

class SmsTest : public test::SiteFixture {
 protected:
  // A login checks its new cookie against the nav path, so a signed-in answer stands ready there.
  // A test that wants the check to fail registers another answer for the same path, which then
  // takes over.
  SmsTest() { on("/x/web-interface/nav", test::answer(nav_signed_in(5, "短信用户"))); }
  SmsCodeRequest code_request() {
    // The pipe in the last value shows that the form is percent-encoded: it must arrive as %7C.
    // The challenge is 38 characters long, enough for the log to cut it at 30.
    return {86, tel, secret("tok-123456"), "c0ffee0123456789abcdef0123456789abcdef", secret("val-abc"),
            secret("sec-abc|jordan")};
  }
  void send_answer(const std::string& body, int status = 200) {
    on("/x/passport-login/web/sms/send", test::answer(body, {}, status));
  }
  void login_answer(const std::string& body, std::vector<std::string> cookies = {}) {
    on("/x/passport-login/web/login/sms", test::answer(body, std::move(cookies)));
  }
  std::string tel = secret("13812345678");
  test::EmitRecorder app;
};

TEST_F(SmsTest, SendingPostsTheFormWithItsHeadersAndReturnsTheCaptchaKey) {
  const std::string key = secret("ck-0f9e8d");
  send_answer(R"({"code":0,"message":"0","data":{"captcha_key":")" + key + R"("}})");
  auto r = send_sms_code(code_request());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, key);

  auto sent = seen("/x/passport-login/web/sms/send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            "cid=86&tel=13812345678&token=tok-123456&challenge=c0ffee0123456789abcdef0123456789abcdef"
            "&validate=val-abc&seccode=sec-abc%7Cjordan&source=main-fe-header");
  EXPECT_EQ(sent[0].header("User-Agent"), std::string(BROWSER_USER_AGENT));
  EXPECT_EQ(BROWSER_USER_AGENT.size(), 111u);
  EXPECT_EQ(sent[0].header("Referer"), base() + "/");
  EXPECT_EQ(sent[0].header("Origin"), base());
  EXPECT_EQ(sent[0].header("Cookie"), "");

  // The whole log is compared, so an added or reordered line fails too. The token, validate,
  // seccode and captcha_key values must be starred and the phone masked in the middle, while the
  // challenge is cut on its own line but whole among the parameters. The answer is logged with its
  // keys sorted, so message comes after data.
  const std::vector<std::string> expected = {
      "[发送短信] ========================================",
      "[发送短信] 手机号: 138****5678, cid: 86",
      "[发送短信] challenge: c0ffee0123456789abcdef01234567",
      R"([发送短信] 请求参数: {"cid":"86","tel":"138****5678","token":"***","challenge":"c0ffee0123456789abcdef0123456789abcdef","validate":"***","seccode":"***","source":"main-fe-header"})",
      "[发送短信] HTTP状态: 200 OK",
      R"([发送短信] 响应: {"code":0,"data":{"captcha_key":"***"},"message":"0"})",
      "[发送短信] ========================================",
  };
  EXPECT_EQ(logs.lines(), expected);
}

// The passport setting may carry a path; the Origin and the Referer never do.
TEST_F(SmsTest, TheOriginIsTheSchemeAndHostOfThePassportOnly) {
  // Only the passport address gets the /gateway path. The request must keep that path, while the
  // two headers must drop it.
  home.set_endpoints(R"({"bili_passport":")" + base() + R"(/gateway","bili_api":")" + base() +
                     R"(","login_protocols":"http,https","bili_domains":["127.0.0.1"]})");
  on("/gateway/x/passport-login/web/sms/send",
     test::answer(R"({"code":0,"data":{"captcha_key":"k"}})"));
  ASSERT_TRUE(send_sms_code(code_request()).ok());
  auto sent = seen("/gateway/x/passport-login/web/sms/send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Origin"), base());
  EXPECT_EQ(sent[0].header("Referer"), base() + "/");
}

TEST_F(SmsTest, SendingAnswersMapToTheirTexts) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    // No value means the call must fail. An empty text is different: it is a successful answer
    // whose key is empty.
    std::optional<std::string> key;
    std::string error;
  };
  // The body decides, not the HTTP status: a 500 with a good body still yields its key. Only the
  // integer 0 counts as success, so 0.0 and "0" are refusals. The 1e400 is in a field the caller
  // has no use for, yet it fails the parsing of the whole answer.
  const Case cases[] = {
      {"empty key", R"({"code":0,"data":{"captcha_key":""}})", 200, "", ""},
      {"error status, JSON body", R"({"code":0,"data":{"captcha_key":"k"}})", 500, "k", ""},
      {"no data", R"({"code":0})", 200, std::nullopt, "无法获取captcha_key"},
      {"numeric key", R"({"code":0,"data":{"captcha_key":5}})", 200, std::nullopt, "无法获取captcha_key"},
      {"code 0.0", R"({"code":0.0,"message":"频繁"})", 200, std::nullopt, "发送短信失败: 频繁"},
      {"code text", R"({"code":"0","message":"m"})", 200, std::nullopt, "发送短信失败: m"},
      {"no code, no message", R"({})", 200, std::nullopt, "发送短信失败: 未知错误"},
      {"refused", R"({"code":86203,"message":"短信发送次数已达上限"})", 200, std::nullopt, "发送短信失败: 短信发送次数已达上限"},
      {"not JSON", "<html>412</html>", 412, std::nullopt, "解析响应失败: "},
      {"number out of range", R"({"code":0,"data":{"captcha_key":"k","ttl":1e400}})", 200, std::nullopt,
       "解析响应失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    send_answer(c.body, c.status);
    auto r = send_sms_code(code_request());
    if (c.key) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, *c.key);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
    }
  }
  EXPECT_TRUE(logs.contains("[发送短信] HTTP状态: 412 Precondition Failed"));
  EXPECT_TRUE(logs.contains("[发送短信] HTTP状态: 500 Internal Server Error"));

  // Stopping the site makes the next request fail in transport rather than by its answer. It has
  // to come after the table, whose cases need the site running.
  site.stop();
  auto down = send_sms_code(code_request());
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().rfind("发送短信请求失败: ", 0), 0u) << down.error();
}

TEST(SmsLogText, PhoneMaskAndChallengeCut) {
  // The first three and last four characters stay and each one between becomes a star: 11 - 7
  // leaves four stars, 8 - 7 leaves one. With seven or fewer nothing would be hidden that way, so
  // all seven are starred.
  EXPECT_EQ(mask_phone("13812345678"), "138****5678");
  EXPECT_EQ(mask_phone("1234567"), "*******");
  EXPECT_EQ(mask_phone("12345678"), "123*5678");
  EXPECT_EQ(utf8_prefix(std::string(30, 'a'), 30), std::string(30, 'a'));
  EXPECT_EQ(utf8_prefix(std::string(31, 'a'), 30), std::string(30, 'a'));
  // "挑" is three bytes; starting at byte 28 it straddles byte 30 and goes whole.
  EXPECT_EQ(utf8_prefix(std::string(28, 'a') + "挑战", 30), std::string(28, 'a'));
  // Here the first character fills bytes 27 to 29 and ends exactly at the limit of 30, so it stays
  // and only the second is dropped.
  EXPECT_EQ(utf8_prefix(std::string(27, 'a') + "挑战", 30), std::string(27, 'a') + "挑");
}

TEST_F(SmsTest, LoginPostsItsFormAndEndsInTheSuccessSequence) {
  const std::string code = secret("246810");
  const std::string key = secret("ck-login-key");
  login_answer(R"({"code":0,"message":"0","data":{"url":")" + secret("https://passport.site.test/cross?tk=1") + R"("}})",
               {secret("SESSDATA=sms-A") + "; Path=/", "bili_jct=B; Path=/", "DedeUserID=C; Path=/"});
  auto r = sms_login_bili(app, {86, tel, code, key});
  ASSERT_TRUE(r.ok()) << r.error();
  // The Set-Cookie values are joined by "; " in the order received, with their Path attributes
  // left in.
  const std::string cookie = "SESSDATA=sms-A; Path=/; bili_jct=B; Path=/; DedeUserID=C; Path=/";
  EXPECT_EQ(r->cookie, cookie);
  EXPECT_EQ(get_login_status(), *r);
  // Exactly one event is emitted, and its payload is the same record that the call returns and the
  // status now holds.
  EXPECT_EQ(app.emitted(), (std::vector<std::pair<std::string, std::string>>{{"bili-login-success", to_json(*r)}}));
  auto file = Json::parse(read_state_file());
  EXPECT_EQ(file["user_info"]["uname"], "短信用户");

  auto sent = seen("/x/passport-login/web/login/sms");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "cid=86&tel=13812345678&code=246810&source=main-fe-header&captcha_key=ck-login-key&keep=true");
  EXPECT_EQ(sent[0].header("User-Agent"), std::string(SHORT_USER_AGENT));
  EXPECT_EQ(sent[0].header("Referer"), "");
  EXPECT_EQ(logs.lines().at(0), "[短信登录] 响应头Cookie数量: 3");
  // The logged answer has lost its data member, which held the redirect URL with its token.
  EXPECT_EQ(logs.lines().at(1), R"([短信登录] 响应: {"code":0,"message":"0"})");
}

TEST_F(SmsTest, LoginFailuresLeaveTheStateAlone) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> cookies;
    std::string error;
  };
  // A redirect URL in the body does not make up for missing cookies, and cookies holding the bytes
  // 7F or FF count as missing. The refusals carry a usable cookie, so the code alone must stop
  // them.
  const Case cases[] = {
      {"no cookie, redirect in body", R"({"code":0,"data":{"url":"https://x/y"}})", {}, "未能获取到登录Cookie"},
      {"only unusable cookies", R"({"code":0})", {"a=\x7F", "b=\xFF"}, "未能获取到登录Cookie"},
      {"refused", R"({"code":86207,"message":"验证码错误"})", {"a=1"}, "登录失败: 验证码错误"},
      {"code 0.0", R"({"code":0.0})", {"a=1"}, "登录失败: 未知错误"},
      {"code text", R"({"code":"0","message":"m"})", {"a=1"}, "登录失败: m"},
      {"not JSON", "<html/>", {"a=1"}, "解析登录响应失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    login_answer(c.body, c.cookies);
    auto r = sms_login_bili(app, {86, tel, "1", "k"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
  }
  EXPECT_TRUE(logs.contains("[短信登录] 响应头Cookie数量: 0"));
  // Each case above fails before the cookie check, so nav has not been asked yet.
  EXPECT_TRUE(seen("/x/web-interface/nav").empty());

  login_answer(R"({"code":0})", {"a=1"});
  on("/x/web-interface/nav", test::answer(R"({"code":-101,"data":{"isLogin":false}})"));
  // Now the code and the cookie are good and only nav says no, so this failure comes from the last
  // step. The cid of 0 is posted as it is, not replaced by a default.
  auto unverified = sms_login_bili(app, {0, tel, "1", "k"});
  ASSERT_FALSE(unverified.ok());
  EXPECT_EQ(unverified.error(), "Cookie验证失败");
  EXPECT_EQ(seen("/x/passport-login/web/login/sms").back().form().at(0).second, "0");

  // Looked at after all the failures together: no status, event or state file may remain from any
  // of them.
  EXPECT_EQ(get_login_status(), LoginStatus{});
  EXPECT_TRUE(app.emitted().empty());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

}  // namespace
