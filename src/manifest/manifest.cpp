/*
 * Answers the framework's start-up questions from constant tables. Each array lists the bare
 * operation names of one built-in group, kGroups pairs the arrays with their group names, and
 * default_capability flattens the pairs into one set of dotted names. An operation that is missing
 * from its array is therefore missing from the capability. The tables have static storage, so
 * views of them stay valid for the whole run.
 */
#include "manifest/manifest.h"

#include <cstdint>
#include <string>

namespace velmora::manifest {

// Generated at build time from icons/favicon.ico (tools/decode_icon).
std::span<const std::uint8_t> default_icon_rgba();

namespace {

// The icon is square; at four bytes a pixel the matching RGBA data is 256 x 256 x 4 = 262,144
// bytes.
constexpr int kIconSide = 256;

using Ops = std::string_view;

// The names carry no group here; the prefix is added when the capability is built, so "name"
// becomes "app.name".
constexpr Ops kApp[] = {"bundle_type", "identifier",        "name",           "framework_version",
                        "version",     "register_listener", "remove_listener"};
// "open" stands in kFs as well; the prefixes keep the two grants apart as "dialog.open" and
// "fs.open".
constexpr Ops kDialog[] = {"message", "open", "save"};
constexpr Ops kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
// Writing a whole file also grants opening a file for writing and writing to it.
constexpr Ops kFs[] = {"open", "read_file", "write", "write_file"};
constexpr Ops kImage[] = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr Ops kMenu[] = {"new",
                         "append",
                         "prepend",
                         "insert",
                         "remove",
                         "remove_at",
                         "items",
                         "get",
                         "popup",
                         "create_default",
                         "set_as_app_menu",
                         "set_as_window_menu",
                         "text",
                         "set_text",
                         "is_enabled",
                         "set_enabled",
                         "set_accelerator",
                         "is_checked",
                         "set_checked",
                         "set_icon",
                         "set_as_help_menu",
                         "set_as_windows_menu"};
constexpr Ops kPath[] = {"resolve_directory", "resolve", "normalize", "join",
                         "dirname",           "extname", "basename",  "is_absolute"};
constexpr Ops kResources[] = {"close"};
constexpr Ops kTray[] = {"new",
                         "get_by_id",
                         "remove_by_id",
                         "set_icon",
                         "set_menu",
                         "set_tooltip",
                         "set_title",
                         "set_visible",
                         "set_temp_dir_path",
                         "set_icon_as_template",
                         "set_show_menu_on_left_click"};
constexpr Ops kWebview[] = {"create_webview_window", "get_all_webviews", "webview_position",
                            "webview_size", "toggle_devtools"};
// The fourteen window permissions, then the read-only queries of a window's state,
// size, position, monitors and theme. Switching to full screen is not among them.
constexpr Ops kWindow[] = {"center",
                           "close",
                           "create",
                           "hide",
                           "maximize",
                           "minimize",
                           "set_always_on_top",
                           "set_focus",
                           "set_position",
                           "set_size",
                           "set_title",
                           "show",
                           "unmaximize",
                           "unminimize",
                           "get_all_windows",
                           "scale_factor",
                           "inner_position",
                           "outer_position",
                           "inner_size",
                           "outer_size",
                           "is_fullscreen",
                           "is_minimized",
                           "is_maximized",
                           "is_focused",
                           "is_decorated",
                           "is_resizable",
                           "is_maximizable",
                           "is_minimizable",
                           "is_closable",
                           "is_visible",
                           "is_enabled",
                           "is_always_on_top",
                           "is_skip_taskbar",
                           "title",
                           "theme",
                           "current_monitor",
                           "primary_monitor",
                           "monitor_from_point",
                           "available_monitors",
                           "cursor_position"};

// An array takes effect only through its row here, which both granted_builtins and
// default_capability read. Each row's span takes its length from the array, so a new operation
// needs only its name added to the array, while a new group needs an array and a row.
constexpr BuiltinGroup kGroups[] = {
    {"app", kApp},     {"dialog", kDialog},   {"event", kEvent},   {"fs", kFs},
    {"image", kImage}, {"menu", kMenu},       {"path", kPath},     {"resources", kResources},
    {"tray", kTray},   {"webview", kWebview}, {"window", kWindow},
};

}  // namespace

// The name and version are written out again in package_info, so a change to either belongs in
// both places.
fw::ProductConfig product_config() {
  return {.product_name = "Velmora", .version = "0.1.0", .identifier = "com.velmora.desktop"};
}

fw::PackageInfo package_info() {
  return {.name = "Velmora",
          .version = "0.1.0",
          .authors = "you",
          .description =
              "Velmora: live web-view desktop wallpapers, with a video-site toolbox "
              "and video downloads",
          .package_name = "velmora-desktop"};
}

// Width and height come from kIconSide and not from the pixel data, so a generated icon of another
// size needs the constant changed with it.
fw::Icon default_window_icon() {
  const std::span<const std::uint8_t> pixels = default_icon_rgba();
  return {.width = kIconSide, .height = kIconSide, .rgba = {pixels.begin(), pixels.end()}};
}

// Returns a view of the static table, not a copy, so a caller may keep it.
std::span<const BuiltinGroup> granted_builtins() { return kGroups; }

// The windows are named by label: "control" has to stay equal to kControlLabel and "wallpaper" to
// the label the wallpaper window is built with, or that window falls outside the capability.
fw::Capability default_capability() {
  fw::Capability capability{.identifier = "default",
                            .windows = {"bilibili-browser", "control", "wallpaper"},
                            .granted = {}};
  for (const BuiltinGroup& group : kGroups) {
    for (std::string_view op : group.granted) {
      // Group "fs" with operation "read_file" gives "fs.read_file". Both views are made into
      // strings first because the joining with + is done on std::string.
      capability.granted.insert(std::string(group.name) + "." + std::string(op));
    }
  }
  return capability;
}

}  // namespace velmora::manifest
