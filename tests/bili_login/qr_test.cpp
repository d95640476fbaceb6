/*
 * Tests the three steps of the QR login: getting a code, asking for its state once, and polling
 * until it is settled. The fake site plays the passport, and a recording sleeper replaces real
 * pauses, so a poll of 180 tries ends quickly and its pauses can be counted. A single check
 * reports an expired or unusable code as an ok result whose status names the problem, while
 * polling turns the same outcomes into errors. Transport failures and unreadable answers are
 * errors in both.
 */
#include "bili_login/qr_login.h"

#include <atomic>
#include <chrono>

#include "support/emit_recorder.h"
#include "support/flood_answer.h"
#include "fake_site.h"
#include "platform/clock.h"

using namespace velmora;
using namespace velmora::bili_login;

namespace {

constexpr const char* kPoll = "/x/passport-login/web/qrcode/poll";

// The outer code belongs to the API call, the inner one is the state of the QR code. state is
// inserted as raw JSON, so a caller can pass 86039, 86039.0 or a quoted "86039". extra must bring
// its own leading comma, as in ,"url":"...".
std::string poll_body(const std::string& state, const std::string& extra = "") {
  return R"({"code":0,"message":"0","data":{"code":)" + state + extra + "}}";
}

class QrTest : public test::SiteFixture {
 protected:
  QrTest() {
    on("/x/web-interface/nav", test::answer(nav_signed_in(8, "扫码用户")));
    // Records each requested pause and returns at once.
    clock::set_sleeper([this](std::chrono::milliseconds d) { sleeps.push_back(d); });
  }
  // The sleeper holds a pointer to this fixture, so it has to be removed before the fixture is
  // gone.
  ~QrTest() override { clock::set_sleeper(nullptr); }

  // The answers of successive polls; the last one repeats.
  void poll_answers(std::vector<test::Handler> answers) {
    // The counter is shared and atomic because the handler keeps it after this function returns
    // and does not run in the test's own code. A new call starts again at the first answer.
    auto count = std::make_shared<std::atomic<std::size_t>>(0);
    on(kPoll, [answers, count](const test::SeenRequest& req, httplib::Response& res) {
      std::size_t i = (*count)++;
      // With three answers, requests 0, 1, 2, 3 get answers 0, 1, 2, 2. The list must not be
      // empty, since size() - 1 would wrap around.
      answers[std::min(i, answers.size() - 1)](req, res);
    });
  }

