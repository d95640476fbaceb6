// The table of the program's commands and the dispatcher the framework hands
// every page call. Each subsystem adds its own rows; a name without a row is
// answered by the framework with "Command <name> not found".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "framework/framework.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmora::ipc {

enum class Mode { Sync, Async };

// What a command answers: already-written JSON text, or an error text.
struct Reply {
  bool ok = true;
  std::string text;
  static Reply json(std::string json_text) { return {true, std::move(json_text)}; }
  static Reply null() { return {true, "null"}; }
  static Reply error(std::string message) { return {false, std::move(message)}; }
  // A value written compactly with the program's number and escape rules.
  static Reply value(const Json& value);
  // Null when the step succeeded, else its error text.
  static Reply from(const Status& status) { return status ? null() : error(status.error()); }
};

// An argument that could not be read; what() is the whole rejection text
// ("invalid args `key` for command `name`: …").
class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The page's argument object of one call. Each reader throws ArgError with the
// exact text for a missing key or a value of the wrong kind; bodies read their
// keys in the order of their row, so the first failing key decides the text.
// Wrong kinds read "invalid type: <found>, expected <a string|a boolean|i32|u32>";
// an integer outside the range reads "invalid value: integer `N`, expected i32".
class Args {
 public:
  Args(std::string command, Json object);
  std::string text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::int32_t i32(const std::string& key) const;
  std::uint32_t u32(const std::string& key) const;
  // The raw value of a present key (missing: the missing-key ArgError).
  const Json& value(const std::string& key) const;
  // Throws the ArgError for key with the given reason.
  [[noreturn]] void fail(const std::string& key, const std::string& reason) const;
  const std::string& command() const { return command_; }

 private:
  std::string command_;
  Json object_;
};

struct Call {
  fw::App& app;
  std::string window_label;
};

using Body = std::function<Reply(const Args& args, Call& call)>;

class CommandTable {
 public:
  void add(std::string name, Mode mode, Body body);
  bool contains(const std::string& name) const { return rows_.count(name) > 0; }
  // The framework's invoke handler: false when no row has the name. Sync rows run
  // inline and settle the call before returning; async rows run as a task of the
  // async runtime. A body that throws rejects the call with the exception's text.
  bool dispatch(fw::App& app, const fw::InvokePtr& invoke) const;

 private:
  struct Row {
    Mode mode;
    Body body;
  };
  std::map<std::string, Row, std::less<>> rows_;
};

}  // namespace velmora::ipc
