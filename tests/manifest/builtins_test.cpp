// The built-ins the capability grants, as pages of ours have them carried out on
// the headless backend (the real program's are in the end-to-end tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/headless/headless_app.h"
#include "manifest/manifest.h"
#include "platform/json.h"

namespace velmora {
namespace {

using fw::headless::CallOutcome;
using fw::headless::HeadlessApp;

// Puts the context together from the manifest's separate parts. The assets stay empty, because
// these tests call operations directly and read no page content.
fw::AppContext manifest_context() {
  fw::AppContext c;
  c.product = manifest::product_config();
  c.package = manifest::package_info();
  c.capability = manifest::default_capability();
  c.default_icon = manifest::default_window_icon();
  return c;
}

// A running headless app with the two windows most calls are aimed at. Tests call built-ins as a
// page of one window would, then check either the JSON answer or the window state the backend
// recorded.
class Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both plugins are switched on before the app is constructed from the spec; the dialog and fs
    // calls below rely on them.
    spec_.dialog_plugin = true;
    spec_.fs_plugin = true;
    app_ = std::make_unique<HeadlessApp>(spec_, manifest_context());
    ASSERT_TRUE(app_->start());
    for (const char* label : {"control", "wallpaper"})
      ASSERT_TRUE(app_->build_window({.label = label, .url = std::string(label) + "/index.html"}));
  }
  // Returns the raw outcome, for tests that expect a refusal and compare its text. Without a
  // window name the call comes from control.
  CallOutcome call(const std::string& name, const Json& args = Json::object(), const std::string& window = "control") {
    return app_->call(window, name, args.dump());
  }
  // For calls that must succeed. On failure it records the error text and returns null, so an
  // error message is never parsed as JSON and the test carries on.
  Json ok(const std::string& name, const Json& args = Json::object(), const std::string& window = "control") {
    CallOutcome out = call(name, args, window);
    EXPECT_TRUE(out.settled && out.ok) << name << ": " << out.text;
    return out.ok ? Json::parse(out.text) : Json();
  }
  // Declared before app_, so the app is destroyed first and the spec outlives it.
  fw::AppSpec spec_;
  std::unique_ptr<HeadlessApp> app_;
};

}  // namespace

// Every one of the 110 is carried out: none is "not found", whatever its arguments
// (aimed at the other window, which window.close takes away on the way).
TEST_F(Builtins, EveryGrantedBuiltinIsServed) {
  const auto& granted = manifest::default_capability().granted;
  ASSERT_EQ(granted.size(), 110u);
  for (const std::string& name : granted) {
    // Only a label is passed, so many operations may fail for lack of arguments. That is accepted:
    // each call must settle, and the two texts ruled out below are the ones that would mean it was
    // never carried out.
    CallOutcome out = call(name, {{"label", "wallpaper"}});
    ASSERT_TRUE(out.settled) << name;
    EXPECT_NE(out.text, "Command " + name + " not found") << name;
    EXPECT_NE(out.text, "Command " + name + " not allowed by ACL") << name;
  }
}

