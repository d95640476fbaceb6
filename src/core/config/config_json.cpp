/*
 * Turns AppConfig records into JSON and back, with two readers that accept the same record shapes.
 * Text goes through a JsonCursor and the read_ functions, whose ReadError carries a position; a
 * parsed value goes through the value_ functions, whose FieldError carries text alone. On each
 * side a table of field specs, in record order, drives one generic record function, so a record
 * may come as an object or as an array of its fields. Both sets of tables must stay in step with
 * write_config, or a saved file may not load again.
 */
#include "core/config/config_json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "core/config/json_reader.h"
#include "platform/json_text.h"

namespace velmora::config {
namespace {

// ---------------------------------------------------------------- writing

void write_component(json::JsonWriter& w, const ComponentConfig& c) {
  w.begin_object();
  w.key("id").string(c.id);
  w.key("type_").string(c.type_);
  w.key("x").f32(c.x);
  w.key("y").f32(c.y);
  w.key("width").f32(c.width);
  w.key("height").f32(c.height);
  w.key("style").value(c.style);
  w.key("data").value(c.data);
  w.end_object();
}

// An empty optional is written as null instead of dropping the key, so the set of keys is the same
// for each record. read_optional_text and value_optional_text turn the null back into an empty
// optional.
void write_optional(json::JsonWriter& w, const std::optional<std::string>& text) {
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

// Both public forms come from here and differ in the writer's pretty flag alone, so a new field is
// added once for file and events, and then to both reader tables.
std::string write_config(const AppConfig& c, bool pretty) {
  json::JsonWriter w(pretty);
  w.begin_object();
  w.key("version").string(c.version);
  w.key("theme").string(c.theme);
  w.key("wallpaper_type").string(c.wallpaper_type);
  w.key("wallpaper_url");
  write_optional(w, c.wallpaper_url);
  w.key("components").begin_array();
  for (const auto& component : c.components) write_component(w, component);
  w.end_array();
  w.key("background").begin_object();
  w.key("type_").string(c.background.type_);
  w.key("value").string(c.background.value);
  w.end_object();
  w.key("bilibili_mode");
  write_optional(w, c.bilibili_mode);
  w.key("startup_behavior").string(c.startup_behavior);
  w.key("particle_config");
  if (c.particle_config) {
    w.value(*c.particle_config);
  } else {
    w.null();
  }
  w.end_object();
  return w.text();
}

// The value as a component coordinate: any number, converted to the nearest
// 32-bit float. A value beyond the float's range is refused rather than kept as
// infinity, which would be written as null and make the file unloadable.
std::optional<float> to_f32(const Json& number) {
  float f;
  // The unsigned test has to come first because is_number_integer is also true for unsigned
  // values, and reading one above 2^63 - 1 as int64_t would turn it negative. Integers convert
  // straight to float, without a detour through double that could round twice.
  if (number.is_number_unsigned()) {
    f = static_cast<float>(number.get<std::uint64_t>());
  } else if (number.is_number_integer()) {
    f = static_cast<float>(number.get<std::int64_t>());
  } else {
    f = static_cast<float>(number.get<double>());
  }
  // The integer branches stay finite, as even 2^64 is about 1.8e19 and a float reaches about
  // 3.4e38; a decimal such as 1e39 is refused here.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::string beyond_f32(const Json& number) {
  return "invalid value: " + json::describe_found(number) + ", expected f32";
}

// A reading error whose position is the enclosing record's (missing and
// repeated keys, a short array), fixed once that record's reading has stopped.
struct FieldError {
  std::string text;
};

// Which fields a record has, and how each is read; one table drives the object
// and the array form of the text reader.
template <class R>
struct FieldSpec {
  // Matched exactly, case included, against a member's key in the object form; the array form goes
  // by table position instead.
  const char* key;
  // Applies to the object form alone; in the array form required_in_array says how many leading
  // elements must be there.
  bool required_in_object;
  std::function<void(JsonCursor&, R&)> read;
};

// peek_token has moved past white space, so the cursor stands on the quote that read_string
// expects to skip. The fail_ calls throw and do not return.
std::string read_text(JsonCursor& c) {
  auto p = c.peek_token();
  if (!p) c.fail_peek("EOF while parsing a value");
  if (*p != '"') c.fail_kind("a string");
  return c.read_string();
}

std::optional<std::string> read_optional_text(JsonCursor& c) {
  auto p = c.peek_token();
  if (p && *p == 'n') {
    c.eat();
    c.read_literal("ull");
    return std::nullopt;
  }
  return read_text(c);
}

// Folds an explicit null into an empty optional, the same result as a missing key.
std::optional<Json> read_optional_value(JsonCursor& c) {
  Json v = c.read_value();
  if (v.is_null()) return std::nullopt;
  return v;
}

// read_number looks at the current character without a bounds check, so the sign-or-digit test
// must come first. It also refuses quoted numbers such as "50".
float read_f32(JsonCursor& c) {
  auto p = c.peek_token();
  if (!p) c.fail_peek("EOF while parsing a value");
  if (*p != '-' && !(*p >= '0' && *p <= '9')) c.fail_kind("f32");
  Json n = c.read_number();
  auto f = to_f32(n);
  if (!f) c.fail(beyond_f32(n));
  return *f;
}

// Reads one record in its object or array form.
template <class R>
R read_record(JsonCursor& c, const char* name, const std::vector<FieldSpec<R>>& fields,
              std::size_t required_in_array, const std::function<void(R&)>& defaults) {
  // Syntax errors and errors from nested records are ReadErrors and pass straight through this
  // function. A FieldError is held back until the closing bracket has been tried, because that
  // fixes its position.
  auto p = c.peek_token();
  if (!p) c.fail_peek("EOF while parsing a value");
  std::string expected = std::string("struct ") + name;
  if (*p != '[' && *p != '{') c.fail_kind(expected);
  bool array = *p == '[';
  // Counted before the bracket is eaten, so a depth error points at the bracket. The matching
  // leave runs on success alone; after a throw the whole reading is given up.
  c.enter();
  c.eat();
  R record;
  defaults(record);
  std::optional<std::string> field_error;
  try {
    bool first = true;
    if (array) {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (!c.next_element(first)) {
          // An array may stop early once its leading required_in_array fields are there. AppConfig
          // needs 6 of 9: five elements give "invalid length 5, expected struct AppConfig with 9
          // elements", while six leave bilibili_mode, startup_behavior and particle_config at
          // their defaults.
          if (k < required_in_array) {
            throw FieldError{"invalid length " + std::to_string(k) + ", expected " + expected +
                             " with " + std::to_string(fields.size()) + " elements"};
          }
          break;
        }
        fields[k].read(c, record);
      }
    } else {
      std::vector<bool> seen(fields.size(), false);
      while (c.next_member(first)) {
        std::string key = c.read_string();
        std::size_t k = 0;
        while (k < fields.size() && key != fields[k].key) ++k;
        // Thrown before the colon is read, so the second value is never looked at. Repeated keys
        // that name no field do not count as duplicates.
        if (k < fields.size() && seen[k]) throw FieldError{"duplicate field `" + key + "`"};
        c.read_colon();
        if (k == fields.size()) {
          (void)c.read_value();  // a key that names no field: checked, then dropped
          continue;
        }
        fields[k].read(c, record);
        seen[k] = true;
      }
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].required_in_object && !seen[k]) {
          throw FieldError{std::string("missing field `") + fields[k].key + "`"};
        }
      }
    }
  } catch (const FieldError& e) {
    field_error = e.text;
  }
  if (field_error) {
    // The record's end is still read (and only then is the position taken),
    // but the field's error is the one reported.
    try {
      array ? c.end_array() : c.end_object();
    } catch (const ReadError&) {
    }
    c.fail(*field_error);
  }
  // An array with more elements than fields fails here, since the loop above stops after the last
  // field and end_array then meets a comma.
  array ? c.end_array() : c.end_object();
  c.leave();
  return record;
}

