/*
 * Drives a whole program through HeadlessApp from a test: each test prepares a Program, pairs its
 * spec with a capability context, and then plays the page, the user or the system. A call made as
 * a page passes the origin, nesting and capability checks, then reaches a built-in or the
 * program's invoke handler, and comes back as an outcome with `settled`, `ok` and `text`. The app
 * keeps records of windows, emitted and delivered events and dialog requests, which the tests read
 * back. Handlers run on a loop thread apart from the test's own, so locals they capture by
 * reference are declared before the app and outlive it.
 */
#include "framework/headless/headless_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/autostart.h"
#include "framework/invoke_args.h"
#include "platform/base64.h"
#include "platform/async_runtime.h"
#include "platform/json.h"
#include "support/temp_home.h"

namespace velmora::fw::headless {
using velmora::Json;
namespace {

using namespace std::chrono_literals;

// Returns a fresh context by value, so a test can grant more (such as `event.emit`, left out here)
// without touching the others. What is absent matters as much as what is listed: the refusal cases
// count on `video-browser` and `window.set_fullscreen` not being here.
AppContext context() {
  AppContext c;
  c.capability.identifier = "default";
  c.capability.windows = {"control", "wallpaper", "bilibili-browser"};
  // The dialog and file commands are granted even for the test that turns their plugins off, so
  // there the answer "not found" can only come from the missing plugin, not from the capability.
  c.capability.granted = {"event.listen", "event.unlisten", "dialog.open", "dialog.save",
                          "dialog.message", "fs.read_file", "fs.write_file", "window.show"};
  return c;
}

WindowConfig page(std::string label, std::string url = "control/index.html") {
  WindowConfig w;
  w.label = std::move(label);
  w.url = std::move(url);
  return w;
}

// A program with a few commands of its own: "echo" answers its arguments untouched
// (sync), "later" answers from a worker (async).
struct Program {
  AppSpec spec;
  Program() {
    // Both plugins are on by default; a test that wants their commands missing clears these before
    // it builds the app.
    spec.dialog_plugin = true;
    spec.fs_plugin = true;
    // The returned bool tells whether the command is known, not whether it went well: a rejected
    // call and one still to be answered both return true. False makes the app answer "Command ...
    // not found" itself.
    spec.invoke_handler = [](App&, InvokePtr call) {
      if (call->command() == "echo") {
        call->resolve(call->args_json());
        return true;
      }
      if (call->command() == "fail") {
        call->reject("出错了");
        return true;
      }
      if (call->command() == "later") {
        // The worker captures its own copy of the call, because the handler has returned long
        // before the answer is given.
        runtime::spawn([call] {
          std::this_thread::sleep_for(20ms);
          // Key order and the trailing zero are deliberate: reading this text and writing it again
          // could change either, so a test comparing it exactly sees whether the answer travelled
          // untouched.
          call->resolve("{\"b\":1,\"a\":2.50}");
        });
        return true;
      }
      return false;
    };
  }
};

// The record must show the settings as configured together with the resolved address, and a second
// build under a label in use must fail with a fixed text and leave the first window as it was.
TEST(HeadlessWindows, BuildRecordsSettingsAndRefusesATakenLabel) {
  Program p;
  HeadlessApp app(p.spec, context());
  WindowConfig c = page("control");
  c.title = "Velmora 设置";
  c.inner_size = Size{1200, 800};
  c.min_inner_size = Size{800, 600};
  c.center = true;
  c.visible = false;
  auto built = app.build_window(c);
  ASSERT_TRUE(built);
  auto again = app.build_window(page("control"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window with label `control` already exists");

  auto rec = app.window("control");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->url, "velmora://localhost/control/index.html");
  EXPECT_EQ(rec->config.min_inner_size->width, 800);
  EXPECT_TRUE(rec->config.center);
  EXPECT_FALSE(rec->visible);
  EXPECT_EQ(rec->title, "Velmora 设置");
  // One label only: the refused build left no second entry behind.
  EXPECT_EQ(app.window_labels(), std::vector<std::string>{"control"});

  // An address that brings its own scheme is kept as written, while the relative path above gained
  // the program's own scheme and host.
  auto outside = app.build_window(page("video-browser", "https://example.com/v"));
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside.value()->url().value(), "https://example.com/v");
}

// Works through one handle for the window's whole life: first each operation succeeds and is noted
// in order, then, after destroy(), the same handle answers with an error instead of a result.
TEST(HeadlessWindows, OperationsAreRecordedAndFailOnceTheWindowIsGone) {
  Program p;
  HeadlessApp app(p.spec, context());
  auto w = app.build_window(page("control")).value();
  EXPECT_TRUE(w->hide());
  EXPECT_FALSE(w->is_visible().value());
  EXPECT_TRUE(w->unminimize());
  EXPECT_TRUE(w->show());
  EXPECT_TRUE(w->set_focus());
  EXPECT_TRUE(w->set_always_on_top(true));
  EXPECT_TRUE(w->set_position({10, -20}));
  EXPECT_TRUE(w->set_size({1920, 1080}));
  EXPECT_TRUE(w->set_title("t"));
  EXPECT_TRUE(w->navigate("wallpaper/index.html"));
  EXPECT_TRUE(w->eval("1+1"));
  EXPECT_EQ(w->url().value(), "velmora://localhost/wallpaper/index.html");
  // Questions leave no entry: is_visible() and url() were asked above and do not appear. A
  // navigation is noted with its resolved address, an eval without its script.
  EXPECT_EQ(app.window("control")->operations,
            (std::vector<std::string>{"hide", "unminimize", "show", "set_focus",
                                      "set_always_on_top(true)", "set_position(10,-20)",
                                      "set_size(1920x1080)", "set_title(t)",
                                      "navigate(velmora://localhost/wallpaper/index.html)", "eval"}));

  EXPECT_TRUE(w->destroy());
  EXPECT_EQ(app.get_window("control"), nullptr);
  // The calls run while the list is being built, so each status comes from a real attempt on the
  // window that is gone.
  for (Status s : {w->show(), w->hide(), w->set_focus(), w->close(), w->navigate("x")}) {
    EXPECT_EQ(s.error(), "window not found");
  }
  EXPECT_EQ(w->is_visible().error(), "window not found");
  // A new window under the old label is not reached through the old handle.
  auto fresh = app.build_window(page("control"));
  // The label is free again once its window is destroyed, so this build succeeds where a duplicate
  // would be refused. The old handle stays tied to the window it was made for, not to the label.
  ASSERT_TRUE(fresh);
  EXPECT_EQ(w->show().error(), "window not found");
}

// user_close() asks first: the handler sees close-requested and may keep the window; if it does
// not, destroyed follows. Here `control` is kept and merely hidden, `wallpaper` goes.
TEST(HeadlessWindows, CloseRequestedCanKeepTheWindowAndDestroyedFollowsOtherwise) {
  Program p;
  std::vector<std::string> seen;
  p.spec.on_window_event = [&](App&, Window& w, WindowEvent& e) {
    if (e.kind == WindowEventKind::CloseRequested) {
      seen.push_back("close-requested " + w.label());
      if (w.label() == "control") {
        // The event arrives by reference, and the app reads this flag back after the handler
        // returns. Without it, hiding the window would not stop it from being destroyed.
        e.prevent_close = true;
        (void)w.hide();
      }
    }
    if (e.kind == WindowEventKind::Destroyed) seen.push_back("destroyed " + w.label());
  };
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  ASSERT_TRUE(app.build_window(page("wallpaper", "wallpaper/index.html")));
  ASSERT_TRUE(app.user_close("control"));
  ASSERT_TRUE(app.user_close("wallpaper"));
  EXPECT_EQ(seen, (std::vector<std::string>{"close-requested control", "close-requested wallpaper",
                                            "destroyed wallpaper"}));
  ASSERT_TRUE(app.get_window("control"));
  EXPECT_FALSE(app.window("control")->visible);
  // The record can still be read after the window ended, marked destroyed, whereas get_window()
  // gives null for such a label.
  EXPECT_TRUE(app.window("wallpaper")->destroyed);
  // destroy() skips close-requested.
  seen.clear();
  // The handler would set prevent_close for this very window, yet it is never asked: a direct
  // destroy() cannot be held back.
  ASSERT_TRUE(app.get_window("control")->destroy());
  EXPECT_EQ(seen, std::vector<std::string>{"destroyed control"});
}

// A listener added through a handle hears that window alone, and for the same event it comes after
// the program-wide handler, as the two destroyed entries show.
TEST(HeadlessWindows, AWindowsOwnListenerHearsItsEventsAfterTheProgramsHandler) {
  Program p;
  std::vector<std::string> seen;
  p.spec.on_window_event = [&](App&, Window& w, WindowEvent& e) {
    if (e.kind == WindowEventKind::Destroyed) seen.push_back("program destroyed " + w.label());
  };
  HeadlessApp app(p.spec, context());
  auto browser = app.build_window(page("video-browser", "https://www.example.com/")).value();
  ASSERT_TRUE(app.build_window(page("control")));
  auto name = [](WindowEventKind k) {
    return k == WindowEventKind::Focused ? "focused" : k == WindowEventKind::CloseRequested ? "close-requested"
                                                   : k == WindowEventKind::Destroyed       ? "destroyed"
                                                                                           : "other";
  };
  // The listener must be added while the window lives; the last check shows that adding one
  // afterwards gives an error.
  ASSERT_TRUE(browser->add_event_listener([&](const WindowEvent& e) { seen.push_back(std::string("own ") + name(e.kind)); }));
  ASSERT_TRUE(browser->set_focus());
  ASSERT_TRUE(app.get_window("control")->set_focus());  // another window's events stay out
  ASSERT_TRUE(app.user_close("video-browser"));
  EXPECT_EQ(seen, (std::vector<std::string>{"own focused", "own close-requested", "program destroyed video-browser",
                                            "own destroyed"}));
  EXPECT_EQ(browser->add_event_listener([](const WindowEvent&) {}).error(), "window not found");
}

// An item marked `close_window` behaves as if the user had closed the window, so the program can
// still prevent it. The window's menu handler hears the ordinary item only.
TEST(HeadlessWindows, TheCloseWindowItemClosesThroughTheNormalPathAndIsNoMenuEvent) {
  Program p;
  std::vector<std::string> seen;
  p.spec.on_window_event = [&](App&, Window& w, WindowEvent& e) {
    if (e.kind == WindowEventKind::CloseRequested) seen.push_back("close-requested " + w.label());
  };
  HeadlessApp app(p.spec, context());
  WindowConfig browser = page("video-browser", "https://www.example.com/");
  MenuItem close{"close", "关闭"};
  close.close_window = true;
  browser.menu = Menu{{{"sync", "同步"}, {"", "", true, true}, close}};
  browser.on_menu_event = [&](App&, Window&, const std::string& id) { seen.push_back("menu " + id); };
  ASSERT_TRUE(app.build_window(browser));
  ASSERT_TRUE(app.choose_window_menu("video-browser", "sync"));
  // Nothing here sets prevent_close, so the choice ends in a destroyed window. A "menu close"
  // entry in `seen` would mean that the item had also been reported as a menu event.
  ASSERT_TRUE(app.choose_window_menu("video-browser", "close"));
  EXPECT_EQ(seen, (std::vector<std::string>{"menu sync", "close-requested video-browser"}));
  EXPECT_TRUE(app.window("video-browser")->destroyed);
}

// Whether a window has a bridge is settled by the address it is built with and not changed by
// later navigation. A page therefore needs both: a window with a bridge, and one of the program's
// own pages in it at the time of the call.
TEST(HeadlessCommands, AWindowBuiltOnAnOutsideAddressHasNoBridgeEver) {
  Program p;
  HeadlessApp app(p.spec, context());
  // This label is among the capability's windows, so the silence below comes from the missing
  // bridge and not from a missing grant.
  auto outside = app.build_window(page("bilibili-browser", "https://www.example.com/")).value();
  ASSERT_TRUE(app.build_window(page("control")));
  EXPECT_FALSE(app.window("bilibili-browser")->bridge);
  EXPECT_TRUE(app.window("control")->bridge);
  // The program itself puts one of our pages into it: it still reaches nothing.
  ASSERT_TRUE(outside->navigate("control/index.html"));
  EXPECT_EQ(outside->url().value(), "velmora://localhost/control/index.html");
  // Not settled means that no answer came at all, which differs from a rejected call: that one is
  // settled with `ok` false and an error text.
  EXPECT_FALSE(app.call("bilibili-browser", "echo", "{}").settled);
  EXPECT_FALSE(app.listen("bilibili-browser", "config-changed"));
  // A window of ours that moves to an outside page keeps its bridge for when it comes back.
  auto control = app.get_window("control");
  // While the outside page is shown, calls are dropped although the bridge is still there; the
  // move back makes the same call succeed without rebuilding the window.
  ASSERT_TRUE(control->navigate("https://www.example.com/"));
  EXPECT_FALSE(app.call("control", "echo", "{}").settled);
  ASSERT_TRUE(control->navigate("control/index.html"));
  EXPECT_TRUE(app.call("control", "echo", "{}").ok);
}

// The number returned by `created` becomes the window's native handle and is passed to the later
// hooks, so 4242 must turn up in every report after creation.
TEST(HeadlessWindows, NativeHooksFollowCreationVisibilityAndDestruction) {
  std::vector<std::string> calls;
  NativeWindowHooks hooks;
  hooks.created = [&](const std::string& label) {
    calls.push_back("created " + label);
    return std::intptr_t(4242);
  };
  hooks.visibility_changed = [&](std::intptr_t h, bool v) {
    calls.push_back("visible " + std::to_string(h) + (v ? " 1" : " 0"));
  };
  hooks.destroyed = [&](std::intptr_t h) { calls.push_back("destroyed " + std::to_string(h)); };
  // The hooks are set for the whole process and not for one app, so they have to be in place
  // before the window is built and taken out again before the test ends.
  set_native_window_hooks(hooks);
  {
    Program p;
    HeadlessApp app(p.spec, context());
    WindowConfig c = page("wallpaper", "wallpaper/index.html");
    // Built hidden, so the first show() below is a change and is reported; for the same reason
    // creation itself adds no visibility entry.
    c.visible = false;
    auto w = app.build_window(c).value();
    EXPECT_EQ(w->native_handle().value(), 4242);
    ASSERT_TRUE(w->show());
    ASSERT_TRUE(w->show());  // no change, no report
    ASSERT_TRUE(w->hide());
    ASSERT_TRUE(w->destroy());
  }
  // The hooks refer to the local `calls`, which ends with this test, so they must not stay
  // installed. Clearing them also prepares the last check: without a `created` hook the handle is
  // 0.
  set_native_window_hooks({});
  EXPECT_EQ(calls, (std::vector<std::string>{"created wallpaper", "visible 4242 1",
                                             "visible 4242 0", "destroyed 4242"}));
  Program p;
  HeadlessApp app(p.spec, context());
  EXPECT_EQ(app.build_window(page("control")).value()->native_handle().value(), 0);
}

// Runs one table of calls against four windows, all showing the program's own page, so origin
// plays no part and each refusal comes from the capability, an unknown name or the arguments.
TEST(HeadlessCommands, DispatchRulesAndTheirTexts) {
  Program p;
  HeadlessApp app(p.spec, context());
  for (auto label : {"control", "wallpaper", "bilibili-browser", "video-browser"}) {
    ASSERT_TRUE(app.build_window(page(label)));
  }
  // `text` holds the result when `ok` is true and the error otherwise; both are compared exactly,
  // since pages receive these texts.
  struct Case {
    std::string window, name, args;
    bool ok;
    std::string text;
  };
  // The capability guards built-ins, not the program's own commands: `video-browser` is not
  // listed, yet its `echo` passes while its `event.listen` is refused. `control` is listed and
  // still may not call `window.set_fullscreen`, which is not granted. A name that is neither built
  // in nor taken by the handler is "not found".
  for (const Case& c : std::vector<Case>{
           // Results travel as written, field order and number forms untouched.
           {"control", "echo", "{\"z\":1,\"a\":1.50,\"n\":null}", true, "{\"z\":1,\"a\":1.50,\"n\":null}"},
           {"video-browser", "echo", "{}", true, "{}"},
           {"control", "fail", "{}", false, "出错了"},
           {"control", "open_file", "{}", false, "Command open_file not found"},
           {"video-browser", "event.listen", "{\"event\":\"x\",\"handler\":1}", false,
            "Command event.listen not allowed by ACL"},
           {"control", "window.set_fullscreen", "{}", false,
            "Command window.set_fullscreen not allowed by ACL"},
           {"wallpaper", "event.listen", "{\"event\":\"config-changed\",\"handler\":7}", true, "7"},
           {"bilibili-browser", "event.unlisten", "{\"event\":\"x\",\"handler\":7}", true, "null"},
           {"control", "window.show", "{}", true, "null"},
           {"control", "window.show", "{\"label\":\"nowhere\"}", false, "window not found"},
           {"control", "event.listen", "{\"event\":3}", false,
            "invalid args for command event.listen: `event` must be a string"},
       }) {
    // `settled` is asserted first because `ok` and `text` mean something only when an answer came.
    CallOutcome out = app.call(c.window, c.name, c.args);
    ASSERT_TRUE(out.settled) << c.name;
    EXPECT_EQ(out.ok, c.ok) << c.window << " " << c.name;
    EXPECT_EQ(out.text, c.text) << c.window << " " << c.name;
  }
}

// Builds balanced brackets around `inner`: nested(2, "x") gives "[[x]]", and with no `inner`,
// nested(3) gives "[[[]]]".
std::string nested(int levels, const std::string& inner = "") {
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// Arguments nesting past the limit are refused before any command or built-in
// reads them: a page's deep text once crashed the program in the writer.
TEST(HeadlessCommands, ArgumentsNestingPastTheLimitAreRefusedNamingTheCommand) {
  Program p;
  int reached = 0;
  // The handler is copied out before it is replaced. Calling `p.spec.invoke_handler` from inside
  // the new one would call the wrapper itself again without end.
  auto echo = p.spec.invoke_handler;
  p.spec.invoke_handler = [&](App& app, InvokePtr call) {
    ++reached;
    return echo(app, call);
  };
  AppContext c = context();
  c.capability.granted.insert("event.emit");
  HeadlessApp app(p.spec, c);
  ASSERT_TRUE(app.build_window(page("control")));
  // With a listener in place, the one emit that is let through can be counted as delivered, not
  // merely as emitted.
  ASSERT_TRUE(app.listen("control", "x"));
  const std::string refused = ": the arguments nest deeper than 127 levels";
  struct Case {
    std::string name, args;
    bool ok;
  };
  // The outermost bracket does not count towards the 127. A payload of nested(127) inside its
  // object makes 128 open brackets and passes; nested(128) makes 129 and is refused, just as
  // nested(128) and nested(129) behave when sent alone. The 200 unclosed braces show that the
  // depth is judged before the text is known to be well formed.
  for (const Case& k : std::vector<Case>{
           {"event.emit", "{\"event\":\"x\",\"payload\":" + nested(100000) + "}", false},
           {"event.emit", "{\"event\":\"x\",\"payload\":" + nested(128) + "}", false},
           {"event.emit", "{\"event\":\"x\",\"payload\":" + nested(127) + "}", true},
           {"echo", nested(129), false},
           {"echo", nested(128), true},
           {"echo", std::string(200, '{'), false},
           // Brackets inside texts are no nesting, an escaped quote does not end a text.
           {"echo", "{\"s\":\"" + nested(300) + "\"}", true},
           {"echo", "{\"s\":\"\\\"" + nested(300) + "\"}", true},
       }) {
    // Only the first 40 characters go into the trace, as the longest arguments here run past
    // 200000.
    SCOPED_TRACE(k.name + " " + k.args.substr(0, 40));
    // The count from before the call shows that a refused one never got to the handler, whatever
    // the earlier cases added.
    int before = reached;
    CallOutcome out = app.call("control", k.name, k.args);
    ASSERT_TRUE(out.settled);
    EXPECT_EQ(out.ok, k.ok) << out.text;
    if (!k.ok) {
      EXPECT_EQ(out.text, "invalid args for command `" + k.name + "`" + refused);
      EXPECT_EQ(reached, before);
    }
  }
  // Of the three emits in the table only the one with 127 levels passed, so one event was emitted
  // and one delivered.
  EXPECT_EQ(app.emitted().size(), 1u);
  EXPECT_EQ(app.delivered("control").size(), 1u);
}

// Calls from outside pages get no answer at all and never reach the handler. `bilibili-browser` is
// a listed window and `event.listen` is granted, so the page's origin is what stops them.
TEST(HeadlessCommands, OutsidePagesAreDropped) {
  Program p;
  int handled = 0;
  p.spec.invoke_handler = [&](App&, InvokePtr call) {
    ++handled;
    call->resolve("null");
    return true;
  };
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("bilibili-browser", "https://www.example.com/")));
  ASSERT_TRUE(app.build_window(page("control")));
  // A main page of another origin, and an outside frame inside our page.
  EXPECT_FALSE(app.call("bilibili-browser", "get_config").settled);
  EXPECT_FALSE(app.call("bilibili-browser", "event.listen", "{\"event\":\"a\",\"handler\":1}").settled);
  // The window shows the program's own page here; `own_origin` set to false makes the call come
  // from an outside frame within it. The last call repeats it from the page itself and is
  // answered.
  EXPECT_FALSE(app.call("control", "get_config", "{}", /*own_origin=*/false).settled);
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(app.call("control", "get_config").ok);
}

// Eight calls are started before the first is waited for, and each must get its own answer
// although the handler returned without giving one.
TEST(HeadlessCommands, AsyncAnswersFromAWorkerAndManyAreInFlight) {
  Program p;
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  std::vector<std::future<CallOutcome>> calls;
  for (int i = 0; i < 8; ++i) calls.push_back(app.call_async("control", "later"));
  for (auto& f : calls) {
    // The wait has a limit, so an answer that never comes fails the test here instead of leaving
    // get() to block for good.
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    auto out = f.get();
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, "{\"b\":1,\"a\":2.50}");
  }
}

