#include "framework/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// A folder of our own in a temporary folder; made 0700 when asked to.
QString own_temp_folder(const QString& temp) { return temp + "/velmora-" + QString::number(::getuid()); }

bool make_private(const QString& dir) {
  ::mkdir(QFile::encodeName(dir).constData(), 0700);
  return is_private_folder(dir);
}

// Where the lock lives, and the socket when it can: the user's runtime folder,
// else a folder of our own in the temporary folder, else one in the data folder.
// A folder of that name that another user made, or that others may write into, is
// passed over: what lies in it could have been planted.
QString private_folder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && is_private_folder(runtime)) return runtime;
  QString own = own_temp_folder(QDir::tempPath());
  if (make_private(own)) return own;
  QString data = QString::fromStdString((known_folder::velmora_dir() / "run").string());
  QDir().mkpath(data);
  ::chmod(QFile::encodeName(data).constData(), 0700);
  return data;
}

// The folders a socket may be in, best first: the lock's own, then, for when the
// socket cannot be made there (its path too long for a socket address), our short
// folders in the temporary folders. Every copy computes the same list.
QStringList socket_folders(const QString& lock_folder) {
  QStringList out{lock_folder};
  for (const QString& temp : {QDir::tempPath(), QStringLiteral("/tmp")}) {
    QString own = own_temp_folder(temp);
    if (!out.contains(own)) out << own;
  }
  return out;
}

// One name per application and data folder, which keeps apart copies that run
// with different homes (tests run side by side).
QString socket_name(const std::string& identifier) {
  QByteArray key = QByteArray::fromStdString(identifier + '\n' + known_folder::roaming_app_data().string());
  return "velmora-" + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
}

// A socket's whole path must fit the system's socket address.
bool fits_socket_address(const QString& path) {
  return static_cast<std::size_t>(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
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
  QString folder = private_folder();
  name_ = socket_name(identifier) + ".sock";
  lock_path_ = folder + "/" + socket_name(identifier) + ".lock";
  folders_ = socket_folders(folder);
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
  for (const QString& folder : folders_) {
    QString path = folder + "/" + name_;
    if (!fits_socket_address(path) || !is_private_folder(folder) || !is_our_socket(path)) continue;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000)) continue;
    Json message{{"args", self.args}, {"cwd", self.cwd}};
    socket.write(QByteArray::fromStdString(
        message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"));
    socket.waitForBytesWritten(2000);
    // The first copy closes after it has read the message.
    socket.waitForDisconnected(2000);
    unlock();
    return true;
  }
  on_other_ = std::move(on_other);
  listen();
  unlock();
  return false;
}

void SingleInstance::listen() {
  QString passed;  // why the better places were passed over
  for (const QString& folder : folders_) {
    QString path = folder + "/" + name_;
    if (!fits_socket_address(path)) {
      passed += " " + path + " is longer than a socket address may be;";
      continue;
    }
    if (!make_private(folder)) continue;
    // Left behind by a copy that crashed, or not ours to trust: gone either way.
    ::unlink(QFile::encodeName(path).constData());
    if (server_.listen(path)) {
      if (!passed.isEmpty()) log::line(("single instance:" + passed + " listening on " + path).toStdString());
      return;
    }
    passed += " " + path + " cannot be listened on (" + server_.errorString() + ");";
  }
  log::line(("single instance:" + passed + " a later start will run as a copy of its own").toStdString());
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The message so far; past kMaxMessage only its end is looked for.
    auto buffer = std::make_shared<QByteArray>();
    auto oversized = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    auto finish = [this, socket, buffer, oversized, finished] {
      if (*finished) return;
      *finished = true;
      socket->disconnectFromServer();
      take(*oversized ? std::nullopt : std::optional<QByteArray>(*buffer), *oversized);
    };
    connect(socket, &QLocalSocket::readyRead, this, [socket, buffer, oversized, finish] {
      QByteArray chunk = socket->readAll();
      int end = chunk.indexOf('\n');
      if (!*oversized) {
        buffer->append(end < 0 ? chunk : chunk.left(end));
        if (buffer->size() > kMaxMessage) {
          *oversized = true;
          buffer->clear();
        }
      }
      if (end >= 0) finish();
    });
    // A copy that went away before its message ended still started.
    connect(socket, &QLocalSocket::disconnected, this, [buffer, oversized, finish] {
      if (*oversized || !buffer->isEmpty()) finish();
    });
  }
}

void SingleInstance::take(const std::optional<QByteArray>& line, bool oversized) {
  // Whatever it sent, another copy did start: the running copy still answers it.
  SecondInstance other;
  if (oversized) {
    log::line("single instance: another start sent more than 1 MiB; its arguments and folder were not taken");
  } else {
    Json message = Json::parse(line->toStdString(), nullptr, false);
    try {
      other.args = message.at("args").get<std::vector<std::string>>();
      other.cwd = message.at("cwd").get<std::string>();
    } catch (const Json::exception&) {
      other = {};
      log::line("single instance: another start sent a message that could not be read; its arguments and "
                "folder were not taken");
    }
  }
  if (on_other_) on_other_(std::move(other));
}

}  // namespace velmora::fw::qt
