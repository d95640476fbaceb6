#include "core/ipc/command_table.h"

#include <limits>
#include <utility>

#include "framework/invoke_args.h"
#include "platform/async_runtime.h"
#include "platform/json_text.h"

namespace velmora::ipc {
namespace {

std::string wrong_kind(const Json& found, const char* expected) {
  return "invalid type: " + json::describe_found(found) + ", expected " + expected;
}

// Reads an integer argument of the range [lo, hi] the way the JSON reader does.
template <class I>
I read_integer(const Args& args, const std::string& key, const char* expected) {
  const Json& v = args.value(key);
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return static_cast<I>(n);
    args.fail(key, "invalid value: integer `" + std::to_string(n) + "`, expected " + expected);
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
        n <= static_cast<std::int64_t>(std::numeric_limits<I>::max()))
      return static_cast<I>(n);
    args.fail(key, "invalid value: integer `" + std::to_string(n) + "`, expected " + expected);
  }
  args.fail(key, wrong_kind(v, expected));
}

void settle(fw::Invoke& invoke, const Reply& reply) {
  if (reply.ok) {
    invoke.resolve(reply.text);
  } else {
    invoke.reject(reply.text);
  }
}

// Text that is not JSON is refused as a whole: read as no arguments at all, a
// command would run on what the page never sent.
Json argument_value(fw::Invoke& invoke) {
  Result<Json> read = fw::read_args(invoke);
  if (!read) {
    throw ArgError("invalid args for command `" + invoke.command() +
                   "`: the arguments are not JSON: " + read.error());
  }
  return std::move(read).value();
}

void run_row(const Body& body, fw::App& app, fw::Invoke& invoke) {
  try {
    Args args(invoke.command(), argument_value(invoke));
    Call call{app, invoke.window_label()};
    settle(invoke, body(args, call));
  } catch (const std::exception& e) {
    // ArgError carries the whole rejection text; any other failure of a body
    // (a holder of a poisonable lock included) still answers the page.
    invoke.reject(e.what());
  }
}

}  // namespace

Reply Reply::value(const Json& value) { return Reply::json(json::write_json(value)); }

Args::Args(std::string command, Json object) : command_(std::move(command)), object_(std::move(object)) {}

void Args::fail(const std::string& key, const std::string& reason) const {
  throw ArgError("invalid args `" + key + "` for command `" + command_ + "`: " + reason);
}

const Json& Args::value(const std::string& key) const {
  if (object_.is_object()) {
    auto it = object_.find(key);
    if (it != object_.end()) return *it;
  }
  fail(key, "command " + command_ + " missing required key " + key);
}

std::string Args::text(const std::string& key) const {
  const Json& v = value(key);
  if (!v.is_string()) fail(key, wrong_kind(v, "a string"));
  return v.get<std::string>();
}

bool Args::boolean(const std::string& key) const {
  const Json& v = value(key);
  if (!v.is_boolean()) fail(key, wrong_kind(v, "a boolean"));
  return v.get<bool>();
}

std::int32_t Args::i32(const std::string& key) const {
  return read_integer<std::int32_t>(*this, key, "i32");
}

std::uint32_t Args::u32(const std::string& key) const {
  return read_integer<std::uint32_t>(*this, key, "u32");
}

void CommandTable::add(std::string name, Mode mode, Body body) {
  rows_.insert_or_assign(std::move(name), Row{mode, std::move(body)});
}

bool CommandTable::dispatch(fw::App& app, const fw::InvokePtr& invoke) const {
  auto it = rows_.find(invoke->command());
  if (it == rows_.end()) return false;
  const Row& row = it->second;
  if (row.mode == Mode::Sync) {
    run_row(row.body, app, *invoke);
    return true;
  }
  auto run = [body = row.body, &app, invoke] { run_row(body, app, *invoke); };
  if (row.mode == Mode::InOrder) {
    static runtime::Lane in_order;  // one for every such row: their calls keep one order
    in_order.post(std::move(run));
  } else {
    runtime::spawn(std::move(run));
  }
  return true;
}

}  // namespace velmora::ipc