// The handler has to run on the app's loop thread and be given the very app the test built; the
// calling thread is checked not to be that loop.
TEST(HeadlessCommands, SyncCommandsRunOnTheLoopThread) {
  Program p;
  // Atomic because the handler writes it on the loop thread and the test reads it on its own.
  std::atomic<bool> on_loop{false};
  HeadlessApp* self = nullptr;
  p.spec.invoke_handler = [&](App& app, InvokePtr call) {
    on_loop = app.on_loop_thread() && &app == self;
    call->resolve("null");
    return true;
  };
  HeadlessApp app(p.spec, context());
  // The app's address is known only after construction, while the handler is needed before it.
  // Setting it here is early enough, since the handler first runs with the call below.
  self = &app;
  ASSERT_TRUE(app.build_window(page("control")));
  EXPECT_TRUE(app.call("control", "x").ok);
  EXPECT_TRUE(on_loop);
  EXPECT_FALSE(app.on_loop_thread());
}

// A long argument is read on a worker: the other window's call, sent after it,
// runs first, while the calls of the long argument's own window keep their order.
// Before, the long text was read in its command on the loop, ahead of everything
// queued behind it.
TEST(HeadlessCommands, ALongArgumentHoldsUpOnlyItsOwnWindow) {
  Program p;
  // Guards `ran`, which the handler fills on the loop thread and the test reads at the end.
  std::mutex lock;
  std::vector<std::string> ran;
  p.spec.invoke_handler = [&](App& app, InvokePtr call) {
    EXPECT_TRUE(app.on_loop_thread());
    Result<Json> args = read_args(*call);
    EXPECT_TRUE(args) << call->window_label();
    std::lock_guard hold(lock);
    // The number of arguments tells the calls apart: the long text has one member, the short call
    // from the same window two, and the empty object none.
    ran.push_back(call->window_label() + " " + std::to_string(args ? args->size() : 0));
    call->resolve("null");
    return true;
  };
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  ASSERT_TRUE(app.build_window(page("wallpaper")));
  // 32 << 20 is 33554432 characters, enough to make reading it take noticeably longer than the
  // small call sent from the other window.
  std::string large = "{\"data\":\"" + std::string(32 << 20, 'x') + "\"}";
  // The order of sending matters: the long call first, then a short one from the same window,
  // which must wait behind it, and last the other window's, which must overtake both.
  auto first = app.call_async("control", "record", large);
  auto second = app.call_async("control", "record", "{\"a\":1,\"b\":2}");
  EXPECT_TRUE(app.call("wallpaper", "record", "{}").ok);
  for (auto* f : {&first, &second}) {
    ASSERT_EQ(f->wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(f->get().ok);
  }
  std::lock_guard hold(lock);
  EXPECT_EQ(ran, (std::vector<std::string>{"wallpaper 0", "control 1", "control 2"}));
}

// `event.emit` has to be granted on top of the usual context, and the grant covers listed windows
// only: `video-browser` shows one of the program's own pages and is still refused, with a text and
// not with silence.
TEST(HeadlessEvents, APageOfOursEmitsToEveryWindowWhereTheCapabilityAllows) {
  Program p;
  AppContext c = context();
  c.capability.granted.insert("event.emit");
  HeadlessApp app(p.spec, c);
  ASSERT_TRUE(app.build_window(page("control")));
  ASSERT_TRUE(app.build_window(page("video-browser", "bilibili/browser.html")));
  ASSERT_TRUE(app.listen("control", "bilibili-video-detected"));
  auto sent = app.call("control", "event.emit",
                       "{\"event\":\"bilibili-video-detected\",\"payload\":{\"url\":\"u\",\"bvid\":\"BV1\"}}");
  ASSERT_TRUE(sent.ok) << sent.text;
  EXPECT_EQ(sent.text, "null");
  auto got = app.delivered("control");
  ASSERT_EQ(got.size(), 1u);
  // The members come back in name order, `bvid` before `url`, unlike in the text sent: a payload
  // emitted by a page is read and written again. One emitted by the program keeps its text, as a
  // later test shows.
  EXPECT_EQ(got[0].payload_json, "{\"bvid\":\"BV1\",\"url\":\"u\"}");
  // A missing payload becomes null. The event is also recorded as emitted although no window
  // listens for it; only deliveries need a listener.
  EXPECT_EQ(app.call("control", "event.emit", "{\"event\":\"x\"}").ok, true);
  EXPECT_EQ(app.emitted().back().payload_json, "null");
  EXPECT_EQ(app.call("control", "event.emit", "{\"payload\":1}").text,
            "invalid args for command event.emit: `event` must be a string");
  EXPECT_EQ(app.call("video-browser", "event.emit", "{\"event\":\"x\"}").text,
            "Command event.emit not allowed by ACL");
}

// What a command emits before it answers reaches the pages before its answer, from
// the loop thread and from a worker alike.
TEST(HeadlessEvents, EventsEmittedBeforeAnAnswerReachThePageFirst) {
  Program p;
  p.spec.invoke_handler = [](App& app, InvokePtr call) {
    // The same steps serve both commands, run directly on the loop for "sync" and on a worker for
    // any other name. The call is captured by copy so that it lasts until the worker answers.
    auto emit_then_answer = [&app, call] {
      app.emit("detected", "{\"bvid\":\"BV1\"}");
      app.emit("detected", "2");
      call->resolve("[\"u\",\"BV1\"]");
    };
    if (call->command() == "sync") {
      emit_then_answer();
    } else {
      runtime::spawn(emit_then_answer);
    }
    return true;
  };
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  ASSERT_TRUE(app.build_window(page("wallpaper")));
  ASSERT_TRUE(app.listen("control", "detected"));
  std::size_t seen = 0;
  for (auto name : {"sync", "async"}) {
    SCOPED_TRACE(name);
    CallOutcome out = app.call("control", name);
    ASSERT_TRUE(out.ok) << out.text;
    // `delivered_before` counts all events the window had received when its answer came, not just
    // those of this call. The expected number therefore runs on across the loop: 2 for "sync",
    // then 6 for "async".
    seen += 2;
    EXPECT_EQ(out.delivered_before, seen);
    // The other window's answers keep the same rule with nothing to hear.
    EXPECT_EQ(app.call("wallpaper", name).delivered_before, 0u);
    // The call from `wallpaper` emitted two more events, and `control` hears those as well: 2
    // becomes 4 before the next round adds its own two.
    seen += 2;
  }
}

TEST(HeadlessEvents, EmitNeverWaitsForTheLoopAndReachesListeners) {
  Program p;
  std::mutex config_lock;
  HeadlessApp app(p.spec, context());
  for (auto label : {"control", "wallpaper", "bilibili-browser"}) {
    ASSERT_TRUE(app.build_window(page(label)));
  }
  ASSERT_TRUE(app.listen("control", "config-changed"));
  ASSERT_TRUE(app.listen("wallpaper", "config-changed"));
  // A listener for another event name, so that the check for an empty list further down shows that
  // events are matched by name and not just sent to windows that listen to something.
  ASSERT_TRUE(app.listen("bilibili-browser", "other"));

  // The worker holds the lock while it emits; the loop thread waits for that lock.
  std::unique_lock held(config_lock);
  std::atomic<bool> loop_got_lock{false};
  app.post([&] {
    std::lock_guard wait(config_lock);
    loop_got_lock = true;
  });
  std::thread worker([&, held = std::move(held)]() mutable {
    app.emit("config-changed", "{\"theme\":\"dark\",\"n\":1.0}");
    held.unlock();
  });
  worker.join();
  // The posted task may still be unfinished when the worker has ended; draining lets the loop work
  // off its queue before the results are read.
  app.drain();
  EXPECT_TRUE(loop_got_lock);
  ASSERT_EQ(app.emitted().size(), 1u);
  for (auto label : {"control", "wallpaper"}) {
    auto got = app.delivered(label);
    ASSERT_EQ(got.size(), 1u) << label;
    EXPECT_EQ(got[0].event, "config-changed");
    // Emitted from the program, the text arrives exactly as given, with "1.0" and the order of its
    // members kept.
    EXPECT_EQ(got[0].payload_json, "{\"theme\":\"dark\",\"n\":1.0}");
  }
  EXPECT_TRUE(app.delivered("bilibili-browser").empty());

  // Unlisten stops delivery; a navigation drops the old page's listeners.
  auto id = app.listen("control", "tick").value();
  app.emit("tick", "1");
  // Two in all: the earlier `config-changed` and this `tick`.
  EXPECT_EQ(app.delivered("control").size(), 2u);
  ASSERT_TRUE(app.call("control", "event.unlisten",
                       "{\"event\":\"tick\",\"handler\":" + std::to_string(id) + "}").ok);
  app.emit("tick", "2");
  ASSERT_TRUE(app.get_window("wallpaper")->navigate("wallpaper/index.html"));
  app.emit("config-changed", "{}");
  // `control` has heard `config-changed`, the first `tick` and the new `config-changed`; the
  // second `tick` came after its handler was removed. `wallpaper` stays at one, since its listener
  // went with the page it left.
  EXPECT_EQ(app.delivered("control").size(), 3u);
  EXPECT_EQ(app.delivered("wallpaper").size(), 1u);
}

// A window hears an event while one of its handlers listens for it, whichever of them
// ended; a handler taken later hears only what comes after it.
TEST(HeadlessEvents, AWindowHearsAnEventWhileOneOfItsHandlersListens) {
  Program p;
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  ASSERT_TRUE(app.build_window(page("wallpaper")));
  // Two handlers of one window for one event get separate numbers, and each number is what
  // `event.unlisten` takes to end that handler alone.
  auto first = app.listen("control", "tick").value();
  auto second = app.listen("control", "tick").value();
  auto unlisten = [&](std::uint64_t handler) {
    return app.call("control", "event.unlisten", "{\"event\":\"tick\",\"handler\":" + std::to_string(handler) + "}").ok;
  };
  // Pairs each delivery with the handler it went to, so the final comparison checks who heard an
  // event as well as what was heard.
  auto heard = [&] {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    for (const auto& e : app.delivered("control")) out.emplace_back(e.handler, e.payload_json);
    return out;
  };
  app.emit("tick", "1");
  ASSERT_TRUE(unlisten(first));
  app.emit("tick", "2");
  ASSERT_TRUE(unlisten(second));
  ASSERT_TRUE(unlisten(second + 100));  // none such: nothing changes
  app.emit("tick", "3");
  auto later = app.listen("control", "tick").value();
  app.emit("tick", "4");
  app.drain();
  using Heard = std::vector<std::pair<std::uint64_t, std::string>>;
  // "1" appears twice because both handlers were listening, "2" once after the first had ended,
  // and "3" nowhere, as nobody was left. The handler taken afterwards starts with "4".
  EXPECT_EQ(heard(), (Heard{{first, "1"}, {second, "1"}, {second, "2"}, {later, "4"}}));
  EXPECT_TRUE(app.delivered("wallpaper").empty());
}

// Reads in binary mode so the bytes are compared as stored, without any change of line ends. A
// file that cannot be opened comes back as an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Follows one file for reading and one for writing. The capability grants the file commands
// throughout, but each path is usable only after a dialog has returned it, and then only for that
// dialog's purpose.
TEST(HeadlessFiles, OnlyPathsChosenInDialogsAreReadOrWritten) {
  test::TempHome home;
  auto doc = home.home() / "doc.velmora";
  // The length is given because the content starts with a zero byte, where a plain C string would
  // end. Such bytes also show that the contents travel as base64 and not as text.
  std::ofstream(doc, std::ios::binary) << std::string("\0\x01\xff wallpaper", 12);
  auto out = home.home() / "saved.velmora";

  Program p;
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  // The path goes through Json and is not pasted into a text, so characters that need escaping,
  // such as backslashes, stay correct.
  std::string read_args = Json{{"path", doc.string()}}.dump();
  auto refused = app.call("control", "fs.read_file", read_args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "reading " + doc.string() +
                              " is not allowed: only files chosen in an open dialog can be read");

  // The answer is prepared before the call, since the dialog command takes it as the user's
  // choice. The read refused above is then repeated with the same arguments and succeeds.
  app.answer_open(std::vector<std::string>{doc.string()});
  auto opened = app.call("control", "dialog.open",
                         R"({"multiple":false,"filters":[{"name":"Velmora","extensions":["velmora"]}]})");
  EXPECT_EQ(opened.text, Json(doc.string()).dump());
  auto req = app.dialog_requests().back();
  EXPECT_EQ(req.kind, "open");
  EXPECT_EQ(req.open.filters.at(0).extensions, std::vector<std::string>{"velmora"});
  auto read = app.call("control", "fs.read_file", read_args);
  ASSERT_TRUE(read.ok) << read.text;
  EXPECT_EQ(read.text, Json(base64::encode(std::string("\0\x01\xff wallpaper", 12))).dump());
  // Read access does not grant writing.
  auto no_write = app.call("control", "fs.write_file",
                           Json{{"path", doc.string()}, {"data", "AA=="}}.dump());
  // "AA==" is valid base64, so the refusal is about the path: it was chosen in an open dialog, not
  // in a save dialog.
  EXPECT_FALSE(no_write.ok);
  EXPECT_EQ(slurp(doc), std::string("\0\x01\xff wallpaper", 12));

  // Cancelled dialogs answer null; no answer scripted means cancelled.
  EXPECT_EQ(app.call("control", "dialog.save", "{}").text, "null");
  app.answer_save(out.string());
  // The command answers with the path that was chosen, not with the `defaultPath` the page
  // proposed.
  EXPECT_EQ(app.call("control", "dialog.save", R"({"defaultPath":"a.velmora"})").text,
            Json(out.string()).dump());
  std::string write_args = Json{{"path", out.string()}, {"data", base64::encode("new bytes")}}.dump();
  auto written = app.call("control", "fs.write_file", write_args);
  ASSERT_TRUE(written.ok) << written.text;
  EXPECT_EQ(written.text, "null");
  EXPECT_EQ(slurp(out), "new bytes");
  // The path may be written by now, but "*" is not base64. The call has to fail before the file is
  // touched, which the unchanged contents confirm.
  auto bad = app.call("control", "fs.write_file", Json{{"path", out.string()}, {"data", "*"}}.dump());
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(slurp(out), "new bytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.home()), {}), 3);  // no temp left

  app.answer_message(true);
  EXPECT_EQ(app.call("control", "dialog.message",
                     R"({"message":"删除？","title":"确认","kind":"warning","confirm":true})").text,
            "true");
  EXPECT_EQ(app.dialog_requests().back().message.kind, "warning");
  // A prepared answer serves one dialog only: the second message finds none and counts as not
  // confirmed, just as the unprepared save dialog answered null.
  EXPECT_EQ(app.call("control", "dialog.message", R"({"message":"x","confirm":true})").text, "false");
}

// A plugin that is not registered answers like an unknown command, even though the capability
// grants these names.
TEST(HeadlessFiles, PluginsNotRegisteredHaveNoCommands) {
  Program p;
  p.spec.dialog_plugin = false;
  p.spec.fs_plugin = false;
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.build_window(page("control")));
  EXPECT_EQ(app.call("control", "dialog.open", "{}").text, "Command dialog.open not found");
  EXPECT_EQ(app.call("control", "fs.read_file", "{\"path\":\"/etc/passwd\"}").text,
            "Command fs.read_file not found");
}

// start() runs setup on the loop thread before the ready event, and passes an error from setup
// back to its caller.
TEST(HeadlessRun, SetupRunsOnceBeforeReadyAndItsErrorIsReported) {
  Program p;
  std::vector<std::string> order;
  p.spec.setup = [&](App& app) -> Status {
    order.push_back(app.on_loop_thread() ? "setup on loop" : "setup elsewhere");
    return {};
  };
  p.spec.on_run_event = [&](App&, RunEvent& e) {
    if (e.kind == RunEventKind::Ready) order.push_back("ready");
  };
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.start());
  EXPECT_EQ(order, (std::vector<std::string>{"setup on loop", "ready"}));

  Program failing;
  failing.spec.setup = [](App&) -> Status { return err("no tray"); };
  HeadlessApp broken(failing.spec, context());
  EXPECT_EQ(broken.start().error(), "no tray");
}

