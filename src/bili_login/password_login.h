// Signing in with account name and password (the password encrypted under a key
// the site hands out for each attempt, with a solved captcha).
#pragma once

#include <string>

#include "bili_login/login_status.h"
#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::bili_login {

struct LoginKey {
  std::string hash;
  std::string key;  // PEM
};

// ["<hash>","<key>"]
std::string serialize_login_key(const LoginKey& key);

// Errors: "获取登录密钥失败: …", "解析失败: …", "无法获取hash", "无法获取key".
Result<LoginKey> fetch_login_key();

struct PasswordLogin {
  std::string username;
  std::string password;
  std::string token;      // of the captcha parameters
  std::string challenge;  // of the captcha parameters, not the widget's
  std::string validate;
  std::string seccode;
};

// Ends in the login success sequence. A site asking for an SMS check fails with
// "NEED_SMS_VERIFY|<the site's message>".
Result<LoginStatus> pwd_login_bili(fw::App& app, const PasswordLogin& login);

}  // namespace velmora::bili_login
