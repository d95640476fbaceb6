// What every login test starts from: a temporary data folder, no Secret Service
// (so the sealing key is the key file in that folder, never a real keyring),
// the process-wide state logged out, and the log captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bili_login/login_state.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace velmora::test {

class LoginFixture : public ::testing::Test {
 protected:
  LoginFixture() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
    bili_login::logout_bili();
    std::filesystem::remove_all(velmora_dir());
  }

  std::filesystem::path velmora_dir() const { return home.data() / "Velmora"; }
  std::filesystem::path state_file() const { return velmora_dir() / "bili_login.json"; }

  void write_state_file(const std::string& bytes) const { test::write_file(state_file(), bytes); }

  std::string read_state_file() const { return test::read_file(state_file()); }

  TempHome home;
  LogCapture logs;
};

}  // namespace velmora::test
