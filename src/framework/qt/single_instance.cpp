#include "framework/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include "platform/json.h"
#include "platform/known_folder.h"

namespace velmora::fw::qt {
namespace {

constexpr qint64 kMaxMessage = 1 << 20;

// Under the user's runtime folder; the data folder's hash keeps apart copies that
// run with different homes (tests run side by side).
QString socket_base(const std::string& identifier) {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
  QByteArray data = QByteArray::fromStdString(known_folder::roaming_app_data().string());
  QString hash = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(12);
  return dir + "/velmora-" + QString::number(::getuid()) + "-" + QString::fromStdString(identifier) +
         "-" + hash;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& identifier) {
  QString base = socket_base(identifier);
  name_ = base + ".sock";
  lock_path_ = base + ".lock";
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

bool SingleInstance::hand_over_or_listen(const SecondInstance& self,
                                         std::function<void(SecondInstance)> on_other) {
  // Two copies starting at once: the lock decides which one listens.
  lock_fd_ = ::open(lock_path_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX);
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (socket.waitForConnected(1000)) {
    Json message{{"args", self.args}, {"cwd", self.cwd}};
    socket.write(QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"));
    socket.waitForBytesWritten(2000);
    // The first copy closes after it has read the message.
    socket.waitForDisconnected(2000);
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
    return true;
  }
  QLocalServer::removeServer(name_);  // left behind by a copy that crashed
  on_other_ = std::move(on_other);
  server_.listen(name_);
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
  return false;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (socket->bytesAvailable() > kMaxMessage) {
        socket->abort();
        return;
      }
      if (!socket->canReadLine()) return;
      QByteArray line = socket->readLine(kMaxMessage);
      socket->disconnectFromServer();
      Json message = Json::parse(line.toStdString(), nullptr, false);
      if (!message.is_object()) return;
      SecondInstance other;
      try {
        other.args = message.at("args").get<std::vector<std::string>>();
        other.cwd = message.at("cwd").get<std::string>();
      } catch (const Json::exception&) {
        return;
      }
      if (on_other_) on_other_(std::move(other));
    });
  }
}

}  // namespace velmora::fw::qt
