/*
 * Runs ConfigManager against a throwaway home folder and compares its answers, the bytes on disk
 * and the captured log with exact expectations. A test builds TempHome first, because the
 * ConfigManager constructor creates its folder under that home, then plants or saves a config.json
 * and loads it. Text that is valid UTF-8 but no usable record yields the defaults plus one error
 * line, while a file that cannot be read as text yields an error result. The last two tests take
 * the lock around the manager in AppState and check when a throwing holder poisons it.
 */
#include "core/config/config_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/config/app_state.h"
#include "core/config/config_json.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace velmora::config {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) { return test::read_file(p); }

// Binary mode keeps planted bytes such as a byte-order mark or broken UTF-8 exact. The temporary
// stream closes at the end of the statement, so the file is complete before load opens it.
void put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// directory_iterator promises no order, so callers compare only the size or a list of one name.
std::vector<std::string> folder_entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(ConfigManager, PathsAndFolderCreation) {
  test::TempHome home;
  ConfigManager manager;
  EXPECT_EQ(manager.config_dir(), home.data() / "VelmoraDesktop");
  EXPECT_EQ(manager.config_path(), home.data() / "VelmoraDesktop" / "config.json");
  EXPECT_TRUE(fs::is_directory(manager.config_dir()));
}

// Each fixture of config.json: what load answers and what reaches standard error.
TEST(ConfigManager, LoadFixtures) {
  const std::string good = to_json_pretty(AppConfig::defaults());
  const std::string prefix = "配置文件解析失败，使用默认配置: ";
  // The root object, the components array and the component object are three levels already, so
  // 124 brackets in style reach 127.
  std::string depth127 = R"({"version":"1","theme":"t","wallpaper_type":"w","components":[{"id":"i","type_":"t","x":1,"y":1,"width":1,"height":1,"style":)" +
                         std::string(124, '[') + std::string(124, ']') +
                         R"(,"data":null}],"background":{"type_":"color","value":"v"}})";
  std::string depth128 = depth127;
  // The first "[[" and "]]" both lie inside style, so one more pair makes 128 levels. The text
  // before the brackets is 125 bytes long, so the 125th bracket, which opens level 128, stands at
  // column 250.
  depth128.insert(depth128.find("[["), "[");
  depth128.insert(depth128.find("]]"), "]");
  // An array is read as a record by position: theme is the second element, and the last three of
  // the nine may be left out.
  const std::string six = R"(["1.0.0","dark","clock",null,[],["color","#000000"]])";
  const std::string nine = R"(["1.0.0","light","clock",null,[],["color","#000000"],null,"show_control",null])";

  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    std::string load_error;           // empty: load succeeds
    std::string error_line;           // empty: standard error stays silent
    std::string theme = "dark";       // of the record answered
  };
  // Columns count bytes from 1. The second "version" key ends at 15 + 9 = 24; nine is 78 bytes
  // long, so a comma in place of its closing bracket puts the offending byte at 79. The "beyond
  // f64" file names theme "t" yet "dark" is expected, because the defaults replace the whole
  // record, not just the bad field.
  const Case cases[] = {
      {"missing file", std::nullopt, "", ""},
      {"saved defaults", good, "", ""},
      {"empty object", "{}", "", prefix + "missing field `version` at line 1 column 2"},
      {"byte-order mark", "\xEF\xBB\xBF" + good, "", prefix + "expected value at line 1 column 1"},
      {"duplicate key", R"({"version":"1","version":"2"})", "", prefix + "duplicate field `version` at line 1 column 24"},
      {"six elements", six, "", ""},
      {"nine elements", nine, "", "", "light"},
      {"ten elements", nine.substr(0, nine.size() - 1) + ",1]", "", prefix + "trailing characters at line 1 column 79"},
      {"trailing comma", nine.substr(0, nine.size() - 1) + ",]", "", prefix + "trailing comma at line 1 column 79"},
      {"wrong kind", R"({"version":1.0})", "", prefix + "invalid type: floating point `1.0`, expected a string at line 1 column 14"},
      {"depth 127", depth127, "", "", "t"},
      {"depth 128", depth128, "", prefix + "recursion limit exceeded at line 1 column 250"},
      {"beyond f64", R"({"version":"1","theme":"t","wallpaper_type":"w","components":[{"x":1e400}]})", "",
       prefix + "number out of range at line 1 column 72"},
      {"invalid UTF-8", "{\"version\":\"\xC3\x28\"}", "stream did not contain valid UTF-8", ""},
  };
  for (const auto& c : cases) {
    test::TempHome home;
    ConfigManager manager;
    if (c.file) put(manager.config_path(), *c.file);
    // Capturing starts after the manager is built, so the checks below see what load logs and
    // nothing from the constructor.
    test::LogCapture log;
    auto loaded = manager.load();
    if (c.load_error.empty()) {
      ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
      EXPECT_EQ(loaded->theme, c.theme) << c.name;
    } else {
      ASSERT_FALSE(loaded.ok()) << c.name;
      EXPECT_EQ(loaded.error(), c.load_error) << c.name;
    }
    auto errors = log.error_lines();
    if (c.error_line.empty()) {
      EXPECT_TRUE(errors.empty()) << c.name << ": " << (errors.empty() ? "" : errors[0]);
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{c.error_line}) << c.name;
    }
    EXPECT_TRUE(log.lines().empty()) << c.name;
    // Load never writes: the file is as it was (or still missing).
    if (c.file) {
      EXPECT_EQ(slurp(manager.config_path()), *c.file) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(manager.config_path())) << c.name;
    }
    // The count catches a stray file left beside config.json, which the content check above would
    // miss.
    EXPECT_EQ(folder_entries(manager.config_dir()).size(), c.file ? 1u : 0u) << c.name;
  }
}