BackgroundConfig read_background(JsonCursor& c) {
  static const std::vector<FieldSpec<BackgroundConfig>> fields = {
      {"type_", true, [](JsonCursor& c, BackgroundConfig& r) { r.type_ = read_text(c); }},
      {"value", true, [](JsonCursor& c, BackgroundConfig& r) { r.value = read_text(c); }},
  };
  return read_record<BackgroundConfig>(c, "BackgroundConfig", fields, 2, [](BackgroundConfig&) {});
}

ComponentConfig read_component(JsonCursor& c) {
  static const std::vector<FieldSpec<ComponentConfig>> fields = {
      {"id", true, [](JsonCursor& c, ComponentConfig& r) { r.id = read_text(c); }},
      {"type_", true, [](JsonCursor& c, ComponentConfig& r) { r.type_ = read_text(c); }},
      {"x", true, [](JsonCursor& c, ComponentConfig& r) { r.x = read_f32(c); }},
      {"y", true, [](JsonCursor& c, ComponentConfig& r) { r.y = read_f32(c); }},
      {"width", true, [](JsonCursor& c, ComponentConfig& r) { r.width = read_f32(c); }},
      {"height", true, [](JsonCursor& c, ComponentConfig& r) { r.height = read_f32(c); }},
      {"style", true, [](JsonCursor& c, ComponentConfig& r) { r.style = c.read_value(); }},
      {"data", true, [](JsonCursor& c, ComponentConfig& r) { r.data = c.read_value(); }},
  };
  return read_record<ComponentConfig>(c, "ComponentConfig", fields, 8, [](ComponentConfig&) {});
}

