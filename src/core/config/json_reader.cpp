/*
 * Reads JSON text from one cursor position, i_, that the methods share; failures throw ReadError
 * with a line and column derived from it. A container is read in a fixed call order: enter, eat
 * the bracket, next_element or next_member until false, end_array or end_object, leave. Each item
 * has to be consumed whole in between. read_value follows this order itself, while record readers
 * drive the same steps from outside and store straight into their fields.
 */
#include "core/config/json_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "platform/json_text.h"

namespace velmora::config {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 0x20AC, for example, takes the three-byte branch and gives E2 82 AC. Surrogate halves must be
// joined before the call, as read_string does.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Whether a decimal that from_chars found out of range is too large (true) or
// too small (false): the power of ten of its leading non-zero digit decides.
bool overflows(std::string_view number) {
  std::size_t e = number.find_first_of("eE");
  std::string_view mantissa = number.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp = number.substr(e + 1);
    bool negative = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.remove_prefix(1);
    for (char c : exp) {
      exponent = exponent * 10 + (c - '0');
      // The cap keeps a long exponent from overflowing a 32-bit long; the value is at most 1000009
      // when the loop stops.
      if (exponent > 100000) break;
    }
    if (negative) exponent = -exponent;
  }
  if (!mantissa.empty() && mantissa[0] == '-') mantissa.remove_prefix(1);
  std::size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  std::size_t lead = whole.find_first_not_of('0');
  // For 1e400 the sum is 400 + 1 - 1 = 400, too large; for 12e-400 it is -400 + 2 - 1 = -399, too
  // small.
  if (lead != std::string_view::npos) return exponent + static_cast<long>(whole.size() - lead) - 1 > 0;
  return false;  // no non-zero digit before the point: the value is below one
}

}  // namespace

std::string JsonCursor::position_of(std::size_t index) const {
  std::size_t start = 0;
  std::size_t line = 1;
  for (std::size_t k = 0; k < index; ++k) {
    if (s_[k] == '\n') {
      ++line;
      start = k + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(index - start);
}

void JsonCursor::fail(const std::string& message) const {
  throw ReadError(message + position_of(i_));
}

// Counts the character under the cursor as read, so the column points at it, while fail points at
// the last one consumed. At the end of the input both agree.
void JsonCursor::fail_peek(const std::string& message) const {
  throw ReadError(message + position_of(std::min(s_.size(), i_ + 1)));
}

// Skips white space for good but leaves the token itself, so a following eat or fail_peek refers
// to that token.
std::optional<char> JsonCursor::peek_token() {
  while (i_ < s_.size() && is_space(s_[i_])) ++i_;
  if (i_ >= s_.size()) return std::nullopt;
  return s_[i_];
}

void JsonCursor::enter() {
  if (++depth_ > kMaxDepth) fail_peek("recursion limit exceeded");
}

// The caller has eaten the first letter. A wrong character is consumed before failing, so the
// column includes it.
void JsonCursor::read_literal(std::string_view rest) {
  for (char expected : rest) {
    if (i_ >= s_.size()) fail("EOF while parsing a value");
    if (s_[i_++] != expected) fail("expected ident");
  }
}

unsigned JsonCursor::hex4() {
  // Moving to the end first places the error at the end of the input.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    fail("EOF while parsing a string");
  }
  unsigned n = 0;
  for (int k = 0; k < 4; ++k) {
    char c = s_[i_++];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      fail("invalid escape");
    }
    n = n * 16 + d;
  }
  return n;
}

std::string JsonCursor::read_string() {
  ++i_;  // the opening quote
  std::string out;
  for (;;) {
    if (i_ >= s_.size()) fail("EOF while parsing a string");
    char c = s_[i_];
    if (c == '"') {
      ++i_;
      return out;
    }
    // The cast matters where char is signed: bytes of multi-byte UTF-8 sequences would be negative
    // and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      ++i_;
      fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c != '\\') {
      out.push_back(c);
      ++i_;
      continue;
    }
    ++i_;
    if (i_ >= s_.size()) fail("EOF while parsing a string");
    char esc = s_[i_++];
    switch (esc) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        unsigned cp = hex4();
        // A pair must come high half first, with the low half in the escape right after it. D83D
        // followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
            fail("unexpected end of hex escape");
          }
          i_ += 2;
          unsigned low = hex4();
          if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:
        fail("invalid escape");
    }
  }
}

