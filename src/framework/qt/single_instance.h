// The single-instance guard: one running copy per user and data folder. A second
// copy hands its arguments and working folder to the first over a local socket
// that only this user can open.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "framework/app_spec.h"

namespace velmora::fw::qt {

class SingleInstance : public QObject {
 public:
  explicit SingleInstance(const std::string& identifier);
  ~SingleInstance() override;

  // True when a running copy took this copy's arguments: this copy then ends.
  // Otherwise this copy becomes the running one and calls on_other (on the loop
  // thread) for each later copy.
  bool hand_over_or_listen(const SecondInstance& self,
                           std::function<void(SecondInstance)> on_other);

 private:
  // Listens on the first place that takes the socket, saying why it passed others.
  void listen();
  void accept();
  // A later copy's message, or none when it was too large to take.
  void take(const std::optional<QByteArray>& line, bool oversized);
  QStringList folders_;  // where the socket may be, best first
  QString name_;         // the socket's file name
  QString lock_path_;
  int lock_fd_ = -1;
  QLocalServer server_;
  std::function<void(SecondInstance)> on_other_;
};

}  // namespace velmora::fw::qt
