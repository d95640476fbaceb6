// The manifest's context in a running (headless) application: what pages of each
// window may call.
#include <gtest/gtest.h>

#include "framework/headless/headless_app.h"
#include "manifest/app_context.h"

namespace velmora {
namespace {

using fw::headless::CallOutcome;
using fw::headless::HeadlessApp;

// Without a url the window shows one of the program's own pages; a test of an outside site passes
// its address instead.
fw::WindowConfig window(std::string label, std::string url = "control/index.html") {
  fw::WindowConfig config;
  config.label = std::move(label);
  config.url = std::move(url);
  return config;
}

// A minimal program with both plugins and one command of its own, enough to tell the three
// outcomes apart: carried out, refused by the capability, and not found.
struct Program {
  fw::AppSpec spec;
  Program() {
    spec.dialog_plugin = true;
    spec.fs_plugin = true;
    // Returning false says the command is not known here, and the caller then gets a not found
    // answer. Returning true claims the call, which has been resolved by then.
    spec.invoke_handler = [](fw::App&, fw::InvokePtr call) {
      if (call->command() != "get_config") return false;
      call->resolve("{}");
      return true;
    };
  }
};

TEST(PageAccess, OwnPagesOfTheThreeWindowsGetTheBuiltinsAndEveryWindowGetsOwnCommands) {
  Program program;
  HeadlessApp app(program.spec, manifest::build_app_context({}));
  for (const char* label : {"control", "wallpaper", "bilibili-browser", "video-browser"}) {
    ASSERT_TRUE(app.build_window(window(label)));
  }
  // Prepares the user's reply in advance, so the confirming message in the table settles with true
  // and does not wait for anyone.
  app.answer_message(true);
  const std::string listen = R"({"event":"config-changed","handler":3})";
  struct Case {
    const char* window;
    const char* name;
    std::string args;
    bool ok;
    std::string text;
  };
  // Built-ins are checked against the window's label: event.listen answers with its handler
  // number, 3, in three windows and is refused in video-browser. Own commands skip that check, so
  // get_config works even there. open_file is no built-in and the handler declines it, which gives
  // not found instead of a refusal.
  for (const Case& c : std::vector<Case>{
           {"control", "event.listen", listen, true, "3"},
           {"wallpaper", "event.listen", listen, true, "3"},
           {"bilibili-browser", "event.listen", listen, true, "3"},
           {"video-browser", "event.listen", listen, false,
            "Command event.listen not allowed by ACL"},
           {"control", "window.set_fullscreen", "{}", false,
            "Command window.set_fullscreen not allowed by ACL"},
           {"control", "dialog.message", R"({"message":"删除？","kind":"warning","confirm":true})",
            true, "true"},
           {"video-browser", "get_config", "{}", true, "{}"},
           {"control", "open_file", "{}", false, "Command open_file not found"},
       }) {
    CallOutcome out = app.call(c.window, c.name, c.args);
    // An unsettled call stops the test here, before its outcome is compared.
    ASSERT_TRUE(out.settled) << c.window << " " << c.name;
    EXPECT_EQ(out.ok, c.ok) << c.window << " " << c.name;
    EXPECT_EQ(out.text, c.text) << c.window << " " << c.name;
  }
}

TEST(PageAccess, AnOutsideSiteInABrowserWindowGetsNoBuiltin) {
  Program program;
  HeadlessApp app(program.spec, manifest::build_app_context({}));
  // This label is granted event.listen for the program's own pages, so only the outside origin can
  // be what stops the call.
  ASSERT_TRUE(app.build_window(window("bilibili-browser", "https://www.example.com/")));
  CallOutcome out = app.call("bilibili-browser", "event.listen", R"({"event":"a","handler":1})",
                             /*own_origin=*/false, std::chrono::milliseconds(300));
  // Only success is ruled out. Whether the call was refused or simply had no answer within the 300
  // ms is left open, so settled is not checked.
  EXPECT_FALSE(out.ok);
}

}  // namespace
}  // namespace velmora
