/*
 * Runs a private D-Bus session bus and a gnome-keyring daemon as child processes for the life of
 * one object. The constructor starts the bus, reads the address it prints, exports that address,
 * starts the keyring and waits until a default collection exists. The bus must come first, because
 * the keyring finds it through the exported variable. The destructor stops both and puts the
 * variable back.
 */
#include "private_keyring.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

// Starts argv with the given pipes as stdin/stdout (-1: /dev/null).
pid_t start(std::vector<const char*> argv, int in_fd, int out_fd) {
  // execvp needs a null pointer at the end of the argument list.
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    // dup2 clears close-on-exec on the copy, so the child keeps its pipe end only as stdin or
    // stdout.
    dup2(in_fd >= 0 ? in_fd : null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(null_fd, 2);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    // Reached only if execvp fails. _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  // A pid of -1 means not started; passed to kill, it would signal every process the user may
  // reach.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

bool default_keyring_ready(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!c) {
    g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      c, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
      "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      1000, nullptr, &error);
  bool ready = false;
  if (reply) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    // ReadAlias answers "/" while no default collection exists. The path is borrowed from reply,
    // so it is compared before the unref.
    ready = std::string(path) != "/";
    g_variant_unref(reply);
  } else {
    g_error_free(error);
  }
  g_dbus_connection_close_sync(c, nullptr, nullptr);
  g_object_unref(c);
  return ready;
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  if (const char* a = getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    old_address_ = a;
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  bus_ = start({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, -1, out[1]);
  // While the parent held this end open, the read loop would never see end of file if the daemon
  // died.
  close(out[1]);
  std::string address;
  char ch;
  while (read(out[0], &ch, 1) == 1 && ch != '\n') address.push_back(ch);
  close(out[0]);
  if (address.empty()) {
    stop(bus_);
    throw std::runtime_error("dbus-daemon gave no address");
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  // An empty password on stdin creates (or opens) the login keyring unlocked.
  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  keyring_ = start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                   in[0], -1);
  close(in[0]);
  (void)!write(in[1], "\n", 1);
  close(in[1]);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!default_keyring_ready(address)) {
    if (std::chrono::steady_clock::now() > deadline) {
      // A constructor that throws gets no destructor call, so the children are stopped here.
      stop(keyring_);
      stop(bus_);
      throw std::runtime_error("keyring did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PrivateKeyring::~PrivateKeyring() {
  stop(keyring_);
  stop(bus_);
  // The flag tells a variable that was unset from one that was set but empty.
  if (had_address_) {
    setenv("DBUS_SESSION_BUS_ADDRESS", old_address_.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace velmora::test