TEST_F(Builtins, WindowsAreAskedAndChangedThroughTheirLabelOrTheCallers) {
  // With no label given, the operation applies to the calling window, here control.
  EXPECT_EQ(ok("window.is_visible"), true);
  // Setters answer null; the new size is read back with a separate call.
  EXPECT_EQ(ok("window.set_size", {{"value", {{"width", 640}, {"height", 480}}}}), nullptr);
  EXPECT_EQ(ok("window.inner_size"), Json({{"width", 640}, {"height", 480}}));
  EXPECT_EQ(ok("window.hide", {{"label", "wallpaper"}}), nullptr);
  EXPECT_EQ(ok("window.is_visible", {{"label", "wallpaper"}}), false);
  // Hiding wallpaper by its label must leave the caller's own window visible.
  EXPECT_EQ(ok("window.is_visible"), true);
  ok("window.maximize");
  EXPECT_EQ(ok("window.is_maximized"), true);
  ok("window.minimize");
  EXPECT_EQ(ok("window.is_minimized"), true);
  ok("window.set_title", {{"value", "标题"}});
  EXPECT_EQ(ok("window.title"), "标题");
  EXPECT_EQ(ok("window.get_all_windows"), Json({"control", "wallpaper"}));
  // Index 1 is the second window built. Its webview carries the same label as the window that
  // holds it.
  EXPECT_EQ(ok("webview.get_all_webviews")[1], Json({{"label", "wallpaper"}, {"windowLabel", "wallpaper"}}));
  ok("webview.toggle_devtools");
  EXPECT_TRUE(app_->window("control")->devtools_open);
  ok("webview.toggle_devtools");
  EXPECT_FALSE(app_->window("control")->devtools_open);
  EXPECT_EQ(ok("window.available_monitors"), Json::array());  // no display
  EXPECT_EQ(ok("window.primary_monitor"), nullptr);
  // A label with no window behind it is an error rather than a fallback to the caller's window.
  CallOutcome gone = call("window.is_visible", {{"label", "video-browser"}});
  EXPECT_EQ(gone.text, "window not found");
  // One negative side is enough to refuse the whole size, and the message names the offending
  // argument.
  CallOutcome bad = call("window.set_size", {{"value", {{"width", -1}, {"height", 2}}}});
  EXPECT_EQ(bad.text, "invalid args for command window.set_size: `value` must not be negative");
  ok("window.create", {{"options", {{"label", "made"}, {"url", "about/index.html"}, {"title", "t"}}}});
  EXPECT_EQ(app_->window("made")->title, "t");
}

TEST_F(Builtins, TheProgramAndItsPaths) {
  EXPECT_EQ(ok("app.version"), "0.1.0");
  EXPECT_EQ(ok("app.name"), "Velmora");
  EXPECT_EQ(ok("app.identifier"), "com.velmora.desktop");
  EXPECT_EQ(ok("app.framework_version"), "headless");
  EXPECT_EQ(ok("app.bundle_type"), nullptr);
  struct Case {
    std::string op;
    Json args, answer;
  };
  // Joining and resolving differ on a later absolute part: join treats /b as relative and gives
  // a/b, while resolve starts again at the last absolute part, so /x, y, /z, w gives /z/w.
  // Normalizing keeps a trailing slash once c/.. has cancelled out, and an empty path becomes a
  // dot. The extension is what follows the last dot, so c.tar.gz gives gz.
  const Case cases[] = {
      {"path.join", {{"paths", {"/a/b", "../c", "d.txt"}}}, "/a/c/d.txt"},
      {"path.join", {{"paths", {"a", "/b"}}}, "a/b"},
      {"path.normalize", {{"path", "/a/./b//c/.."}}, "/a/b/"},
      {"path.normalize", {{"path", ""}}, "."},
      {"path.dirname", {{"path", "/a/b/c.mp4"}}, "/a/b"},
      {"path.extname", {{"path", "/a/b/c.tar.gz"}}, "gz"},
      {"path.basename", {{"path", "/a/b/c.mp4"}, {"ext", ".mp4"}}, "c"},
      {"path.basename", {{"path", "/a/b/"}}, "b"},
      {"path.is_absolute", {{"path", "/a"}}, true},
      {"path.is_absolute", {{"path", "a/b"}}, false},
      {"path.resolve", {{"paths", {"/x", "y", "/z", "w"}}}, "/z/w"},
  };
  for (const auto& c : cases) EXPECT_EQ(ok(c.op, c.args), c.answer) << c.op << " " << c.args.dump();
  // A part that does not exist is reported as an error, not as an empty string.
  EXPECT_EQ(call("path.extname", {{"path", "/a/b"}}).text, "the path has no extension");
  EXPECT_EQ(call("path.dirname", {{"path", "/"}}).text, "the path has no parent folder");

  auto home = std::filesystem::temp_directory_path() / "velmora-builtins-home";
  std::filesystem::create_directories(home / ".config");
  // A home folder of the test's own, with two entries in the XDG user folder file: one written
  // relative to $HOME, one absolute. Other folders are left out on purpose for the Video case
  // below.
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\nXDG_MUSIC_DIR=\"/srv/music\"\n";
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CACHE_HOME", "/cache", 1);
  // $HOME is expanded while the file is read, so the answer is the test's home followed by the
  // folder name.
  EXPECT_EQ(ok("path.resolve_directory", {{"directory", "Download"}}), (home / "下载").string());
  EXPECT_EQ(ok("path.resolve_directory", {{"directory", "Audio"}}), "/srv/music");
  // Three parts joined: the cache root from the environment, the program's identifier, and the
  // path passed in.
  EXPECT_EQ(ok("path.resolve_directory", {{"directory", "AppCache"}, {"path", "x.json"}}),
            "/cache/com.velmora.desktop/x.json");
  // XDG_CONFIG_HOME is unset, so the root falls back to .config under the home folder. With no
  // path to append, the answer ends in a slash.
  EXPECT_EQ(ok("path.resolve_directory", {{"directory", "AppConfig"}}),
            (home / ".config/com.velmora.desktop/").string());
  // Video has no entry in the file above, so the call fails and no default folder is made up.
  EXPECT_EQ(call("path.resolve_directory", {{"directory", "Video"}}).text,
            "unknown path: the folder Video is not known on this system");
  ::unsetenv("XDG_CACHE_HOME");
  std::filesystem::remove_all(home);
}