// A null or an object is refused, and an empty array gives an empty list. One failing component
// fails the whole record.
std::vector<ComponentConfig> read_components(JsonCursor& c) {
  auto p = c.peek_token();
  if (!p) c.fail_peek("EOF while parsing a value");
  if (*p != '[') c.fail_kind("a sequence");
  c.enter();
  c.eat();
  std::vector<ComponentConfig> out;
  bool first = true;
  while (c.next_element(first)) out.push_back(read_component(c));
  c.end_array();
  c.leave();
  return out;
}

AppConfig read_app_config(JsonCursor& c) {
  // startup_behavior may be absent, which keeps the default set below, but an explicit null is
  // refused because read_text wants a string. wallpaper_url is optional as a key, yet in the array
  // form it holds index 3 and so counts among the 6 elements needed.
  static const std::vector<FieldSpec<AppConfig>> fields = {
      {"version", true, [](JsonCursor& c, AppConfig& r) { r.version = read_text(c); }},
      {"theme", true, [](JsonCursor& c, AppConfig& r) { r.theme = read_text(c); }},
      {"wallpaper_type", true, [](JsonCursor& c, AppConfig& r) { r.wallpaper_type = read_text(c); }},
      {"wallpaper_url", false,
       [](JsonCursor& c, AppConfig& r) { r.wallpaper_url = read_optional_text(c); }},
      {"components", true, [](JsonCursor& c, AppConfig& r) { r.components = read_components(c); }},
      {"background", true, [](JsonCursor& c, AppConfig& r) { r.background = read_background(c); }},
      {"bilibili_mode", false,
       [](JsonCursor& c, AppConfig& r) { r.bilibili_mode = read_optional_text(c); }},
      {"startup_behavior", false,
       [](JsonCursor& c, AppConfig& r) { r.startup_behavior = read_text(c); }},
      {"particle_config", false,
       [](JsonCursor& c, AppConfig& r) { r.particle_config = read_optional_value(c); }},
  };
  return read_record<AppConfig>(c, "AppConfig", fields, 6, [](AppConfig& r) {
    r.startup_behavior = default_startup_behavior();
  });
}

