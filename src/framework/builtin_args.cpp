/*
 * Reads typed fields out of a JSON argument object and throws BadArgs, naming the field, when one
 * has the wrong kind. Lookups go through member, which makes a missing key, an explicit null and a
 * non-object all look like null. Required readers then fail on null by their kind test, while
 * optional ones return nullopt for it yet still throw on a wrong kind. Nested objects are read
 * with the same functions.
 */
#include "framework/builtin_args.h"

namespace velmora::fw::args {

const Json& member(const Json& args, const char* key) {
  // A static null gives the returned reference something lasting to point at. Otherwise it points
  // into args, which must outlive it.
  static const Json null;
  if (!args.is_object()) return null;
  auto it = args.find(key);
  return it == args.end() ? null : *it;
}

std::string text(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (!v.is_string()) throw BadArgs{std::string("`") + key + "` must be a string"};
  return v.get<std::string>();
}

std::optional<std::string> optional_text(const Json& args, const char* key) {
  if (member(args, key).is_null()) return std::nullopt;
  return text(args, key);
}

// Absent or null reads as false, but a text such as "true" still throws.
bool flag(const Json& args, const char* key) { return optional_flag(args, key).value_or(false); }

std::optional<bool> optional_flag(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_boolean()) throw BadArgs{std::string("`") + key + "` must be a boolean"};
  return v.get<bool>();
}

double number(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (!v.is_number()) throw BadArgs{std::string("`") + key + "` must be a number"};
  return v.get<double>();
}

std::optional<double> optional_number(const Json& args, const char* key) {
  if (member(args, key).is_null()) return std::nullopt;
  return number(args, key);
}

std::uint64_t unsigned_number(const Json& args, const char* key) {
  const Json& v = member(args, key);
  // Refuses -1 as well as 2.5, so the conversion below cannot wrap or drop a fraction.
  if (!v.is_number_unsigned()) throw BadArgs{std::string("`") + key + "` must be a non-negative integer"};
  return v.get<std::uint64_t>();
}

std::vector<std::string> texts(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (!v.is_array()) throw BadArgs{std::string("`") + key + "` must be a list of strings"};
  std::vector<std::string> out;
  for (const Json& item : v) {
    // One item of another kind rejects the whole list; an empty list passes.
    if (!item.is_string()) throw BadArgs{std::string("`") + key + "` must be a list of strings"};
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<FileFilter> filters(const Json& args) {
  const Json& v = member(args, "filters");
  std::vector<FileFilter> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw BadArgs{"`filters` must be a list"};
  for (const Json& f : v) {
    if (!f.is_object()) throw BadArgs{"each filter must be an object"};
    FileFilter filter;
    filter.name = f.value("name", std::string());
    const Json& exts = member(f, "extensions");
    // texts would reject null, so this test is what makes extensions optional.
    if (!exts.is_null()) filter.extensions = texts(f, "extensions");
    out.push_back(std::move(filter));
  }
  return out;
}

Position position(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (!v.is_object()) throw BadArgs{std::string("`") + key + "` must be an object with `x` and `y`"};
  // The casts cut toward zero: 10.9 becomes 10 and -10.9 becomes -10. Size keeps its fractions.
  return Position{static_cast<int>(number(v, "x")), static_cast<int>(number(v, "y"))};
}

std::optional<Position> optional_position(const Json& args, const char* key) {
  if (member(args, key).is_null()) return std::nullopt;
  return position(args, key);
}

Size size(const Json& args, const char* key) {
  const Json& v = member(args, key);
  if (!v.is_object()) throw BadArgs{std::string("`") + key + "` must be an object with `width` and `height`"};
  Size s{number(v, "width"), number(v, "height")};
  // Zero is allowed. Testing for the good case and negating it also rejects NaN, which s.width < 0
  // would let through.
  if (!(s.width >= 0 && s.height >= 0)) throw BadArgs{std::string("`") + key + "` must not be negative"};
  return s;
}

// Dumping a JSON string adds the surrounding quotes and escapes: a"b becomes "a\"b".
std::string quote(const std::string& text) { return Json(text).dump(); }

}  // namespace velmora::fw::args