  std::vector<std::chrono::milliseconds> sleeps;
  test::EmitRecorder app;
  std::string sess = secret("SESSDATA=qr-sess-9");
};

TEST_F(QrTest, ANewCodeGivesItsAddressAndKey) {
  on("/x/passport-login/web/qrcode/generate",
     test::answer(R"({"code":0,"data":{"url":"https://passport.site.test/h5?qrcode_key=k1","qrcode_key":"k1"}})"));
  auto info = get_qr_code();
  ASSERT_TRUE(info.ok()) << info.error();
  // The site's qrcode_key is handed on under the shorter name key.
  EXPECT_EQ(serialize_qr_code_info(*info), R"({"url":"https://passport.site.test/h5?qrcode_key=k1","key":"k1"})");

  struct Case {
    std::string body;
    std::string error;
  };
  // A code of "0" in quotes is not the number 0, and a url that is a number counts as missing.
  const Case cases[] = {
      {R"({"code":-1,"message":"服务繁忙"})", "获取二维码失败: 服务繁忙"},
      {R"({"code":"0"})", "获取二维码失败: 未知错误"},
      {R"({"code":0,"data":{"qrcode_key":"k"}})", "无法获取二维码URL"},
      {R"({"code":0,"data":{"url":5,"qrcode_key":"k"}})", "无法获取二维码URL"},
      {R"({"code":0,"data":{"url":"u"}})", "无法获取二维码key"},
      {"<html/>", "解析失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    on("/x/passport-login/web/qrcode/generate", test::answer(c.body));
    auto r = get_qr_code();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
  }
}

// An answer of gigabytes never fills the memory, and no error carries the answer's
// text: a far too large one is refused by its size, a broken one quotes a few bytes.
TEST_F(QrTest, AnOversizedOrBrokenAnswerGivesAShortError) {
  constexpr const char* kGenerate = "/x/passport-login/web/qrcode/generate";
  auto sent = std::make_shared<test::FloodCount>();
  // Both ways of sending are tried: with a declared length the size is known in advance, without
  // one it shows only as the bytes arrive.
  for (bool length : {false, true}) {
    SCOPED_TRACE(length ? "with its length" : "without a length");
    // The counter is shared by both rounds, so it is reset to measure this transfer alone.
    sent->sent = 0;
    on(kGenerate, [sent, length](const test::SeenRequest&, httplib::Response& res) {
      test::flood(res, sent, R"({"code":0,"data":{"url":")", 2 * test::kGiB, length);
    });
    auto r = get_qr_code();
    ASSERT_FALSE(r.ok());
    // The limit is 4 * 1024 * 1024 = 4194304 bytes, far below the 2 GiB on offer.
    EXPECT_EQ(r.error(), "获取二维码失败: body larger than 4194304 bytes");
    EXPECT_LT(sent->sent.load(), test::flood_stops_within(4194304)) << "the transfer stops near the limit";
  }
  // 3 MiB stays under the size limit, so this body does reach the parser, which then fails on the
  // unterminated string.
  const std::string broken = R"({"code":0,"data":{"url":")" + std::string(3 * 1024 * 1024, 'a');
  on(kGenerate, test::answer(broken));
  auto parse = get_qr_code();
  ASSERT_FALSE(parse.ok());
  EXPECT_EQ(parse.error().rfind("解析失败: error decoding response body: parse error at line 1, column ", 0), 0u)
      << parse.error().substr(0, 200);
  // The body has over three million characters, so this bound would break if the error quoted it.
  EXPECT_LT(parse.error().size(), 300u);
  on(kPoll, test::answer(broken));
  auto poll = check_qr_code_status(app, "k");
  ASSERT_FALSE(poll.ok());
  EXPECT_LT(poll.error().size(), 300u);
}

TEST_F(QrTest, EachStateOfTheCodeIsReportedAsAStatus) {
  struct Case {
    std::string body;
    std::string json;
  };
  // Only an integer state is recognised: 86039.0, a quoted "86039" and a missing state are all
  // reported as -1. The R"j( form is needed where the expected text contains a parenthesis
  // followed by a quote, which would end a plain raw string.
  const Case cases[] = {
      {poll_body("86039"), R"({"status":"waiting","message":"等待扫码...","login_status":null})"},
      {poll_body("86090"), R"({"status":"scanned","message":"已扫码，请在手机上确认登录","login_status":null})"},
      {poll_body("86038"), R"({"status":"expired","message":"二维码已失效，请重新获取","login_status":null})"},
      {poll_body("86101"), R"j({"status":"waiting","message":"等待中... (状态码: 86101)","login_status":null})j"},
      {poll_body("-5"), R"j({"status":"waiting","message":"等待中... (状态码: -5)","login_status":null})j"},
      {poll_body("86039.0"), R"j({"status":"waiting","message":"等待中... (状态码: -1)","login_status":null})j"},
      {poll_body("\"86039\""), R"j({"status":"waiting","message":"等待中... (状态码: -1)","login_status":null})j"},
      {R"({"code":0,"data":{}})", R"j({"status":"waiting","message":"等待中... (状态码: -1)","login_status":null})j"},
      {R"({"code":-3,"message":"API校验密匙错误"})", R"({"status":"error","message":"API错误: API校验密匙错误","login_status":null})"},
      {R"({"code":0.0})", R"({"status":"error","message":"API错误: 未知错误","login_status":null})"},
      {poll_body("0"), R"({"status":"error","message":"未能获取到登录Cookie","login_status":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    on(kPoll, test::answer(c.body));
    auto r = check_qr_code_status(app, "key1");
    // Even the rows with status "error" are ok results; the problem is told inside the status.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(serialize_qr_code_status(*r), c.json);
  }
  EXPECT_TRUE(logs.contains("[二维码查询] 未知状态码: -1"));
  EXPECT_TRUE(logs.contains("[二维码查询] 二维码已失效"));
  EXPECT_TRUE(logs.contains("[二维码查询] 已扫码，等待确认..."));
  EXPECT_EQ(get_login_status(), LoginStatus{});
  EXPECT_TRUE(app.emitted().empty());
}

TEST_F(QrTest, ConfirmedCodeWithHeaderCookiesLogsInWithoutTheRedirect) {
  // This page would set a cookie of its own, which makes an unwanted visit visible. The check
  // below that /cross was never requested settles it.
  on("/cross", test::answer("", {"x=never"}));
  on(kPoll, test::answer(poll_body("0", R"(,"url":")" + secret(base() + "/cross?SESSDATA=url-secret") + R"(")"),
                         {sess + "; Path=/", "bili_jct=j; Path=/"}));
  auto r = check_qr_code_status(app, "key1");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->status, "success");
  EXPECT_EQ(r->message, "登录成功");
  ASSERT_TRUE(r->login_status);
  // Joined as in the password login: the lines in order, attributes kept, "; " between them.
  EXPECT_EQ(r->login_status->cookie, sess + "; Path=/; bili_jct=j; Path=/");
  EXPECT_EQ(get_login_status(), *r->login_status);
  EXPECT_EQ(app.emitted(),
            (std::vector<std::pair<std::string, std::string>>{{"bili-login-success", to_json(*r->login_status)}}));
  EXPECT_EQ(serialize_qr_code_status(*r),
            R"({"status":"success","message":"登录成功","login_status":)" + to_json(*r->login_status) + "}");
  EXPECT_TRUE(seen("/cross").empty());
  EXPECT_TRUE(logs.contains("[二维码查询] 登录成功"));
  EXPECT_TRUE(logs.contains("[二维码查询] 从poll响应获取到 2 个Cookie"));
  EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST_F(QrTest, ConfirmedCodeWithoutCookiesFollowsItsAddress) {
  const std::string url = secret(base() + "/cross?SESSDATA=url-secret&bili_jct=x");
  on("/cross", test::answer("", {sess + "; Path=/"}));
  // The only cookie here has non-ASCII bytes in its value. It is not counted, the log says 0, and
  // the redirect address is followed instead.
  on(kPoll, test::answer(poll_body("0", R"(,"url":")" + url + R"(")"), {"bad=\xE2\x82\xAC"}));
  auto r = check_qr_code_status(app, "key1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, "success");
  EXPECT_EQ(r->login_status->cookie, sess + "; Path=/");
  EXPECT_TRUE(logs.contains("[二维码查询] 从poll响应获取到 0 个Cookie"));
  EXPECT_TRUE(logs.contains("[二维码查询] 警告: 从poll响应未获取到Cookie，尝试从跳转URL获取..."));
  EXPECT_TRUE(logs.contains("[二维码查询] 从跳转URL获取到Cookie"));

  // Drops the stored login before the second round, in which the redirect page sets no cookie.
  logout_bili();
  on("/cross", test::answer("", {}));
  auto failed = check_qr_code_status(app, "key1");
  // A confirmed code without a usable cookie is still an ok result with status "error", whereas
  // the password login returns an error for it.
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(serialize_qr_code_status(*failed), R"({"status":"error","message":"未能获取到登录Cookie","login_status":null})");
  EXPECT_TRUE(logs.contains("[二维码查询] 从跳转URL获取Cookie失败: 未能从跳转URL获取Cookie"));
}

TEST_F(QrTest, AnUnconfirmedCookieStoresNothing) {
  on(kPoll, test::answer(poll_body("0"), {sess}));
  // The site hands out a cookie, but the account check says it is not signed in, so nothing may be
  // stored, emitted or written.
  on("/x/web-interface/nav", test::answer(R"({"code":-101,"data":{"isLogin":false}})"));
  auto r = check_qr_code_status(app, "key1");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(serialize_qr_code_status(*r), R"({"status":"error","message":"Cookie验证失败，请重试","login_status":null})");
  EXPECT_EQ(get_login_status(), LoginStatus{});
  EXPECT_TRUE(app.emitted().empty());
  EXPECT_FALSE(std::filesystem::exists(state_file()));

  // An account answer that cannot be read is different from a refused cookie: the call itself
  // fails.
  on("/x/web-interface/nav", test::answer("<html/>"));
  auto broken = check_qr_code_status(app, "key1");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("解析失败: ", 0), 0u) << "the account check's own text";
}

TEST_F(QrTest, TheKeyTravelsAsOneEncodedQueryValue) {
  on(kPoll, test::answer(poll_body("86039")));
  // Unencoded, "&" and "=" would split this key into further parameters and "#" would cut off the
  // rest. The space must become %20, not "+".
  ASSERT_TRUE(check_qr_code_status(app, "a&b=c#d e").ok());
  auto sent = seen(kPoll);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].query, "qrcode_key=a%26b%3Dc%23d%20e");
  EXPECT_EQ(sent[0].header("Cookie"), "");

  on(kPoll, test::answer("<html/>"));
  auto html = check_qr_code_status(app, "k");
  ASSERT_FALSE(html.ok());
  EXPECT_EQ(html.error().rfind("解析失败: ", 0), 0u);
  // Stopping the site comes last, since no request after it can be answered. The prefix then names
  // the failed request rather than the parsing.
  site.stop();
  auto down = check_qr_code_status(app, "k");
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().rfind("轮询失败: ", 0), 0u);
}

TEST_F(QrTest, PollingGivesUpAfterItsTries) {
  poll_answers({test::answer(poll_body("86039"))});
  auto r = poll_qr_code_status(app, "k");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "登录超时，请重试");
  EXPECT_EQ(seen(kPoll).size(), 180u);
  // 180 tries need only 179 pauses of one second, because nothing is waited for after the last
  // try.
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(179, std::chrono::seconds(1)));
  std::vector<std::string> waiting;
  for (const auto& l : logs.lines())
    if (l.rfind("[二维码轮询] 等待扫码... ", 0) == 0) waiting.push_back(l);
  // Progress is logged at every tenth try counted from 0: 0, 10, ... 170, which makes 18 lines.
  ASSERT_EQ(waiting.size(), 18u);
  EXPECT_EQ(waiting.front(), "[二维码轮询] 等待扫码... 0/180");
  EXPECT_EQ(waiting.back(), "[二维码轮询] 等待扫码... 170/180");
}

