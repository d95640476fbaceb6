// A small program on the Qt backend for the framework's tests. It opens windows on
// fixture pages, lets the pages exercise the page API, and prints what happened as
// "RESULT <key> <value>" lines; the tests read them.
//
//   framework_qt_probe bridge --fixture DIR --outside DIR --video FILE --identifier ID
//   framework_qt_probe single --fixture DIR --identifier ID
//   framework_qt_probe windows --fixture DIR --identifier ID
//   framework_qt_probe serve --fixture DIR --identifier ID
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fixture_assets.h"
#include "framework/invoke_args.h"
#include "framework/qt/qt_backend.h"
#include "platform/async_runtime.h"
#include "platform/http.h"
#include "platform/json.h"
#include "platform/log.h"
#include "support/fake_server.h"

using namespace std::chrono_literals;
using velmora::Json;
namespace fw = velmora::fw;
namespace vlog = velmora::log;

namespace {

struct Options {
  std::string scenario;
  // Two runs with the same identifier share page storage and count as copies of one program, so
  // the tests pass one made unique by name and process id.
  std::string fixture, outside, video, identifier = "com.velmora.probe";
};

// Flags are read in pairs after the scenario name. An unknown flag is skipped together with its
// value, and a last flag without a value is dropped: in "single --fixture D --autostart", argc is
// 5, so i = 4 ends the loop.
Options parse(int argc, char** argv) {
  Options o;
  if (argc > 1) o.scenario = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--fixture") o.fixture = value;
    if (key == "--outside") o.outside = value;
    if (key == "--video") o.video = value;
    if (key == "--identifier") o.identifier = value;
  }
  return o;
}

// What the pages reported, for the driver thread to wait on.
class Results {
 public:
  // Called from the loop thread, workers and the outside server's handlers. The line is logged
  // before the key is marked as seen, so a thread that wait() releases has its own next line
  // logged after this one.
  void add(const std::string& key, const std::string& value) {
    vlog::line("RESULT " + key + " " + value);
    std::lock_guard lock(mutex_);
    seen_.insert(key);
    changed_.notify_all();
  }
  // Keys are never removed, so a report that came before the wait counts too. On timeout it
  // returns false; most callers go on regardless, and the absent RESULT line tells the test what
  // did not happen.
  bool wait(const std::vector<std::string>& keys, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const auto& k : keys) {
        if (!seen_.count(k)) return false;
      }
      return true;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> seen_;
};

fw::AppContext context(const fw::AssetSet& assets, const std::string& identifier) {
  fw::AppContext c;
  c.product = {"VelmoraProbe", "0.1.0", identifier};
  c.assets = assets;
  c.default_icon.width = 2;
  c.default_icon.height = 2;
  // Four bytes for each of the 2 x 2 pixels make 16; all 0xff is opaque white.
  c.default_icon.rgba.assign(16, 0xff);
  c.capability.identifier = "default";
  // "video-browser" is left out on purpose for the bridge scenario: its page may call the
  // program's own commands, but event.listen is refused there. "bilibili-browser" is listed, yet
  // in that scenario it shows an outside address and gets no page API.
  c.capability.windows = {"control", "wallpaper", "bilibili-browser"};
  c.capability.granted = {"event.listen", "event.unlisten", "event.emit", "dialog.open", "dialog.save",
                          "dialog.message", "fs.read_file", "fs.write_file"};
  return c;
}

