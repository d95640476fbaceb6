/*
 * Checks the desktop entry that starts the program at login: where it is written, what it
 * contains, and how its Exec line is quoted. The file tests redirect the configuration folder with
 * TempHome before calling enable, disable or is_enabled, so the user's real autostart folder is
 * not touched.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/autostart.h"
#include "support/temp_home.h"

namespace velmora::fw {
namespace {

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Autostart, EntryFollowsXdgConfigHomeAndCarriesTheArguments) {
  test::TempHome home;
  auto expected = home.data() / "autostart" / "velmora-desktop.desktop";
  EXPECT_EQ(autostart::entry_path(), expected);
  EXPECT_EQ(autostart::is_enabled().value(), false);

  ASSERT_TRUE(autostart::enable("/opt/velmora/velmora-desktop", {"--autostart"}));
  EXPECT_TRUE(autostart::is_enabled().value());
  std::string text = read(expected);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  // The newlines on both sides make this match a whole line, so nothing may follow the argument.
  EXPECT_NE(text.find("\nExec=/opt/velmora/velmora-desktop --autostart\n"), std::string::npos);

  // Enabling again replaces the entry; disabling twice is fine.
  ASSERT_TRUE(autostart::enable("/opt/velmora/velmora-desktop", {"--autostart"}));
  ASSERT_TRUE(autostart::disable());
  EXPECT_FALSE(std::filesystem::exists(expected));
  EXPECT_TRUE(autostart::disable());
  EXPECT_EQ(autostart::is_enabled().value(), false);
}

TEST(Autostart, ExecQuotesWhatTheDesktopEntryFormatReserves) {
  EXPECT_EQ(autostart::exec_line("/usr/bin/velmora", {"--autostart"}), "/usr/bin/velmora --autostart");
  // The space forces quotes around the program path, while the plain argument stays bare.
  EXPECT_EQ(autostart::exec_line("/home/a b/velmora", {"--autostart"}),
            "\"/home/a b/velmora\" --autostart");
  // Inside quotes: \" \` \$ \\ at the quoting level, each backslash doubled again
  // by the string escape of the file; % doubled for the field codes.
  EXPECT_EQ(autostart::exec_line("/x/a\"b$c`d\\e%f", {}), "\"/x/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\"");
}

TEST(Autostart, UnwritableFolderIsAnError) {
  test::TempHome home;
  std::filesystem::create_directories(home.data());
  // A regular file under this name keeps the folder from being created. The parent is made first
  // because ofstream would fail silently without it.
  std::ofstream(home.data() / "autostart") << "a file where the folder should be";
  auto status = autostart::enable("/usr/bin/velmora", {"--autostart"});
  EXPECT_FALSE(status);
  EXPECT_NE(status.error().find("autostart"), std::string::npos);
}

}  // namespace
}  // namespace velmora::fw
