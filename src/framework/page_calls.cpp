/*
 * Carries a page's call from arrival to its answer. dispatch queues it in its window's lane,
 * read_next checks and parses the arguments on a worker, and hand_on, back on the loop, starts the
 * next read and passes the call to a built-in row or to the program's handler. Loop-thread
 * confinement protects the lanes, while FileGrants has a lock because dialogs fill it on the loop
 * and file_call asks it on workers.
 */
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

// Works on the text alone, so a save target need not exist yet. Grants and checks both pass
// through here and so compare one spelling: "/a/b/../c" and "/a/./c" both become "/a/c".
std::string normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

// How deep arrays and objects nest in JSON text, read in one pass without building
// anything, so that even a page's hostile text costs no stack. Stops counting once
// past limit; text that is not JSON is left to the parser to refuse.
int nesting(const std::string& text, int limit) {
  // The result only tells whether limit was passed, since closed brackets are counted off again:
  // "[[]]" gives 2 with limit 1, but 0 with limit 2.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    // Brackets inside a string are text, and an escaped quote does not end the string:
    // {"a":"[\"["} reaches depth 1 only.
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
      // Stops at limit + 1, so the rest of an overly deep text is not scanned.
      if (++depth > limit) return depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket must not take depth below zero, or as many later opening ones
      // would go uncounted.
      --depth;
    }
  }
  return depth;
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err("failed to read file " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // An empty file puts only buffer in a failed state, not in, so it reads as an empty string and
  // not as an error.
  if (in.bad()) return err("failed to read file " + path);
  return buffer.str();
}

namespace {

// Written beside the target and renamed over it: a failure leaves the old file whole.
Status write_whole(const std::string& path, const std::string& bytes) {
  std::filesystem::path target(path);
  auto temp = target;
  // The random part keeps two writes to the same target from sharing a temporary file. Staying in
  // the target's folder lets the rename replace the file without copying between file systems.
  temp += ".velmora-" + std::to_string(std::random_device{}()) + ".tmp";
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return err("failed to write file " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only when they reach the disk, so they are flushed before the
    // stream's state is judged.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return err("failed to write file " + path);
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    // A separate code, because the removal would overwrite ec, whose message is reported below.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return err("failed to write file " + path + ": " + ec.message());
  }
  return {};
}


// The arguments of a built-in: a JSON object, else the call is refused.
std::optional<Json> object_args(PageInvoke& invoke) {
  // On nullopt the call is already rejected and the caller just returns. Empty argument text
  // passes, as it reads as an empty object; an array or a bare number does not.
  Result<Json> args = read_args(invoke);
  if (!args || !args->is_object()) {
    invoke.reject("invalid args for command " + invoke.command() +
                  ": the arguments must be a JSON object");
    return std::nullopt;
  }
  return std::move(args).value();
}

// Runs on a worker. call refers into invoke, so the shared pointer must be held for as long as
// call is used. The grant is checked before the disk is touched, and a missing or mistyped
// argument arrives as BadArgs and becomes a rejection.
void file_call(FileGrants& grants, const PageCall& call, const std::shared_ptr<PageInvoke>& invoke) {
  std::optional<Json> parsed = object_args(*invoke);
  if (!parsed) return;
  const Json& a = *parsed;
  try {
    if (call.name == "fs.read_file") {
      std::string path = args::text(a, "path");
      if (!grants.may_read(path)) {
        return invoke->reject("reading " + path +
                              " is not allowed: only files chosen in an open dialog can be read");
      }
      auto bytes = read_whole_file(path);
      if (!bytes) return invoke->reject(bytes.error());
      invoke->resolve(args::quote(base64::encode(*bytes)));
    } else {  // fs.write_file
      std::string path = args::text(a, "path");
      std::string data = args::text(a, "data");
      if (!grants.may_write(path)) {
        return invoke->reject("writing " + path +
                              " is not allowed: only files chosen in a save dialog can be written");
      }
      // Decoded in full before the write starts, so bad Base64 leaves the target as it was.
      auto bytes = base64::decode(data);
      if (!bytes) return invoke->reject("invalid args for command fs.write_file: `data` is not Base64");
      auto written = write_whole(path, *bytes);
      if (!written) return invoke->reject(written.error());
      invoke->resolve("null");
    }
  } catch (const args::BadArgs& bad) {
    invoke->reject("invalid args for command " + call.name + ": " + bad.reason);
  }
}
}  // namespace

