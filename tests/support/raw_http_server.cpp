/*
 * Answers HTTP over bare sockets, one connection after another on a single thread, and keeps each
 * parsed request head for the test to inspect. The constructor opens the port and starts serve(),
 * which hands accepted connections to answer(). Answers may be set while the server runs, because
 * set(), answer() and requests_to() share a mutex around the answers and the recorded requests.
 */
#include "support/raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace velmora::test {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
// by the client into an error return instead of a SIGPIPE that would end the test process.
void send_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// Names match in any case, and a repeated header gives one value per line in order: "A: 1"
// followed by "a: 2" yields {"1", "2"} for "A".
std::vector<std::string> RawHttpServer::Request::header_values(const std::string& name) const {
  std::vector<std::string> out;
  std::size_t at = head.find("\r\n");
  // `at` stands on the line break before the header, so the request line is skipped. The last
  // header has no break after it, since answer() cuts the head there; `next` is then npos, which
  // takes the rest and ends the loop.
  while (at != std::string::npos && at + 2 < head.size()) {
    std::size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos && lower(line.substr(0, colon)) == lower(name))
      out.push_back(trimmed(line.substr(colon + 1)));
    at = next;
  }
  return out;
}

RawHttpServer::RawHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port was left at 0, so the kernel picks a free one and getsockname() reads it back.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("raw http server: no port");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  ::shutdown(listener_, SHUT_RDWR);
  // The shutdown above makes accept4() fail, which ends serve(). The descriptor is closed only
  // after the join, so its number cannot be reused while the thread still needs it.
  thread_.join();
  ::close(listener_);
}

std::string RawHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RawHttpServer::set(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::vector<RawHttpServer::Request> RawHttpServer::requests_to(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<Request> out;
  for (const auto& r : seen_)
    if (r.path == path) out.push_back(r);
  return out;
}

void RawHttpServer::serve() {
  for (;;) {
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;  // shut down
    answer(connection);
    ::close(connection);
  }
}

// One request per connection: the answer closes it.
void RawHttpServer::answer(int connection) {
  std::string head;
  char buffer[4096];
  // The head may arrive in several pieces, so reading goes on until the blank line; a client
  // silent for five seconds is dropped without an answer.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd ready{connection, POLLIN, 0};
    if (::poll(&ready, 1, 5000) <= 0) return;
    ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  head.resize(head.find("\r\n\r\n"));
  Request request;
  request.head = head;
  std::string line = head.substr(0, head.find("\r\n"));
  // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the path "/a"; answers are found without the
  // query, which stays readable in head.
  auto space = line.find(' ');
  request.method = line.substr(0, space);
  std::string target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
  request.path = target.substr(0, target.find('?'));

  std::string status = "404 Not Found";
  Answer found{"text/plain", "no such path"};
  {
    std::lock_guard lock(mutex_);
    // Recorded before the reply is sent, so a client that has its answer will find its request in
    // requests_to().
    seen_.push_back(request);
    if (auto it = answers_.find(request.path); it != answers_.end()) {
      status = "200 OK";
      found = it->second;
    }
  }
  std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + found.content_type +
                      "\r\nContent-Length: " + std::to_string(found.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
  // A HEAD reply still announces the body's length but leaves the body out.
  if (request.method != "HEAD") reply += found.body;
  send_all(connection, reply);
}

}  // namespace velmora::test
