/*
 * Checks that files are replaced whole with the right permissions, and that text files are read
 * whole or refused. The tests share a fixture that gives each one an empty folder and a fixed
 * umask. They compare contents, modes and the folder's listing afterwards, so a leftover temporary
 * file shows up as well as a wrong result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/text_file.h"
#include "support/files.h"
#include "support/temp_home.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

// Keeps only the permission bits: a regular file's 0100644 comes back as 0644. The zeroed struct
// makes a failed stat read as mode 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Sorted because a directory iterator promises no order, and the tests compare whole lists.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The umask belongs to the whole process. Fixing it keeps the expected modes independent of
    // the environment, and the old one is kept for TearDown to put back.
    old_umask_ = ::umask(022);
    fs::create_directory(dir);
  }
  void TearDown() override { ::umask(old_umask_); }
  test::TempHome home;
  // Must stay below home, since members are initialised in the order of their declaration and this
  // one uses it.
  fs::path dir = home.home() / "files";
  mode_t old_umask_ = 0;
};

TEST_F(FilesTest, AWriteReplacesTheWholeFileWithTheModeItsAccessAsks) {
  struct Case {
    atomic_file::Access access;
    unsigned mode;
  };
  for (auto c : {Case{atomic_file::Access::Usual, 0644u}, Case{atomic_file::Access::OwnerOnly, 0600u}}) {
    auto path = dir / "state.json";
    // The old file is longer and more open: nothing of it survives, not even its mode.
    test::write_file(path, std::string(5000, 'o'));
    // Set explicitly because the umask of 022 would otherwise hold a new file to 0644, the very
    // mode the Usual case expects, and a mode carried over would go unnoticed.
    fs::permissions(path, fs::perms(0666), fs::perm_options::replace);
    // The length is given because the text holds a NUL: 3 + 1 + 5 = 9 bytes must all arrive.
    std::string bytes("new\0bytes", 9);
    ASSERT_TRUE(atomic_file::write(path, bytes, c.access).ok());
    EXPECT_EQ(test::read_file(path), bytes);
    EXPECT_EQ(mode_of(path), c.mode);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"state.json"}) << "no temporary file is left";
    fs::remove(path);
  }
}

TEST_F(FilesTest, AFailedWriteNamesTheCauseAndLeavesTheFolderAsItWas) {
  struct Case {
    fs::path path;
    std::string error;
  };
  // A folder with something in it stands where the file should go, so the write can neither
  // replace it nor empty it.
  fs::create_directory(dir / "taken");
  test::write_file(dir / "taken" / "inside", "kept");
  for (const auto& c : {Case{dir / "missing" / "config.json", "No such file or directory (os error 2)"},
                        Case{dir / "taken", "Is a directory (os error 21)"}}) {
    for (auto access : {atomic_file::Access::Usual, atomic_file::Access::OwnerOnly}) {
      auto written = atomic_file::write(c.path, "{}", access);
      ASSERT_FALSE(written.ok()) << c.path;
      EXPECT_EQ(written.error(), c.error);
      // Also shows that the missing parent folder was not created on the way.
      EXPECT_EQ(entries(dir), std::vector<std::string>{"taken"});
      EXPECT_EQ(test::read_file(dir / "taken" / "inside"), "kept");
    }
  }
}

TEST_F(FilesTest, ATextFileIsReadWholeAndMustBeUtf8) {
  // With the last line this makes 200007 bytes, and the multi-byte characters come at the very
  // end, where a short read would lose them.
  std::string big(200000, 'x');
  big += "中文\n";
  test::write_file(dir / "big.txt", big);
  // In UTF-8 the byte E9 opens a sequence of three bytes, but here the text ends right after it.
  test::write_file(dir / "latin1.txt", "caf\xE9");
  test::write_file(dir / "empty.txt", "");
  fs::create_directory(dir / "folder");

  auto read = text_file::read(dir / "big.txt");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, big);
  auto empty = text_file::read(dir / "empty.txt");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(*empty, "");

  struct Case {
    std::string name;
    std::string error;
  };
  for (const auto& c : {Case{"latin1.txt", "stream did not contain valid UTF-8"},
                        Case{"gone.txt", "No such file or directory (os error 2)"},
                        Case{"folder", "Is a directory (os error 21)"}}) {
    auto failed = text_file::read(dir / c.name);
    ASSERT_FALSE(failed.ok()) << c.name;
    EXPECT_EQ(failed.error(), c.error) << c.name;
  }
}

}  // namespace
