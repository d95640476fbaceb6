// The one login state of the process and the file that carries it across restarts
// ("bili_login.json" in the Velmora data folder, present only while signed in,
// its cookie sealed for the current user).
//
// The state's lock is held only to copy or replace fields, never across a network
// wait; logout alone deletes the file while holding it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bili_login/login_status.h"
#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::bili_login {

// "<data>/Velmora/bili_login.json", worked out afresh on every call.
std::filesystem::path login_state_path();

// Reads the file into the state (start-up, before the configuration). Reports
// only through log lines; a missing, unreadable or unparsable file leaves the
// state as it was.
void load_login_state();

// Signed in: writes the file (cookie sealed, Base64). Signed out: deletes it.
// Creates the folder either way. Reports nothing.
void save_login_state(const LoginStatus& status);

// A copy of the whole state, taken under its lock.
LoginStatus get_login_status();

// The stored cookie, whatever logged_in says.
std::optional<std::string> get_bili_cookie();

// Command bodies that need no network.
LoginStatus check_bili_login();
void logout_bili();

// How every login ends once the account check confirmed its cookie: the state
// replaced, the file written, "bili-login-success" sent to every window, the
// record handed back as the command's result.
LoginStatus complete_login(fw::App& app, const LoginStatus& status);

// How the password, SMS and polled QR logins end with the cookie they collected:
// the account check confirms it, then complete_login. Errors: "未能获取到登录Cookie"
// (no cookie), the check's own, "Cookie验证失败" (the site does not know it).
Result<LoginStatus> finish_login(fw::App& app, const std::string& cookie);

}  // namespace velmora::bili_login