TEST_F(Builtins, APageMadeMenuIsAWindowsBarAndReportsItsChoices) {
  // The three kinds of item a page can describe here: plain, separator and check. The answer is an
  // object whose rid names the menu in later calls.
  Json menu = ok("menu.new", {{"kind", "Menu"},
                              {"options", {{"items", {{{"kind", "MenuItem"}, {"id", "a"}, {"text", "甲"}},
                                                      {{"kind", "Predefined"}, {"item", "Separator"}},
                                                      {{"kind", "Check"}, {"id", "c"}, {"text", "丙"}}}}}}});
  auto rid = menu["rid"];
  // Registered before the choice is made further down, because delivery is checked on this window.
  ASSERT_TRUE(app_->listen("control", "menu-event"));
  ok("menu.set_as_window_menu", {{"rid", rid}});
  auto bar = app_->window("control")->menu;
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->items.size(), 3u);
  EXPECT_EQ(bar->items[0].text, "甲");
  EXPECT_TRUE(bar->items[1].separator);
  // A check item created without a mark starts unchecked.
  EXPECT_EQ(bar->items[2].checked, false);

  // Each item has a rid of its own. Changes made through it reach the bar already attached to the
  // window, without setting the menu again.
  Json items = ok("menu.items", {{"rid", rid}});
  ASSERT_EQ(items.size(), 3u);
  ok("menu.set_text", {{"rid", items[0]["rid"]}, {"text", "甲乙"}});
  ok("menu.set_checked", {{"rid", items[2]["rid"]}, {"checked", true}});
  bar = app_->window("control")->menu;
  EXPECT_EQ(bar->items[0].text, "甲乙");
  EXPECT_EQ(bar->items[2].checked, true);
  EXPECT_EQ(ok("menu.is_checked", {{"rid", items[2]["rid"]}}), true);
  // The first item is a plain one, and a mark on it is refused instead of being stored.
  EXPECT_EQ(call("menu.set_checked", {{"rid", items[0]["rid"]}, {"checked", true}}).text,
            "invalid args for command menu.set_checked: only a check item has a mark");
  EXPECT_EQ(ok("menu.get", {{"rid", rid}, {"id", "c"}})["rid"], items[2]["rid"]);
  // Positions count from 0, so 1 is the separator. The answer is the removed item's rid, and the
  // attached bar shrinks to two items.
  EXPECT_EQ(ok("menu.remove_at", {{"rid", rid}, {"position", 1}}), items[1]["rid"]);
  EXPECT_EQ(app_->window("control")->menu->items.size(), 2u);

  app_->window("control")->menu_chosen("a");
  app_->drain();
  auto heard = app_->delivered("control");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].event, "menu-event");
  // The payload is the item's id as JSON text, hence the inner quotes.
  EXPECT_EQ(heard[0].payload_json, "\"a\"");
  EXPECT_TRUE(app_->delivered("wallpaper").empty());

  // Called from control but shown in wallpaper, as the label asks. It has two items because the
  // removal above already changed the menu.
  ok("menu.popup", {{"rid", rid}, {"at", {{"x", 5}, {"y", 6}}}, {"label", "wallpaper"}});
  EXPECT_EQ(app_->window("wallpaper")->popup->items.size(), 2u);
  // Closing gives the rid up, so the next call with it is an error naming that id.
  ok("resources.close", {{"rid", rid}});
  EXPECT_EQ(call("menu.items", {{"rid", rid}}).text,
            "invalid args for command menu.items: no menu with id " + rid.dump());
}

