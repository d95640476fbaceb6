// The login over real TLS: a site with a certificate of the test's own CA.
#include <httplib.h>

#include <thread>

#include "bili_login/account.h"
#include "login_fixture.h"
#include "support/fake_server.h"

using namespace velmora;
using namespace velmora::bili_login;

namespace {

class TlsSiteTest : public test::LoginFixture {
 protected:
  TlsSiteTest() {
    // The certificate's path serves twice: the server presents it, and the settings can name it as
    // the CA bundle.
    auto tls = test::make_tls_identity(home.home());
    cert = tls.cert;
    server = std::make_unique<httplib::SSLServer>(tls.cert.c_str(), tls.key.c_str());
    server->Get("/crossDomain", [](const httplib::Request&, httplib::Response& res) {
      res.headers.emplace("Set-Cookie", "SESSDATA=tls; Path=/");
      res.set_content("", "text/plain");
    });
    // The port is read through this when a request arrives, because it is not known until the
    // server is bound further down.
    server->Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://127.0.0.1:" + std::to_string(port) + "/crossDomain");
    });
    // The user name echoes the Cookie header, so a test can tell from the result which cookie was
    // sent.
    server->Get("/x/web-interface/nav", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(R"({"code":0,"data":{"isLogin":true,"mid":1,"uname":")" + req.get_header_value("Cookie") +
                          R"(","face":""}})",
                      "application/json");
    });
    // Binding before the thread starts fixes the port, so base() is right as soon as the
    // constructor ends.
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~TlsSiteTest() override {
    // Stopping makes the listening call return, without which the join would wait forever. The
    // join must come before the members go, as destroying a joinable thread ends the program.
    server->stop();
    thread.join();
  }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port); }
  // https only (the default), the site's domain, and optionally the test's CA.
  void settings(bool trust_ca) const {
    home.set_endpoints(R"({"bili_api":")" + base() + R"(","bili_domains":["127.0.0.1"],"ca_bundle":")" +
                       (trust_ca ? cert : std::string()) + R"("})");
  }

  std::string cert;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
};

TEST_F(TlsSiteTest, TheSitesCertificateIsVerified) {
  settings(true);
  auto cookie = fetch_cookies_from_redirect(base() + "/crossDomain?tk=1");
  ASSERT_TRUE(cookie.ok()) << cookie.error();
  EXPECT_EQ(*cookie, "SESSDATA=tls; Path=/");
  auto user = fetch_bili_user_info("a=1");
  ASSERT_TRUE(user.ok()) << user.error();
  EXPECT_EQ(user->user_info->uname, "a=1");

  // The same server and calls again, with only the CA taken away, so the failures can come from
  // nothing but the certificate check. It also shows that the changed setting applies to the next
  // request.
  settings(false);
  auto untrusted = fetch_cookies_from_redirect(base() + "/crossDomain?tk=1");
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().rfind("访问跳转URL失败: ", 0), 0u) << untrusted.error();
  auto nav = fetch_bili_user_info("a=1");
  ASSERT_FALSE(nav.ok());
  EXPECT_EQ(nav.error().rfind("请求失败: ", 0), 0u) << nav.error();
}

TEST_F(TlsSiteTest, AHopDownToPlainHttpIsRefused) {
  settings(true);
  // The target has the same host and port and differs only in its scheme, so it is the step from
  // https to http that is refused.
  auto cookie = fetch_cookies_from_redirect(base() + "/to-plain");
  ASSERT_FALSE(cookie.ok());
  EXPECT_EQ(cookie.error(), "访问跳转URL失败: redirect outside the site refused");
}

}  // namespace
