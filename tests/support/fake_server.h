// A real HTTP server on 127.0.0.1 standing in for a remote site in native tests.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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

// Its handlers run on the server's own threads until stop() has joined them: whatever a
// handler reads must outlive the server (declare the server after it, or let the handler
// own a copy), and a handler that waits does so through hold(), which stop() ends.
class FakeServer {
 public:
  FakeServer();  // plain HTTP
  explicit FakeServer(const TlsIdentity& tls);  // HTTPS with that certificate
  ~FakeServer();
  // Routes are added before start(): server().Get("/x", handler) and so on.
  httplib::Server& server() { return *server_; }
  void start();
  // Ends every hold, stops listening and joins every handler thread.
  void stop();
  // In a handler: waits until the server stops, `over` answers true (checked again at each
  // wake()) or for at most `most` (a stalled answer). True when the server is stopping.
  bool hold(std::chrono::milliseconds most, const std::function<bool()>& over = {});
  // Has every hold look at its `over` again.
  void wake();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https for a TLS server)
  std::string base() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::thread thread_;
  int port_ = 0;
  std::mutex hold_mutex_;
  std::condition_variable hold_end_;
  bool stopping_ = false;
};

}  // namespace velmora::test
