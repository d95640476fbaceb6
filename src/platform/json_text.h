// Writing JSON text the way the program's records and results are written, and
// the reader's descriptions of a value of the wrong kind.
//
// Numbers: 32-bit floats as the shortest decimal that reads back as the same
// float, plain when the leading digit's power of ten is within -6..12, else
// exponent notation ("1e+13", "1.5e-7"); 64-bit floats the same with -5..15;
// a whole float gets ".0"; a non-finite float is null. Texts escape only the
// quotation mark, the backslash and U+0000..U+001F. Object members come in
// ascending byte order of their keys (as Json holds them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace velmora::json {

std::string format_f32(float value);
std::string format_f64(double value);
// The quoted, escaped form of a text.
std::string quote(std::string_view text);

// Compact (no white space) or pretty (two-space indentation, one member or
// element per line, "{}" and "[]" when empty) JSON text, written piece by piece.
class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) {}
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& null();
  JsonWriter& f32(float value);
  JsonWriter& value(const Json& value);
  const std::string& text() const { return out_; }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline(std::size_t level);

  bool pretty_;
  bool after_key_ = false;
  std::string out_;
  std::vector<std::size_t> counts_;  // members written so far, per open level
};

std::string write_json(const Json& value);
std::string write_json_pretty(const Json& value);

// How the reader names a value it did not expect: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_found(const Json& value);
// A text quoted and escaped the way the reader quotes it inside "string \"…\"".
std::string describe_text(std::string_view text);

// What the untyped reader says about text it refused (a syntax error, a number
// beyond every float, a lone surrogate), without the library's bracketed tag:
// "parse error at line 1, column 5: …". The token it quotes ("last read: '…'") is
// cut to a few dozen bytes: a refused answer's text is never carried whole.
std::string parse_error_text(const Json::exception& error);

// Reads a whole file of ours the way its readers agree on: a byte order mark is
// refused where the reader meets it ("expected value at line 1 column 1"), and so
// is a key met twice in one object ("duplicate field `<key>`"), which the
// untyped reader would otherwise settle silently by keeping the last. Other
// refusals as parse_error_text says them.
Result<Json> parse_strict(std::string_view text);

}  // namespace velmora::json