TEST_F(Builtins, APagesTrayIconsAreItsOwnAndNeverTheProgramsOne) {
  // The id main is already taken before a page has made any icon, so asking for it fails.
  EXPECT_EQ(call("tray.new", {{"options", {{"id", "main"}}}}).text, "a tray icon with id `main` already exists");
  Json tray = ok("tray.new", {{"options", {{"id", "page"}, {"tooltip", "提示"}}}});
  ASSERT_TRUE(app_->tray("page"));
  EXPECT_EQ(app_->tray("page")->tooltip, "提示");
  ok("tray.set_tooltip", {{"rid", tray["rid"]}, {"tooltip", "新"}});
  EXPECT_EQ(app_->tray("page")->tooltip, "新");
  EXPECT_EQ(ok("tray.get_by_id", {{"id", "page"}}), tray["rid"]);
  // True means an icon was removed. Repeating the call below gives false, so removing a missing
  // icon is not an error.
  EXPECT_EQ(ok("tray.remove_by_id", {{"id", "page"}}), true);
  EXPECT_FALSE(app_->tray("page"));
  EXPECT_EQ(ok("tray.remove_by_id", {{"id", "page"}}), false);
}

TEST_F(Builtins, ImagesFilesAndEventsToOneWindow) {
  // The text stands for exactly 4 bytes, which is what 1 × 1 pixel needs. The answer is the rid
  // itself, not an object around it as with menus and tray icons.
  Json image = ok("image.new", {{"rgba", "AAAA/w=="}, {"width", 1}, {"height", 1}});
  EXPECT_EQ(ok("image.size", {{"rid", image}}), Json({{"width", 1}, {"height", 1}}));
  EXPECT_EQ(ok("image.rgba", {{"rid", image}}), "AAAA/w==");
  // Four base64 characters without padding give 3 bytes, one short of a pixel.
  EXPECT_EQ(call("image.new", {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}}).text,
            "invalid args for command image.new: `rgba` must hold 4 bytes for each of width × height pixels");
  EXPECT_EQ(call("image.from_bytes", {{"bytes", "iVBORw0KGgo="}}).text,
            "the image could not be read: its format is not one this program reads");

  auto file = (std::filesystem::temp_directory_path() / "velmora-builtins-open.txt").string();
  // Nothing has been chosen in a save dialog yet, so writing is refused.
  EXPECT_EQ(call("fs.open", {{"path", file}, {"options", {{"write", true}}}}).text,
            "writing " + file + " is not allowed: only files chosen in a save dialog can be written");
  // The answer is set up first, then the dialog call takes it; that choice is what makes the path
  // writable from here on.
  app_->answer_save(file);
  ok("dialog.save");
  // The dialog's choice covers writing only, so reading the same path is still refused.
  EXPECT_EQ(call("fs.open", {{"path", file}, {"options", {{"read", true}}}}).text,
            "opening " + file + " for reading is not allowed: files are opened only for writing");
  Json rid = ok("fs.open", {{"path", file}, {"options", {{"write", true}}}});
  // The answer counts bytes, not characters: two Chinese characters of 3 UTF-8 bytes each make 6.
  EXPECT_EQ(ok("fs.write", {{"rid", rid}, {"data", "5L2g5aW9"}}), 6);
  // Closed before the file is read back, so the check sees the finished contents.
  ok("resources.close", {{"rid", rid}});
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "你好");
  std::filesystem::remove(file);

  // Both windows listen, so the empty delivery list of control below shows that the event was
  // aimed, not merely unheard.
  ASSERT_TRUE(app_->listen("control", "ping"));
  ASSERT_TRUE(app_->listen("wallpaper", "ping"));
  ok("event.emit_to", {{"target", "wallpaper"}, {"event", "ping"}, {"payload", {1, 2}}});
  app_->drain();
  EXPECT_TRUE(app_->delivered("control").empty());
  ASSERT_EQ(app_->delivered("wallpaper").size(), 1u);
  EXPECT_EQ(app_->delivered("wallpaper")[0].payload_json, "[1,2]");
}

}  // namespace velmora
