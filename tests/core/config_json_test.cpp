/*
 * Pins down how the configuration record is written to JSON and read back, to the byte and to the
 * exact error text. Writing is checked in pretty and compact form, along with the number and text
 * formatting beneath it. Reading is checked from text, where errors carry a line and column, and
 * from an already parsed value, where they do not. Most failing texts are made by changing one
 * spot of the default record, so their expected positions depend on its layout.
 */
#include "core/config/config_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/json_text.h"

namespace velmora::config {
namespace {

const char* const kDefaultPretty = R"({
  "version": "1.0.0",
  "theme": "dark",
  "wallpaper_type": "clock",
  "wallpaper_url": null,
  "components": [
    {
      "id": "clock-1",
      "type_": "clock",
      "x": 50.0,
      "y": 50.0,
      "width": 300.0,
      "height": 100.0,
      "style": {
        "color": "#FFFFFF",
        "fontFamily": "Arial",
        "fontSize": 72
      },
      "data": {
        "format": "24h",
        "showSeconds": true
      }
    }
  ],
  "background": {
    "type_": "color",
    "value": "#1A1A1D"
  },
  "bilibili_mode": null,
  "startup_behavior": "wallpaper_only",
  "particle_config": null
})";

TEST(ConfigJson, DefaultRecordPrettyIsByteExact) {
  EXPECT_EQ(to_json_pretty(AppConfig::defaults()), kDefaultPretty);
}

// Record fields keep a fixed order that is not alphabetical, version first and particle_config
// last. Free-form JSON such as style is written in key order instead.
TEST(ConfigJson, CompactFormHasNoWhiteSpace) {
  EXPECT_EQ(to_json(AppConfig::defaults()),
            R"({"version":"1.0.0","theme":"dark","wallpaper_type":"clock","wallpaper_url":null,)"
            R"("components":[{"id":"clock-1","type_":"clock","x":50.0,"y":50.0,"width":300.0,)"
            R"("height":100.0,"style":{"color":"#FFFFFF","fontFamily":"Arial","fontSize":72},)"
            R"("data":{"format":"24h","showSeconds":true}}],"background":{"type_":"color",)"
            R"("value":"#1A1A1D"},"bilibili_mode":null,"startup_behavior":"wallpaper_only",)"
            R"("particle_config":null})");
}

TEST(ConfigJson, EmptyContainersAndNestedValuesInPrettyForm) {
  AppConfig c = AppConfig::defaults();
  c.components.clear();
  // The key n is given last but written between list and obj, because the members of a JSON value
  // come out sorted.
  c.particle_config = Json{{"list", Json::array()}, {"obj", Json::object()}, {"n", {1, 2}}};
  std::string text = to_json_pretty(c);
  EXPECT_NE(text.find("\"components\": [],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"particle_config\": {\n    \"list\": [],\n    \"n\": [\n      1,\n      2\n"
                      "    ],\n    \"obj\": {}\n  }\n}"),
            std::string::npos)
      << text;
}

// The digits are the fewest that read back as the same float, so 0.1f gives 0.1 and not the longer
// digits of its double value. Whole numbers keep a ".0" to stay floats. Of the values here 1e12 is
// still plain and 1e13 takes an exponent. Infinity and NaN become null, as JSON has no form for
// them.
TEST(JsonText, FloatsTakeTheirShortestFormWithThePlainRange) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {50.0f, "50.0"},
      {0.5f, "0.5"},
      {0.1f, "0.1"},
      {0.000001f, "0.000001"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {0.00000015f, "1.5e-7"},
      {123456.79f, "123456.79"},
      {-2.5f, "-2.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_f32(c.value), c.text) << c.text;
}

// The two widths switch to exponents at different points. A double is still plain at 1e15, where a
// float has switched by 1e13, but at the small end 0.000001 is plain as a float and 1e-6 as a
// double. Using the wrong formatter for a field would therefore change the file's bytes.
TEST(JsonText, DoublesUseTheWiderPlainRange) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {72.0, "72.0"},         {100.0, "100.0"},  {0.1, "0.1"},
      {0.00001, "0.00001"},   {0.000001, "1e-6"}, {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},        {1.5e300, "1.5e+300"}, {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_f64(c.value), c.text) << c.text;
}

TEST(JsonText, TextsEscapeOnlyQuoteBackslashAndControlCharacters) {
  EXPECT_EQ(json::quote(std::string("a\"b\\c/d\b\t\n\f\r\x01\x1f\x7f", 15)),
            "\"a\\\"b\\\\c/d\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\"");
  // The explicit length is needed: built from the bare literal, the string would end at the zero
  // byte and be empty.
  EXPECT_EQ(json::quote(std::string("\0", 1)), "\"\\u0000\"");
  EXPECT_EQ(json::quote("壁纸 🎉"), "\"壁纸 🎉\"");
}

