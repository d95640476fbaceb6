/*
 * Runs the fake site and records what reaches it. One handler takes GET and POST on every path: it
 * stores the request, looks up the answer set for the path and calls it, or sends a 404. Requests
 * are served while the test calls on() and seen(), so the answers, the record and the secrets
 * share one mutex. Routes are set before the server starts, and the settings are pointed at it
 * once it runs.
 */
#include "fake_site.h"

#include <algorithm>
#include <cctype>

namespace velmora::test {
namespace {

// Header names compare without regard to case. The casts are needed because tolower is undefined
// for negative char values.
bool iequals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Gives the first match; a missing header and an empty one look the same to the caller.
std::string SeenRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return "";
}

http::Headers SeenRequest::form() const {
  http::Headers out;
  std::size_t start = 0;
  // The <= lets a trailing "&" yield one last empty pair: "a=1&" gives (a, 1) and ("", ""). After
  // the final pair start is size + 1, which ends the loop; the second condition keeps an empty
  // body from giving a pair.
  while (start <= body.size() && !body.empty()) {
    auto end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string pair = body.substr(start, end - start);
    auto eq = pair.find('=');
    // Without "=" eq is npos, so substr takes the whole pair as the name and the value is empty.
    // The first "=" splits, so a=b=c has the value b=c.
    out.emplace_back(http::decode_component(pair.substr(0, eq)),
                     eq == std::string::npos ? "" : http::decode_component(pair.substr(eq + 1)));
    start = end + 1;
  }
  return out;
}

Handler answer(std::string body, std::vector<std::string> cookies, int status) {
  // Captures copies, because the handler outlives this call and may run many times.
  return [=](const SeenRequest&, httplib::Response& res) {
    res.status = status;
    // The headers are a multimap, so each cookie stays a line of its own.
    for (const auto& c : cookies) res.headers.emplace("Set-Cookie", c);
    res.set_content(body, body.rfind("<", 0) == 0 ? "text/html" : "application/json");
  };
}

SiteFixture::SiteFixture() {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    SeenRequest seen{req.method, req.path, "", {}, req.body};
    auto q = req.target.find('?');
    if (q != std::string::npos) seen.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) seen.headers.emplace_back(k, v);
    // Copied under the lock and called after its release, so an answer may itself use on() or
    // seen() without blocking on the mutex.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // Stored before the lookup, so requests that end in the 404 are counted as well.
      seen_.push_back(seen);
      if (auto it = handlers_.find(req.path); it != handlers_.end()) handler = it->second;
    }
    if (handler) {
      handler(seen, res);
    } else {
      res.status = 404;
      res.set_content("<html>not found</html>", "text/html");
    }
  };
  site.server().Get(".*", handle);
  site.server().Post(".*", handle);
  site.start();
  home.set_endpoints(R"({"bili_passport":")" + site.base() + R"(","bili_api":")" + site.base() +
                     R"(","bili_www":"https://www.site.test","login_protocols":"http,https",)"
                     R"("bili_domains":["127.0.0.1"]})");
}

SiteFixture::~SiteFixture() {
  // The handler uses this object's members, so the server has to stop before they are destroyed
  // and before the log is searched.
  site.stop();
  for (const auto& line : logs.lines()) {
    for (const auto& s : secrets_) {
      EXPECT_EQ(line.find(s), std::string::npos) << "a secret reached the log: " << line;
    }
  }
}

void SiteFixture::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

std::vector<SeenRequest> SiteFixture::seen(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<SeenRequest> out;
  for (const auto& r : seen_)
    if (r.path == path) out.push_back(r);
  return out;
}

std::vector<SeenRequest> SiteFixture::all_seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::string SiteFixture::secret(const std::string& value) {
  std::lock_guard lock(mutex_);
  secrets_.push_back(value);
  return value;
}

std::string SiteFixture::nav_signed_in(long long mid, const std::string& uname, const std::string& face) {
  // The texts go in as they are, so uname and face must need no JSON escaping.
  return R"({"code":0,"message":"0","data":{"isLogin":true,"mid":)" + std::to_string(mid) +
         R"(,"uname":")" + uname + R"(","face":")" + face + R"("}})";
}

}  // namespace velmora::test
