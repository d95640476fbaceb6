/*
 * Signs a user in with name and password. pwd_login_bili asks fetch_login_key for a hash and key,
 * has the password encrypted with them and posts the result with the captcha values. The answer is
 * judged in stages: transport, JSON, top-level code, then the nested status that asks for an SMS
 * check. The cookie comes from the answer's headers or, failing that, from its redirect address,
 * and goes to finish_login.
 */
#include "bili_login/password_login.h"

#include "bili_login/account.h"
#include "bili_login/login_state.h"
#include "bili_login/password_crypto.h"
#include "bili_web/site_http.h"
#include "platform/log.h"

namespace velmora::bili_login {

using namespace bili_web;

std::string serialize_login_key(const LoginKey& key) {
  return dump_compact(OrderedJson::array({key.hash, key.key}));
}

Result<LoginKey> fetch_login_key() {
  auto response = http::send(site_request("GET", passport_url("/x/passport-login/web/key")));
  if (!response) return err("获取登录密钥失败: " + response.error());
  auto answer = read_json(*response);
  if (!answer) return err("解析失败: " + answer.error());
  if (!is_success(*answer)) return err("获取登录密钥失败: " + answer_message(*answer));
  // member yields a shared null for anything missing, so an answer without "data" ends at the hash
  // check below instead of crashing. The references point into answer, which must outlive them.
  const Json& data = member(*answer, "data");
  const Json& hash = member(data, "hash");
  if (!hash.is_string()) return err("无法获取hash");
  const Json& key = member(data, "key");
  if (!key.is_string()) return err("无法获取key");
  return LoginKey{hash.get<std::string>(), key.get<std::string>()};
}

Result<LoginStatus> pwd_login_bili(fw::App& app, const PasswordLogin& login) {
  auto key = fetch_login_key();
  if (!key) return err(key.error());
  // Hash and key must come from the same fetch, so the pair is used at once and not kept for
  // another attempt.
  auto encrypted = encrypt_password(login.password, key->hash, key->key);
  if (!encrypted) return err(encrypted.error());

  auto request = site_request("POST", passport_url("/x/passport-login/web/login"));
  request.form = http::Headers{
      {"username", login.username},   {"password", *encrypted},
      {"token", login.token},         {"challenge", login.challenge},
      {"validate", login.validate},   {"seccode", login.seccode},
      {"go_url", home_page()}, {"source", "main-fe-header"},
  };
  auto response = http::send(request);
  if (!response) return err("登录请求失败: " + response.error());

  auto cookies = usable_cookies(*response);
  log::line("[密码登录] 响应头Cookie数量: " + std::to_string(cookies.size()));
  auto answer = read_json(*response);
  if (!answer) return err("解析登录响应失败: " + answer.error());
  log::line("[密码登录] 响应code: " + render(member(*answer, "code")));
  log::line("[密码登录] 响应message: " + render(member(*answer, "message")));

  // This login alone reads a missing or unreadable code as success.
  std::int64_t code = as_int64(member(*answer, "code")).value_or(0);
  if (code == 1006 || code == 1007) return err("需要短信验证，请使用二维码登录");
  if (code == 1005) return err("账号或密码错误");
  if (code != 0) return err("登录失败: " + answer_message(*answer));

  const Json& data = member(*answer, "data");
  if (data.is_object()) {
    // Code 0 alone is not yet a login: {"code":0,"data":{"status":2,"message":"x"}} returns
    // "NEED_SMS_VERIFY|x". A missing status counts as 0 and passes on.
    std::int64_t status = as_int64(member(data, "status")).value_or(0);
    const Json& message = member(data, "message");
    std::string text = message.is_string() ? message.get<std::string>() : "";
    if (status == 2) {
      log::line("[密码登录] 需要短信验证: " + text);
      return err("NEED_SMS_VERIFY|" + text);
    }
  }

  std::string cookie = cookie_text(cookies);
  if (cookie.empty()) {
    log::line("[密码登录] 响应头无Cookie，尝试从跳转URL获取...");
    // When "data" is no object, redirect is null and the cookie stays empty. A failed redirect is
    // only logged too, so finish_login can be handed an empty text.
    const Json& redirect = member(data, "redirect_url");
    if (redirect.is_string()) {
      auto fetched = fetch_cookies_from_redirect(redirect.get<std::string>());
      if (fetched) {
        log::line("[密码登录] 从跳转URL获取到Cookie");
        cookie = *fetched;
      } else {
        log::line("[密码登录] 从跳转URL获取Cookie失败: " + fetched.error());
      }
    }
  }
  return finish_login(app, cookie);
}

}  // namespace velmora::bili_login