// Returns true when it has taken the call, which it then answers itself or through a worker. False
// leaves the call unanswered, and the page sees "Command … not found".
bool commands(fw::App& app, const fw::InvokePtr& call, Results& results) {
  const std::string& name = call->command();
  if (name == "quit") {
    call->resolve("null");
    app.exit(0);
  } else if (name == "report") {
    Json args = Json::parse(call->args_json());
    results.add(args.at("key").get<std::string>(), args.at("value").get<std::string>());
    call->resolve("null");
  } else if (name == "compact") {
    // The keys are out of alphabetical order and the numbers mixed, so a parse and re-dump on the
    // way to the page could show: the test compares the text character by character.
    call->resolve("{\"b\":1,\"a\":[1,2.5,\"x\"],\"c\":null}");
  } else if (name == "later") {
    // The worker holds its own copy of the call pointer, which keeps the call alive after this
    // handler has returned; the answer then comes from a thread other than the handler's.
    velmora::runtime::spawn([call] {
      std::this_thread::sleep_for(50ms);
      int n = Json::parse(call->args_json()).at("n").get<int>();
      call->resolve("{\"z\":\"worker\",\"n\":" + std::to_string(n) + "}");
    });
  } else if (name == "announce") {
    // Emits before it answers: the page hears the event first.
    app.emit("announced", call->args_json());
    call->resolve("\"answered\"");
  } else if (name == "burst") {
    // "announced" with {"n": 0}, {"n": 1}, … as fast as a worker can emit them, then
    // the answer, as a download's output lines come.
    velmora::runtime::spawn([&app, call] {
      int count = Json::parse(call->args_json()).at("count").get<int>();
      for (int n = 0; n < count; ++n) app.emit("announced", "{\"n\":" + std::to_string(n) + "}");
      call->resolve(std::to_string(count));
    });
  } else if (name == "stamp") {
    // When the call reached the command (wall clock, ms) and how long taking its
    // read arguments took on the loop: for measuring where a large argument's time goes.
    auto now = [] {
      return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    double at = now();
    bool read = static_cast<bool>(fw::read_args(*call));
    // The second now() runs after read_args has finished, so parse_ms covers reading the arguments
    // but not building or dumping this answer. "read" says whether the arguments could be read;
    // their content is dropped.
    call->resolve(Json{{"at", at}, {"parse_ms", now() - at}, {"read", read}, {"bytes", call->args_json().size()}}.dump());
  } else if (name == "fail") {
    call->reject("出错了 failure");
  } else if (name == "forged") {
    // This line in the output means that a call made up by an outside page got as far as the
    // handler; the test for the bridge scenario expects it to be absent.
    results.add("forged-call", "reached");
    call->resolve("null");
  } else {
    return false;
  }
  return true;
}

// Plays the user in the next dialog that opens: a file dialog gets `path` and is
// accepted, a message box is answered OK (and its text format reported). Reports
// the dialog's title and buttons under the step's name. Waits for the dialog up
// to 10 s.
bool answer_dialog(fw::App& app, const std::string& path, const std::string& step, Results& results) {
  // 100 tries with 100 ms between them give the 10 s.
  for (int i = 0; i < 100; ++i) {
    bool answered = false;
    // Widgets may be touched on the GUI thread only, while this function runs on the driver
    // thread. The result comes back through a reference, so run_on_loop has to return after the
    // lambda has run.
    app.run_on_loop([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (qobject_cast<QDialog*>(w)) {
          QStringList buttons;
          for (auto* button : w->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && !button->text().isEmpty()) buttons << button->text();
          }
          // Sorting makes the text independent of the order in which the platform lays out the
          // buttons. Mnemonics stay in, as in "取消,打开(&O)". Title and buttons are reported before
          // the dialog is answered, because answering closes it.
          buttons.sort();
          results.add("title:" + step, w->windowTitle().toStdString());
          results.add("buttons:" + step, buttons.join(',').toStdString());
        }
        if (auto* files = qobject_cast<QFileDialog*>(w)) {
          QFileInfo target(QString::fromStdString(path));
          files->setDirectory(target.absolutePath());
          files->selectFile(target.fileName());
          // selectFile leaves the name field alone while it has the focus.
          if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(target.absoluteFilePath());
          }
          // QFileDialog's own accept() is protected. Called through the base class it is public,
          // and being virtual it still runs the file dialog's version, which checks and takes the
          // typed name.
          static_cast<QDialog*>(files)->accept();
          answered = true;
        } else if (auto* input = qobject_cast<QInputDialog*>(w)) {
          // Nothing is typed, so the page's prompt returns the default text it was given.
          input->accept();
          answered = true;
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
          results.add("message-format", box->textFormat() == Qt::PlainText ? "plain" : "rich");
          box->button(QMessageBox::Ok)->click();
          answered = true;
        }
        // One dialog for each call: the next one belongs to the next step, and closing this one
        // may have made the rest of the widget list stale.
        if (answered) return;
      }
    });
    if (answered) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

