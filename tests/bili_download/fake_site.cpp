/*
 * Runs an HTTP server whose single handler looks the path up in answers_ and plays back the stored
 * answer, or a 404. Each request is recorded in seen_ before the lookup, and the answer is copied,
 * so a later set() leaves a reply already under way unchanged. Paced bodies go out through a
 * provider that waits on the server between pieces and updates the counters the tests poll.
 * Handlers run on server threads while tests call in from their own, so mutex_ guards the shared
 * maps and is not held during waits or writes.
 */
#include "bili_download/fake_site.h"

#include <fstream>
#include <thread>

#include "bili_login/login_state.h"
#include "gtest/gtest.h"

namespace velmora::test {
namespace {

// Keeps a missing header (nullopt) apart from one sent with an empty value.
std::optional<std::string> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

class HomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { home_ = std::make_unique<TempHome>(); }
  void TearDown() override { home_.reset(); }
  TempHome& home() { return *home_; }

 private:
  std::unique_ptr<TempHome> home_;
};

// Registered during static initialisation, so googletest calls SetUp before the first test.
// googletest owns and deletes the object; this pointer only borrows it, and home() is valid only
// between SetUp and TearDown.
HomeEnvironment* const environment = static_cast<HomeEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new HomeEnvironment));

}  // namespace

TempHome& shared_home() { return environment->home(); }

FakeSite::FakeSite() { serve(); }

FakeSite::FakeSite(const TlsIdentity& tls) : server_(tls) { serve(); }

// Before the members its handlers read go.
FakeSite::~FakeSite() { server_.stop(); }

void FakeSite::serve() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    SeenRequest seen{req.method, req.get_header_value("Host"), req.path, req.target, {},
                     header(req, "Cookie"), header(req, "Referer"), header(req, "User-Agent")};
    // A parameter given twice keeps only the value iterated last; target still shows both.
    for (const auto& [k, v] : req.params) seen.params[k] = v;
    Answer answer;
    bool found;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(seen);
      auto it = answers_.find(req.path);
      found = it != answers_.end();
      if (found) answer = it->second;
    }
    if (!found) {
      res.status = 404;
      res.set_content("no such path", "text/plain");
      return;
    }
    // Only a hold that returns false is counted. Either way the reply then continues below.
    if (req.method == "HEAD" && answer.head_hold.count() > 0 && !server_.hold(answer.head_hold)) {
      std::lock_guard lock(mutex_);
      ++held_answered_[req.path];
    }
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    // With a 10-byte body the length announced is 110. The first call writes the 10 bytes, and the
    // next, at offset 10, returns false, which makes httplib drop the connection.
    if (answer.cut_short) {
      // The provider runs after this handler has returned and answer is gone, so it shares
      // ownership of the body.
      auto body = std::make_shared<std::string>(answer.body);
      res.set_content_provider(body->size() + 100, answer.content_type,
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 return sink.write(body->data(), body->size());
                               });
      return;
    }
    if (answer.chunk_size == 0 && !answer.no_length) {
      res.set_content(answer.body, answer.content_type);
      return;
    }
    auto body = std::make_shared<std::string>(answer.body);
    // Without a chunk size the piece exceeds the body, so everything goes out in one write; the +
    // 1 keeps it above zero for an empty body.
    std::size_t piece = answer.chunk_size ? answer.chunk_size : body->size() + 1;
    auto delay = answer.chunk_delay;
    auto provide = [this, path = req.path, body, piece, delay](size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      // No pause before the first piece. The predicate takes mutex_ itself, so hold must be called
      // without it.
      if (offset > 0 && server_.hold(delay, [this, &path] {
            std::lock_guard lock(mutex_);
            return released_.count(path) > 0;
          })) {
        return false;
      }
      // A 10-byte body with chunk_size 4 goes out as 4, 4 and 2 bytes at offsets 0, 4 and 8.
      size_t n = std::min(piece, body->size() - offset);
      {
        std::lock_guard lock(mutex_);
        offered_[path] += n;
      }
      if (!sink.write(body->data() + offset, n)) return false;
      // Reached only after the write succeeded, so a client that hung up on the last piece is not
      // counted.
      if (offset + n == body->size()) {
        std::lock_guard lock(mutex_);
        ++whole_sent_[path];
      }
      return true;
    };
    if (answer.no_length) {
      res.set_chunked_content_provider(answer.content_type, provide);
    } else {
      res.set_content_provider(body->size(), answer.content_type,
                               [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                 return provide(offset, sink);
                               });
    }
  };
  // httplib sends HEAD requests to Get handlers too, which is why the handler checks the method.
  // The route must be in place before start().
  server_.server().Get(".*", handler);
  server_.start();
}

std::string FakeSite::other_base() const {
  return "http://localhost:" + std::to_string(server_.port());
}

void FakeSite::set(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

void FakeSite::set_json(const std::string& path, const std::string& json, int status) {
  Answer a;
  a.status = status;
  a.body = json;
  set(path, a);
}

std::vector<SeenRequest> FakeSite::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SeenRequest> FakeSite::requests_to(const std::string& path) const {
  std::vector<SeenRequest> out;
  // Works on the copy from requests(), which takes the lock; locking here as well would deadlock,
  // as mutex_ is not recursive.
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

int FakeSite::whole_bodies_sent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = whole_sent_.find(path);
  return it == whole_sent_.end() ? 0 : it->second;
}

int FakeSite::held_heads_answered(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = held_answered_.find(path);
  return it == held_answered_.end() ? 0 : it->second;
}

void FakeSite::release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    // Nothing removes a path again, so later requests for it are not paced either.
    released_.insert(path);
  }
  server_.wake();
}

std::size_t FakeSite::bytes_offered(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = offered_.find(path);
  return it == offered_.end() ? 0 : it->second;
}

void FakeSite::use_in(const TempHome& home, const Json& overrides) const {
  Json settings = {{"bili_www", base()},
                   {"bili_api", base()},
                   {"bili_search", base()},
                   {"bili_domains", {"127.0.0.1"}},
                   {"bili_site_domain", "127.0.0.1"},
                   {"bili_image_hosts", {"127.0.0.1"}},
                   {"bili_cookie_schemes", {"http", "https"}}};
  // An override replaces the whole value of its key; lists are not merged.
  for (const auto& [k, v] : overrides.items()) settings[k] = v;
  home.set_endpoints(settings.dump());
}

void login_with_cookie(const std::string& cookie) {
  std::filesystem::create_directories(bili_login::login_state_path().parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded. The cookie is inserted unescaped and must hold no quotes or backslashes.
  std::ofstream(bili_login::login_state_path(), std::ios::binary)
      << "{\"logged_in\":true,\"cookie\":\"" << cookie << "\",\"user_info\":null}";
  bili_login::load_login_state();
}

void logout() { bili_login::logout_bili(); }

}  // namespace velmora::test
