/*
 * Tests password encryption on its own, then the whole password login against a fake site. The
 * test holds the site's private RSA key: the key endpoint serves the public half, and the login
 * endpoint decrypts the submitted password before it gives its answer. The fixture first installs
 * a good key and a signed-in account, so a test replaces only the answers it is about. Outcomes
 * are read from the returned result, the stored login status, the state file, the emitted events
 * and the log lines.
 */
#include "bili_login/password_crypto.h"
#include "bili_login/password_login.h"

#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "bili_web/site_http.h"
#include "fake_site.h"
#include "platform/base64.h"
#include "support/emit_recorder.h"

using namespace velmora;
using namespace velmora::bili_login;
using namespace velmora::bili_web;

namespace {

// The site's side of the key: a private key the fake passport decrypts with.
class SiteKey {
 public:
  // 1024 bits make a 128-byte modulus. PKCS#1 v1.5 padding takes at least 11 bytes, which leaves
  // 117 for hash and password together.
  explicit SiteKey(unsigned bits = 1024) : key_(EVP_RSA_gen(bits), EVP_PKEY_free) {}
  // Writes the public half as PEM; structure chooses how the same key is wrapped, and so which
  // label the PEM carries.
  std::string pem(const char* structure) const {
    OSSL_ENCODER_CTX* ctx =
        OSSL_ENCODER_CTX_new_for_pkey(key_.get(), EVP_PKEY_PUBLIC_KEY, "PEM", structure, nullptr);
    // The encoder allocates the buffer itself only when this pointer starts out null. The bytes
    // are then copied into out, and the buffer goes back through OPENSSL_free.
    unsigned char* data = nullptr;
    std::size_t len = 0;
    OSSL_ENCODER_to_data(ctx, &data, &len);
    OSSL_ENCODER_CTX_free(ctx);
    std::string out(reinterpret_cast<char*>(data), len);
    OPENSSL_free(data);
    return out;
  }
  std::string spki() const { return pem("SubjectPublicKeyInfo"); }
  // For an RSA key the type-specific form is PKCS#1, labelled "RSA PUBLIC KEY", while spki() gives
  // the label "PUBLIC KEY".
  std::string pkcs1() const { return pem("type-specific"); }
  // Undoes encrypt_password: base64 first, then RSA. It returns nullopt when the text is not
  // base64 or OpenSSL refuses a step. An empty optional never equals a string, so a comparison
  // with the expected plaintext then fails without a separate check.
  std::optional<std::string> decrypt(const std::string& text) const {
    auto cipher = base64::decode(text);
    if (!cipher) return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::size_t len = 0;
    auto* in = reinterpret_cast<const unsigned char*>(cipher->data());
    // The decrypt call with a null output only asks for a buffer size. That size is an upper
    // bound, not the length of the plaintext.
    if (EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &len, in, cipher->size()) != 1)
      return std::nullopt;
    std::string plain(len, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, in, cipher->size()) != 1)
      return std::nullopt;
    // The second call has set len to the real length. Without the trim, the unused zero bytes
    // would stay at the end and the comparison would fail.
    plain.resize(len);
    return plain;
  }
  int modulus_bytes() const { return EVP_PKEY_get_size(key_.get()); }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Both PEM forms of one key must lead to the same plaintext, the hash directly followed by the
// password in UTF-8.
TEST(EncryptPassword, HashThenPasswordUnderEitherKeyForm) {
  SiteKey key;
  for (const auto& pem : {key.spki(), key.pkcs1()}) {
    auto a = encrypt_password("pässword", "h4sh", pem);
    ASSERT_TRUE(a.ok()) << a.error();
    EXPECT_EQ(key.decrypt(*a), "h4shpässword");
    // An RSA ciphertext is as long as the modulus, here 128 bytes, however short the plaintext is.
    EXPECT_EQ(base64::decode(*a)->size(), static_cast<std::size_t>(key.modulus_bytes()));
    EXPECT_NE(*encrypt_password("pässword", "h4sh", pem), *a) << "random padding";
  }
  // An empty hash is allowed and adds nothing in front of the password.
  EXPECT_EQ(key.decrypt(*encrypt_password("pw", "", key.spki())), "pw");
}