fw::WindowConfig window(std::string label, std::string url, bool visible = true) {
  fw::WindowConfig w;
  w.label = std::move(label);
  w.url = std::move(url);
  w.visible = visible;
  w.inner_size = fw::Size{640, 480};
  return w;
}

// The handlers and the driver thread hold references to the locals of this function, so these must
// outlive both run() and the driver. The driver waits for page reports and then asks for the exit;
// run() returns after that, and the driver is joined before anything is destroyed.
int bridge(const Options& o, int argc, char** argv) {
  velmora::probe::FixtureAssets assets(o.fixture);
  Results results;
  velmora::test::FakeServer outside;
  outside.server().set_mount_point("/", o.outside);
  // Serves Qt's own channel client from its resources, so that an outside page can try to reach
  // the bridge with the real script.
  outside.server().Get("/qwebchannel.js", [](const httplib::Request&, httplib::Response& res) {
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    client.open(QIODevice::ReadOnly);
    res.set_content(client.readAll().toStdString(), "text/javascript");
  });
  // Outside pages have no page API to call "report" with, so they report over HTTP instead. The
  // handler runs on a thread of the server.
  outside.server().Get("/report", [&](const httplib::Request& req, httplib::Response& res) {
    results.add(req.get_param_value("key"), req.get_param_value("value"));
    res.set_content("ok", "text/plain");
  });
  // Must come before run(): setup puts the server's base address into the page urls.
  outside.start();

  fw::AppSpec spec;
  spec.fs_plugin = true;
  spec.dialog_plugin = true;
  spec.invoke_handler = [&](fw::App& app, fw::InvokePtr call) { return commands(app, call, results); };
  spec.on_run_event = [&](fw::App&, fw::RunEvent& e) {
    if (e.kind == fw::RunEventKind::ExitRequested) {
      // The code is optional. The driver's app.exit(0) shows up as "Some(0)"; a request that
      // carries no code would print "None".
      results.add("exit-requested", e.exit_code ? "Some(" + std::to_string(*e.exit_code) + ")" : "None");
      // The handler may hold the loop for the whole exit sequence.
      std::this_thread::sleep_for(200ms);
      results.add("exit-handler", "done");
    }
  };
  std::mutex config_lock;
  std::thread driver;
  spec.setup = [&](fw::App& app) -> velmora::Status {
    // Both values travel inside a query string, so characters such as ":", "/" and the space in
    // "clip one.mp4" have to be encoded.
    std::string query = "&outside=" + velmora::http::encode_component(outside.base()) +
                        "&video=" + velmora::http::encode_component(o.video);
    // The control page is hidden: framed pages of hidden windows hear events too.
    for (auto w : {window("control", "probe/page.html?name=control&frames=1&sandboxed=1" + query, false),
                   window("wallpaper", "probe/page.html?name=wallpaper&frames=1"),
                   window("video-browser", "probe/page.html?name=video-browser"),
                   window("bilibili-browser", outside.base() + "/outside.html?asset=" +
                                                  velmora::http::encode_component(o.video))}) {
      auto built = app.build_window(w);
      if (!built) return velmora::err(built.error());
    }
    // The waiting cannot be done in setup itself: it would hold up the loop that has to load the
    // pages and carry their reports.
    driver = std::thread([&] {
      bool ready = results.wait({"ready:control", "ready:wallpaper", "ready:video-browser",
                                 "ready:child-control", "ready:child-wallpaper"},
                                30s);
      results.add("pages-ready", ready ? "yes" : "no");
      {
        // A worker emits while it holds the lock the loop thread is waiting for.
        std::unique_lock held(config_lock);
        // The loop thread blocks in this task until the lock is released at the end of the block.
        // Both emits therefore have to return without the loop's help; if they waited for it, the
        // two threads would block each other and "emitted" would never be printed.
        app.post([&] { std::lock_guard wait(config_lock); });
        app.emit("tock", "null");
        app.emit("tick", "{\"b\":1,\"a\":2}");
        results.add("emitted", "yes");
        // Keeps the lock a little longer, so that the loop has time to run into it.
        std::this_thread::sleep_for(100ms);
      }
      results.wait({"tick:control", "tick:wallpaper", "tick:child-control", "tick:child-wallpaper"}, 15s);
      results.wait({"video-looped:control", "outside-still-here", "sandbox-worker:control", "outside-library"}, 20s);
      // Late reports from a page that should not exist get a moment to show up.
      std::this_thread::sleep_for(500ms);
      app.exit(0);
    });
    return {};
  };
  int code = fw::qt::run(spec, context(assets.set(), o.identifier), argc, argv);
  // If setup fails at a window, the driver was never started and there is nothing to join. If it
  // was started, destroying it unjoined would end the process through std::terminate.
  if (driver.joinable()) driver.join();
  outside.stop();
  return code;
}