// The cursor must stand on a minus sign or a digit, which callers check. Integers that fit 64 bits
// stay exact; other numbers become doubles.
Json JsonCursor::read_number() {
  std::size_t start = i_;
  bool negative = s_[i_] == '-';
  if (negative) ++i_;
  if (i_ >= s_.size()) fail("EOF while parsing a value");
  if (s_[i_] == '0') {
    ++i_;
    if (i_ < s_.size() && is_digit(s_[i_])) fail_peek("invalid number");
  } else if (is_digit(s_[i_])) {
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
  } else {
    ++i_;
    fail("invalid number");
  }
  std::size_t int_end = i_;
  bool is_float = false;
  if (i_ < s_.size() && s_[i_] == '.') {
    is_float = true;
    ++i_;
    if (i_ >= s_.size()) fail_peek("EOF while parsing a value");
    if (!is_digit(s_[i_])) fail_peek("invalid number");
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
  }
  if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= s_.size() || !is_digit(s_[i_])) {
      if (i_ < s_.size()) ++i_;
      fail("invalid number");
    }
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
  }
  std::string_view text = s_.substr(start, i_ - start);
  if (!is_float) {
    std::uint64_t magnitude = 0;
    const char* first = s_.data() + start + (negative ? 1 : 0);
    auto res = std::from_chars(first, s_.data() + int_end, magnitude);
    if (res.ec == std::errc()) {
      if (!negative) return Json(magnitude);
      // An integer has no negative zero, so -0 is kept as a double to preserve the sign.
      if (magnitude == 0) return Json(-0.0);
      // The bound lets -2^63 through, although its magnitude does not fit int64_t. The unsigned
      // subtraction wraps: 5 becomes 2^64 - 5, which converts to -5.
      if (magnitude <= (std::uint64_t{1} << 63)) {
        return Json(static_cast<std::int64_t>(0 - magnitude));
      }
    }
  }
  // Integers too large for 64 bits also arrive here: 18446744073709551616 becomes a double near
  // 1.8e19.
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    if (overflows(text)) fail("number out of range");
    // The sign outlives the lost magnitude: -1e-400 becomes -0.0.
    value = negative ? -0.0 : 0.0;
  }
  return Json(value);
}

Json JsonCursor::read_value() {
  auto p = peek_token();
  if (!p) fail_peek("EOF while parsing a value");
  switch (*p) {
    case 'n':
      eat();
      read_literal("ull");
      return Json(nullptr);
    case 't':
      eat();
      read_literal("rue");
      return Json(true);
    case 'f':
      eat();
      read_literal("alse");
      return Json(false);
    case '"':
      return Json(read_string());
    case '[': {
      enter();
      eat();
      Json out = Json::array();
      bool first = true;
      while (next_element(first)) out.push_back(read_value());
      end_array();
      leave();
      return out;
    }
    case '{': {
      enter();
      eat();
      Json out = Json::object();
      bool first = true;
      while (next_member(first)) {
        std::string key = read_string();
        read_colon();
        // A repeated key overwrites the earlier value, so the last one wins.
        out[key] = read_value();
      }
      end_object();
      leave();
      return out;
    }
    default:
      if (*p == '-' || is_digit(*p)) return read_number();
      fail_peek("expected value");
  }
}

// Reads a scalar so that the message can describe it and the column falls at its end; a malformed
// scalar throws its own error instead. Arrays and objects are named without being read.
void JsonCursor::fail_kind(const std::string& expected) {
  auto p = peek_token();
  std::string found;
  switch (p.value_or('\0')) {
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    case 'n': case 't': case 'f': case '"':
      found = json::describe_found(read_value());
      break;
    default:
      if (p && (*p == '-' || is_digit(*p))) {
        found = json::describe_found(read_number());
      } else {
        fail_peek("expected value");
      }
  }
  fail("invalid type: " + found + ", expected " + expected);
}

// Stops before the closing bracket, which is left for end_array or end_object. The caller keeps
// one first flag per container, which waives the comma for the first item. [1,] fails here as a
// trailing comma, while [,1] passes and fails when the item is read.
std::optional<char> JsonCursor::next_item(bool& first, char close, const char* eof,
                                          const char* expected) {
  auto p = peek_token();
  if (!p) fail_peek(eof);
  if (*p == close) return std::nullopt;
  if (first) {
    first = false;
  } else if (*p == ',') {
    eat();
    p = peek_token();
  } else {
    fail_peek(expected);
  }
  if (!p) fail_peek("EOF while parsing a value");
  if (*p == close) fail_peek("trailing comma");
  return p;
}

bool JsonCursor::next_element(bool& first) {
  return next_item(first, ']', "EOF while parsing a list", "expected `,` or `]`").has_value();
}

bool JsonCursor::next_member(bool& first) {
  auto p = next_item(first, '}', "EOF while parsing an object", "expected `,` or `}`");
  if (!p) return false;
  if (*p != '"') fail_peek("key must be a string");
  return true;
}

void JsonCursor::read_colon() {
  auto p = peek_token();
  if (!p) fail_peek("EOF while parsing an object");
  if (*p != ':') fail_peek("expected `:`");
  eat();
}

// Once next_element has returned false the bracket is there. The other branches serve read_record,
// which may stop after its last field with more elements left.
void JsonCursor::end_array() {
  auto p = peek_token();
  if (!p) fail_peek("EOF while parsing a list");
  if (*p == ']') {
    eat();
    return;
  }
  if (*p == ',') {
    eat();
    auto next = peek_token();
    if (next && *next == ']') fail_peek("trailing comma");
  }
  fail_peek("trailing characters");
}

// A duplicate key brings read_record here with the cursor just after that key. This throws without
// eating the colon, so the reported column stays before it.
void JsonCursor::end_object() {
  auto p = peek_token();
  if (!p) fail_peek("EOF while parsing an object");
  if (*p == '}') {
    eat();
    return;
  }
  if (*p == ',') fail_peek("trailing comma");
  fail_peek("trailing characters");
}

void JsonCursor::end_of_input() {
  // White space after the value is allowed.
  if (peek_token()) fail_peek("trailing characters");
}

}  // namespace velmora::config