// The first exit request decides the code. The handler is told while the windows still exist, then
// they are destroyed, and the exit event comes last.
TEST(HeadlessRun, ExitRequestCarriesTheCodeAndMayBlockTheLoop) {
  Program p;
  std::vector<std::string> order;
  p.spec.on_run_event = [&](App& app, RunEvent& e) {
    if (e.kind == RunEventKind::ExitRequested) {
      // The code is optional in the event; -1 would show up here if the request carried none.
      order.push_back("exit-requested " + std::to_string(e.exit_code.value_or(-1)));
      order.push_back(std::string("windows ") + std::to_string(app.window_labels().size()));
      // The handler may block the loop for the whole exit sequence.
      std::this_thread::sleep_for(100ms);
    }
    if (e.kind == RunEventKind::Exit) order.push_back("exit");
  };
  p.spec.on_window_event = [&](App&, Window& w, WindowEvent& e) {
    if (e.kind == WindowEventKind::Destroyed) order.push_back("destroyed " + w.label());
  };
  HeadlessApp app(p.spec, context());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.build_window(page("control")));
  app.exit(0);
  app.exit(3);  // a second request while exiting changes nothing
  // The result is 0, from the first request, and not 3. Waiting also comes before `order` is
  // compared, because the loop keeps adding to it until the exit is done.
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"exit-requested 0", "windows 1", "destroyed control",
                                             "exit"}));
}

