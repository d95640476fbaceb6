// Sealing where no Secret Service answers: the key file takes its place.
#include "platform/data_protection.h"

#include <sys/stat.h>

#include <fstream>

#include "login_fixture.h"

using namespace velmora;

namespace {

// The fixture removes the data folder, so the first protect() of a test has to create both the
// folder and the key in it.
class DataProtectionFallback : public test::LoginFixture {
 protected:
  std::filesystem::path key_file() const { return velmora_dir() / "data_protection.key"; }
};

TEST_F(DataProtectionFallback, AKeyFileOnlyTheUserCanReadSealsAndOpens) {
  auto sealed = data_protection::protect("a=1; b=2");
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  struct stat st {};
  ASSERT_EQ(::stat(key_file().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  auto plain = data_protection::unprotect(*sealed);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, "a=1; b=2");
  // Equal texts seal differently each time, and an empty text is valid input that opens to an
  // empty text, not to an error.
  EXPECT_NE(*data_protection::protect("a=1; b=2"), *sealed);
  EXPECT_EQ(*data_protection::unprotect(*data_protection::protect("")), "");
}

TEST_F(DataProtectionFallback, AlteredDataOrAnotherKeyIsRefused) {
  auto sealed = data_protection::protect("secret");
  ASSERT_TRUE(sealed.ok());
  // Flips one bit near the front, one a little further on and one in the last byte, so the check
  // must cover different parts of the sealed form.
  for (std::size_t at : {std::size_t{4}, std::size_t{8}, sealed->size() - 1}) {
    std::string altered = *sealed;
    altered[at] ^= 1;
    EXPECT_FALSE(data_protection::unprotect(altered).ok()) << "byte " << at;
  }
  EXPECT_FALSE(data_protection::unprotect("plain cookie text").ok());
  // Text that was never sealed and sealed text cut to 20 bytes come back as errors too.
  EXPECT_FALSE(data_protection::unprotect(sealed->substr(0, 20)).ok());

  // Creating a key is left to protect(). Once the old key is gone a new one can be made, but what
  // was sealed before stays closed.
  std::filesystem::remove(key_file());
  EXPECT_FALSE(data_protection::unprotect(*sealed).ok()) << "a lost key is not made anew on opening";
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  ASSERT_TRUE(data_protection::protect("x").ok());
  EXPECT_FALSE(data_protection::unprotect(*sealed).ok()) << "a new key does not open old data";

}

// Recognition looks at the form and needs no key: with its last byte changed the text still counts
// as sealed although it cannot be opened. That keeps a broken seal apart from text that was never
// sealed.
TEST_F(DataProtectionFallback, TheSealedFormIsRecognisedWhetherOrNotItOpens) {
  auto sealed = data_protection::protect("secret");
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(data_protection::is_protected(*sealed));
  std::string altered = *sealed;
  altered.back() ^= 1;
  EXPECT_TRUE(data_protection::is_protected(altered));
  EXPECT_FALSE(data_protection::is_protected("plain cookie text"));
  EXPECT_FALSE(data_protection::is_protected(sealed->substr(0, 20)));
}

// "short" is 5 bytes where 32 are needed. One protect() call moves the file aside, makes a new key
// and seals with it, so the caller sees no error.
TEST_F(DataProtectionFallback, ADamagedKeyFileIsKeptAsideNotOverwritten) {
  std::filesystem::create_directories(velmora_dir());
  std::ofstream(key_file(), std::ios::trunc) << "short";
  auto sealed = data_protection::protect("x");
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_EQ(*data_protection::unprotect(*sealed), "x");
  std::ifstream aside(velmora_dir() / "data_protection.key.corrupt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "short");
  EXPECT_TRUE(logs.contains("[数据保护] 密钥文件无法使用（大小不是 32 字节），已移至: "));
}

}  // namespace
