/*
 * Converts login records to JSON text and back. Writing goes through one ordered value that both
 * layouts share, so they differ only in white space. Reading checks each field by hand; the
 * helpers report a fault by throwing, and the public reader turns that into an error result, so a
 * half-read record never gets out.
 */
#include "bili_login/login_status.h"

#include <limits>
#include <stdexcept>

#include "platform/json_text.h"

namespace velmora::bili_login {
namespace {

// Bytes that are not valid UTF-8 are written as the replacement character; with the library's
// default handler, dump would throw on them.
constexpr auto kReplaceInvalid = OrderedJson::error_handler_t::replace;

// Used only inside this reader, to leave nested helpers at the first fault.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Null means the key is missing, which differs from a key holding JSON null. The pointer leads
// into the object and is valid only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_field(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) throw ReadError(std::string("missing field `") + key + "`");
  if (!v->is_string()) throw ReadError(std::string("invalid type: expected a string for `") + key + "`");
  return v->get<std::string>();
}

UserInfo read_user(const Json& value) {
  if (!value.is_object()) throw ReadError("invalid type: expected an object for `user_info`");
  UserInfo user;
  const Json* mid = member(value, "mid");
  if (!mid) throw ReadError("missing field `mid`");
  // The parser keeps non-negative integers as unsigned, so these need the upper bound:
  // 9223372036854775808 is one too many and is refused, as get would turn it negative. -5 passes
  // without the bound, and 1.0 fails because it is no integer.
  bool fits = mid->is_number_integer() &&
              (!mid->is_number_unsigned() ||
               mid->get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!fits) throw ReadError("invalid value: expected a signed 64-bit integer for `mid`");
  user.mid = mid->get<std::int64_t>();
  user.uname = text_field(value, "uname");
  user.face = text_field(value, "face");
  return user;
}

}  // namespace

std::string dump_compact(const OrderedJson& value) { return value.dump(-1, ' ', false, kReplaceInvalid); }

std::string dump_pretty(const OrderedJson& value) { return value.dump(2, ' ', false, kReplaceInvalid); }

OrderedJson to_json_value(const LoginStatus& status) {
  OrderedJson out = OrderedJson::object();
  out["logged_in"] = status.logged_in;
  // Both branches are spelled as OrderedJson because the conditional needs one common type.
  out["cookie"] = status.cookie ? OrderedJson(*status.cookie) : OrderedJson(nullptr);
  if (status.user_info) {
    OrderedJson user = OrderedJson::object();
    user["mid"] = status.user_info->mid;
    user["uname"] = status.user_info->uname;
    user["face"] = status.user_info->face;
    out["user_info"] = std::move(user);
  } else {
    out["user_info"] = nullptr;
  }
  return out;
}

std::string to_json(const LoginStatus& status) { return dump_compact(to_json_value(status)); }

std::string to_json_pretty(const LoginStatus& status) { return dump_pretty(to_json_value(status)); }

Result<LoginStatus> login_status_from_json_text(std::string_view text) {
  try {
    auto parsed = json::parse_strict(text);
    if (!parsed) throw ReadError(parsed.error());
    Json doc = std::move(*parsed);
    if (!doc.is_object()) throw ReadError("invalid type: expected an object");
    LoginStatus status;
    const Json* logged_in = member(doc, "logged_in");
    if (!logged_in) throw ReadError("missing field `logged_in`");
    if (!logged_in->is_boolean()) throw ReadError("invalid type: expected a boolean for `logged_in`");
    status.logged_in = logged_in->get<bool>();
    // Missing and null both leave the optional empty; a value of another type is refused, not
    // skipped.
    if (const Json* cookie = member(doc, "cookie"); cookie && !cookie->is_null()) {
      if (!cookie->is_string()) throw ReadError("invalid type: expected a string for `cookie`");
      status.cookie = cookie->get<std::string>();
    }
    // Optional as a whole, but once present it needs all three of its fields.
    if (const Json* user = member(doc, "user_info"); user && !user->is_null()) {
      status.user_info = read_user(*user);
    }
    // The members are not compared with each other: {"logged_in":true} alone reads as logged in
    // with no cookie and no user.
    return status;
  } catch (const ReadError& e) {
    return err(e.what());
  }
}

}  // namespace velmora::bili_login
