// A real HTTP server on 127.0.0.1 standing in for a remote site in native tests.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace velmora::test {

class FakeServer {
 public:
  FakeServer();  // plain HTTP
  ~FakeServer();
  // Routes are added before start(): server().Get("/x", handler) and so on.
  httplib::Server& server() { return *server_; }
  void start();
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace velmora::test