// Compares the two ways onto the loop: run_on_loop() has finished its work when it returns, while
// post() only queues it.
TEST(HeadlessRun, LoopThreadModel) {
  Program p;
  HeadlessApp app(p.spec, context());
  std::atomic<int> n{0};
  std::thread::id loop_id;
  app.run_on_loop([&] {
    loop_id = std::this_thread::get_id();
    EXPECT_TRUE(app.on_loop_thread());
    // Inline on the loop thread: no deadlock.
    app.run_on_loop([&] { ++n; });
    // Queued behind the task now running, so `n` is still 1 on the next line; the 10 is added
    // after this task ends, which gives 11 once the loop is drained.
    app.post([&] { n += 10; });
    EXPECT_EQ(n, 1);
  });
  app.drain();
  EXPECT_EQ(n, 11);
  EXPECT_NE(loop_id, std::this_thread::get_id());
  // Building from a worker hops to the loop.
  std::thread([&] { EXPECT_TRUE(app.build_window(page("control"))); }).join();
  EXPECT_TRUE(app.get_window("control"));
}

// A handle may be held longer than its app. The inner block ends the app first, and the handle
// must then answer as it does for a destroyed window.
TEST(HeadlessRun, HandlesOutlivingTheAppFailCleanly) {
  std::shared_ptr<Window> kept;
  {
    Program p;
    HeadlessApp app(p.spec, context());
    kept = app.build_window(page("wallpaper")).value();
  }
  EXPECT_EQ(kept->is_visible().error(), "window not found");
  EXPECT_EQ(kept->show().error(), "window not found");
}

