/*
 * Checks how a page's call travels through the command table: its arguments are parsed and
 * converted, the row's body runs on the loop or on the runtime, and the reply or rejection comes
 * back as text. The fixture adds a few echoing rows, starts the app with only its commands and
 * opens one window. Tests then call by name with raw JSON and compare the exact text, and some add
 * probe rows to see where and whether a body ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_fixture.h"
#include "framework/page_calls.h"
#include "core/config/app_state.h"
#include "platform/async_runtime.h"

namespace velmora::test {
namespace {

class Dispatch : public CoreTest {
 protected:
  // The base must run first because it creates what start_commands needs, and the window can only
  // be built once the app has started.
  void SetUp() override {
    CoreTest::SetUp();
    // Rows shaped like neighbours' commands, to read their arguments.
    table_.add("search_bili_videos", ipc::Mode::Async, [](const ipc::Args& a, ipc::Call&) {
      // The two reads are separate statements so that their order is fixed: when both arguments
      // are bad, the error names keyword.
      auto keyword = a.text("keyword");
      auto page = a.i32("page");
      return ipc::Reply::value(Json::array({keyword, page}));
    });
    table_.add("set_wallpaper_click_through", ipc::Mode::Sync, [](const ipc::Args& a, ipc::Call&) {
      return ipc::Reply::value(a.boolean("enable"));
    });
    table_.add("send_sms_code", ipc::Mode::Async, [](const ipc::Args& a, ipc::Call&) {
      return ipc::Reply::value(a.u32("cid"));
    });
    start_commands();
    page_window("control");
  }

  // Sends args as raw text, so tests can also pass JSON that is malformed or not an object.
  fw::headless::CallOutcome call(const std::string& name, const std::string& args) {
    return app().call("control", name, args);
  }
};

// Pins the full rejection text, since the key, the command and the reason are all part of what the
// page receives.
TEST_F(Dispatch, ArgumentErrorsCarryTheKeyTheCommandAndTheReason) {
  struct Case {
    const char* command;
    const char* args;
    std::string rejection;
  };
  // The page numbers sit one step outside the i32 range, which runs from -2147483648 to
  // 2147483647. They are reported as an invalid value, while 1.5 is an invalid type because it is
  // not an integer at all.
  const Case cases[] = {
      {"save_config", R"({"config":{}})",
       "invalid args `newConfig` for command `save_config`: command save_config missing required key newConfig"},
      {"set_wallpaper_click_through", R"({"enable":"true"})",
       "invalid args `enable` for command `set_wallpaper_click_through`: invalid type: string \"true\", expected a boolean"},
      {"search_bili_videos", R"({"keyword":"a","page":2147483648})",
       "invalid args `page` for command `search_bili_videos`: invalid value: integer `2147483648`, expected i32"},
      {"search_bili_videos", R"({"keyword":"a","page":-2147483649})",
       "invalid args `page` for command `search_bili_videos`: invalid value: integer `-2147483649`, expected i32"},
      {"search_bili_videos", R"({"keyword":"a","page":1.5})",
       "invalid args `page` for command `search_bili_videos`: invalid type: floating point `1.5`, expected i32"},
      // Row order decides: keyword is read before page.
      {"search_bili_videos", R"({"keyword":5})",
       "invalid args `keyword` for command `search_bili_videos`: invalid type: integer `5`, expected a string"},
      {"search_bili_videos", R"({"page":"x"})",
       "invalid args `keyword` for command `search_bili_videos`: command search_bili_videos missing required key keyword"},
      {"search_bili_videos", R"({"keyword":null,"page":1})",
       "invalid args `keyword` for command `search_bili_videos`: invalid type: null, expected a string"},
      {"send_sms_code", R"({"cid":-1})",
       "invalid args `cid` for command `send_sms_code`: invalid value: integer `-1`, expected u32"},
      {"send_sms_code", R"({"cid":[86]})",
       "invalid args `cid` for command `send_sms_code`: invalid type: sequence, expected u32"},
      {"save_config", R"({"newConfig":{"version":"1"}})",
       "invalid args `newConfig` for command `save_config`: missing field `theme`"},
      {"save_config", R"({"newConfig":"{}"})",
       "invalid args `newConfig` for command `save_config`: invalid type: string \"{}\", expected struct AppConfig"},
      {"save_theme", R"({"theme":{"a":1}})",
       "invalid args `theme` for command `save_theme`: invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto out = call(c.command, c.args);
    // Stops at a call that got no answer, as its ok and text would say nothing about the
    // rejection.
    ASSERT_TRUE(out.settled) << c.command << " " << c.args;
    EXPECT_FALSE(out.ok) << c.command << " " << c.args;
    EXPECT_EQ(out.text, c.rejection) << c.args;
  }
  // Nothing was saved by the refused calls.
  EXPECT_FALSE(std::filesystem::exists(config_path()));
}

// Uses the largest values that still fit, 2147483647 for i32 and 4294967295 for u32, as the
// counterpart of the refused ones.
TEST_F(Dispatch, GoodArgumentsRunAndExtraKeysAreIgnored) {
  auto search = call("search_bili_videos", R"({"keyword":"猫","page":2147483647,"extra":true})");
  EXPECT_TRUE(search.ok);
  EXPECT_EQ(search.text, R"(["猫",2147483647])");
  EXPECT_EQ(call("set_wallpaper_click_through", R"({"enable":true})").text, "true");
  EXPECT_EQ(call("send_sms_code", R"({"cid":4294967295})").text, "4294967295");
  // A command that reads no arguments accepts any valid JSON, even when it is an array or null
  // instead of an object.
  for (const char* args : {"{}", R"({"anything":[1,2]})", "[]", "null"}) {
    auto volume = call("get_audio_volume", args);
    EXPECT_TRUE(volume.ok);
    EXPECT_EQ(volume.text, "0.5") << args;
  }
}

// A page's text that is not JSON (a lone surrogate, a number beyond every float,
// a cut-off text) never runs the command as if it had sent no arguments.
TEST_F(Dispatch, ArgumentsThatDoNotParseAreRefusedNamingTheCommand) {
  // Counts runs of a body that reads no arguments. Its refusal therefore cannot come from a failed
  // read and must happen before the body is entered.
  std::atomic<int> ran{0};
  table_.add("probe_no_args", ipc::Mode::Sync, [&](const ipc::Args&, ipc::Call&) {
    ++ran;
    return ipc::Reply::null();
  });
  // Covers a high surrogate alone, a low surrogate alone, and 1e400, which is past the largest
  // double of about 1.8e308. Both commands with and without arguments must refuse.
  const std::pair<const char*, const char*> cases[] = {
      {"search_bili_videos", R"({"keyword":"\ud800","page":1})"},
      {"save_theme", R"({"theme":"\udc00x"})"},
      {"probe_no_args", R"({"a":"\ud83d"})"},
      {"probe_no_args", R"({"a":1e400})"},
      {"get_audio_volume", R"({"a":)"},
  };
  for (const auto& [name, args] : cases) {
    auto out = call(name, args);
    ASSERT_TRUE(out.settled) << args;
    EXPECT_FALSE(out.ok) << args;
    // Only the fixed prefix is compared. The parser's own detail after it may change wording but
    // must not be empty.
    std::string prefix = std::string("invalid args for command `") + name + "`: the arguments are not JSON: ";
    EXPECT_EQ(out.text.substr(0, prefix.size()), prefix) << out.text;
    EXPECT_GT(out.text.size(), prefix.size()) << out.text;
  }
  EXPECT_EQ(ran, 0);
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  // A surrogate pair is a character like any other.
  EXPECT_EQ(call("search_bili_videos", R"({"keyword":"\ud83c\udf89","page":1})").text, R"(["🎉",1])");
}

TEST_F(Dispatch, UnknownNamesAreLeftToTheFramework) {
  auto out = call("open_file", "{}");
  ASSERT_TRUE(out.settled);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "Command open_file not found");
  // Names are matched with their case, so this spelling does not reach get_config.
  EXPECT_EQ(call("Get_Config", "{}").text, "Command Get_Config not found");
  // The log has been captured since SetUp, so this also requires that starting the app with only
  // its commands logs nothing.
  EXPECT_TRUE(log_->lines().empty());
}

TEST_F(Dispatch, SyncRowsSettleInlineAndAsyncRowsRunOnTheRuntime) {
  // Each flag starts at the opposite of the expected value, so a probe whose body never ran fails
  // the test too.
  std::atomic<bool> async_on_loop{true};
  std::atomic<bool> sync_on_loop{false};
  table_.add("probe_async", ipc::Mode::Async, [&](const ipc::Args&, ipc::Call& c) {
    async_on_loop = c.app.on_loop_thread();
    return ipc::Reply::null();
  });
  table_.add("probe_sync", ipc::Mode::Sync, [&](const ipc::Args&, ipc::Call& c) {
    sync_on_loop = c.app.on_loop_thread();
    return ipc::Reply::json("1");
  });
  EXPECT_EQ(call("probe_sync", "{}").text, "1");
  EXPECT_TRUE(sync_on_loop);
  EXPECT_EQ(call("probe_async", "{}").text, "null");
  EXPECT_FALSE(async_on_loop);

  // Straight through the table: a sync row has answered when dispatch returns.
  bool answered = false;
  // The last callback discards the task it is handed. An answer posted through it would never
  // arrive, so answered can only become true if the row settles inline.
  auto invoke = std::make_shared<fw::PageInvoke>(fw::PageCall{"control", true, "probe_sync", "{}"},
                                                 [&](bool, std::string) { answered = true; },
                                                 [](std::function<void()>) {});
  // Dispatched on the loop thread, where sync rows run. The check below relies on run_on_loop
  // returning only after the body has finished.
  app().run_on_loop([&] { EXPECT_TRUE(table_.dispatch(app(), invoke)); });
  EXPECT_TRUE(answered);
}

TEST_F(Dispatch, AsyncCallsDoNotWaitForEachOther) {
  // Keeps the blocking probe running until the test lets go, which makes the overlap certain
  // instead of a matter of timing.
  std::atomic<bool> release{false};
  table_.add("probe_blocking", ipc::Mode::Async, [&](const ipc::Args&, ipc::Call&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ipc::Reply::null();
  });
  auto slow = app().call_async("control", "probe_blocking", "{}");
  // Would hang here if async rows ran one after another, because release is set only further down.
  auto quick = call("send_sms_code", R"({"cid":1})");
  EXPECT_TRUE(quick.ok);
  // A zero wait just asks for the state: the slow call must still be pending after the quick one
  // was answered.
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // Must come before slow.get(), which would otherwise wait forever.
  release = true;
  EXPECT_TRUE(slow.get().ok);
}

TEST_F(Dispatch, ABodyThatThrowsHoldingTheLockPoisonsTheConfigCommands) {
  // The exception leaves the body while guard is still alive, and that is what poisons the lock.
  // The text of the exception becomes the rejection of the call.
  table_.add("probe_fails_holding_lock", ipc::Mode::Sync, [](const ipc::Args&, ipc::Call& c) {
    auto guard = config::app_state(c.app).config_manager.lock();
    // If the lock could not be taken, the body returns null and the call succeeds, which the check
    // on failed.ok then reports.
    if (guard.ok()) throw std::runtime_error("broken in the middle");
    return ipc::Reply::null();
  });
  auto failed = call("probe_fails_holding_lock", "{}");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "broken in the middle");
  const char* const lock_text = "poisoned lock: another task failed inside";
  // The arguments here are acceptable, so each refusal comes from the lock and not from parsing.
  // That includes newConfig given as an array of values instead of an object.
  const std::pair<const char*, const char*> commands[] = {
      {"get_config", "{}"},
      {"save_config", R"({"newConfig":["1","d","c",null,[],["color","#000000"]]})"},
      {"save_theme", R"({"theme":"light"})"},
      {"save_bilibili_mode", R"({"mode":"normal"})"},
      {"get_startup_behavior", "{}"},
      {"save_startup_behavior", R"({"behavior":"show_control"})"},
  };
  for (const auto& [name, args] : commands) {
    auto out = call(name, args);
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.text, lock_text) << name;
  }
  // A refused save must have no side effects: no file is written and no event reaches the pages.
  EXPECT_FALSE(std::filesystem::exists(config_path()));
  EXPECT_TRUE(app().emitted().empty());
}

}  // namespace
}  // namespace velmora::test
