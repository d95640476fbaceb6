// SMS login in two calls: the site sends a code (after a solved captcha), then
// the code signs in.
#pragma once

#include <cstdint>
#include <string>

#include "bili_login/login_status.h"
#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::bili_login {

struct SmsCodeRequest {
  std::uint32_t cid = 86;
  std::string tel;
  std::string token;
  std::string challenge;
  std::string validate;
  std::string seccode;
};

// The site's captcha_key for the login that follows.
Result<std::string> send_sms_code(const SmsCodeRequest& request);

struct SmsLogin {
  std::uint32_t cid = 86;
  std::string tel;
  std::string code;
  std::string captcha_key;
};

// Ends in the login success sequence.
Result<LoginStatus> sms_login_bili(fw::App& app, const SmsLogin& login);

// "138****5678": the first three and last four characters, the rest hidden.
std::string mask_phone(const std::string& tel);

}  // namespace velmora::bili_login
