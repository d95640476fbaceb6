// The login's rows as a page reaches them: through the command table and the
// framework's headless backend.
#include "bili_login/commands.h"

#include "fake_site.h"
#include "framework/headless/headless_app.h"

using namespace velmora;

namespace {

// Plays a page in the window "control". The constructor registers the login rows, gives the app a
// handler that dispatches into the table, starts the app and builds the window; call() then sends
// a command from that window and the fake site answers whatever goes out.
class LoginCommandsTest : public test::SiteFixture {
 protected:
  LoginCommandsTest() {
    add_bili_login_commands(table);
    // Holds this and uses the table at each call, so the table must live as long as the app.
    spec.invoke_handler = [this](fw::App& a, fw::InvokePtr invoke) { return table.dispatch(a, invoke); };
    fw::AppContext context;
    // The label named here must be the one the window below is built with and call() speaks for;
    // event.listen is what a page needs to hear of a login.
    context.capability = {"default", {"control"}, {"event.listen"}};
    app = std::make_unique<fw::headless::HeadlessApp>(spec, std::move(context));
    // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(app->start().ok());
    EXPECT_TRUE(app->build_window({.label = "control", .url = "control/index.html"}).ok());
  }
  // Drops the app before the table and spec its handler works with, and before the base class
  // stops the site, whatever the order of the members.
  ~LoginCommandsTest() override { app.reset(); }

  // Takes the arguments as raw JSON text, so a test can send wrong types and numbers out of range.
  fw::headless::CallOutcome call(const std::string& name, const std::string& args = "{}") {
    return app->call("control", name, args);
  }

  ipc::CommandTable table;
  fw::AppSpec spec;
  std::unique_ptr<fw::headless::HeadlessApp> app;
};

// Checks presence alone: a missing row fails under its name, an additional one goes unnoticed.
TEST_F(LoginCommandsTest, EveryLoginCommandHasItsRow) {
  for (const char* name : {"check_bili_login", "logout_bili", "get_qr_code", "check_qr_code_status",
                           "poll_qr_code_status", "get_bili_captcha_params", "send_sms_code", "sms_login_bili",
                           "get_bili_login_key", "pwd_login_bili"}) {
    EXPECT_TRUE(table.contains(name)) << name;
  }
}

// Both commands work from the stored state. An absent cookie or user is written as null, not left
// out, and a logout answers with the JSON null.
TEST_F(LoginCommandsTest, StateCommandsAnswerWithoutTheNetwork) {
  auto status = call("check_bili_login");
  ASSERT_TRUE(status.settled && status.ok) << status.text;
  EXPECT_EQ(status.text, R"({"logged_in":false,"cookie":null,"user_info":null})");
  auto out = call("logout_bili");
  ASSERT_TRUE(out.settled && out.ok) << out.text;
  EXPECT_EQ(out.text, "null");
  EXPECT_TRUE(all_seen().empty());
}

// A bad argument is refused with its key in backquotes. For cid that covers the text "86", which
// is not converted, -1, and 4294967296, one above the largest unsigned 32-bit value.
TEST_F(LoginCommandsTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
  // The other arguments in valid form, so that cid is the only one that can be refused.
  const std::string full = R"("tel":"1","token":"t","challenge":"c","validate":"v","seccode":"s")";
  struct Case {
    const char* name;
    std::string args;
    // The key as the page spells it: the missing captcha key is reported as captchaKey, in camel
    // case.
    std::string key;
  };
  const Case cases[] = {
      {"send_sms_code", R"({"cid":"86",)" + full + "}", "cid"},
      {"send_sms_code", R"({"cid":4294967296,)" + full + "}", "cid"},
      {"send_sms_code", R"({"cid":-1,)" + full + "}", "cid"},
      {"send_sms_code", R"({"cid":86,"tel":"1"})", "token"},
      {"sms_login_bili", R"({"cid":86,"tel":"1","code":"2"})", "captchaKey"},
      {"pwd_login_bili", R"({"username":"u","password":5})", "password"},
      {"check_qr_code_status", R"({})", "key"},
      {"poll_qr_code_status", R"({"key":1})", "key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = call(c.name, c.args);
    ASSERT_TRUE(r.settled);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.text.find("`" + c.key + "`"), std::string::npos) << r.text;
  }
  EXPECT_TRUE(all_seen().empty());
}

// Results arrive as JSON text: a plain string is quoted and escaped, so the key k"1 reads "k\"1",
// the hash and key pair becomes an array, and the site's qrcode_key is handed on as key.
TEST_F(LoginCommandsTest, ResultsReachThePageAsJson) {
  on("/x/passport-login/captcha",
     test::answer(R"({"code":0,"data":{"token":"t1","geetest":{"gt":"g1","challenge":"c1"}}})"));
  on("/x/passport-login/web/sms/send", test::answer(R"({"code":0,"data":{"captcha_key":"k\"1"}})"));
  on("/x/passport-login/web/key", test::answer(R"({"code":0,"data":{"hash":"h","key":"K"}})"));
  on("/x/passport-login/web/qrcode/generate", test::answer(R"({"code":0,"data":{"url":"u","qrcode_key":"q"}})"));
  struct Case {
    const char* name;
    std::string args;
    std::string result;
  };
  const Case cases[] = {
      {"get_bili_captcha_params", "{}", R"({"gt":"g1","challenge":"c1","token":"t1"})"},
      {"send_sms_code", R"({"cid":86,"tel":"13800000000","token":"t","challenge":"c","validate":"v","seccode":"s"})",
       R"("k\"1")"},
      {"get_bili_login_key", "{}", R"(["h","K"])"},
      {"get_qr_code", "{}", R"({"url":"u","key":"q"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = call(c.name, c.args);
    ASSERT_TRUE(r.settled);
    EXPECT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, c.result);
  }
  EXPECT_EQ(seen("/x/passport-login/captcha").at(0).query, "source=main-fe-header");

