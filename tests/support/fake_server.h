// A real HTTP server on 127.0.0.1 standing in for a remote site in native tests.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace velmora::test {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files; the
// certificate is also the CA bundle that trusts it.
struct TlsIdentity {
  std::string cert, key;
};
// Made with the openssl command line into dir (created when missing).
TlsIdentity make_tls_identity(const std::filesystem::path& dir);

class FakeServer {
 public:
  FakeServer();  // plain HTTP
  explicit FakeServer(const TlsIdentity& tls);  // HTTPS with that certificate
  ~FakeServer();
  // Routes are added before start(): server().Get("/x", handler) and so on.
  httplib::Server& server() { return *server_; }
  void start();
  void stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https for a TLS server)
  std::string base() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace velmora::test
