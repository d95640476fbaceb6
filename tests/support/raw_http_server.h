// An HTTP server on 127.0.0.1 that keeps each request's head exactly as it came
// over the wire. The other stand-in servers read requests through a library that
// drops a header sent without a value; this one shows what was really sent.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

class RawHttpServer {
 public:
  struct Answer {
    std::string content_type = "application/json";
    std::string body;
  };
  struct Request {
    std::string method;
    std::string path;  // without the query
    std::string head;  // the request line and the header lines, as sent
    // The values of every header of that name (case-insensitive), in order;
    // an empty value stays an empty text.
    std::vector<std::string> header_values(const std::string& name) const;
  };

  RawHttpServer();  // listening at once
  ~RawHttpServer();
  std::string base() const;  // "http://127.0.0.1:<port>"

  // What a path answers (status 200); other paths answer 404.
  void set(const std::string& path, Answer answer);
  std::vector<Request> requests_to(const std::string& path) const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<Request> seen_;
  std::thread thread_;
};

}  // namespace velmora::test