// Plays what comes from outside the program's own pages: tray choices, a second start, navigation
// and new windows asked for by a page, and a window's menu. All handlers write to one list, so the
// final comparison also checks their order.
TEST(HeadlessUser, TraySecondInstanceNavigationAndMenus) {
  Program p;
  std::vector<std::string> seen;
  p.spec.single_instance = [&](App& app, const SecondInstance& other) {
    seen.push_back(std::string(app.on_loop_thread() ? "loop " : "elsewhere ") + other.args.at(1) +
                   " " + other.cwd);
  };
  // Giving these arguments is what registers autostart; without them the calls at the end would
  // return the error checked in the last test.
  p.spec.autostart_args = std::vector<std::string>{"--autostart"};
  HeadlessApp app(p.spec, context());
  TrayConfig tray;
  tray.menu.items = {{"open_control", "打开设置"}, {"", "", true, true}, {"quit", "退出"}};
  tray.menu_on_left_click = false;
  tray.on_menu_event = [&](App&, const std::string& id) { seen.push_back("menu " + id); };
  tray.on_icon_event = [&](App&, const TrayIconEvent& e) {
    seen.push_back(std::string("icon ") + (e.button == MouseButton::Left ? "left" : "other") +
                   (e.button_up ? " up" : " down"));
  };
  // There is no tray yet, so the choice must fail, and nothing is added to `seen`.
  EXPECT_FALSE(app.choose_tray_item("quit"));
  ASSERT_TRUE(app.create_tray(tray));
  EXPECT_EQ(app.tray()->menu.items.size(), 3u);
  ASSERT_TRUE(app.choose_tray_item("quit"));
  // The last value is `button_up`: false is reported as "down".
  ASSERT_TRUE(app.tray_icon_event({TrayIconEventKind::Click, MouseButton::Left, false}));
  app.second_instance({{"velmora-desktop", "--autostart"}, "/tmp"});

  WindowConfig browser = page("bilibili-browser", "https://www.example.com/");
  // Asked for navigations the page starts itself; page_navigate() returns whether the move was let
  // through.
  browser.on_navigation = [&](const std::string& url) {
    return url.find("blocked") == std::string::npos ? Navigation::Allow : Navigation::Deny;
  };
  browser.on_new_window = [&](const std::string& url) { seen.push_back("new window " + url); };
  browser.menu = Menu{{{"sync", "同步"}}};
  browser.on_menu_event = [&](App&, Window& w, const std::string& id) {
    seen.push_back("window menu " + w.label() + " " + id);
  };
  ASSERT_TRUE(app.build_window(browser));
  EXPECT_TRUE(app.page_navigate("bilibili-browser", "https://www.example.com/video/1").value());
  EXPECT_FALSE(app.page_navigate("bilibili-browser", "https://www.example.com/blocked").value());
  // Outside pages never reach our scheme, local files or scripts.
  for (auto url : {"velmora://localhost/control/index.html", "asset://localhost/%2Fetc%2Fpasswd",
                   "file:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)"}) {
    // None of these addresses contains "blocked", so the window's own handler would allow them:
    // the refusal comes from the app. The two spellings of the script address show that the scheme
    // is matched without regard to case.
    EXPECT_FALSE(app.page_navigate("bilibili-browser", url).value()) << url;
  }
  // Refused navigations leave the address at the last one that was allowed.
  EXPECT_EQ(app.get_window("bilibili-browser")->url().value(), "https://www.example.com/video/1");
  // The page's wish for a new window is reported to `on_new_window` with its address; what happens
  // next is left to that handler.
  ASSERT_TRUE(app.page_open_window("bilibili-browser", "https://www.example.com/popup"));
  ASSERT_TRUE(app.choose_window_menu("bilibili-browser", "sync"));
  EXPECT_EQ(seen, (std::vector<std::string>{"menu quit", "icon left down", "loop --autostart /tmp",
                                            "new window https://www.example.com/popup",
                                            "window menu bilibili-browser sync"}));

  // Set up ahead of the first autostart call, so that enabling and disabling both take place while
  // the temporary home is in use.
  test::TempHome home;
  EXPECT_FALSE(app.autostart_is_enabled().value());
  ASSERT_TRUE(app.autostart_enable());
  EXPECT_TRUE(app.autostart_is_enabled().value());
  ASSERT_TRUE(app.autostart_disable());
  EXPECT_FALSE(app.autostart_is_enabled().value());
}

// Program leaves `autostart_args` unset, and asking for autostart then has to fail with a text
// instead of quietly doing nothing.
TEST(HeadlessUser, AutostartWithoutThePluginIsAnError) {
  Program p;
  HeadlessApp app(p.spec, context());
  EXPECT_EQ(app.autostart_enable().error(), "the autostart plugin is not registered");
}

}  // namespace
}  // namespace velmora::fw::headless
