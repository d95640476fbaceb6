#include "framework/qt/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace velmora::fw::qt {
namespace {

constexpr int kExitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Both ends of the pipe, made once per process; the handlers live as long.
int pipe_ends[2] = {-1, -1};

extern "C" void on_exit_signal(int signal) {
  int saved = errno;
  unsigned char number = static_cast<unsigned char>(signal);
  // Non-blocking: with the pipe full, enough signals are waiting already.
  [[maybe_unused]] ssize_t written = ::write(pipe_ends[1], &number, 1);
  errno = saved;
}

bool open_pipe() {
  if (pipe_ends[0] >= 0) return true;
  return ::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

void install_handlers() {
  for (int signal : kExitSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_exit_signal;
    sigemptyset(&action.sa_mask);
    // Calls of other threads that the signal lands in go on instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

ExitSignals::ExitSignals(std::function<void(int)> heard) : heard_(std::move(heard)) {
  if (!open_pipe()) return;  // no pipe: the signals keep their default
  notifier_ = std::make_unique<QSocketNotifier>(pipe_ends[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    unsigned char numbers[64];
    ssize_t n;
    while ((n = ::read(pipe_ends[0], numbers, sizeof numbers)) > 0) {
      for (ssize_t i = 0; i < n; ++i) heard_(numbers[i]);
    }
  });
  install_handlers();
}

ExitSignals::~ExitSignals() = default;

std::string signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return std::to_string(signal);
  }
}

}  // namespace velmora::fw::qt
