// The text side of the record reader: a cursor over JSON text that reports
// errors with the line and column where it stopped, and reads untyped values.
// Errors are thrown as ReadError and turned into texts by the record reader.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace velmora::config {

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonCursor {
 public:
  // Arrays and objects nest at most this deep, the outermost counting as one.
  static constexpr int kMaxDepth = 127;

  explicit JsonCursor(std::string_view text) : s_(text) {}

  // Skips white space and returns the next byte without taking it.
  std::optional<char> peek_token();
  void eat() { ++i_; }

  // Errors at the reader's position (after the last byte taken) and at the
  // peeked byte (one further).
  [[noreturn]] void fail(const std::string& message) const;
  [[noreturn]] void fail_peek(const std::string& message) const;

  // Entering and leaving an array or object (at its opening byte, not taken).
  void enter();
  void leave() { --depth_; }

  // Values (the cursor stands at their first byte after white space).
  std::string read_string();  // the opening quote not yet taken
  Json read_number();         // '-' or a digit next
  void read_literal(std::string_view rest);
  // Any value: objects keep the last of a repeated key.
  Json read_value();

  // "," between elements or members and the end of an array or object.
  // Returns false at the end (the closing byte is not taken).
  bool next_element(bool& first);
  bool next_member(bool& first);  // positions at the key's quote
  void read_colon();
  void end_array();
  void end_object();
  // After the record: only white space.
  void end_of_input();

  // A value of the wrong kind, described the way the reader names it; the value is
  // taken when it is a scalar, left in place when it is an array or object.
  [[noreturn]] void fail_kind(const std::string& expected);

 private:
  // What next_element and next_member share: the comma between items, the end
  // (nullopt, closing byte not taken), or the next item's first byte.
  std::optional<char> next_item(bool& first, char close, const char* eof, const char* expected);
  std::string position_of(std::size_t index) const;
  unsigned hex4();

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace velmora::config
