#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/http_status.h"
#include "platform/json_text.h"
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

TEST(HttpStatus, TheCodeIsFollowedByItsStandardPhrase) {
  EXPECT_EQ(http::status_text(404), "404 Not Found");
  EXPECT_EQ(http::status_text(200), "200 OK");
  EXPECT_EQ(http::status_text(418), "418 I'm a teapot");
  EXPECT_EQ(http::status_text(511), "511 Network Authentication Required");
  EXPECT_EQ(http::status_text(299), "299 <unknown status code>");
  EXPECT_EQ(http::status_text(999), "999 <unknown status code>");
}

// A refused text's own bytes appear in the reader's message only as a short quote:
// an answer of megabytes gives a message of one short line.
TEST(JsonText, TheReadersMessageQuotesAShortPieceOfTheText) {
  auto message = [](const std::string& text) {
    try {
      return Json::parse(text).dump();
    } catch (const Json::exception& e) {
      return json::parse_error_text(e);
    }
  };
  const std::string whole = message(R"({"a":tru})");
  EXPECT_EQ(whole.rfind("parse error at line 1, column 9: ", 0), 0u) << whole;
  EXPECT_NE(whole.find("; last read: '\"a\":tru}'"), std::string::npos) << whole;

  const std::string cut = message("{\"url\":\"" + std::string(4 * 1024 * 1024, 'a'));
  EXPECT_LT(cut.size(), 200u) << cut.substr(0, 300);
  EXPECT_NE(cut.find("last read: '\"" + std::string(31, 'a') + "…'"), std::string::npos) << cut;
  EXPECT_EQ(cut.find('\n'), std::string::npos);

  // Cut between two characters; a byte that starts none shows as \xNN.
  std::string wide = "\"";
  for (int i = 0; i < 40; ++i) wide += "视";
  const std::string cjk = message(wide);
  EXPECT_TRUE(is_valid_utf8(cjk)) << cjk;
  EXPECT_NE(cjk.find("视…'"), std::string::npos) << cjk;
  const std::string raw = message("\"abc\xff");
  EXPECT_NE(raw.find("last read: '\"abc\\xff'"), std::string::npos) << raw;
}

}  // namespace