// An integer stays an integer and a number written with a point or an exponent becomes a float, so
// 1e2 comes back as 100.0. The last value is the largest unsigned 64-bit integer, which a double
// could not hold exactly.
TEST(JsonText, ValuesKeepTheirNumberKinds) {
  Json v = Json::parse(R"({"b":72,"a":72.0,"c":1e2,"d":-3,"e":18446744073709551615})");
  EXPECT_EQ(json::write_json(v), R"({"a":72.0,"b":72,"c":100.0,"d":-3,"e":18446744073709551615})");
}

// Reading from text: the outcome of each fixture, as the error line shows it.
struct TextCase {
  const char* name;
  std::string text;
  std::string error;  // empty: reads
};

// Replaces the first occurrence only, which leaves every position before it unchanged. The text
// must occur in the default record: the check reports a miss but does not stop, and replace then
// throws.
std::string record_with(const std::string& replace, const std::string& by) {
  std::string text = kDefaultPretty;
  auto at = text.find(replace);
  EXPECT_NE(at, std::string::npos) << replace;
  return text.replace(at, replace.size(), by);
}

// The record, the components array and the component take three levels, so style gets depth - 3
// brackets and depth must be at least 3. For 128 that is 125 brackets after 125 characters of
// text, so the bracket that opens level 128 stands at column 250, where the error is expected.
std::string nested(int depth) {
  // The record is the first level; style holds the rest.
  std::string open(static_cast<std::size_t>(depth - 3), '[');
  std::string close(static_cast<std::size_t>(depth - 3), ']');
  return R"({"version":"1","theme":"t","wallpaper_type":"w","components":[{"id":"i","type_":"t",)"
         R"("x":1,"y":1,"width":1,"height":1,"style":)" +
         open + close + R"(,"data":null}],"background":{"type_":"color","value":"v"}})";
}

