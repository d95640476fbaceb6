/*
 * Calls the program's commands as a page does, by name with JSON arguments, and compares the
 * answer with what the call left behind: config.json, emitted events, log lines and the windows'
 * operations. The fixture brings up the commands and the page windows, so a test sets the stage
 * first, then calls. Later tests also write through the notifying helpers and from other threads,
 * where the configuration lock decides who goes first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "core_fixture.h"
#include "framework/autostart.h"
#include "core/config/app_state.h"
#include "core/config/config_json.h"
#include "core/config/config_update.h"
#include "platform/json_text.h"
#include "platform/win32/simulated_desktop.h"

namespace velmora::test {
namespace {

using config::AppConfig;

// The compact form, as get_config answers and events carry it. The file holds the to_json_pretty
// form, so the two never compare equal as text.
const std::string kDefaultCompact = config::to_json(AppConfig::defaults());

// Calls go out from the control window; a test that does without start() has to open a window of
// its own and name it in app().call.
class AppCommands : public CoreTest {
 protected:
  // On success text is JSON, so a string answer keeps its quotes ("\"wallpaper_only\""); on
  // failure it is the bare message.
  fw::headless::CallOutcome call(const std::string& name, const std::string& args = "{}") {
    return app().call("control", name, args);
  }
  void start() {
    start_commands();
    page_window("control");
    page_window("wallpaper", "wallpaper/index.html");
  }
  // A record as a page builds it, with its own startup_behavior.
  static std::string new_config(const std::string& theme, const char* startup) {
    AppConfig c = AppConfig::defaults();
    c.theme = theme;
    c.wallpaper_type = "countdown";
    c.wallpaper_url = "../countdown/countdown-display.html?mode=countdown";
    // Often unlike the stored value on purpose, so that a test can see which of the two was kept.
    c.startup_behavior = startup;
    return R"({"newConfig":)" + config::to_json(c) + "}";
  }
  // Payloads in the order they were emitted, one for each emit however many windows listen, and
  // also when none does. What a single window heard is in app().delivered.
  std::vector<std::string> changes() {
    std::vector<std::string> out;
    for (const auto& e : app().emitted())
      if (e.event == "config-changed") out.push_back(e.payload_json);
    return out;
  }
};

TEST_F(AppCommands, WithoutAFileTheDefaultsAnswerAndNothingIsWritten) {
  start();
  auto got = call("get_config");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.text, kDefaultCompact);
  EXPECT_EQ(call("get_startup_behavior").text, "\"wallpaper_only\"");
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  // A missing file is an ordinary start, not an error worth a line.
  EXPECT_TRUE(log_->error_lines().empty());
}

TEST_F(AppCommands, SaveConfigKeepsTheStoredStartupBehaviorAndTellsEveryWindow) {
  start();
  ASSERT_TRUE(app().listen("control", "config-changed").ok());
  ASSERT_TRUE(app().listen("wallpaper", "config-changed").ok());
  // The page asks for show_control, but this command keeps the field from the store, so
  // wallpaper_only must come out below. Changing it is left to save_startup_behavior.
  auto saved = call("save_config", new_config("light", "show_control"));
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(saved.text, "null");

  auto stored = config::from_json_text(read_config());
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->theme, "light");
  EXPECT_EQ(stored->startup_behavior, "wallpaper_only");
  EXPECT_EQ(read_config(), config::to_json_pretty(*stored));
  // The event carries the record as stored, not as sent: a page that took its own copy for the
  // truth would show the wrong startup behaviour.
  ASSERT_EQ(changes(), std::vector<std::string>{config::to_json(*stored)});
  for (const char* window : {"control", "wallpaper"}) {
    auto heard = app().delivered(window);
    ASSERT_EQ(heard.size(), 1u) << window;
    EXPECT_EQ(heard[0].payload_json, config::to_json(*stored));
  }

  // A stored "show_control" survives a page that sends none.
  ASSERT_TRUE(call("save_startup_behavior", R"({"behavior":"show_control"})").ok);
  // The "x" never reaches the command, since the field is erased before the call. The record must
  // be accepted without it.
  Json without = Json::parse(new_config("dark", "x"))["newConfig"];
  without.erase("startup_behavior");
  ASSERT_TRUE(call("save_config", Json{{"newConfig", without}}.dump()).ok);
  EXPECT_EQ(config::from_json_text(read_config())->startup_behavior, "show_control");
  EXPECT_EQ(call("get_startup_behavior").text, "\"show_control\"");
}

TEST_F(AppCommands, SmallSavesChangeOneFieldAndSendNoEvent) {
  start();
  ASSERT_TRUE(call("save_theme", R"({"theme":"light"})").ok);
  ASSERT_TRUE(call("save_bilibili_mode", R"({"mode":"interactive"})").ok);
  ASSERT_TRUE(call("save_startup_behavior", R"({"behavior":"show_control"})").ok);
  // Built up field by field: each save has to read the record, change its own field and keep what
  // the saves before it wrote.
  AppConfig expected = AppConfig::defaults();
  expected.theme = "light";
  expected.bilibili_mode = "interactive";
  expected.startup_behavior = "show_control";
  EXPECT_EQ(read_config(), config::to_json_pretty(expected));
  EXPECT_EQ(call("get_config").text, config::to_json(expected));
  EXPECT_TRUE(changes().empty());
  // Three saves but one line: the theme and the mode are saved silently.
  EXPECT_EQ(log_->lines(), std::vector<std::string>{"启动行为已保存: show_control"});
}

TEST_F(AppCommands, AnUnreadableFileIsReportedByReadersAndReplacedBySavers) {
  start();
  // The byte FF cannot occur in UTF-8, so reading fails before any JSON is parsed. This is a
  // different case from readable text that is no valid record, which reads as defaults.
  const std::string bad = "{\"version\":\"\xFF\"}";
  write_config(bad);
  const char* const utf8 = "stream did not contain valid UTF-8";
  for (auto [name, args] : {std::pair{"get_config", "{}"}, {"save_theme", R"({"theme":"light"})"},
                            {"save_bilibili_mode", R"({"mode":"normal"})"}}) {
    // The two small saves belong with the readers here: they need the old record to change one
    // field in it, so they fail with the read error and leave the file as it was, rather than put
    // defaults in its place.
    auto out = call(name, args);
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.text, utf8) << name;
    EXPECT_EQ(read_config(), bad) << name;
  }
  // This reader has no error to give: it falls back on the default behaviour.
  EXPECT_EQ(call("get_startup_behavior").text, "\"wallpaper_only\"");

  // Unlike the small saves above, this one starts from the defaults when the old record cannot be
  // read, and so replaces the file.
  ASSERT_TRUE(call("save_startup_behavior", R"({"behavior":"show_control"})").ok);
  AppConfig expected = AppConfig::defaults();
  expected.startup_behavior = "show_control";
  EXPECT_EQ(read_config(), config::to_json_pretty(expected));

  write_config(bad);
  ASSERT_TRUE(call("save_config", new_config("light", "show_control")).ok);
  auto stored = config::from_json_text(read_config());
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->theme, "light");
  // With no stored value to keep, the default is taken, still not the page's show_control.
  EXPECT_EQ(stored->startup_behavior, "wallpaper_only");
}

TEST_F(AppCommands, AnUnparsableFileReadsAsDefaultsWithOneErrorLine) {
  start();
  // Valid JSON without the required version; column 2 is the closing brace, where the object ends
  // without it.
  write_config("{}");
  EXPECT_EQ(call("get_config").text, kDefaultCompact);
  EXPECT_EQ(log_->error_lines(),
            std::vector<std::string>{"配置文件解析失败，使用默认配置: missing field `version` at line 1 column 2"});
  // Answering with defaults must not write them over the user's file.
  EXPECT_EQ(read_config(), "{}");
}

TEST_F(AppCommands, ASaveErrorIsTheAnswerAndNoEventIsSent) {
  start();
  // Without its folder the file cannot be written, and a save does not make the folder again.
  std::filesystem::remove_all(config_path().parent_path());
  const std::string gone = "No such file or directory (os error 2)";
  auto out = call("save_config", new_config("light", "show_control"));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, gone);
  EXPECT_TRUE(changes().empty());
  auto startup = call("save_startup_behavior", R"({"behavior":"show_control"})");
  EXPECT_EQ(startup.text, gone);
  // The line that reports a saved startup behaviour may come only after the write has succeeded.
  EXPECT_TRUE(log_->lines().empty());
  EXPECT_EQ(call("save_theme", R"({"theme":"light"})").text, gone);
}

// What save_config stores must read back: a record nested deeper than the file's
// reader allows (127 levels, the record itself the first) is refused when saved,
// by the framework's one limit for every page argument, and one nested far deeper
// does not bring the program down.
TEST_F(AppCommands, SaveConfigRefusesWhatTheReaderWouldRefuse) {
  start();
  // A good file first, so that a refused save can be seen to leave it untouched.
  ASSERT_TRUE(call("save_config", new_config("light", "wallpaper_only")).ok);
  const std::string before = read_config();
  // The record, components and the component take three levels; style the rest.
  auto with_style_depth = [](std::size_t depth) {
    std::string style = std::string(depth, '[') + std::string(depth, ']');
    std::string record = config::to_json(AppConfig::defaults());
    // The 8 is the length of "style": with its quotes and colon, so at is where the value begins.
    // The end is found by the data key that follows it. Only the first component is changed, the
    // one read back below.
    auto at = record.find("\"style\":") + 8;
    auto end = record.find(",\"data\":", at);
    return R"({"newConfig":)" + record.replace(at, end - at, style) + "}";
  };
  // 125 is the first depth refused: 3 + 125 = 128 levels. With 124 the sum is 127, the limit
  // itself.
  for (std::size_t depth : {std::size_t(125), std::size_t(30000)}) {
    auto refused = call("save_config", with_style_depth(depth));
    ASSERT_TRUE(refused.settled) << depth;
    EXPECT_FALSE(refused.ok) << depth;
    EXPECT_EQ(refused.text,
              "invalid args for command `save_config`: the arguments nest deeper than 127 levels")
        << depth;
    EXPECT_EQ(read_config(), before) << depth;
  }
  // At the limit it is saved, and read back as saved.
  auto saved = call("save_config", with_style_depth(124));
  ASSERT_TRUE(saved.ok) << saved.text;
  auto back = config::from_json_text(read_config());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(json::write_json(back->components[0].style),
            std::string(124, '[') + std::string(124, ']'));
  // The same count for the particle settings, one level below the record.
  auto with_particle_depth = [](std::size_t depth) {
    // Relies on the defaults having no particle settings: the null is what gets replaced.
    std::string record = config::to_json(AppConfig::defaults());
    auto at = record.find("\"particle_config\":null");
    record.replace(at, std::string("\"particle_config\":null").size(),
                   "\"particle_config\":" + std::string(depth, '[') + std::string(depth, ']'));
    return R"({"newConfig":)" + record + "}";
  };
  // Only the record lies above these settings, so 1 + 126 = 127 levels still fit and read back,
  // and 1 + 127 = 128 are refused.
  EXPECT_TRUE(call("save_config", with_particle_depth(126)).ok);
  EXPECT_TRUE(config::from_json_text(read_config()).ok());
  EXPECT_FALSE(call("save_config", with_particle_depth(127)).ok);
}

TEST_F(AppCommands, OpenControlWindowRestoresShowsRaisesAndFocuses) {
  start();
  // Minimised first, so that the command has something to undo.
  ASSERT_TRUE(app().user_minimize("control").ok());
  ASSERT_TRUE(call("open_control_window").ok);
  auto w = app().window("control");
  ASSERT_TRUE(w);
  // Always-on-top is switched on and off again to lift the window above the others without leaving
  // it pinned there; the order matters, and the flag must end up false.
  EXPECT_EQ(w->operations, (std::vector<std::string>{"unminimize", "show", "set_always_on_top(true)",
                                                     "set_always_on_top(false)", "set_focus"}));
  EXPECT_TRUE(w->visible && w->focused && !w->minimized && !w->always_on_top);

  ASSERT_TRUE(call("close_control_window").ok);
  EXPECT_FALSE(app().window("control")->visible);
  // Closing only hides the window, so the same one can be shown again.
  EXPECT_FALSE(app().window("control")->destroyed);
}

TEST_F(AppCommands, WallpaperShowAndHide) {
  start();
  ASSERT_TRUE(call("hide_wallpaper_window").ok);
  EXPECT_FALSE(app().window("wallpaper")->visible);
  ASSERT_TRUE(call("show_wallpaper_window").ok);
  EXPECT_TRUE(app().window("wallpaper")->visible);
  // The whole list is compared: neither command may do more to the window, such as take the focus.
  EXPECT_EQ(app().window("wallpaper")->operations, (std::vector<std::string>{"hide", "show"}));
}

TEST_F(AppCommands, WindowCommandsSkipMissingWindows) {
  // Not start(), which would open the very windows that have to be missing. The other window is
  // there only to call from.
  start_commands();
  page_window("other");
  for (const char* name : {"open_control_window", "close_control_window", "show_wallpaper_window",
                           "hide_wallpaper_window"}) {
    auto out = app().call("other", name);
    EXPECT_TRUE(out.ok) << name;
    EXPECT_EQ(out.text, "null");
  }
}

TEST_F(AppCommands, VersionAndAudioAnswers) {
  struct Case {
    unsigned build;
    std::string version;
    std::string support;
  };
  // The two sides of the threshold: 26100 is the first build with interactive mode, 26099 the last
  // without. The last element of the version answer is the same flag.
  for (const Case& c : {Case{26100, "[10,0,26100,true]", "true"}, Case{26099, "[10,0,26099,false]", "false"}}) {
    on_build(c.build);
    start();
    EXPECT_EQ(call("get_windows_version").text, c.version);
    EXPECT_EQ(call("check_interactive_mode_support").text, c.support);
    EXPECT_EQ(call("get_audio_spectrum").text, "[0.1,0.2,0.3,0.4,0.5,0.4,0.3,0.2]");
    // Done by hand so that the next build, and the failing call after the loop, start on a fresh
    // fixture.
    TearDown();
    SetUp();
  }
  win32::sim::DesktopOptions failing;
  failing.version.kind = win32::sim::VersionAnswer::Kind::CallFails;
  win32::sim::reset(failing);
  start();
  // When Windows gives no version, a fixed one stands in, and its build is below the threshold.
  EXPECT_EQ(call("get_windows_version").text, "[10,0,19041,false]");
}

TEST_F(AppCommands, AutostartEntryCarriesTheArgument) {
  start();
  EXPECT_EQ(call("is_autostart_enabled").text, "false");
  ASSERT_TRUE(call("enable_autostart").ok);
  EXPECT_EQ(call("is_autostart_enabled").text, "true");
  std::ifstream entry(fw::autostart::entry_path());
  std::string text((std::istreambuf_iterator<char>(entry)), {});
  // The space before the flag matters: it makes it an argument of its own rather than the tail of
  // the path.
  EXPECT_NE(text.find(" --autostart"), std::string::npos) << text;
  ASSERT_TRUE(call("disable_autostart").ok);
  EXPECT_EQ(call("is_autostart_enabled").text, "false");
  EXPECT_EQ(log_->lines(), (std::vector<std::string>{"自启动已启用", "自启动已禁用"}));

  // The entry's folder cannot be made: the plugin's text behind the prefix.
  std::filesystem::path folder = fw::autostart::entry_path().parent_path();
  std::filesystem::remove_all(folder);
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // call.
  std::ofstream(folder) << "a file in the folder's place";
  auto failed = call("enable_autostart");
  EXPECT_FALSE(failed.ok);
  // rfind from position 0 can match only at the start, so this tests for the prefix; the size
  // check below makes sure that a reason follows it.
  EXPECT_EQ(failed.text.rfind("启用自启动失败: ", 0), 0u) << failed.text;
  EXPECT_GT(failed.text.size(), std::string("启用自启动失败: ").size());
}

// The helpers other writers of config.json use (the video-site sync, setting a
// downloaded video as the wallpaper).
TEST_F(AppCommands, NotifyingHelpersSaveUnderTheLockAndAnnounce) {
  start();
  auto& state = config::app_state(app());
  // change_config_and_notify starts from the defaults when the file is unreadable, where
  // save_theme would answer with an error.
  write_config("{\"version\":\"\xFF\"}");
  ASSERT_TRUE(config::change_config_and_notify(app(), state, [](AppConfig& c) {
                c.wallpaper_type = "custom";
              }).ok());
  AppConfig expected = AppConfig::defaults();
  expected.wallpaper_type = "custom";
  EXPECT_EQ(read_config(), config::to_json_pretty(expected));

  // Differs from the stored record in type and components, to show that it replaces the record
  // whole and merges nothing.
  AppConfig fresh = AppConfig::defaults();
  fresh.wallpaper_type = "bilibili_video";
  fresh.components.clear();
  ASSERT_TRUE(config::save_config_and_notify(app(), state, fresh).ok());
  EXPECT_EQ(read_config(), config::to_json_pretty(fresh));
  EXPECT_EQ(changes(), (std::vector<std::string>{config::to_json(expected), config::to_json(fresh)}));

  // From a runtime thread while the loop answers commands: each write whole.
  std::thread writer([&] {
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(config::change_config_and_notify(app(), state, [](AppConfig& c) { c.theme = "light"; }).ok());
    }
  });
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(call("save_theme", R"({"theme":"dark"})").ok);
  writer.join();
  // Which theme came last depends on how the threads interleaved, so only a readable file can be
  // asked for.
  EXPECT_TRUE(config::from_json_text(read_config()).ok());

  // The guard is destroyed while the exception unwinds, which poisons the lock. Later saves must
  // then get an error, not a hang or a silent write.
  try {
    auto guard = state.config_manager.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  auto refused = config::save_config_and_notify(app(), state, fresh);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "poisoned lock: another task failed inside");
  // Two from the first helpers and 20 from the writer thread. The 20 save_theme calls announce
  // nothing, and neither does the refused save.
  EXPECT_EQ(changes().size(), 22u);
}

TEST_F(AppCommands, ExitAppAsksForExitWithCodeZero) {
  start();
  EXPECT_EQ(call("exit_app").text, "null");
  // The command is answered first, and the loop then ends with this code.
  EXPECT_EQ(app().wait_exit(), 0);
}

// While a save waits for the disk (here: for the configuration lock the test holds),
// the loop goes on, the page hears nothing yet, and the saves then land in the order
// they were made.
TEST_F(AppCommands, SavesRunOffTheLoopAndLandInTheOrderTheyWereMade) {
  start();
  ASSERT_TRUE(app().listen("control", "config-changed").ok());
  std::future<fw::headless::CallOutcome> first, second, third, read;
  // An optional, so that the lock can be let go at a chosen moment by reset() instead of at the
  // end of the scope.
  std::optional<decltype(config::app_state(app()).config_manager.lock())> held;
  held.emplace(config::app_state(app()).config_manager.lock());
  ASSERT_TRUE(*held);
  // The pages call from a thread of their own: a save that held the loop would hold
  // these calls too, and the test would see that instead of hanging on it.
  std::promise<void> all_taken;
  std::thread pages([&] {
    first = app().call_async("control", "save_config", new_config("first", "show_control"));
    second = app().call_async("control", "save_config", new_config("second", "show_control"));
    // The other rows of the store wait their turn off the loop as well.
    third = app().call_async("control", "save_theme", R"({"theme":"third"})");
    read = app().call_async("control", "get_config", "{}");
    all_taken.set_value();
  });
  // Ready only if all four calls were taken while the lock was held. The ten seconds are a bound
  // for the failing case, not a wait in the good one.
  bool loop_went_on = all_taken.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  auto ready = [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  // The futures may be looked at only once the promise is set; before that the other thread could
  // still be assigning them.
  bool answered_early = loop_went_on && (ready(first) || ready(second) || ready(third) || ready(read));
  // Released and joined before the first assertion that can leave the test: the waiting saves need
  // the lock to finish, and destroying a thread that is not joined would end the program.
  held.reset();
  pages.join();
  ASSERT_TRUE(loop_went_on) << "the loop waited for the save";
  EXPECT_FALSE(answered_early) << "a page heard back before its file was on disk";
  EXPECT_TRUE(first.get().ok);
  EXPECT_TRUE(second.get().ok);
  EXPECT_TRUE(third.get().ok);
  auto stored = config::from_json_text(read_config());
  ASSERT_TRUE(stored) << stored.error();
  // The save made last wins, and it changes the theme in the record the second save stored.
  EXPECT_EQ(stored->theme, "third");
  auto answered = read.get();
  ASSERT_TRUE(answered.ok);
  // The read was asked for last, so it must see all three saves and not the record from before
  // them.
  EXPECT_EQ(Json::parse(answered.text)["theme"], "third");
  std::vector<std::string> themes;
  for (const auto& change : changes()) themes.push_back(Json::parse(change)["theme"].get<std::string>());
  // save_theme sends no event, so third is missing here although it is in the file.
  EXPECT_EQ(themes, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace velmora::test
