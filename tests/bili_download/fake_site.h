// The video site on 127.0.0.1 for the download tests: every path answers what the
// test put there, and every request is recorded with its headers.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/json.h"
#include "support/fake_server.h"
#include "support/temp_home.h"

namespace velmora::test {

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent chunked, without Content-Length.
  bool no_length = false;
  // Sent in pieces of chunk_size bytes with a pause between them (cut short once the
  // test releases the path).
  std::size_t chunk_size = 0;
  std::chrono::milliseconds chunk_delay{0};
  // Announces more bytes than it sends, then closes the connection.
  bool cut_short = false;
  // A HEAD request is answered only after this long (or when the site goes away).
  std::chrono::milliseconds head_hold{0};
};

struct SeenRequest {
  std::string method;
  std::string host;  // the Host header
  std::string path;
  std::string target;  // as sent, still encoded
  std::map<std::string, std::string> params;
  std::optional<std::string> cookie;
  std::optional<std::string> referer;
  std::optional<std::string> user_agent;
};

class FakeSite {
 public:
  FakeSite();
  explicit FakeSite(const TlsIdentity& tls);  // over https with that certificate
  ~FakeSite();
  // "http://127.0.0.1:<port>", and the same server under a host outside the site.
  std::string base() const { return server_.base(); }
  std::string other_base() const;

  void set(const std::string& path, Answer answer);
  void set_json(const std::string& path, const std::string& json, int status = 200);
  std::vector<SeenRequest> requests() const;
  std::vector<SeenRequest> requests_to(const std::string& path) const;
  // How many times the whole body of a paced answer went out to a client.
  int whole_bodies_sent(const std::string& path) const;
  // How many held HEAD requests waited out their hold and were answered.
  int held_heads_answered(const std::string& path) const;
  // Body bytes of a paced answer handed to the connection so far (counted before
  // they go out, so a client never holds more than this).
  std::size_t bytes_offered(const std::string& path) const;
  // Ends the pauses of that path's paced answers: what is left goes out at once.
  void release(const std::string& path);

  // Points the program's settings at this site (cookie allowed over http to
  // 127.0.0.1); overrides replace single settings.
  void use_in(const TempHome& home, const Json& overrides = Json::object()) const;

 private:
  void serve();
  FakeServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<SeenRequest> seen_;
  std::map<std::string, int> whole_sent_, held_answered_;
  std::map<std::string, std::size_t> offered_;
  std::set<std::string> released_;
};

// The temporary home every test of the binary shares (the download manager is
// created once per process, under it).
TempHome& shared_home();

// Logs in with a plain cookie through the login state's own file, or logs out.
void login_with_cookie(const std::string& cookie);
void logout();

}  // namespace velmora::test
