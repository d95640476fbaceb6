// The login-state records and their JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace velmora::bili_login {

// The signed-in user as the site's account service reports it.
struct UserInfo {
  std::int64_t mid = 0;
  std::string uname;
  std::string face;
  bool operator==(const UserInfo&) const = default;
};

// Logged out: logged_in false and nothing else. A login stores all three.
struct LoginStatus {
  bool logged_in = false;
  std::optional<std::string> cookie;  // the plain cookie text, sent as the Cookie header
  std::optional<UserInfo> user_info;
  bool operator==(const LoginStatus&) const = default;
};

// The two layouts every record of this subsystem is written in: standard escapes,
// non-ASCII as its UTF-8 bytes.
std::string dump_compact(const OrderedJson& value);
std::string dump_pretty(const OrderedJson& value);

// Keys always present in field order, an absent value as null.
OrderedJson to_json_value(const LoginStatus& status);
// Compact: command results and the event payload.
std::string to_json(const LoginStatus& status);
// The file's layout: two-space indentation, one member per line, no final line break.
std::string to_json_pretty(const LoginStatus& status);

// Strict reading of the file's text: one object, "logged_in" required, optional
// members missing or null, "mid" a signed 64-bit integer, unknown keys skipped,
// a key given twice refused. The error text describes the first fault.
Result<LoginStatus> login_status_from_json_text(std::string_view text);

}  // namespace velmora::bili_login
