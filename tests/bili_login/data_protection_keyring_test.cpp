// Sealing with the key held by a real Secret Service (a keyring daemon on a bus
// of the test's own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "bili_login/login_state.h"
#include "platform/data_protection.h"
#include "private_keyring.h"
#include "support/temp_home.h"

using namespace velmora;

namespace {

// Wraps the whole test program: one temporary home and one keyring daemon serve both tests. The
// home is made first and removed last, so it exists for as long as the daemon runs.
class KeyringEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home = std::make_unique<test::TempHome>();
    keyring = std::make_unique<test::PrivateKeyring>();
  }
  void TearDown() override {
    keyring.reset();
    home.reset();
  }
  std::unique_ptr<test::TempHome> home;
  std::unique_ptr<test::PrivateKeyring> keyring;
};

// Registered while globals are initialised, before the tests run. googletest takes ownership, so
// the pointer is for access and must not be deleted.
auto* environment =
    static_cast<KeyringEnvironment*>(::testing::AddGlobalTestEnvironment(new KeyringEnvironment));

// Usable only between SetUp and TearDown, while the home exists.
std::filesystem::path key_file() { return environment->home->data() / "Velmora" / "data_protection.key"; }

// The key file marks the fallback, so its absence after sealing and opening shows that the key
// came from the service.
TEST(DataProtectionKeyring, SealsUnderTheServiceKeyAndWritesNoKeyFile) {
  auto sealed = data_protection::protect("SESSDATA=secret-value");
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_EQ(sealed->find("secret-value"), std::string::npos);
  auto again = data_protection::protect("SESSDATA=secret-value");
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*sealed, *again) << "every sealing has a nonce of its own";

  for (const auto* s : {&*sealed, &*again}) {
    auto plain = data_protection::unprotect(*s);
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(*plain, "SESSDATA=secret-value");
  }
  EXPECT_FALSE(std::filesystem::exists(key_file()));

  std::string altered = *sealed;
  // Flips a single bit in the middle; opening must fail and not return changed text.
  altered[altered.size() / 2] ^= 1;
  EXPECT_FALSE(data_protection::unprotect(altered).ok());
}

TEST(DataProtectionKeyring, TheLoginFileRoundTripsThroughTheKeyring) {
  bili_login::LoginStatus status{true, "bili_jct=abc; Path=/", bili_login::UserInfo{7, "u", "f"}};
  bili_login::save_login_state(status);
  // Runs at once as a lambda, so the stream is closed before logout removes the file.
  auto text = [] {
    std::ifstream in(bili_login::login_state_path());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(text.find("bili_jct"), std::string::npos) << text;
  // Clears memory and file, so what is loaded below can come only from the text put back and the
  // key in the keyring.
  bili_login::logout_bili();
  std::filesystem::create_directories(bili_login::login_state_path().parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are written before the
  // load reads them.
  std::ofstream(bili_login::login_state_path()) << text;
  bili_login::load_login_state();
  EXPECT_EQ(bili_login::get_login_status(), status);
  EXPECT_FALSE(std::filesystem::exists(key_file()));
}

}  // namespace
