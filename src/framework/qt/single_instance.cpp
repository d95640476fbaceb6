#include "framework/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/json.h"
#include "platform/known_folder.h"
#include "platform/log.h"

namespace velmora::fw::qt {
namespace {

constexpr qint64 kMaxMessage = 1 << 20;
// A copy that holds the lock and hangs must not hang every later start too.
constexpr auto kLockWait = std::chrono::seconds(5);

bool owned_by_us(const struct stat& st) { return st.st_uid == ::getuid(); }

// A folder that only this user can enter: a real folder (not a link), ours, and
// closed to group and others.
bool is_private_folder(const QString& dir) {
  struct stat st {};
  if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && owned_by_us(st) && (st.st_mode & 077) == 0;
}

// Where the socket and the lock live: the user's runtime folder, else a folder of
// our own in the temporary folder (made 0700), else one in the data folder. A
// folder of that name that another user made, or that others may write into, is
// passed over: what lies in it could have been planted.
QString private_folder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && is_private_folder(runtime)) return runtime;
  QString own = QDir::tempPath() + "/velmora-" + QString::number(::getuid());
  ::mkdir(QFile::encodeName(own).constData(), 0700);
  if (is_private_folder(own)) return own;
  QString data = QString::fromStdString((known_folder::velmora_dir() / "run").string());
  QDir().mkpath(data);
  ::chmod(QFile::encodeName(data).constData(), 0700);
  return data;
}

// One name per application and data folder, which keeps apart copies that run
// with different homes (tests run side by side); short, since a socket's whole
// path must fit in about a hundred bytes.
QString socket_base(const std::string& identifier) {
  QByteArray key = QByteArray::fromStdString(identifier + '\n' + known_folder::roaming_app_data().string());
  QString hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
  return private_folder() + "/velmora-" + hash;
}

// A socket of ours at that path, and nothing else, is a running copy to talk to.
bool is_our_socket(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         owned_by_us(st);
}

// The lock file, ours, held within kLockWait; -1 when it cannot be had (the
// start then goes on without it).
int take_lock(const QString& path) {
  int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !owned_by_us(st)) {
    ::close(fd);
    return -1;
  }
  auto until = std::chrono::steady_clock::now() + kLockWait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= until) {
      log::error_line("single instance: the start lock stayed taken, going on without it");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fd;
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
  lock_fd_ = take_lock(lock_path_);
  auto unlock = [this] {
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
  };
  if (is_our_socket(name_)) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (socket.waitForConnected(1000)) {
      Json message{{"args", self.args}, {"cwd", self.cwd}};
      socket.write(QByteArray::fromStdString(
          message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"));
      socket.waitForBytesWritten(2000);
      // The first copy closes after it has read the message.
      socket.waitForDisconnected(2000);
      unlock();
      return true;
    }
  }
  // Left behind by a copy that crashed, or not ours to trust: gone either way.
  ::unlink(QFile::encodeName(name_).constData());
  on_other_ = std::move(on_other);
  server_.listen(name_);
  unlock();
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
