/*
 * Sends one request per call and turns the site's answer into a login record or a cookie text.
 * Nothing is stored here; the caller decides what becomes of the result.
 */
#include "bili_login/account.h"

#include "bili_web/site_http.h"

namespace velmora::bili_login {

using namespace bili_web;

Result<LoginStatus> fetch_bili_user_info(const std::string& cookie) {
  auto request = site_request("GET", api_url("/x/web-interface/nav"));
  request.headers = {{"Cookie", cookie}, {"User-Agent", std::string(SHORT_USER_AGENT)}};
  auto response = http::send(request);
  if (!response) return err("请求失败: " + response.error());
  auto answer = read_json(*response);
  if (!answer) return err("解析失败: " + answer.error());

  const Json& data = member(*answer, "data");
  const Json& is_login = member(data, "isLogin");
  // Needs a successful answer and a real boolean true: isLogin given as the number 1 counts as
  // logged out.
  if (!is_success(*answer) || !is_login.is_boolean() || !is_login.get<bool>()) return LoginStatus{};

  UserInfo user;
  // The account is already confirmed here, so an unusable mid becomes 0 and a name or face that is
  // no string stays empty, without an error.
  user.mid = as_int64(member(data, "mid")).value_or(0);
  const Json& uname = member(data, "uname");
  const Json& face = member(data, "face");
  if (uname.is_string()) user.uname = uname.get<std::string>();
  if (face.is_string()) user.face = face.get<std::string>();
  return LoginStatus{true, cookie, user};
}

Result<std::string> fetch_cookies_from_redirect(const std::string& address) {
  if (http::host_of(address).empty()) return err("访问跳转URL失败: not an absolute URL");
  if (!is_site_address(address)) return err("访问跳转URL失败: not an allowed address of the site");
  auto response = http::send(site_request("GET", address));
  if (!response) {
    // The layer's refusal names the hop; the address stays out of every message.
    const std::string& e = response.error();
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    return err("访问跳转URL失败: " +
               (e.rfind("redirect refused", 0) == 0 ? "redirect outside the site refused" : e));
  }
  std::string cookie = cookie_text(usable_cookies(*response));
  if (cookie.empty()) return err("未能从跳转URL获取Cookie");
  return cookie;
}

}  // namespace velmora::bili_login
