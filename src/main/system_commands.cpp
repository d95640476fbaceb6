/*
 * Adds command rows whose handlers turn a framework call or a Windows version query into a Reply.
 * The autostart handlers put their own prefix before the framework's error text and reject the
 * call with it. The version handlers ask Windows again on each call and judge the build with the
 * same test as the tray menu, so pages and tray agree.
 */
#include "main/system_commands.h"

#include "main/windows_build.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "wallpaper/windows_version.h"

namespace velmora::core {
namespace {
using ipc::Reply;
}  // namespace

void add_system_commands(ipc::CommandTable& table) {
  using ipc::Mode;
  table.add("enable_autostart", Mode::Sync, [](const ipc::Args&, ipc::Call& call) {
    auto done = call.app.autostart_enable();
    if (!done) return Reply::error("启用自启动失败: " + done.error());
    log::line("自启动已启用");
    return Reply::null();
  });

  table.add("disable_autostart", Mode::Sync, [](const ipc::Args&, ipc::Call& call) {
    auto done = call.app.autostart_disable();
    if (!done) return Reply::error("禁用自启动失败: " + done.error());
    log::line("自启动已禁用");
    return Reply::null();
  });

  // A failed query is an error reply, kept apart from a successful query that answers false.
  table.add("is_autostart_enabled", Mode::Sync, [](const ipc::Args&, ipc::Call& call) {
    auto enabled = call.app.autostart_is_enabled();
    if (!enabled) return Reply::error("检查自启动状态失败: " + enabled.error());
    return Reply::json(*enabled ? "true" : "false");
  });

  table.add("exit_app", Mode::Sync, [](const ipc::Args&, ipc::Call& call) {
    call.app.exit(0);
    return Reply::null();
  });

  // The array mixes three numbers and a boolean: build 26100 gives true as its fourth element,
  // build 26099 gives false.
  table.add("get_windows_version", Mode::Sync, [](const ipc::Args&, ipc::Call&) {
    auto v = wallpaper::query_windows_version();
    return Reply::value(Json::array({v.major, v.minor, v.build, is_24h2_or_later(v.build)}));
  });

  table.add("check_interactive_mode_support", Mode::Sync, [](const ipc::Args&, ipc::Call&) {
    bool supported = is_24h2_or_later(wallpaper::query_windows_version().build);
    return Reply::json(supported ? "true" : "false");
  });

  // Nothing is measured: no page uses these, they keep their fixed answers.
  table.add("get_audio_volume", Mode::Sync, [](const ipc::Args&, ipc::Call&) {
    return Reply::json(json::format_f32(0.5f));
  });

  // Eight bands, rising to 0.5 and falling again.
  table.add("get_audio_spectrum", Mode::Sync, [](const ipc::Args&, ipc::Call&) {
    json::JsonWriter w(false);
    w.begin_array();
    for (float band : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.4f, 0.3f, 0.2f}) w.f32(band);
    w.end_array();
    return Reply::json(w.text());
  });
}

}  // namespace velmora::core