TEST(ConfigManager, AFolderInTheFilesPlaceIsAReadError) {
  test::TempHome home;
  ConfigManager manager;
  // A folder can be opened by name but not read as a file; 21 is EISDIR on Linux.
  fs::create_directory(manager.config_path());
  auto loaded = manager.load();
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "Is a directory (os error 21)");
  auto saved = manager.save(AppConfig::defaults());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  EXPECT_EQ(folder_entries(manager.config_dir()), std::vector<std::string>{"config.json"});
}

TEST(ConfigManager, SaveWritesThePrettyFormAndLoadsItBack) {
  test::TempHome home;
  ConfigManager manager;
  AppConfig c = AppConfig::defaults();
  c.theme = "light";
  c.bilibili_mode = "interactive";
  c.particle_config = Json{{"count", 2000}, {"speed", 0.25}};
  // 0.1 has no exact binary form, so the equality after loading holds only if the written digits
  // read back to the same float.
  c.components[0].x = 0.1f;
  ASSERT_TRUE(manager.save(c).ok());
  EXPECT_EQ(slurp(manager.config_path()), to_json_pretty(c));
  auto back = manager.load();
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  // Rewriting replaces the whole file and leaves no temporary file behind.
  ASSERT_TRUE(manager.save(AppConfig::defaults()).ok());
  EXPECT_EQ(slurp(manager.config_path()), to_json_pretty(AppConfig::defaults()));
  EXPECT_EQ(folder_entries(manager.config_dir()), std::vector<std::string>{"config.json"});
}

TEST(ConfigManager, AnExtraKeyIsGoneAfterTheNextSave) {
  test::TempHome home;
  ConfigManager manager;
  std::string text = to_json_pretty(AppConfig::defaults());
  // Position 1 is just behind the opening brace, so the extra key comes first and its trailing
  // comma joins it to the keys that follow.
  text.insert(1, "\n  \"extra\": {\"keep\": [1, 2]},");
  put(manager.config_path(), text);
  auto loaded = manager.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(manager.save(*loaded).ok());
  EXPECT_EQ(slurp(manager.config_path()), to_json_pretty(AppConfig::defaults()));
}

TEST(ConfigManager, FolderDeletedWhileRunning) {
  test::TempHome home;
  ConfigManager manager;
  // With the folder gone, load answers as for a missing file, but save fails with ENOENT instead
  // of creating the folder again. Only a newly built manager brings it back.
  fs::remove_all(manager.config_dir());
  auto loaded = manager.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, AppConfig::defaults());
  auto saved = manager.save(AppConfig::defaults());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(manager.config_dir()));
  ConfigManager again;
  EXPECT_TRUE(fs::is_directory(again.config_dir()));
}

TEST(PoisonMutex, AHolderThatThrowsPoisonsTheLockForGood) {
  test::TempHome home;
  AppState state;
  {
    auto first = state.config_manager.lock();
    ASSERT_TRUE(first.ok());
  }
  // The guard is destroyed while the exception unwinds the block, and that is what poisons the
  // lock.
  EXPECT_THROW(
      {
        auto guard = state.config_manager.lock();
        ASSERT_TRUE(guard.ok());
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  // The second attempt shows that a refused lock does not clear the poison.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = state.config_manager.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

TEST(PoisonMutex, AnExceptionAlreadyInFlightDoesNotPoison) {
  // A guard taken and released inside a handler of another exception ends normally.
  test::TempHome home;
  AppState state;
  try {
    throw std::runtime_error("outer");
  } catch (const std::exception&) {
    // Once the handler is entered the outer exception counts as caught, so this guard is destroyed
    // by leaving the scope, not by unwinding.
    auto guard = state.config_manager.lock();
    ASSERT_TRUE(guard.ok());
  }
  EXPECT_TRUE(state.config_manager.lock().ok());
}

}  // namespace
}  // namespace velmora::config