// The App interface from native code: windows built from a worker thread, their
// operations and events, the native handle hooks, the tray, navigation handlers.
int windows(const Options& o, int argc, char** argv) {
  velmora::probe::FixtureAssets assets(o.fixture);
  Results results;
  // The hooks and the driver, which reads the list at the end, may be on different threads.
  std::mutex hook_mutex;
  std::vector<std::string> hook_calls;
  auto hook = [&](std::string text) {
    std::lock_guard lock(hook_mutex);
    hook_calls.push_back(std::move(text));
  };
  fw::NativeWindowHooks hooks;
  hooks.created = [&](const std::string& label) {
    hook("created " + label);
    // The made-up handle is the label's length times 1000, so later hook lines tell the windows
    // apart: "control" gives 7000, "wallpaper" 9000 and "bilibili-browser" 16000.
    return std::intptr_t(label.size() * 1000);
  };
  hooks.visibility_changed = [&](std::intptr_t h, bool v) {
    hook("visible " + std::to_string(h) + (v ? " 1" : " 0"));
  };
  hooks.destroyed = [&](std::intptr_t h) { hook("destroyed " + std::to_string(h)); };
  fw::set_native_window_hooks(hooks);

  fw::AppSpec spec;
  spec.dialog_plugin = true;
  spec.fs_plugin = true;
  std::vector<std::string> order;
  spec.invoke_handler = [&](fw::App& app, fw::InvokePtr call) { return commands(app, call, results); };
  spec.on_window_event = [&](fw::App&, fw::Window& w, fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::CloseRequested) {
      results.add("close-requested:" + w.label(), "yes");
      // The control window refuses to close and the others do not, so one run covers both a
      // prevented close and a real one.
      e.prevent_close = w.label() == "control";
    }
    if (e.kind == fw::WindowEventKind::Destroyed) results.add("destroyed:" + w.label(), "yes");
  };
  spec.on_run_event = [&](fw::App& app, fw::RunEvent& e) {
    if (e.kind == fw::RunEventKind::Ready) {
      order.push_back("ready");
      // at(1) relies on setup having added its entry before Ready arrives. The last part tells
      // whether windows existed by then; the test expects "setup,ready,none", since the driver
      // builds them later.
      results.add("order", order.at(0) + "," + order.at(1) + (app.window_labels().empty() ? ",none" : ",windows"));
    }
  };
  std::thread driver;
  spec.setup = [&](fw::App& app) -> velmora::Status {
    order.push_back("setup");
    fw::TrayConfig tray;
    tray.menu.items = {{"open_control", "打开设置"}, {"", "", true, true}, {"quit", "退出"}};
    tray.on_menu_event = [&](fw::App&, const std::string& id) { results.add("tray-menu", id); };
    results.add("tray", app.create_tray(tray) ? "ok" : "failed");
    driver = std::thread([&] {
      auto check = [&](const std::string& key, const velmora::Status& s) {
        results.add(key, s ? "ok" : s.error());
      };
      fw::WindowConfig c = window("control", "probe/page.html?name=control&store=1", false);
      c.title = "Velmora 设置";
      c.min_inner_size = fw::Size{320, 240};
      c.center = true;
      auto control = app.build_window(c);
      results.add("build:control", control ? "ok" : control.error());
      // The label is already taken, so this is meant to fail; the error text becomes the reported
      // value.
      auto again = app.build_window(window("control", "probe/page.html"));
      results.add("build-again:control", again ? "ok" : again.error());
      fw::WindowConfig wp = window("wallpaper", "probe/page.html?name=wallpaper");
      wp.transparent = true;
      wp.decorations = false;
      wp.skip_taskbar = true;
      wp.on_navigation = [](const std::string& url) {
        // Judged by the address alone, so the later navigation to "?name=denied" is turned down
        // while "?name=moved" goes through.
        return url.find("denied") == std::string::npos ? fw::Navigation::Allow : fw::Navigation::Deny;
      };
      wp.on_new_window = [&](const std::string& url) { results.add("new-window", url); };
      fw::MenuItem close_item{"close", "关闭窗口"};
      close_item.close_window = true;
      wp.menu = fw::Menu{{{"sync", "同步到壁纸"}, {"", "", true, true}, close_item}};
      wp.on_menu_event = [&](fw::App&, fw::Window& win, const std::string& id) {
        results.add("window-menu", win.label() + " " + id);
      };
      auto wallpaper = app.build_window(wp).value();
      // A listener on the window itself, next to the program-wide on_window_event. One destruction
      // should thus give two lines, "destroyed:wallpaper" and "own-destroyed:wallpaper".
      check("listener", wallpaper->add_event_listener([&](const fw::WindowEvent& e) {
        if (e.kind == fw::WindowEventKind::Destroyed) results.add("own-destroyed:wallpaper", "yes");
      }));
      auto w = control.value();
      results.add("visible-at-build", w->is_visible().value() ? "yes" : "no");
      check("show", w->show());
      results.add("visible-after-show", w->is_visible().value() ? "yes" : "no");
      check("ops", [&]() -> velmora::Status {
        // The braces run all seven operations, left to right, before the loop looks at the first
        // result. A failure therefore does not stop the later ones; the first error in the list is
        // what gets reported. hide() stands last because the next check expects a hidden window.
        for (auto s : {w->set_title("t2"), w->set_size({400, 300}), w->set_position({5, 6}),
                       w->set_always_on_top(true), w->unminimize(), w->set_focus(), w->hide()}) {
          if (!s) return s;
        }
        return {};
      }());
      results.add("visible-after-hide", w->is_visible().value() ? "yes" : "no");
      results.add("handle", std::to_string(w->native_handle().value()));
      results.wait({"ready:control", "ready:wallpaper", "stored:control"}, 20s);
      results.add("url", w->url().value());
      // Navigation handler: a denied address leaves the page where it is.
      check("navigate-denied", wallpaper->navigate("probe/page.html?name=denied"));
      // Also shows that the page survived the denied navigation, since the script needs a page to
      // run in. The popup address reaches on_new_window, which just reports it.
      check("open-window", wallpaper->eval("window.open('https://example.com/popup')"));
      results.wait({"new-window"}, 10s);
      check("navigate", wallpaper->navigate("probe/page.html?name=moved&q=a%20b%E4%B8%AD"));
      // The new page reports itself once loaded; reading the url earlier could still give the old
      // one.
      results.wait({"ready:moved"}, 10s);
      results.add("url-after-navigate", wallpaper->url().value());
      // The user picks menu items: the tray's and the wallpaper window's.
      app.run_on_loop([] {
        // Menus are widgets too, so going through the actions of all widgets finds both the tray's
        // and the window's items. They are matched by their visible text, and trigger() takes the
        // same path as a click.
        for (QWidget* widget : QApplication::allWidgets()) {
          for (QAction* action : widget->actions()) {
            if (action->text() == QStringLiteral("退出") || action->text() == QStringLiteral("同步到壁纸")) {
              action->trigger();
            }
          }
        }
      });
      // Dialogs and whole-file access, with the user played by answer_dialog.
      if (!o.video.empty()) {
        // The label matters: it is in the capability's window list, which lets the page use the
        // dialog and file commands.
        auto files = app.build_window(window("bilibili-browser", "probe/files.html"));
        results.add("files-window", files ? "ok" : files.error());
        // The steps must follow the order in which the page opens its dialogs, because
        // answer_dialog takes whichever dialog is open and uses the step merely as a name. Saving
        // comes first, so the file exists when it is opened.
        for (const char* step : {"save", "open", "confirm", "alert", "script-confirm", "prompt"}) {
          results.add(std::string("dialog-") + step,
                      answer_dialog(app, o.video, step, results) ? "answered" : "none");
        }
        results.wait({"prompted"}, 10s);
      }
      check("close:control", w->close());
      results.add("after-prevented-close", app.get_window("control") ? "kept" : "gone");
      // The window's own close item: the normal close path, no menu event.
      app.run_on_loop([] {
        for (QWidget* widget : QApplication::allWidgets()) {
          for (QAction* action : widget->actions()) {
            if (action->text() == QStringLiteral("关闭窗口")) action->trigger();
          }
        }
      });
      // Gives the close time to finish before the window is looked up.
      std::this_thread::sleep_for(300ms);
      results.add("after-close", app.get_window("wallpaper") ? "kept" : "gone");
      // The driver still holds its pointer to the closed window; the operation has to report
      // "window not found" rather than fail in some harsher way.
      check("op-after-close", wallpaper->show());
      {
        // The list is read before the exit is asked for, so the control window's own destruction
        // does not appear in it.
        std::lock_guard lock(hook_mutex);
        std::string all;
        for (const auto& h : hook_calls) all += (all.empty() ? "" : ";") + h;
        results.add("hooks", all);
      }
      app.exit(0);
    });
    return {};
  };
  int code = fw::qt::run(spec, context(assets.set(), o.identifier), argc, argv);
  if (driver.joinable()) driver.join();
  return code;
}