void BuiltinCall::resolve(const Json& value) const {
  // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
  // default handler would throw here and leave the call unanswered.
  invoke->resolve(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}
void BuiltinCall::reject(const std::string& error) const { invoke->reject(error); }

// A call acts on the window it came from unless its arguments name another by "label".
std::string BuiltinCall::window_label() const {
  return args::optional_text(args, "label").value_or(call.window_label);
}

// On null the call is already rejected, so a row has only to return.
std::shared_ptr<Window> BuiltinCall::window() const {
  auto found = app.get_window(window_label());
  if (!found) invoke->reject("window not found");
  return found;
}

PageCalls::PageCalls(AppSpec& spec, const AppContext& context, BuiltinHost& host)
    : spec_(spec), capability_(context.capability), host_(host) {
  add_own_rows();
  add_window_builtins(table_);
  add_path_builtins(table_, context, host_);
  add_resource_builtins(table_, resources_, *grants_, host_);
  // The plugins that are not registered serve nothing.
  if (!spec_.fs_plugin) {
    // Runs after all rows are added, so it catches every "fs." name whichever function added it.
    // erase returns the next iterator, which is why the loop header does not advance.
    for (auto it = table_.begin(); it != table_.end();)
      it = it->first.rfind("fs.", 0) == 0 ? table_.erase(it) : std::next(it);
  }
}

std::vector<std::string> PageCalls::served() const {
  std::vector<std::string> out;
  for (const auto& [name, row] : table_) out.push_back(name);
  return out;
}

bool PageCalls::nests_too_deep(const std::string& args_json) {
  // The argument object adds one level to the 127 allowed for a value, so depth 128 passes and 129
  // is too deep. The scan gets 128 as its limit and returns 129 at the first bracket beyond it.
  return nesting(args_json, kMaxArgsNesting + 1) > kMaxArgsNesting + 1;
}

void FileGrants::grant_read(const std::string& path) {
  // Dialog answers add grants on the loop while workers look them up.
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
  // Taking moves the value out, so a second read falls through to parsing the text.
  if (auto read = invoke.take_read_args()) return std::move(read->value);
  return read_json(invoke.args_json());
}

void PageCalls::dispatch(App& app, const std::shared_ptr<PageInvoke>& invoke) {
  if (!invoke->call().own_origin) return;
  auto& lane = lanes_[invoke->window_label()];
  lane.push_back(invoke);
  // A lane longer than one already has a read under way, and hand_on starts the next when that one
  // is done. Starting another here could hand calls on out of order.
  if (lane.size() == 1) read_next(app, invoke->window_label());
}

void PageCalls::read_next(App& app, const std::string& window_label) {
  // The call stays at the front while it is read, so that dispatch sees the lane as busy. The lane
  // must exist and hold a call, or at() throws.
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
    // An empty lane is removed; the window's next call makes a new one, finds itself alone in it
    // and starts the reading again.
    lanes_.erase(lane);
  } else {
    read_next(app, invoke->window_label());
  }
  const PageCall& call = invoke->call();
  // Null here means the worker found the text too deep. Text that failed to parse does have a
  // read_, holding the error, which is reported when the arguments are asked for.
  if (!invoke->read_) {
    invoke->reject("invalid args for command `" + call.name + "`: the arguments nest deeper than " +
                   std::to_string(kMaxArgsNesting) + " levels");
    return;
  }
  if (is_builtin(call.name)) {
    // Asked before the table is searched, so a built-in name that is neither allowed nor known is
    // reported as not allowed.
    if (!capability_.allows(call.window_label, call.name, call.own_origin)) {
      invoke->reject("Command " + call.name + " not allowed by ACL");
      return;
    }
    builtin(app, call, invoke);
    return;
  }
  // The handler returns false for a command it does not know; after true, the answer is left to
  // it.
  if (!spec_.invoke_handler || !spec_.invoke_handler(app, invoke)) {
    invoke->reject("Command " + call.name + " not found");
  }
}