// The PEM label decides which parser is used and therefore which error prefix appears. Text
// without any label gets the PKCS#8 prefix.
TEST(EncryptPassword, KeyFormsAndRefusalsGiveTheirTexts) {
  SiteKey key;
  // 128 - 10 = 118 bytes, one more than the padding leaves room for. The check at the end of the
  // test uses 117 bytes, which must still fit.
  const std::string long_text(key.modulus_bytes() - 10, 'x');
  struct Case {
    const char* name;
    std::string key;
    std::string password;
    const char* prefix;
  };
  const Case cases[] = {
      {"PKCS#1 label, broken body", "-----BEGIN RSA PUBLIC KEY-----\nAAAA\n-----END RSA PUBLIC KEY-----\n", "pw",
       "解析PKCS#1公钥失败: "},
      {"SPKI label, broken body", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", "pw",
       "解析PKCS#8公钥失败: "},
      {"no label at all", "not a key", "pw", "解析PKCS#8公钥失败: "},
      {"PKCS#1 key under the SPKI rule", [&] {
         // Turns the label into "PUBLIC KEY" on both the BEGIN and the END line while the body
         // stays PKCS#1. The replaced text is 14 characters long, and the replacement no longer
         // matches the search, so the loop ends.
         auto pem = key.pkcs1();
         for (auto at = pem.find("RSA PUBLIC KEY"); at != std::string::npos; at = pem.find("RSA PUBLIC KEY"))
           pem.replace(at, 14, "PUBLIC KEY");
         return pem;
       }(),
       "pw", "解析PKCS#8公钥失败: "},
      {"plaintext longer than modulus - 11", key.spki(), long_text, "加密失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = encrypt_password(c.password, "", c.key);
    ASSERT_FALSE(r.ok());
    // rfind with position 0 is a starts-with test; the detail after the prefix is not compared.
    EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
  }
  EXPECT_TRUE(encrypt_password(std::string(key.modulus_bytes() - 11, 'x'), "", key.spki()).ok());
}

// Starts from a site where a login can succeed. GoogleTest builds a new fixture for each test, so
// the key pair and the installed answers are not carried from one test to the next.
class PasswordLoginTest : public test::SiteFixture {
 protected:
  PasswordLoginTest() {
    // Dumping the PEM through Json escapes its line breaks, which may not stand raw inside a JSON
    // string.
    key_answer(R"({"code":0,"data":{"hash":"c0ffee","key":)" + Json(site_key.spki()).dump() + "}}");
    on("/x/web-interface/nav", test::answer(nav_signed_in(77, "密码用户")));
  }
  void key_answer(const std::string& body) { on("/x/passport-login/web/key", test::answer(body)); }
  // The passport checks the password as the real one does, then answers.
  void login_answer(std::string body, std::vector<std::string> cookies = {}) {
    // body and cookies are captured by value because the handler runs after this function has
    // returned.
    on("/x/passport-login/web/login", [this, body, cookies](const test::SeenRequest& req, httplib::Response& res) {
      auto form = req.form();
      // The size is tested first, so that form[1] exists when it is read. The second field must
      // decrypt to the served hash plus the password, for example "c0ffee" followed by "p@ss
      // wörd&1".
      bool ok = form.size() == 8 && site_key.decrypt(form[1].second) == "c0ffee" + password;
      res.status = 200;
      // A wrong field count or password is still answered with HTTP 200, but with code -400. A
      // broken request therefore shows up as a login error instead of the answer the test asked
      // for.
      if (!ok) {
        res.set_content(R"({"code":-400,"message":"密码解密失败"})", "application/json");
        return;
      }
      // The header map accepts repeated names, so each cookie leaves as its own Set-Cookie line.
      for (const auto& c : cookies) res.headers.emplace("Set-Cookie", c);
      res.set_content(body, "application/json");
    });
  }
  // The captcha values all differ, so a swap between form fields is noticed. The "|" in the
  // seccode must come through form encoding unchanged.
  PasswordLogin login() {
    return {"user@site", password, secret("captcha-token-1"), "challenge-1", secret("validate-1"),
            secret("seccode-1|jordan")};
  }

  SiteKey site_key;
  std::string password = secret("p@ss wörd&1");
  std::string sess = secret("SESSDATA=pw-sess-123");
  test::EmitRecorder app;
};

TEST_F(PasswordLoginTest, ASuccessfulLoginIsVerifiedStoredSavedAndAnnounced) {
  login_answer(R"({"code":0,"message":"0","data":{"status":0,"url":"https://x/y"}})",
               {sess + "; Path=/; HttpOnly", "bili_jct=jct1; Path=/"});
  auto status = pwd_login_bili(app, login());
  ASSERT_TRUE(status.ok()) << status.error();

  // The Set-Cookie lines are joined with "; " in the order received, and attributes such as Path
  // and HttpOnly stay in the text.
  const std::string cookie = sess + "; Path=/; HttpOnly; bili_jct=jct1; Path=/";
  LoginStatus expected{true, cookie, UserInfo{77, "密码用户", "https://i0.example/f.jpg"}};
  EXPECT_EQ(*status, expected);
  // The returned status, the stored status and the event payload must agree.
  EXPECT_EQ(get_login_status(), expected);
  EXPECT_EQ(app.emitted(), (std::vector<std::pair<std::string, std::string>>{{"bili-login-success", to_json(expected)}}));
  EXPECT_TRUE(std::filesystem::exists(state_file()));

  auto sent = seen("/x/passport-login/web/login");
  ASSERT_EQ(sent.size(), 1u);
  auto form = sent[0].form();
  std::vector<std::string> names;
  for (const auto& [k, v] : form) names.push_back(k);
  // The order is pinned as well as the names, because the checks below and the fake passport pick
  // fields by index.
  EXPECT_EQ(names, (std::vector<std::string>{"username", "password", "token", "challenge", "validate", "seccode",
                                             "go_url", "source"}));
  EXPECT_EQ(form[0].second, "user@site");
  EXPECT_EQ(form[2].second, "captcha-token-1");
  EXPECT_EQ(form[5].second, "seccode-1|jordan");
  EXPECT_EQ(form[6].second, "https://www.site.test/");
  EXPECT_EQ(form[7].second, "main-fe-header");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // The login post carries neither a Cookie nor an Origin header; an absent header reads as empty
  // here.
  EXPECT_EQ(sent[0].header("Cookie"), "");
  EXPECT_EQ(sent[0].header("Origin"), "");
  // The account check is made with the freshly received cookie.
  EXPECT_EQ(seen("/x/web-interface/nav").at(0).header("Cookie"), cookie);

  EXPECT_TRUE(logs.contains("[密码登录] 响应头Cookie数量: 2"));
  EXPECT_TRUE(logs.contains("[密码登录] 响应code: 0"));
  // The message is logged as JSON text, so a string keeps its quotes while the numeric code has
  // none.
  EXPECT_TRUE(logs.contains("[密码登录] 响应message: \"0\""));
}

// Runs one refused login per row. None of them may leave a stored status, an event or a state file
// behind.
TEST_F(PasswordLoginTest, TheSitesAnswersMapToTheirTexts) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> cookies;
    std::string error;
  };
  // The two risk rows do send a cookie, yet status 2 must win over it. The text after
  // "NEED_SMS_VERIFY|" is the site's message, or empty without one. A cookie value with non-ASCII
  // bytes counts as no cookie.
  const Case cases[] = {
      {"1006", R"({"code":1006,"message":"x"})", {}, "需要短信验证，请使用二维码登录"},
      {"1007", R"({"code":1007})", {}, "需要短信验证，请使用二维码登录"},
      {"1005", R"({"code":1005,"message":"x"})", {}, "账号或密码错误"},
      {"other code", R"({"code":-629,"message":"验证码错误"})", {}, "登录失败: 验证码错误"},
      {"other code without message", R"({"code":-3})", {}, "登录失败: 未知错误"},
      {"risk with message", R"({"code":0,"data":{"status":2,"message":"本次登录环境存在风险"}})", {"a=1"},
       "NEED_SMS_VERIFY|本次登录环境存在风险"},
      {"risk without message", R"({"code":0,"data":{"status":2}})", {"a=1"}, "NEED_SMS_VERIFY|"},
      {"no cookie, no redirect", R"({"data":{"status":0}})", {}, "未能获取到登录Cookie"},
      {"only unusable cookies", R"({"code":0})", {"a=\xC3\xA9"}, "未能获取到登录Cookie"},
      {"not JSON", "<html>busy</html>", {}, "解析登录响应失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    login_answer(c.body, c.cookies);
    auto r = pwd_login_bili(app, login());
    ASSERT_FALSE(r.ok());
    // An expected text that ends in a space is only a prefix, because parser detail follows it.
    // The others must match in full, including the one that ends in "|".
    if (c.error.back() == ' ') {
      EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  EXPECT_TRUE(logs.contains("[密码登录] 需要短信验证: 本次登录环境存在风险"));
  EXPECT_TRUE(logs.contains("[密码登录] 响应头无Cookie，尝试从跳转URL获取..."));
  EXPECT_EQ(get_login_status(), LoginStatus{});
  EXPECT_TRUE(app.emitted().empty());
  EXPECT_FALSE(std::filesystem::exists(state_file()));
}

// An answer without a code is not refused at that point, so the account check is what stops this
// login.
TEST_F(PasswordLoginTest, AMissingCodeCountsAsSuccessAndTheCookieIsStillVerified) {
  login_answer(R"({"message":"no code"})", {sess});
  on("/x/web-interface/nav", test::answer(R"({"code":-101,"data":{"isLogin":false}})"));
  auto r = pwd_login_bili(app, login());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Cookie验证失败");
  EXPECT_TRUE(logs.contains("[密码登录] 响应code: null"));
  // Exactly one account request shows that the cookie was tried and that the failure was not
  // retried.
  EXPECT_EQ(seen("/x/web-interface/nav").size(), 1u);
  EXPECT_TRUE(app.emitted().empty());
}

TEST_F(PasswordLoginTest, WithoutHeaderCookiesTheRedirectAddressProvidesThem) {
  // The address holds a session value of its own. The test expects the one from the fetched page's
  // Set-Cookie header, so the query must not be used as the source.
  const std::string redirect = secret(base() + "/crossDomain?DedeUserID=1&SESSDATA=redirect-sess");
  on("/crossDomain", test::answer("", {"SESSDATA=from-redirect; Path=/"}));
  login_answer(R"({"code":0,"data":{"status":0,"redirect_url":)" + Json(redirect).dump() + "}}");
  auto r = pwd_login_bili(app, login());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->cookie, "SESSDATA=from-redirect; Path=/");
  EXPECT_TRUE(logs.contains("[密码登录] 从跳转URL获取到Cookie"));

  // Clears the first login before the same redirect is tried again with a page that sets no
  // cookie.
  logout_bili();
  on("/crossDomain", test::answer("", {}));
  auto failed = pwd_login_bili(app, login());
  ASSERT_FALSE(failed.ok());
  // The caller gets the general text; the reason why the redirect gave nothing appears only in the
  // log.
  EXPECT_EQ(failed.error(), "未能获取到登录Cookie");
  EXPECT_TRUE(logs.contains("[密码登录] 从跳转URL获取Cookie失败: 未能从跳转URL获取Cookie"));
}

TEST_F(PasswordLoginTest, KeyFailuresEndTheLoginBeforeAnythingIsPosted) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  // The number 0.0 does not pass as code 0. The hash is looked for before the key, so an answer
  // without data reports the missing hash.
  const Case cases[] = {
      {"refused", R"({"code":-412,"message":"请求被拦截"})", "获取登录密钥失败: 请求被拦截"},
      {"code 0.0", R"({"code":0.0,"data":{"hash":"h","key":"k"}})", "获取登录密钥失败: 未知错误"},
      {"no data", R"({"code":0})", "无法获取hash"},
      {"hash not text", R"({"code":0,"data":{"hash":1,"key":"k"}})", "无法获取hash"},
      {"no key", R"({"code":0,"data":{"hash":"h"}})", "无法获取key"},
      {"not JSON", "<html></html>", "解析失败: "},
      {"malformed key", R"({"code":0,"data":{"hash":"h","key":"-----BEGIN PUBLIC KEY-----\nZm9v\n-----END PUBLIC KEY-----"}})",
       "解析PKCS#8公钥失败: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    key_answer(c.body);
    auto r = pwd_login_bili(app, login());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
    auto k = fetch_login_key();
    // Fetching the key directly must give the same error as the login. The malformed key is left
    // out because its error is the one encrypt_password gives, after the fetch.
    if (std::string(c.name) != "malformed key") {
      ASSERT_FALSE(k.ok());
      EXPECT_EQ(k.error(), r.error());
    }
  }
  // Checked once after the loop: no row may have reached the login endpoint.
  EXPECT_TRUE(seen("/x/passport-login/web/login").empty());
}

// The order is hash, then key. The quote inside the hash must be escaped again on the way out.
TEST_F(PasswordLoginTest, TheKeyPairIsAnsweredAsAnArray) {
  key_answer(R"({"code":0,"data":{"hash":"a\"b","key":"K"}})");
  auto k = fetch_login_key();
  ASSERT_TRUE(k.ok()) << k.error();
  EXPECT_EQ(serialize_login_key(*k), R"(["a\"b","K"])");
  EXPECT_EQ(seen("/x/passport-login/web/key").at(0).header("User-Agent"), std::string(SHORT_USER_AGENT));
}

// A login is made first, then refused with code 1005. Status and file must stay as they were, and
// the single event is the one from the first login.
TEST_F(PasswordLoginTest, AFailedAttemptKeepsThePreviousLogin) {
  login_answer(R"({"code":0})", {sess});
  ASSERT_TRUE(pwd_login_bili(app, login()).ok());
  auto before = get_login_status();
  auto file = read_state_file();
  login_answer(R"({"code":1005})");
  ASSERT_FALSE(pwd_login_bili(app, login()).ok());
  EXPECT_EQ(get_login_status(), before);
  EXPECT_EQ(read_state_file(), file);
  EXPECT_EQ(app.emitted().size(), 1u);
}

}  // namespace