// Two windows on the end-to-end page that stay until a page calls "quit".
int serve(const Options& o, int argc, char** argv) {
  velmora::probe::FixtureAssets assets(o.fixture);
  Results results;
  fw::AppSpec spec;
  spec.invoke_handler = [&](fw::App& app, fw::InvokePtr call) { return commands(app, call, results); };
  spec.setup = [&](fw::App& app) -> velmora::Status {
    for (auto w : {window("control", "probe/e2e.html?name=control"),
                   window("wallpaper", "probe/e2e.html?name=wallpaper")}) {
      auto built = app.build_window(w);
      if (!built) return velmora::err(built.error());
    }
    // Printed once both windows are built, so a test that sees it can start talking to the pages.
    results.add("started", "yes");
    return {};
  };
  return fw::qt::run(spec, context(assets.set(), o.identifier), argc, argv);
}

int single(const Options& o, int argc, char** argv) {
  velmora::probe::FixtureAssets assets(o.fixture);
  Results results;
  fw::AppSpec spec;
  // Runs in the copy that is already running, when a later start hands over its arguments and
  // folder; that ends the first copy as well. With no arguments and an empty folder the value is
  // "[]  on-loop", with two spaces around the missing folder.
  spec.single_instance = [&](fw::App& app, const fw::SecondInstance& other) {
    results.add("second-instance", Json(other.args).dump() + " " + other.cwd +
                                       (app.on_loop_thread() ? " on-loop" : " off-loop"));
    app.exit(0);
  };
  spec.setup = [&](fw::App& app) -> velmora::Status {
    // Reported before the window is built: the tests wait for this line and then launch the second
    // copy, in which setup must not run at all.
    results.add("started", "yes");
    auto built = app.build_window(window("control", "probe/page.html?name=single"));
    if (!built) return velmora::err(built.error());
    return {};
  };
  return fw::qt::run(spec, context(assets.set(), o.identifier), argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  if (o.scenario == "bridge") return bridge(o, argc, argv);
  if (o.scenario == "single") return single(o, argc, argv);
  if (o.scenario == "windows") return windows(o, argc, argv);
  if (o.scenario == "serve") return serve(o, argc, argv);
  // A missing scenario ends here too, since o.scenario is then empty.
  vlog::error_line("unknown scenario");
  return 2;
}