// ---------------------------------------------------------------- from a value

// How deep arrays and objects nest in value, the value itself counting as one;
// no deeper than limit + 1 is looked at, so any depth is measured safely.
std::size_t nesting_depth(const Json& value, std::size_t limit) {
  if (!value.is_structured()) return 0;
  // Stops the recursion one level past the limit. With limit 2, [[[1]]] is entered with limits 2,
  // 1 and 0 and comes back as 1, 2 and 3: more than the limit, without a look at what lies inside.
  if (limit == 0) return 1;
  std::size_t deepest = 0;
  for (const auto& item : value) {
    deepest = std::max(deepest, nesting_depth(item, limit - 1));
    if (deepest >= limit) break;
  }
  return deepest + 1;
}

std::string wrong_kind(const Json& found, const std::string& expected) {
  return "invalid type: " + json::describe_found(found) + ", expected " + expected;
}

std::string value_text(const Json& v) {
  if (!v.is_string()) throw FieldError{wrong_kind(v, "a string")};
  return v.get<std::string>();
}

std::optional<std::string> value_optional_text(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return value_text(v);
}

float value_f32(const Json& v) {
  if (!v.is_number()) throw FieldError{wrong_kind(v, "f32")};
  auto f = to_f32(v);
  if (!f) throw FieldError{beyond_f32(v)};
  return *f;
}

template <class R>
struct ValueFieldSpec {
  const char* key;
  bool required_in_object;
  std::function<void(const Json&, R&)> read;
};

// Applies the same key, length and missing-field rules as read_record but checks them in a
// different order, so a record with several faults may report a different one than the text reader
// does.
template <class R>
R value_record(const Json& v, const char* name, const std::vector<ValueFieldSpec<R>>& fields,
               std::size_t required_in_array, const std::function<void(R&)>& defaults) {
  std::string expected = std::string("struct ") + name;
  R record;
  defaults(record);
  if (v.is_array()) {
    // Elements are read before the length is checked, so ["1.0.0", 5] for AppConfig complains
    // about the number in theme's place, not about a length of 2.
    for (std::size_t k = 0; k < fields.size() && k < v.size(); ++k) fields[k].read(v[k], record);
    if (v.size() < required_in_array) {
      throw FieldError{"invalid length " + std::to_string(v.size()) + ", expected " + expected +
                       " with " + std::to_string(fields.size()) + " elements"};
    }
    // Extra elements are refused although extra members of an object are skipped. Ten elements for
    // AppConfig give "invalid length 10, expected fewer elements in array".
    if (v.size() > fields.size()) {
      throw FieldError{"invalid length " + std::to_string(v.size()) +
                       ", expected fewer elements in array"};
    }
    return record;
  }
  if (!v.is_object()) throw FieldError{wrong_kind(v, expected)};
  // Members are visited in the value's own (sorted) key order, as the reader
  // meets them; the first failing member decides the error.
  std::vector<bool> seen(fields.size(), false);
  // A key that matches no field falls through the inner loop and is ignored. Duplicates need no
  // test, since a parsed object holds each key once.
  for (const auto& [key, member] : v.items()) {
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (key == fields[k].key) {
        fields[k].read(member, record);
        seen[k] = true;
      }
    }
  }
  // Runs after the members have been read, so a wrong value in a present field is reported before
  // an absent one.
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].required_in_object && !seen[k]) {
      throw FieldError{std::string("missing field `") + fields[k].key + "`"};
    }
  }
  return record;
}

BackgroundConfig value_background(const Json& v) {
  static const std::vector<ValueFieldSpec<BackgroundConfig>> fields = {
      {"type_", true, [](const Json& v, BackgroundConfig& r) { r.type_ = value_text(v); }},
      {"value", true, [](const Json& v, BackgroundConfig& r) { r.value = value_text(v); }},
  };
  return value_record<BackgroundConfig>(v, "BackgroundConfig", fields, 2, [](BackgroundConfig&) {});
}

