/*
 * Signs in by SMS in two requests. send_sms_code posts the phone number with the solved captcha
 * and returns the site's captcha_key; the caller hands that key back in SmsLogin with the code the
 * user received, and sms_login_bili trades them for cookies that go to finish_login. Nothing is
 * kept here between the calls. Both log the site's answer before judging it, with the sensitive
 * parts masked or removed.
 */
#include "bili_login/sms_login.h"

#include "bili_login/login_state.h"
#include "bili_web/site_http.h"
#include "platform/http_status.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace velmora::bili_login {

using namespace bili_web;

namespace {

constexpr const char* kBanner = "[发送短信] ========================================";
constexpr const char* kHidden = "***";

}  // namespace

// The log shows the phone number masked, not whole: a log line may travel far
// wider than the user meant their number to.
std::string mask_phone(const std::string& tel) {
  // Seven characters or fewer would be shown whole by the three and four kept below, so they are
  // all hidden. With eight, "12345678" becomes "123*5678".
  if (tel.size() <= 7) return std::string(tel.size(), '*');
  std::string out = tel.substr(0, 3) + std::string(tel.size() - 7, '*') + tel.substr(tel.size() - 4);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '*';  // no broken characters in the log
  return out;
}

Result<std::string> send_sms_code(const SmsCodeRequest& sms) {
  log::line(kBanner);
  log::line("[发送短信] 手机号: " + mask_phone(sms.tel) + ", cid: " + std::to_string(sms.cid));
  log::line("[发送短信] challenge: " + std::string(utf8_prefix(sms.challenge, 30)));

  http::Headers form = {
      {"cid", std::to_string(sms.cid)}, {"tel", sms.tel},          {"token", sms.token},
      {"challenge", sms.challenge},     {"validate", sms.validate}, {"seccode", sms.seccode},
      {"source", "main-fe-header"},
  };
  // Built from the form itself, so the log matches what is sent. A field added to the form appears
  // in clear unless its name joins the hidden ones here.
  OrderedJson shown = OrderedJson::object();
  for (const auto& [name, value] : form) {
    bool secret = name == "token" || name == "validate" || name == "seccode";
    shown[name] = secret ? kHidden : name == "tel" ? mask_phone(value) : value;
  }
  log::line("[发送短信] 请求参数: " + dump_compact(shown));

  auto request = site_request("POST", passport_url("/x/passport-login/web/sms/send"));
  // Replaces the whole header list, so the short user agent of site_request is gone; its
  // time-outs, size limit and redirect rules stay.
  request.headers = {{"User-Agent", std::string(BROWSER_USER_AGENT)},
                     {"Referer", passport_origin() + "/"},
                     {"Origin", passport_origin()}};
  // The form is moved away here, so the masked copy above has to be made first.
  request.form = std::move(form);
  auto response = http::send(request);
  if (!response) return err("发送短信请求失败: " + response.error());
  log::line("[发送短信] HTTP状态: " + http::status_text(response->status));

  auto answer = read_json(*response);
  if (!answer) return err("解析响应失败: " + answer.error());
  // Masking works on a copy because the real captcha_key is still read from answer further down.
  Json logged = *answer;
  if (auto data = logged.find("data"); data != logged.end() && data->is_object() && data->contains("captcha_key")) {
    (*data)["captcha_key"] = kHidden;
  }
  log::line("[发送短信] 响应: " + render(logged));
  log::line(kBanner);

  // The verdict rests on the body's code, not on the HTTP status, which is only logged. It comes
  // after the logging so that a refusal leaves its answer in the log.
  if (!is_success(*answer)) return err("发送短信失败: " + answer_message(*answer));
  const Json& key = member(member(*answer, "data"), "captcha_key");
  if (!key.is_string()) return err("无法获取captcha_key");
  return key.get<std::string>();
}

Result<LoginStatus> sms_login_bili(fw::App& app, const SmsLogin& login) {
  auto request = site_request("POST", passport_url("/x/passport-login/web/login/sms"));
  request.form = http::Headers{
      {"cid", std::to_string(login.cid)}, {"tel", login.tel},
      {"code", login.code},               {"source", "main-fe-header"},
      {"captcha_key", login.captcha_key}, {"keep", "true"},
  };
  auto response = http::send(request);
  if (!response) return err("短信登录请求失败: " + response.error());

  auto cookies = usable_cookies(*response);
  log::line("[短信登录] 响应头Cookie数量: " + std::to_string(cookies.size()));
  auto answer = read_json(*response);
  if (!answer) return err("解析登录响应失败: " + answer.error());
  // "data" may hold a login redirect address; it never reaches the log.
  Json logged = *answer;
  // erase by key throws on JSON that is not an object, such as an array, hence the test.
  if (logged.is_object()) logged.erase("data");
  log::line("[短信登录] 响应: " + render(logged));

  if (!is_success(*answer)) return err("登录失败: " + answer_message(*answer));
  // The response headers are the sole source of the cookie here: no redirect address is tried, and
  // an empty text goes to finish_login as it is.
  std::string cookie = cookie_text(cookies);
  return finish_login(app, cookie);
}

}  // namespace velmora::bili_login
