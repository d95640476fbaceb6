/*
 * Fetches the captcha parameters in one request and picks three texts out of the answer.
 * Transport, parsing and a refusal by the site each end the call with an error.
 */
#include "bili_login/captcha.h"

#include "bili_login/login_status.h"
#include "bili_web/site_http.h"

namespace velmora::bili_login {

using namespace bili_web;

namespace {

// A number or null gives empty text, not the exception a direct get would throw.
std::string text_or_empty(const Json& value) { return value.is_string() ? value.get<std::string>() : ""; }

}  // namespace

std::string serialize_captcha_params(const CaptchaParams& params) {
  OrderedJson out = OrderedJson::object();
  out["gt"] = params.gt;
  out["challenge"] = params.challenge;
  out["token"] = params.token;
  return dump_compact(out);
}

Result<CaptchaParams> get_bili_captcha_params() {
  auto response = http::send(site_request("GET", passport_url("/x/passport-login/captcha?source=main-fe-header")));
  if (!response) return err("获取验证码参数失败: " + response.error());
  auto answer = read_json(*response);
  if (!answer) return err("解析验证码参数失败: " + answer.error());
  if (!is_success(*answer)) return err("获取验证码参数失败: " + answer_message(*answer));
  const Json& data = member(*answer, "data");
  // gt and challenge sit one level deeper, under geetest, while token lies directly in data.
  const Json& geetest = member(data, "geetest");
  return CaptchaParams{text_or_empty(member(geetest, "gt")), text_or_empty(member(geetest, "challenge")),
                       text_or_empty(member(data, "token"))};
}

}  // namespace velmora::bili_login