void PageCalls::builtin(App& app, const PageCall& call, const std::shared_ptr<PageInvoke>& invoke) {
  const std::string& name = call.name;
  auto row = table_.find(name);
  if (row == table_.end()) {
    invoke->reject("Command " + name + " not found");
    return;
  }
  // Must come before the row is called: the rows of these two hold an empty function, and calling
  // one would throw.
  if (name == "fs.read_file" || name == "fs.write_file") {
    // File data can be large: decoded and written off the loop.
    runtime::spawn([grants = grants_, invoke] { file_call(*grants, invoke->call(), invoke); });
    return;
  }
  std::optional<Json> parsed = object_args(*invoke);
  if (!parsed) return;
  try {
    row->second(BuiltinCall{app, call, *parsed, invoke});
  } catch (const args::BadArgs& bad) {
    invoke->reject("invalid args for command " + name + ": " + bad.reason);
  }
}

// The two file rows are empty but must exist, so that builtin finds the names and served lists
// them.
void PageCalls::add_own_rows() {
  // Served by file_call, off the loop.
  table_["fs.read_file"] = nullptr;
  table_["fs.write_file"] = nullptr;
  // One function serves both names and tells them apart by the call's own name. Listening answers
  // with the handler's id, unlistening with null.
  table_["event.listen"] = table_["event.unlisten"] = [this](const BuiltinCall& c) {
    std::string event = args::text(c.args, "event");
    std::uint64_t handler = args::unsigned_number(c.args, "handler");
    bool listen = c.call.name == "event.listen";
    host_.listen_changed(c.call.window_label, event, handler, listen);
    listen ? c.resolve(handler) : c.resolve(nullptr);
  };
  // To every window, like the program's own events.
  table_["event.emit"] = [](const BuiltinCall& c) {
    std::string event = args::text(c.args, "event");
    c.app.emit(event, args::member(c.args, "payload").dump(-1, ' ', false, Json::error_handler_t::replace));
    c.resolve(nullptr);
  };
  table_["event.emit_to"] = [](const BuiltinCall& c) {
    std::string target = args::text(c.args, "target");
    std::string event = args::text(c.args, "event");
    c.app.emit_to(target, event, args::member(c.args, "payload").dump(-1, ' ', false, Json::error_handler_t::replace));
    c.resolve(nullptr);
  };
  // Without the dialog plugin the dialog names get no rows and are rejected as not found. Rows
  // that do not depend on the plugin belong above this line.
  if (!spec_.dialog_plugin) return;
  table_["dialog.open"] = [this](const BuiltinCall& c) {
    OpenDialogOptions options;
    options.multiple = args::flag(c.args, "multiple");
    options.directory = args::flag(c.args, "directory");
    options.filters = args::filters(c.args);
    options.default_path = args::optional_text(c.args, "defaultPath");
    options.title = args::optional_text(c.args, "title");
    // Copied out because options is gone by the time the user answers; the callback holds invoke
    // by shared pointer for the same reason.
    bool multiple = options.multiple;
    host_.open_dialog(c.call.window_label, options,
                      [this, invoke = c.invoke, multiple](std::optional<std::vector<std::string>> chosen) {
                        if (!chosen || chosen->empty()) return invoke->resolve("null");
                        // Granted before the answer is sent, so the page can read a file as soon
                        // as it learns the path.
                        for (const auto& p : *chosen) grants_->grant_read(p);
                        // The shape follows the request, not the number chosen: one file picked
                        // with "multiple" still comes back as an array of one.
                        if (!multiple) return invoke->resolve(args::quote(chosen->front()));
                        invoke->resolve(Json(*chosen).dump());
                      });
  };
  table_["dialog.save"] = [this](const BuiltinCall& c) {
    SaveDialogOptions options;
    options.filters = args::filters(c.args);
    options.default_path = args::optional_text(c.args, "defaultPath");
    options.title = args::optional_text(c.args, "title");
    host_.save_dialog(c.call.window_label, options, [this, invoke = c.invoke](std::optional<std::string> chosen) {
      if (!chosen) return invoke->resolve("null");
      // Grants writing only; reading the saved file back needs a grant from an open dialog.
      grants_->grant_write(*chosen);
      invoke->resolve(args::quote(*chosen));
    });
  };
  table_["dialog.message"] = [this](const BuiltinCall& c) {
    MessageDialogOptions options;
    options.message = args::text(c.args, "message");
    options.title = args::optional_text(c.args, "title");
    options.kind = args::optional_text(c.args, "kind").value_or("info");
    options.confirm = args::flag(c.args, "confirm");
    host_.message_dialog(c.call.window_label, options,
                         [invoke = c.invoke](bool accepted) { invoke->resolve(accepted ? "true" : "false"); });
  };
}

}  // namespace velmora::fw
