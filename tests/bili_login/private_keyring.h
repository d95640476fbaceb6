// A session bus of its own with an unlocked keyring daemon on it, so tests
// exercise the real Secret Service without touching the user's keyring.
#pragma once

#include <sys/types.h>

#include <string>

namespace velmora::test {

class PrivateKeyring {
 public:
  // Uses the current HOME for the keyring's files; points
  // DBUS_SESSION_BUS_ADDRESS at the new bus until destroyed.
  PrivateKeyring();
  ~PrivateKeyring();
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

 private:
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string old_address_;
  bool had_address_ = false;
};

}  // namespace velmora::test
