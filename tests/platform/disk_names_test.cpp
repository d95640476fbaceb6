/*
 * Checks how text becomes a file name that stays visible on disk, and that a move never overwrites
 * what is already there.
 */
#include "platform/disk_names.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_home.h"

using namespace velmora;

TEST(DiskNames, ControlCharactersGoThoseBetweenWordsAsABlank) {
  struct Case {
    // Controls that act as white space (tab, CR, LF, VT, FF, NEL) each become one blank, so CR LF
    // gives two. Others, such as ESC, NUL and DEL, vanish, which leaves "[31m" behind as plain
    // text.
    std::string text, name;
  } cases[] = {
      {"T\n[定时检查] FORGED\x1b[31mRED\x1b[0m\x01", "T [定时检查] FORGED[31mRED[0m"},
      {std::string("a\0b", 3), "ab"},
      {"tab\there\r\nnext\vx\fy", "tab here  next x y"},
      {"del\x7f" "c1\u0080\u009f nel\u0085end", "delc1 nel end"},
      // Not controls: the characters right after C1, and bytes that start no character
      // (left to the caller's own repair).
      {"\u00a0\u00e9 \xff\x85", "\u00a0\u00e9 \xff\x85"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(disk_names::without_control_characters(c.text), c.name) << c.text;
}

TEST(DiskNames, AStemThatWouldBeHiddenOrEmptyGetsAVisibleOne) {
  // Blanks go only along with leading dots: ". (1)" gives "(1)", while " x" keeps its blank.
  struct Case {
    std::string stem, visible;
  } cases[] = {
      {".", "video"}, {"..", "video"}, {"", "video"}, {". .. ", "video"}, {".hidden", "hidden"},
      {". (1)", "(1)"}, {"a.b.", "a.b."}, {" x", " x"},
  };
  for (const auto& c : cases) EXPECT_EQ(disk_names::visible_stem(c.stem, "video"), c.visible) << c.stem;
}

TEST(DiskNames, AMoveNeverReplacesAnEntry) {
  test::TempHome home;
  auto dir = home.home();
  test::write_file(dir / "new", "new");
  test::write_file(dir / "taken", "old");
  // A taken target is no error: the result is ok and holds false.
  auto refused = disk_names::move_without_replacing(dir / "new", dir / "taken");
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_FALSE(*refused);
  EXPECT_EQ(test::read_file(dir / "taken"), "old");
  auto moved = disk_names::move_without_replacing(dir / "new", dir / "free");
  ASSERT_TRUE(moved.ok()) << moved.error();
  EXPECT_TRUE(*moved);
  EXPECT_EQ(test::read_file(dir / "free"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / "new"));
  // A missing source is an error, unlike a taken target.
  EXPECT_FALSE(disk_names::move_without_replacing(dir / "gone", dir / "elsewhere").ok());
}
