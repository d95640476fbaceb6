// SIGTERM, SIGINT and SIGHUP as the event loop hears them: a logout, a Ctrl-C or a
// closed terminal then ends the program through its own exit request instead of
// killing it in the middle of its work. The handler does the one thing a handler
// may do, it writes the signal's number into a pipe; a socket notifier reads the
// pipe on the loop thread, where the exit can run.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace velmora::fw::qt {

class ExitSignals {
 public:
  // On the loop thread, with the application built. Installs the handlers (a signal
  // the program was started with ignored, as by nohup, stays ignored); heard gets
  // each signal's number on the loop thread, in the order they came.
  explicit ExitSignals(std::function<void(int signal)> heard);
  // The handlers stay: a signal that comes later is held in the pipe, never let
  // through to end the process half-way.
  ~ExitSignals();

  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

 private:
  std::function<void(int)> heard_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// "SIGTERM", "SIGINT", "SIGHUP"; the number for any other.
std::string signal_name(int signal);

}  // namespace velmora::fw::qt
