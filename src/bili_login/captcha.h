// A fresh slider-captcha challenge for the password login and the SMS request.
#pragma once

#include <string>

#include "platform/result.h"

namespace velmora::bili_login {

struct CaptchaParams {
  std::string gt;
  std::string challenge;
  std::string token;
};

// {"gt":…,"challenge":…,"token":…}
std::string serialize_captcha_params(const CaptchaParams& params);

// Asks the passport anew on every call; nothing is kept or logged.
Result<CaptchaParams> get_bili_captcha_params();

}  // namespace velmora::bili_login