  // Replaces the good answer. The error reaches the page as bare text, without the quotes a string
  // result has.
  on("/x/passport-login/captcha", test::answer(R"({"code":-1,"message":"拒绝"})"));
  auto refused = call("get_bili_captcha_params");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "获取验证码参数失败: 拒绝");
}

// Follows one QR login through all its effects: the poll answer brings the cookie, the nav answer
// the user, and the same status JSON must then appear in the command's result, in the event and in
// check_bili_login.
TEST_F(LoginCommandsTest, AQrLoginIsAnnouncedToListeningPages) {
  // Listening starts before the login, so that the announcement finds a listener.
  ASSERT_TRUE(app->listen("control", "bili-login-success").ok());
  on("/x/web-interface/nav", test::answer(nav_signed_in(3, "u", "f")));
  // The inner code is the state of the scan, the outer one that of the request. secret() also
  // makes the fixture search the log for this cookie when the test ends.
  on("/x/passport-login/web/qrcode/poll",
     test::answer(R"({"code":0,"data":{"code":0}})", {secret("SESSDATA=cmd-sess")}));
  auto r = call("check_qr_code_status", R"({"key":"q"})");
  ASSERT_TRUE(r.settled && r.ok) << r.text;
  const std::string status = R"({"logged_in":true,"cookie":"SESSDATA=cmd-sess","user_info":{"mid":3,"uname":"u","face":"f"}})";
  EXPECT_EQ(r.text, R"({"status":"success","message":"登录成功","login_status":)" + status + "}");
  // The event may still be queued when the command settles, so the queue is emptied before
  // deliveries are counted.
  app->drain();
  auto delivered = app->delivered("control");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].event, "bili-login-success");
  EXPECT_EQ(delivered[0].payload_json, status);

  auto check = call("check_bili_login");
  EXPECT_EQ(check.text, status);
  // Logout has to clear both places, the state in memory and the file on disk.
  EXPECT_EQ(call("logout_bili").text, "null");
  EXPECT_EQ(call("check_bili_login").text, R"({"logged_in":false,"cookie":null,"user_info":null})");
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

}  // namespace
