#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/http_status.h"
#include "platform/utf8.h"

using namespace velmora;

namespace {

TEST(Utf8, SequenceLengthAcceptsOnlyWellFormedCharacters) {
  struct Case {
    std::string bytes;
    std::size_t length;
    std::uint32_t code_point;
  };
  const Case cases[] = {
      {"A", 1, 0x41},
      {std::string("\0", 1), 1, 0},
      {"\xC3\xA9", 2, 0xE9},
      {"\xE4\xB8\xADrest", 3, 0x4E2D},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"", 0, 0},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC0\xAF", 0, 0},          // overlong "/"
      {"\xE0\x80\xAF", 0, 0},      // overlong, three bytes
      {"\xF0\x80\x80\xAF", 0, 0},  // overlong, four bytes
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xE4\xB8", 0, 0},          // cut short
      {"\xE4\x41\xAD", 0, 0},      // a continuation missing
  };
  for (const auto& c : cases) {
    std::uint32_t cp = 0;
    EXPECT_EQ(utf8_sequence_length(c.bytes, &cp), c.length) << testing::PrintToString(c.bytes);
    if (c.length) {
      EXPECT_EQ(cp, c.code_point) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.length);
  }
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a中\xF0\x9F\x98\x80z"));
  EXPECT_FALSE(is_valid_utf8("a中\xED\xA0\x80z"));
  EXPECT_FALSE(is_valid_utf8("abc\xE4\xB8"));
}

TEST(Utf8, EscapeForLogKeepsCharactersAndEscapesTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a中\xF0\x9F\x98\x80 z", "a中\xF0\x9F\x98\x80 z"},
      {"a\xFF" "b", "a\\xffb"},
      {"\x1B[31mred\n", "\\x1b[31mred\\x0a"},  // a terminal escape, a line break
      {"\x7F\xC2\x85", "\\x7f\\xc2\\x85"},   // DEL and the C1 NEL
      {"abc\xE4\xB8", "abc\\xe4\\xb8"},         // cut short
  };
  for (const auto& [bytes, escaped] : cases) {
    EXPECT_EQ(escape_for_log(bytes), escaped) << testing::PrintToString(bytes);
  }
}

TEST(HttpStatus, TheCodeIsFollowedByItsStandardPhrase) {
  EXPECT_EQ(http::status_text(404), "404 Not Found");
  EXPECT_EQ(http::status_text(200), "200 OK");
  EXPECT_EQ(http::status_text(418), "418 I'm a teapot");
  EXPECT_EQ(http::status_text(511), "511 Network Authentication Required");
  EXPECT_EQ(http::status_text(299), "299 <unknown status code>");
  EXPECT_EQ(http::status_text(999), "999 <unknown status code>");
}

}  // namespace