// An API refusal, an unknown state and a scanned but unconfirmed code each use up one try, and the
// fourth answer logs in. That makes four requests with three pauses between them.
TEST_F(QrTest, RefusalsAndUnknownStatesOnlyCostATry) {
  poll_answers({test::answer(R"({"code":-412,"message":"拦截","data":{"url":")" + secret("https://x/?SESSDATA=leak") + R"("}})"),
                test::answer(poll_body("86101")), test::answer(poll_body("86090")),
                test::answer(poll_body("0"), {sess + "; Path=/"})});
  auto r = poll_qr_code_status(app, "k");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(seen(kPoll).size(), 4u);
  EXPECT_EQ(sleeps.size(), 3u);
  EXPECT_EQ(get_login_status(), *r);
  EXPECT_EQ(app.emitted(), (std::vector<std::pair<std::string, std::string>>{{"bili-login-success", to_json(*r)}}));
  EXPECT_TRUE(logs.contains("[二维码轮询] API返回错误: "));
  EXPECT_TRUE(logs.contains("[二维码轮询] 未知状态码: 86101"));
  EXPECT_TRUE(logs.contains("[二维码轮询] 已扫码，等待确认..."));
  EXPECT_TRUE(logs.contains("[二维码轮询] 登录成功"));
  EXPECT_TRUE(logs.contains("[二维码轮询] 从poll响应获取到 1 个Cookie"));

  // The recorded pauses add up over the test, so they are cleared before the second poll.
  sleeps.clear();
  poll_answers({test::answer(R"({"code":-1})")});
  auto refused = poll_qr_code_status(app, "k");
  ASSERT_FALSE(refused.ok());
  // A site that refuses every try ends in the timeout text, not in the site's own error.
  EXPECT_EQ(refused.error(), "登录超时，请重试");
  EXPECT_EQ(sleeps.size(), 179u);
}

