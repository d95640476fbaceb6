// The two requests every login ends with: asking the site whose account a cookie
// belongs to, and collecting cookies from a login redirect address.
#pragma once

#include <string>

#include "bili_login/login_status.h"
#include "platform/result.h"

namespace velmora::bili_login {

// Logged in with the user when the site confirms the cookie; the logged-out
// status (not an error) when it does not. Errors: "请求失败: …", "解析失败: …".
Result<LoginStatus> fetch_bili_user_info(const std::string& cookie);

// The cookie text of the final answer after redirects (never empty). Only https
// addresses at the site's own domains are fetched, every hop checked the same way.
// Errors: "访问跳转URL失败: …" (never naming the address), "未能从跳转URL获取Cookie".
Result<std::string> fetch_cookies_from_redirect(const std::string& address);

}  // namespace velmora::bili_login
