/*
 * Writes JSON text, words values for error messages and parses JSON strictly. JsonWriter appends
 * to one string and keeps a stack of element counts, from which before_value() derives commas and
 * indentation; begin and end calls must therefore pair up, and a key must be followed by its
 * value. value() walks a whole Json tree through those same calls, and write_json and
 * write_json_pretty wrap it. parse_strict goes the other way and turns parser exceptions into
 * short error texts.
 */
#include "platform/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <system_error>

#include "platform/utf8.h"

namespace velmora::json {
namespace {

// Lays out the shortest round-trip digits of a finite float: plain notation when
// the leading digit's power of ten lies within [low, high].
template <class F>
std::string format_float(F value, int low, int high) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same value of type
  // F, so a float is not padded with the digits of a double.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // "-d.ddde+XX"
  std::string out;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t k = i; k < e; ++k)
    if (sci[k] != '.') digits.push_back(sci[k]);
  // stoi takes the sign and leading zero as they come: "+02" is 2, "-05" is -5.
  int exponent = std::stoi(sci.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent >= low && exponent <= high) {
    if (exponent >= 0) {
      // Number of digits before the point: 1234.5 has digits "12345" and exponent 3, so four go
      // before it.
      auto whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        // Fewer digits than places: 1200 is "12" with exponent 3, gets two zeros and ends as
        // "1200.0". The ".0" keeps it readable as a float; zero itself gives "0.0".
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    } else {
      out += "0.";
      // 0.00123 is "123" with exponent -3, so two zeros follow the point.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  // Outside the range the exponent is written with its sign and without padding: "1.5e-7",
  // "1e+20".
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "e-" : "e+";
  out += std::to_string(exponent < 0 ? -exponent : exponent);
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    // Where char is signed, UTF-8 bytes are negative and would pass the test for control
    // characters below; as unsigned they are copied unchanged.
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", u);
          out += esc;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

// The two types switch notation at different sizes: 0.000001 is written out as a float but becomes
// "1e-6" as a double.
std::string format_f32(float value) { return format_float(value, -6, 12); }
std::string format_f64(double value) { return format_float(value, -5, 15); }

std::string quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

void JsonWriter::newline(std::size_t level) {
  out_.push_back('\n');
  out_.append(level * 2, ' ');
}

// Must run before anything is written as an element. After a key it only clears the flag, because
// key() has already placed the comma and the line break for the pair; at the top level there is
// nothing to separate.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  // The count is raised after the test, so the first element finds 0 and gets no comma.
  if (counts_.back()++ > 0) out_.push_back(',');
  if (pretty_) newline(counts_.size());
}

// The container is first counted as an element of its parent, then gets a count of its own; the
// other order would put a comma or line break inside it.
void JsonWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  counts_.push_back(0);
}

// Needs an open container, as back() on an empty stack is undefined. The count is popped before
// the line break so the bracket lines up with the parent's level; an empty container stays "{}" or
// "[]" even in pretty form.
void JsonWriter::close(char bracket) {
  bool any = counts_.back() > 0;
  counts_.pop_back();
  if (pretty_ && any) newline(counts_.size());
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::begin_object() { open('{'); return *this; }
JsonWriter& JsonWriter::end_object() { close('}'); return *this; }
JsonWriter& JsonWriter::begin_array() { open('['); return *this; }
JsonWriter& JsonWriter::end_array() { close(']'); return *this; }

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

// Formats at float precision; going through value() would widen 0.1f to a double and print its
// extra digits.
JsonWriter& JsonWriter::f32(float value) {
  before_value();
  out_ += format_f32(value);
  return *this;
}

// Calls itself once per nesting level, so stack use grows with the depth of the value.
JsonWriter& JsonWriter::value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      begin_object();
      for (const auto& [k, member] : v.items()) {
        key(k);
        value(member);
      }
      return end_object();
    case Json::value_t::array:
      begin_array();
      for (const auto& element : v) value(element);
      return end_array();
    case Json::value_t::string:
      return string(v.get_ref<const std::string&>());
    case Json::value_t::boolean:
      before_value();
      out_ += v.get<bool>() ? "true" : "false";
      return *this;
    case Json::value_t::number_unsigned:
      before_value();
      out_ += std::to_string(v.get<std::uint64_t>());
      return *this;
    case Json::value_t::number_integer:
      before_value();
      out_ += std::to_string(v.get<std::int64_t>());
      return *this;
    case Json::value_t::number_float:
      before_value();
      out_ += format_f64(v.get<double>());
      return *this;
    // Null, and also binary or discarded values, which JSON text cannot express.
    default:
      return null();
  }
}

std::string write_json(const Json& value) { return JsonWriter(false).value(value).text(); }
std::string write_json_pretty(const Json& value) { return JsonWriter(true).value(value).text(); }

std::string describe_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char esc[12];
          std::snprintf(esc, sizeof esc, "\\u{%x}", u);
          out += esc;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

// Scalars are named with their value, containers by kind only, so a message does not grow with a
// large array or object.
std::string describe_found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_f64(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + describe_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "null";
  }
}

// Drops the library's leading "[json.exception...] " tag and shortens the quoted token, which
// could otherwise carry a long stretch of the input into the message.
std::string parse_error_text(const Json::exception& error) {
  constexpr std::string_view kQuote = "; last read: '";
  constexpr std::size_t kQuotedBytes = 32;
  std::string what = error.what();
  auto close = what.find("] ");
  if (close != std::string::npos) what.erase(0, close + 2);
  auto quote = what.find(kQuote);
  if (quote == std::string::npos) return what;
  // The token runs to the closing quote at the very end; it may hold any bytes.
  std::string_view token(what);
  token.remove_prefix(quote + kQuote.size());
  if (!token.empty() && token.back() == '\'') token.remove_suffix(1);
  std::string_view kept = utf8_prefix(token, kQuotedBytes);
  // The lengths compared are those before escaping, so the ellipsis means that text was cut, not
  // that escapes made it longer.
  return what.substr(0, quote + kQuote.size()) + escape_for_log(kept) + (kept.size() < token.size() ? "…'" : "'");
}

// Stricter than the library, which skips a byte order mark and accepts repeated keys; both are
// errors here.
Result<Json> parse_strict(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return err("expected value at line 1 column 1");
  // Thrown from inside the parse, so the first fault met in the text is the one told.
  struct Duplicate {
    std::string key;
  };
  // One set of keys per open object, innermost last. The same name may thus recur at another
  // depth: {"a":{"a":1}} passes, {"a":1,"a":2} gives "duplicate field `a`".
  std::vector<std::set<std::string>> objects;
  Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        objects.pop_back();
        break;
      case Json::parse_event_t::key: {
        auto key = parsed.get<std::string>();
        if (!objects.back().insert(key).second) throw Duplicate{std::move(key)};
        break;
      }
      default:
        break;
    }
    // True keeps the parsed part; false would drop it from the result.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback);
  } catch (const Duplicate& d) {
    return err("duplicate field `" + d.key + "`");
  } catch (const Json::exception& e) {
    return err(parse_error_text(e));
  }
}

}  // namespace velmora::json
