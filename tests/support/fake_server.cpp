/*
 * Runs an httplib server on a background thread and lets its handlers stall on a condition
 * variable until a test or the shutdown releases them. start() returns once the server is running,
 * and the destructor goes through stop().
 */
#include "support/fake_server.h"

#include <chrono>
#include <stdexcept>

#include "platform/process.h"

namespace velmora::test {

TlsIdentity make_tls_identity(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  TlsIdentity tls{(dir / "site-cert.pem").string(), (dir / "site-key.pem").string()};
  auto made = process::run({"openssl",
                            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                             tls.key, "-out", tls.cert}});
  if (!made || !made->success())
    throw std::runtime_error("openssl req failed: " + (made ? made->err : made.error()));
  return tls;
}

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {}

FakeServer::FakeServer(const TlsIdentity& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.cert.c_str(), tls.key.c_str())), tls_(true) {
  if (!server_->is_valid()) throw std::runtime_error("fake server: unusable certificate");
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: no port");
  // The port is bound before this thread exists, so base() is already right when the first request
  // arrives.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void FakeServer::stop() {
  {
    // Waiting handlers are released before the join below, which would otherwise last as long as
    // their holds. Setting the flag under the mutex keeps a handler from missing it between its
    // check and its sleep.
    std::lock_guard lock(hold_mutex_);
    stopping_ = true;
  }
  hold_end_.notify_all();
  // False if the server never started or was already stopped, so a repeated stop() is harmless.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

bool FakeServer::hold(std::chrono::milliseconds most, const std::function<bool()>& over) {
  std::unique_lock lock(hold_mutex_);
  // `over` runs with hold_mutex_ locked, so it must not call wake() or hold() itself.
  hold_end_.wait_for(lock, most, [&] { return stopping_ || (over && over()); });
  return stopping_;
}

void FakeServer::wake() {
  std::lock_guard lock(hold_mutex_);
  hold_end_.notify_all();
}

std::string FakeServer::base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace velmora::test
