/*
 * Registers the commands that read and change the stored configuration. The reading commands and
 * change_and_save lock the config manager and load the config afresh, then answer from it or save
 * it whole. save_config alone goes through change_config_and_notify; the commands for a single
 * setting share change_and_save. The two start-up commands carry on with the defaults when the
 * config cannot be loaded.
 */
#include "main/config_commands.h"

#include "core/config/app_state.h"
#include "core/config/config_json.h"
#include "core/config/config_update.h"
#include "platform/json_text.h"
#include "platform/log.h"

namespace velmora::core {
namespace {

using config::AppConfig;
using ipc::Reply;

// Load, change, save without an event; a load error is either reported
// (report_load_error) or replaced by the defaults.
Reply change_and_save(config::AppState& state, bool report_load_error,
                      const std::function<void(AppConfig&)>& change) {
  // Held from the load until the save is done, so that no other holder of the lock can save in
  // between and have its change overwritten.
  auto locked = state.config_manager.lock();
  if (!locked) return Reply::error(locked.error());
  auto& manager = **locked;
  auto loaded = manager.load();
  if (!loaded && report_load_error) return Reply::error(loaded.error());
  // A failed load gets here only with report_load_error false; the save then stores the defaults
  // with the one change.
  AppConfig config = loaded ? std::move(loaded).value() : AppConfig::defaults();
  change(config);
  return Reply::from(manager.save(config));
}

}  // namespace

void add_config_commands(ipc::CommandTable& table) {
  using ipc::Mode;
  table.add("get_config", Mode::Sync, [](const ipc::Args&, ipc::Call& call) {
    auto locked = config::app_state(call.app).config_manager.lock();
    if (!locked) return Reply::error(locked.error());
    auto loaded = (*locked)->load();
    if (!loaded) return Reply::error(loaded.error());
    return Reply::json(config::to_json(*loaded));
  });

  table.add("save_config", Mode::Sync, [](const ipc::Args& args, ipc::Call& call) {
    auto incoming = config::from_json_value(args.value("newConfig"));
    // The change below dereferences incoming, so it relies on fail not returning.
    if (!incoming) args.fail("newConfig", incoming.error());
    // The start-up choice is only changed by save_startup_behavior: the stored
    // one is kept whatever the page sent.
    auto saved = config::change_config_and_notify(
        call.app, config::app_state(call.app), [&](AppConfig& stored) {
          // Taken out before the assignment, which overwrites every field, and put back after it.
          std::string keep = std::move(stored.startup_behavior);
          stored = *incoming;
          stored.startup_behavior = std::move(keep);
        });
    return Reply::from(saved);
  });

  table.add("save_theme", Mode::Sync, [](const ipc::Args& args, ipc::Call& call) {
    std::string theme = args.text("theme");
    // With true, a config that cannot be loaded is reported and left as it is, not replaced by
    // defaults for the sake of a theme.
    return change_and_save(config::app_state(call.app), true,
                           [&](AppConfig& c) { c.theme = theme; });
  });

  table.add("save_bilibili_mode", Mode::Sync, [](const ipc::Args& args, ipc::Call& call) {
    std::string mode = args.text("mode");
    return change_and_save(config::app_state(call.app), true,
                           [&](AppConfig& c) { c.bilibili_mode = mode; });
  });

  table.add("get_startup_behavior", Mode::Sync, [](const ipc::Args&, ipc::Call& call) {
    auto locked = config::app_state(call.app).config_manager.lock();
    if (!locked) return Reply::error(locked.error());
    auto loaded = (*locked)->load();
    // The defaults only serve this answer and are not saved. A failed lock, unlike a failed load,
    // is still an error.
    AppConfig config = loaded ? std::move(loaded).value() : AppConfig::defaults();
    return Reply::json(json::quote(config.startup_behavior));
  });

  table.add("save_startup_behavior", Mode::Sync, [](const ipc::Args& args, ipc::Call& call) {
    std::string behavior = args.text("behavior");
    // With false, the choice can be saved even when there is no config that loads.
    Reply reply = change_and_save(config::app_state(call.app), false,
                                  [&](AppConfig& c) { c.startup_behavior = behavior; });
    // Logged only once the save has succeeded; a failure goes back to the page in the reply.
    if (reply.ok) log::line("启动行为已保存: " + behavior);
    return reply;
  });
}

}  // namespace velmora::core
