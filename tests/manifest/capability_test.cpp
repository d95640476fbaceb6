// Which windows and pages the capability lets call which built-in operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "manifest/manifest.h"

namespace velmora {
namespace {

// One constant copy shared by the tests, which only query it.
const fw::Capability kCapability = manifest::default_capability();

// What the pages call.
const char* const kPageOps[] = {"event.listen",   "event.unlisten", "dialog.open",  "dialog.save",
                                "dialog.message", "fs.read_file",   "fs.write_file"};

TEST(Capability, GrantsThePagesOperationsToOurPagesInTheThreeWindowsOnly) {
  for (const char* op : kPageOps) {
    for (const char* window : {"control", "wallpaper", "bilibili-browser"}) {
      EXPECT_TRUE(kCapability.allows(window, op, true)) << window << " " << op;
      // An outside site loaded into the same window.
      EXPECT_FALSE(kCapability.allows(window, op, false)) << window << " " << op;
    }
    // Labels are compared exactly: a capital letter, a trailing space or an empty label gets
    // nothing. video-browser is a window label the program uses, but its pages are granted none of
    // these.
    for (const char* window : {"video-browser", "Control", "control ", ""}) {
      EXPECT_FALSE(kCapability.allows(window, op, true)) << window << " " << op;
    }
  }
}

TEST(Capability, GrantsNoFullScreenAndNothingOutsideItsList) {
  for (const char* window : {"control", "wallpaper", "bilibili-browser", "video-browser"}) {
    EXPECT_FALSE(kCapability.allows(window, "window.set_fullscreen", true)) << window;
    EXPECT_FALSE(kCapability.allows(window, "listen", true)) << window;  // group required
    EXPECT_FALSE(kCapability.allows(window, "get_config", true))
        << window;  // own commands aren't built-ins
  }
}

TEST(Capability, HoldsThe110BuiltinsInTheirElevenGroupsOnceEach) {
  std::map<std::string, int> per_group;
  // The group is the text before the first dot, so window.close counts under window. A name
  // without a dot would count as a group of its own and break the comparison.
  for (const std::string& name : kCapability.granted) per_group[name.substr(0, name.find('.'))]++;
  const std::map<std::string, int> expected = {
      {"app", 7},  {"dialog", 3},    {"event", 4}, {"fs", 4},      {"image", 5},  {"menu", 22},
      {"path", 8}, {"resources", 1}, {"tray", 11}, {"webview", 5}, {"window", 40}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(kCapability.granted.size(), 110u);  // a name listed twice would be lost in the set
  std::size_t listed = 0;
  // Counts the entries as they are listed, before they go into a set. A duplicate would make this
  // sum larger than the set's size, so both being 110 means that no name repeats.
  for (const auto& group : manifest::granted_builtins()) listed += group.granted.size();
  EXPECT_EQ(listed, 110u);
  EXPECT_EQ(kCapability.identifier, "default");
}

TEST(Capability, GrantsTheFourteenWindowPermissionsAndTheWebviewWindow) {
  using ::testing::IsSupersetOf;
  // Checks only that these names are present; more may be granted. The first fourteen are the
  // window operations of the test's name, followed by the webview window, event and file ones.
  EXPECT_THAT(kCapability.granted,
              IsSupersetOf({"window.center", "window.close", "window.create", "window.hide",
                            "window.maximize", "window.minimize", "window.set_always_on_top",
                            "window.set_focus", "window.set_position", "window.set_size",
                            "window.set_title", "window.show", "window.unmaximize",
                            "window.unminimize", "webview.create_webview_window", "event.emit",
                            "event.emit_to", "fs.open", "fs.write"}));
}

}  // namespace
}  // namespace velmora