TEST_F(QrTest, PollingEndsAtOnceOnExpiryFailureOrAnUnusableLogin) {
  struct Case {
    const char* name;
    std::vector<test::Handler> answers;
    std::string error;
    std::size_t requests;
  };
  // The last column is the number of requests until polling stops. The second row needs two,
  // because its first answer still says waiting.
  std::vector<Case> cases = {
      {"expired first", {test::answer(poll_body("86038"))}, "二维码已失效，请重新获取", 1},
      {"unreadable second", {test::answer(poll_body("86039")), test::answer("<html/>")}, "解析失败: ", 2},
      {"confirmed without cookie", {test::answer(poll_body("0"))}, "未能获取到登录Cookie", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // seen() keeps the requests of earlier rows, so only the difference belongs to this one.
    auto before = seen(kPoll).size();
    sleeps.clear();
    poll_answers(c.answers);
    auto r = poll_qr_code_status(app, "k");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
    EXPECT_EQ(seen(kPoll).size() - before, c.requests);
    // There is no pause after the deciding answer: one request means none, two requests mean one.
    EXPECT_EQ(sleeps.size(), c.requests - 1);
  }
  EXPECT_TRUE(logs.contains("[二维码轮询] 从poll响应未获取到Cookie，尝试跳转URL..."));

  poll_answers({test::answer(poll_body("0"), {sess})});
  // Here the account answer has code 0, so isLogin alone must be enough to reject the cookie.
  on("/x/web-interface/nav", test::answer(R"({"code":0,"data":{"isLogin":false}})"));
  auto unverified = poll_qr_code_status(app, "k");
  ASSERT_FALSE(unverified.ok());
  EXPECT_EQ(unverified.error(), "Cookie验证失败");

  site.stop();
  auto down = poll_qr_code_status(app, "k");
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error().rfind("轮询失败: ", 0), 0u);
  // Covers the whole test: none of the endings above may store a login or announce one.
  EXPECT_EQ(get_login_status(), LoginStatus{});
  EXPECT_TRUE(app.emitted().empty());
}

}  // namespace
