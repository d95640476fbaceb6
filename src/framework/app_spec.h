// What the program hands the framework before the loop runs: plugins, managed
// state and handlers. Each backend runs an AppSpec.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "platform/json.h"

namespace velmora::fw {

struct SecondInstance {
  std::vector<std::string> args;
  std::string cwd;
};

struct AppSpec {
  // Plugins, in the order the program registers them.
  std::function<void(App&, const SecondInstance&)> single_instance;  // unset: no guard
  bool dialog_plugin = false;
  bool fs_plugin = false;
  std::optional<std::vector<std::string>> autostart_args;  // unset: no autostart plugin

  StateStore state;
  // Hosts and keys of the outside services the pages use (an object of texts), handed
  // to every page of our origin as the page API's read-only settings.
  Json page_settings = Json::object();
  std::function<Status(App&)> setup;
  // Returns false when no command has the name; the framework then rejects the
  // call with "Command <name> not found".
  std::function<bool(App&, InvokePtr)> invoke_handler;
  std::function<void(App&, Window&, WindowEvent&)> on_window_event;
  std::function<void(App&, RunEvent&)> on_run_event;
};

}  // namespace velmora::fw
