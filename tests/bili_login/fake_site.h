// The site's passport and web services on 127.0.0.1: tests set the answer of each
// path, and every request that arrived is kept for inspection. Both hosts
// (passport and API) are this one server; the settings point there and allow
// plain http on 127.0.0.1.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "login_fixture.h"
#include "platform/http.h"
#include "support/fake_server.h"

namespace velmora::test {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;  // raw, without "?"
  http::Headers headers;
  std::string body;
  std::string header(const std::string& name) const;
  // The form fields in the order they were sent, decoded.
  http::Headers form() const;
};

using Handler = std::function<void(const SeenRequest&, httplib::Response&)>;

// An answer: status, JSON (or any) body and Set-Cookie lines in order.
Handler answer(std::string body, std::vector<std::string> cookies = {}, int status = 200);

class SiteFixture : public LoginFixture {
 protected:
  SiteFixture();
  ~SiteFixture() override;

  void on(const std::string& path, Handler handler);
  std::vector<SeenRequest> seen(const std::string& path) const;
  std::vector<SeenRequest> all_seen() const;
  std::string base() const { return site.base(); }

  // A value that must never show in a log line; checked when the test ends.
  std::string secret(const std::string& value);

  // The nav answer of a signed-in user.
  static std::string nav_signed_in(long long mid = 1234, const std::string& uname = "用户",
                                   const std::string& face = "https://i0.example/f.jpg");

  FakeServer site;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<SeenRequest> seen_;
  std::vector<std::string> secrets_;
};

}  // namespace velmora::test