ComponentConfig value_component(const Json& v) {
  static const std::vector<ValueFieldSpec<ComponentConfig>> fields = {
      {"id", true, [](const Json& v, ComponentConfig& r) { r.id = value_text(v); }},
      {"type_", true, [](const Json& v, ComponentConfig& r) { r.type_ = value_text(v); }},
      {"x", true, [](const Json& v, ComponentConfig& r) { r.x = value_f32(v); }},
      {"y", true, [](const Json& v, ComponentConfig& r) { r.y = value_f32(v); }},
      {"width", true, [](const Json& v, ComponentConfig& r) { r.width = value_f32(v); }},
      {"height", true, [](const Json& v, ComponentConfig& r) { r.height = value_f32(v); }},
      {"style", true, [](const Json& v, ComponentConfig& r) { r.style = v; }},
      {"data", true, [](const Json& v, ComponentConfig& r) { r.data = v; }},
  };
  return value_record<ComponentConfig>(v, "ComponentConfig", fields, 8, [](ComponentConfig&) {});
}

AppConfig value_app_config(const Json& v) {
  static const std::vector<ValueFieldSpec<AppConfig>> fields = {
      {"version", true, [](const Json& v, AppConfig& r) { r.version = value_text(v); }},
      {"theme", true, [](const Json& v, AppConfig& r) { r.theme = value_text(v); }},
      {"wallpaper_type", true, [](const Json& v, AppConfig& r) { r.wallpaper_type = value_text(v); }},
      {"wallpaper_url", false,
       [](const Json& v, AppConfig& r) { r.wallpaper_url = value_optional_text(v); }},
      {"components", true,
       [](const Json& v, AppConfig& r) {
         if (!v.is_array()) throw FieldError{wrong_kind(v, "a sequence")};
         r.components.clear();
         for (const auto& element : v) r.components.push_back(value_component(element));
       }},
      {"background", true, [](const Json& v, AppConfig& r) { r.background = value_background(v); }},
      {"bilibili_mode", false,
       [](const Json& v, AppConfig& r) { r.bilibili_mode = value_optional_text(v); }},
      {"startup_behavior", false,
       [](const Json& v, AppConfig& r) { r.startup_behavior = value_text(v); }},
      {"particle_config", false,
       [](const Json& v, AppConfig& r) {
         // Without this test a null would be held as a filled optional, and the record would
         // compare unequal to its copy read back from the file.
         if (v.is_null()) {
           r.particle_config.reset();
         } else {
           r.particle_config = v;
         }
       }},
  };
  return value_record<AppConfig>(v, "AppConfig", fields, 6, [](AppConfig& r) {
    r.startup_behavior = default_startup_behavior();
  });
}

}  // namespace

std::string to_json_pretty(const AppConfig& config) { return write_config(config, true); }
std::string to_json(const AppConfig& config) { return write_config(config, false); }

Result<AppConfig> from_json_text(std::string_view text) {
  JsonCursor cursor(text);
  try {
    AppConfig config = read_app_config(cursor);
    // Anything but white space after the record makes the whole parse fail.
    cursor.end_of_input();
    return config;
  } catch (const ReadError& e) {
    return err(e.what());
  }
}

Result<AppConfig> from_json_value(const Json& value) {
  // A record that the file's reader would refuse is never taken (it would be
  // saved and then read back as the defaults), and a deep one is refused before
  // anything copies or writes it.
  if (nesting_depth(value, JsonCursor::kMaxDepth) > JsonCursor::kMaxDepth)
    return err("recursion limit exceeded");
  try {
    return value_app_config(value);
  } catch (const FieldError& e) {
    return err(e.text);
  }
}

}  // namespace velmora::config
