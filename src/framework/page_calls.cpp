#include "framework/page_calls.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/base64.h"
#include "platform/async_runtime.h"
#include "platform/json.h"
#include "platform/json_text.h"

namespace velmora::fw {
namespace {

std::string normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

struct BadArgs {
  std::string reason;
};

const Json& member(const Json& args, const char* key) {
  static const Json null;
  auto it = args.find(key);
  return it == args.end() ? null : *it;
}

std::string text_arg(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (!v.is_string()) throw BadArgs{std::string("`") + key + "` must be a string"};
  return v.get<std::string>();
}

std::optional<std::string> optional_text(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw BadArgs{std::string("`") + key + "` must be a string"};
  return v.get<std::string>();
}

bool flag_arg(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (v.is_null()) return false;
  if (!v.is_boolean()) throw BadArgs{std::string("`") + key + "` must be a boolean"};
  return v.get<bool>();
}

std::vector<FileFilter> filters_arg(const Json& args) {
  const Json& v = member(args, "filters");
  std::vector<FileFilter> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw BadArgs{"`filters` must be a list"};
  for (const Json& f : v) {
    if (!f.is_object()) throw BadArgs{"each filter must be an object"};
    FileFilter filter;
    filter.name = f.value("name", std::string());
    const Json& exts = member(f, "extensions");
    if (!exts.is_null()) {
      if (!exts.is_array()) throw BadArgs{"`extensions` must be a list"};
      for (const Json& e : exts) {
        if (!e.is_string()) throw BadArgs{"`extensions` must hold strings"};
        filter.extensions.push_back(e.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

std::uint64_t handler_arg(const Json& args) {
  const Json& v = member(args, "handler");
  if (!v.is_number_unsigned()) throw BadArgs{"`handler` must be a non-negative integer"};
  return v.get<std::uint64_t>();
}

std::string quote(const std::string& text) { return Json(text).dump(); }

// How deep arrays and objects nest in JSON text, read in one pass without building
// anything, so that even a page's hostile text costs no stack. Stops counting once
// past limit; text that is not JSON is left to the parser to refuse.
int nesting(const std::string& text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return depth;
}

Result<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("failed to read file " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return err("failed to read file " + path);
  return buffer.str();
}

// Written beside the target and renamed over it: a failure leaves the old file whole.
Status write_whole(const std::string& path, const std::string& bytes) {
  std::filesystem::path target(path);
  auto temp = target;
  temp += ".velmora-" + std::to_string(std::random_device{}()) + ".tmp";
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return err("failed to write file " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return err("failed to write file " + path);
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return err("failed to write file " + path + ": " + ec.message());
  }
  return {};
}


// The arguments of a built-in: a JSON object, else the call is refused.
std::optional<Json> object_args(PageInvoke& invoke) {
  Result<Json> args = read_args(invoke);
  if (!args || !args->is_object()) {
    invoke.reject("invalid args for command " + invoke.command() +
                  ": the arguments must be a JSON object");
    return std::nullopt;
  }
  return std::move(args).value();
}

void file_call(FileGrants& grants, const PageCall& call, const std::shared_ptr<PageInvoke>& invoke) {
  std::optional<Json> parsed = object_args(*invoke);
  if (!parsed) return;
  const Json& args = *parsed;
  try {
    if (call.name == "fs.read_file") {
      std::string path = text_arg(args, "path");
      if (!grants.may_read(path)) {
        return invoke->reject("reading " + path +
                              " is not allowed: only files chosen in an open dialog can be read");
      }
      auto bytes = read_whole(path);
      if (!bytes) return invoke->reject(bytes.error());
      invoke->resolve(quote(base64::encode(*bytes)));
    } else {  // fs.write_file
      std::string path = text_arg(args, "path");
      std::string data = text_arg(args, "data");
      if (!grants.may_write(path)) {
        return invoke->reject("writing " + path +
                              " is not allowed: only files chosen in a save dialog can be written");
      }
      auto bytes = base64::decode(data);
      if (!bytes) return invoke->reject("invalid args for command fs.write_file: `data` is not Base64");
      auto written = write_whole(path, *bytes);
      if (!written) return invoke->reject(written.error());
      invoke->resolve("null");
    }
  } catch (const BadArgs& bad) {
    invoke->reject("invalid args for command " + call.name + ": " + bad.reason);
  }
}
}  // namespace

bool PageCalls::nests_too_deep(const std::string& args_json) {
  return nesting(args_json, kMaxArgsNesting + 1) > kMaxArgsNesting + 1;
}

void FileGrants::grant_read(const std::string& path) {
  std::lock_guard lock(mutex_);
  read_.insert(normal(path));
}
void FileGrants::grant_write(const std::string& path) {
  std::lock_guard lock(mutex_);
  write_.insert(normal(path));
}
bool FileGrants::may_read(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return read_.count(normal(path)) > 0;
}
bool FileGrants::may_write(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return write_.count(normal(path)) > 0;
}

Result<Json> read_json(const std::string& text) {
  if (text.empty()) return Json::object();
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return err(json::parse_error_text(e));
  }
}

Result<Json> read_args(Invoke& invoke) {
  if (auto read = invoke.take_read_args()) return std::move(read->value);
  return read_json(invoke.args_json());
}

void PageCalls::dispatch(App& app, const std::shared_ptr<PageInvoke>& invoke) {
  if (!invoke->call().own_origin) return;
  auto& lane = lanes_[invoke->window_label()];
  lane.push_back(invoke);
  if (lane.size() == 1) read_next(app, invoke->window_label());
}

void PageCalls::read_next(App& app, const std::string& window_label) {
  auto invoke = lanes_.at(window_label).front();
  runtime::spawn([this, &app, invoke] {
    // Before anything builds a value: building, copying or writing one recurses
    // once per level. Too deep stays unread, and is refused on the loop.
    if (!nests_too_deep(invoke->args_json())) {
      invoke->read_ = std::make_shared<ReadArgs>(ReadArgs{read_json(invoke->args_json())});
    }
    // Only the loop touches the lanes; once the loop has ended nothing runs.
    invoke->post_([this, &app, invoke] { hand_on(app, invoke); });
  });
}

void PageCalls::hand_on(App& app, const std::shared_ptr<PageInvoke>& invoke) {
  // The next call is read while this one runs; a command that runs a loop of its
  // own (a dialog) may take further calls meanwhile.
  auto lane = lanes_.find(invoke->window_label());
  lane->second.pop_front();
  if (lane->second.empty()) {
    lanes_.erase(lane);
  } else {
    read_next(app, invoke->window_label());
  }
  const PageCall& call = invoke->call();
  if (!invoke->read_) {
    invoke->reject("invalid args for command `" + call.name + "`: the arguments nest deeper than " +
                   std::to_string(kMaxArgsNesting) + " levels");
    return;
  }
  if (is_builtin(call.name)) {
    if (!capability_.allows(call.window_label, call.name, call.own_origin)) {
      invoke->reject("Command " + call.name + " not allowed by ACL");
      return;
    }
    builtin(app, call, invoke);
    return;
  }
  if (!spec_.invoke_handler || !spec_.invoke_handler(app, invoke)) {
    invoke->reject("Command " + call.name + " not found");
  }
}

void PageCalls::builtin(App& app, const PageCall& call, const std::shared_ptr<PageInvoke>& invoke) {
  const std::string& name = call.name;
  bool dialogs = spec_.dialog_plugin && name.rfind("dialog.", 0) == 0;
  bool files = spec_.fs_plugin && name.rfind("fs.", 0) == 0;
  bool known = name == "event.listen" || name == "event.unlisten" || name == "event.emit" ||
               (dialogs && (name == "dialog.open" || name == "dialog.save" ||
                            name == "dialog.message")) ||
               (files && (name == "fs.read_file" || name == "fs.write_file"));
  if (!known) {
    invoke->reject("Command " + name + " not found");
    return;
  }
  if (files) {
    // File data can be large: decoded and written off the loop.
    runtime::spawn([grants = grants_, invoke] { file_call(*grants, invoke->call(), invoke); });
    return;
  }
  std::optional<Json> parsed = object_args(*invoke);
  if (!parsed) return;
  const Json& args = *parsed;
  try {
    if (name == "event.listen" || name == "event.unlisten") {
      std::string event = text_arg(args, "event");
      std::uint64_t handler = handler_arg(args);
      host_.listen_changed(call.window_label, event, handler, name == "event.listen");
      invoke->resolve(name == "event.listen" ? std::to_string(handler) : "null");
    } else if (name == "event.emit") {
      // To every window, like the program's own events.
      std::string event = text_arg(args, "event");
      app.emit(event, member(args, "payload").dump(-1, ' ', false, Json::error_handler_t::replace));
      invoke->resolve("null");
    } else if (name == "dialog.open") {
      OpenDialogOptions options;
      options.multiple = flag_arg(args, "multiple");
      options.directory = flag_arg(args, "directory");
      options.filters = filters_arg(args);
      options.default_path = optional_text(args, "defaultPath");
      options.title = optional_text(args, "title");
      bool multiple = options.multiple;
      host_.open_dialog(call.window_label, options,
                        [this, invoke, multiple](std::optional<std::vector<std::string>> chosen) {
                          if (!chosen || chosen->empty()) return invoke->resolve("null");
                          for (const auto& p : *chosen) grants_->grant_read(p);
                          if (!multiple) return invoke->resolve(quote(chosen->front()));
                          invoke->resolve(Json(*chosen).dump());
                        });
    } else if (name == "dialog.save") {
      SaveDialogOptions options;
      options.filters = filters_arg(args);
      options.default_path = optional_text(args, "defaultPath");
      options.title = optional_text(args, "title");
      host_.save_dialog(call.window_label, options, [this, invoke](std::optional<std::string> chosen) {
        if (!chosen) return invoke->resolve("null");
        grants_->grant_write(*chosen);
        invoke->resolve(quote(*chosen));
      });
    } else if (name == "dialog.message") {
      MessageDialogOptions options;
      options.message = text_arg(args, "message");
      options.title = optional_text(args, "title");
      options.kind = optional_text(args, "kind").value_or("info");
      options.confirm = flag_arg(args, "confirm");
      host_.message_dialog(call.window_label, options, [invoke](bool accepted) {
        invoke->resolve(accepted ? "true" : "false");
      });
    }
  } catch (const BadArgs& bad) {
    invoke->reject("invalid args for command " + name + ": " + bad.reason);
  }
}

}  // namespace velmora::fw