TEST(ConfigJson, ReadingErrorsFromText) {
  // A record may also be an array of its fields in order. The last three may be left off, so six
  // elements is the shortest form that reads.
  const std::string six = R"(["1.0.0","dark","clock",null,[],{"type_":"color","value":"#000000"}])";
  const std::string nine =
      R"(["1.0.0","dark","clock",null,[],["color","#000000"],"normal","show_control",{"a":1}])";
  // The column is that of the last character read when the error is noticed: the text "50" for x
  // fills columns 12 to 15 and is reported at 15. Cases that swap in a value of another type
  // rename the old one to an unused key, "z" or "q", so that the rest stays valid JSON. Unknown
  // keys are skipped, but their values must still parse.
  const TextCase cases[] = {
      {"empty object", "{}", "missing field `version` at line 1 column 2"},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(kDefaultPretty), "expected value at line 1 column 1"},
      {"duplicate key", record_with("\"theme\": \"dark\",", "\"theme\": \"dark\",\n  \"theme\": \"light\","),
       "duplicate field `theme` at line 4 column 9"},
      {"six elements", six, ""},
      {"nine elements", nine, ""},
      {"ten elements", nine.substr(0, nine.size() - 1) + ",null]", "trailing characters at line 1 column 85"},
      {"trailing comma", nine.substr(0, nine.size() - 1) + ",]", "trailing comma at line 1 column 85"},
      {"five elements", R"(["1.0.0","dark","clock",null,[]])",
       "invalid length 5, expected struct AppConfig with 9 elements at line 1 column 32"},
      {"component array of seven",
       R"(["1","d","c",null,[["i","t",1,2,3,4,{}]],["color","#000000"]])",
       "invalid length 7, expected struct ComponentConfig with 8 elements at line 1 column 39"},
      {"number for text", record_with("\"theme\": \"dark\"", "\"theme\": 5"),
       "invalid type: integer `5`, expected a string at line 3 column 12"},
      {"text for f32", record_with("\"x\": 50.0", "\"x\": \"50\""),
       "invalid type: string \"50\", expected f32 at line 10 column 15"},
      {"map for components", record_with("\"components\": [", "\"components\": {\"a\": 1}, \"z\": ["),
       "invalid type: map, expected a sequence at line 6 column 16"},
      {"null startup_behavior", record_with("\"startup_behavior\": \"wallpaper_only\"", "\"startup_behavior\": null"),
       "invalid type: null, expected a string at line 30 column 26"},
      {"boolean record", "true", "invalid type: boolean `true`, expected struct AppConfig at line 1 column 4"},
      {"float background", record_with("\"background\": {", "\"background\": 1.5, \"q\": {"),
       "invalid type: floating point `1.5`, expected struct BackgroundConfig at line 25 column 19"},
      {"depth 127", nested(127), ""},
      {"depth 128", nested(128), "recursion limit exceeded at line 1 column 250"},
      {"number beyond f64", record_with("\"x\": 50.0", "\"x\": 1e400"),
       "number out of range at line 10 column 16"},
      {"number beyond f32", record_with("\"x\": 50.0", "\"x\": 1e39"),
       "invalid value: floating point `1e+39`, expected f32 at line 10 column 15"},
      {"text after the record", std::string(kDefaultPretty) + "\n{}", "trailing characters at line 33 column 1"},
      {"unknown key with bad JSON", record_with("\"theme\": \"dark\",", "\"theme\": \"dark\", \"extra\": [1,,"),
       "expected value at line 3 column 32"},
      {"missing comma", R"({"version":"1" "theme":"x"})", "expected `,` or `}` at line 1 column 16"},
      {"bad escape", R"({"version":"\q"})", "invalid escape at line 1 column 14"},
      {"unterminated text", R"({"version":"abc)", "EOF while parsing a string at line 1 column 15"},
      {"nothing", "", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    auto got = from_json_text(c.text);
    // A case without an error text is one that must read.
    if (c.error.empty()) {
      EXPECT_TRUE(got.ok()) << c.name << ": " << (got.ok() ? "" : got.error());
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

// Left-off fields get the same values as missing keys do: startup_behavior its default text, the
// other two nothing. The two forms can be mixed, as the background here is an object inside an
// array record.
TEST(ConfigJson, ArrayFormsFillTheLeftOffFields) {
  auto six = from_json_text(R"(["1.0.0","dark","clock",null,[],{"type_":"color","value":"#000000"}])");
  ASSERT_TRUE(six.ok()) << six.error();
  EXPECT_EQ(six->startup_behavior, "wallpaper_only");
  EXPECT_FALSE(six->bilibili_mode);
  EXPECT_FALSE(six->particle_config);
  EXPECT_EQ(six->background.value, "#000000");

  // The component is an array as well, in the order id, type_, x, y, width, height, style, data,
  // so the 4 is its height. A null style is kept as a null value rather than refused.
  auto nine = from_json_text(
      R"(["1.0.0","dark","clock","u",[["i","t",1,2,3,4,null,[]]],["color","#000000"],"normal","show_control",{"a":1}])");
  ASSERT_TRUE(nine.ok()) << nine.error();
  EXPECT_EQ(nine->wallpaper_url, "u");
  EXPECT_EQ(nine->startup_behavior, "show_control");
  EXPECT_EQ(nine->bilibili_mode, "normal");
  EXPECT_EQ(*nine->particle_config, Json({{"a", 1}}));
  ASSERT_EQ(nine->components.size(), 1u);
  EXPECT_TRUE(nine->components[0].style.is_null());
  EXPECT_EQ(nine->components[0].height, 4.0f);
}

// The missing bilibili_mode and the null wallpaper_url read alike, and both are written as null. A
// missing startup_behavior takes its default, whereas a null one is an error in the table above.
// The unknown key extra is accepted and gone once the record is written again.
TEST(ConfigJson, OptionalFieldsMissingOrNullReadAsAbsentAndWriteAsNull) {
  const char* text = R"({"version":"1.0.0","theme":"dark","wallpaper_type":"clock","wallpaper_url":null,
    "components":[],"background":{"type_":"color","value":"#1A1A1D"},"particle_config":null,"extra":{"k":[1]}})";
  auto got = from_json_text(text);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_FALSE(got->wallpaper_url);
  EXPECT_FALSE(got->bilibili_mode);
  EXPECT_FALSE(got->particle_config);
  EXPECT_EQ(got->startup_behavior, "wallpaper_only");
  EXPECT_EQ(to_json(*got),
            R"({"version":"1.0.0","theme":"dark","wallpaper_type":"clock","wallpaper_url":null,)"
            R"("components":[],"background":{"type_":"color","value":"#1A1A1D"},"bilibili_mode":null,)"
            R"("startup_behavior":"wallpaper_only","particle_config":null})");
}

TEST(ConfigJson, NumbersAreWrittenBackByTheirKind) {
  // The text to replace spans several lines, so its indentation must match the default record
  // exactly.
  auto got = from_json_text(record_with(
      R"("style": {
        "color": "#FFFFFF",
        "fontFamily": "Arial",
        "fontSize": 72
      })",
      R"("style": {"fontSize": 72, "color": "#FFFFFF", "fontFamily": "Arial", "a": 72.0, "b": 1e2, "c": -0, "d": 1e-400})"));
  ASSERT_TRUE(got.ok()) << got.error();
  // An integer cannot hold a negative zero, so -0 turns into the float -0.0. Too small a number is
  // no error, unlike 1e400: 1e-400 reads as 0.0.
  EXPECT_EQ(json::write_json(got->components[0].style),
            R"({"a":72.0,"b":100.0,"c":-0.0,"color":"#FFFFFF","d":0.0,"fontFamily":"Arial","fontSize":72})");

  // The x field is a float whatever form its text has, so all three spellings are written as 10.0,
  // while an integer inside style stays one.
  for (const char* x : {"10", "10.0", "1e1"}) {
    auto r = from_json_text(record_with("\"x\": 50.0", std::string("\"x\": ") + x));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_NE(to_json(*r).find("\"x\":10.0,"), std::string::npos) << x;
  }
  // The value is held as a 32-bit float and must be written by the float formatter; widened to a
  // double first, it would show more digits than 0.1.
  auto tenth = from_json_text(record_with("\"x\": 50.0", "\"x\": 0.1"));
  ASSERT_TRUE(tenth.ok());
  EXPECT_NE(to_json(*tenth).find("\"x\":0.1,"), std::string::npos);
}

TEST(ConfigJson, TextsRoundTripThroughEscapes) {
  AppConfig c = AppConfig::defaults();
  c.wallpaper_url = std::string("C:\\视频\\a \"b\"\n\x01/", 24);
  c.particle_config = Json{{"s", "\t"}, {"u", 18446744073709551615ull}, {"f", 0.1}};
  auto back = from_json_text(to_json_pretty(c));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
  EXPECT_EQ(to_json_pretty(*back), to_json_pretty(c));
  auto unicode = from_json_text(record_with("\"dark\"", R"("\u58c1\ud83c\udf89\/")"));
  ASSERT_TRUE(unicode.ok()) << unicode.error();
  EXPECT_EQ(unicode->theme, "壁🎉/");
  // Half a surrogate pair stands for no character, so it is refused. Column 18 is the last hex
  // digit of the escape, just before the closing quote.
  auto lone = from_json_text(record_with("\"dark\"", R"("\udf89")"));
  ASSERT_FALSE(lone.ok());
  EXPECT_EQ(lone.error(), "lone leading surrogate in hex escape at line 3 column 18");
}

// Reading a parsed value (the newConfig argument): no positions, sorted members.
TEST(ConfigJson, ReadingErrorsFromAValue) {
  struct Case {
    const char* name;
    Json value;
    std::string error;
  };
  // Each failing value is a copy of this one with one or two changes, so it stays intact for the
  // last check.
  Json good = Json::parse(to_json(AppConfig::defaults()));
  Json no_version = good;
  no_version.erase("version");
  Json wrong_x = good;
  wrong_x["components"][0]["x"] = "1";
  Json two_wrong = good;
  two_wrong["theme"] = 1;
  two_wrong["background"] = 2;  // "background" sorts before "theme"
  Json huge = good;
  huge["components"][0]["width"] = 1e300;
  // Some messages differ from those for text: ten elements are reported here by their length, but
  // as trailing characters there. With two wrong fields the error is the one met first in key
  // order, so the background is named although the theme was changed first.
  const Case cases[] = {
      {"missing version", no_version, "missing field `version`"},
      {"text for f32", wrong_x, "invalid type: string \"1\", expected f32"},
      {"first in key order", two_wrong, "invalid type: integer `2`, expected struct BackgroundConfig"},
      {"number record", Json(3), "invalid type: integer `3`, expected struct AppConfig"},
      {"five elements", Json::parse(R"(["1","d","c",null,[]])"),
       "invalid length 5, expected struct AppConfig with 9 elements"},
      {"ten elements", Json::parse(R"(["1","d","c",null,[],["color","#0"],null,"s",null,1])"),
       "invalid length 10, expected fewer elements in array"},
      {"three-element background", Json::parse(R"(["1","d","c",null,[],["color","#0","x"]])"),
       "invalid length 3, expected fewer elements in array"},
      {"beyond f32", huge, "invalid value: floating point `1e+300`, expected f32"},
      {"null components", Json::parse(R"({"version":"1","theme":"d","wallpaper_type":"c","components":null})"),
       "invalid type: null, expected a sequence"},
  };
  for (const auto& c : cases) {
    // No case here may read, so there is no branch for success as in the table for text.
    auto got = from_json_value(c.value);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
  auto six = from_json_value(Json::parse(R"(["1.0.0","dark","clock",null,[],["color","#000000"]])"));
  ASSERT_TRUE(six.ok()) << six.error();
  EXPECT_EQ(six->startup_behavior, "wallpaper_only");
  // Closes the circle: the defaults written compactly, parsed and read as a value must equal the
  // defaults again.
  auto back = from_json_value(good);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, AppConfig::defaults());
}

}  // namespace
}  // namespace velmora::config
