/*
 * Signs in through a QR code. get_qr_code obtains the address to display and the key that names
 * the code; both check_qr_code_status and poll_qr_code_status pass that key to poll. The first
 * makes one request and turns the site's state into a status for the page, the second loops until
 * confirmation, expiry, a failed request or the last try. Once confirmed, both take the cookie
 * through confirmed_cookie, but the check verifies it itself before complete_login while the loop
 * leaves the rest to finish_login.
 */
#include "bili_login/qr_login.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "bili_login/account.h"
#include "bili_login/login_state.h"
#include "bili_web/site_http.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace velmora::bili_login {

using namespace bili_web;

namespace {

// The waiting line in poll_qr_code_status spells out "/180" by itself, so the two must change
// together.
constexpr std::uint32_t kPollTries = 180;

// Cookies travel beside the parsed body because the response they come from ends with poll.
struct PollAnswer {
  std::vector<std::string> cookies;
  Json answer;
};

Result<PollAnswer> poll(const std::string& key) {
  // The key is encoded because a character such as "&" in it would otherwise start another query
  // parameter.
  auto request = site_request(
      "GET", passport_url("/x/passport-login/web/qrcode/poll?qrcode_key=" + http::encode_component(key)));
  auto response = http::send(request);
  if (!response) return err("轮询失败: " + response.error());
  auto cookies = usable_cookies(*response);
  auto answer = read_json(*response);
  if (!answer) return err("解析失败: " + answer.error());
  return PollAnswer{std::move(cookies), std::move(*answer)};
}

// An answer carries two codes: the top-level one says whether the request was accepted, this
// nested one how far the scan has come. A missing or non-integer state becomes -1, which no case
// matches, so it lands in the callers' default branch.
std::int64_t qr_state(const Json& answer) { return as_int64(member(member(answer, "data"), "code")).value_or(-1); }

// The confirmed code's cookie: from the poll answer, else from its redirect
// address. The check and the polling command word their log lines differently.
struct CookieLines {
  const char* count_prefix;
  const char* count_suffix;
  const char* trying_redirect;
  const char* from_redirect;
  const char* redirect_failed;
};

// Returns an empty text when neither source gives a cookie; the reason is only logged, and callers
// have to deal with the empty result.
std::string confirmed_cookie(const PollAnswer& polled, const CookieLines& lines) {
  log::line(std::string(lines.count_prefix) + std::to_string(polled.cookies.size()) + lines.count_suffix);
  std::string cookie = cookie_text(polled.cookies);
  if (!cookie.empty()) return cookie;
  log::line(lines.trying_redirect);
  const Json& url = member(member(polled.answer, "data"), "url");
  if (!url.is_string()) return cookie;
  auto fetched = fetch_cookies_from_redirect(url.get<std::string>());
  if (!fetched) {
    log::line(lines.redirect_failed + fetched.error());
    return cookie;
  }
  log::line(lines.from_redirect);
  return *fetched;
}

// The refusal as logged: the answer's data may carry a login address or token.
Json without_secrets(Json answer) {
  // The answer is taken by value, so masking leaves the caller's copy whole. An answer that is not
  // an object has no "data" to find and comes back unchanged.
  if (auto data = answer.find("data"); data != answer.end() && data->is_object()) {
    for (const char* key : {"url", "refresh_token"})
      if (data->contains(key)) (*data)[key] = "***";
  }
  return answer;
}

}  // namespace

std::string serialize_qr_code_info(const QrCodeInfo& info) {
  OrderedJson out = OrderedJson::object();
  out["url"] = info.url;
  out["key"] = info.key;
  return dump_compact(out);
}

std::string serialize_qr_code_status(const QrCodeStatus& status) {
  OrderedJson out = OrderedJson::object();
  out["status"] = status.status;
  out["message"] = status.message;
  // Written as null when absent, so the object has the same three fields for every status.
  out["login_status"] = status.login_status ? to_json_value(*status.login_status) : OrderedJson(nullptr);
  return dump_compact(out);
}

Result<QrCodeInfo> get_qr_code() {
  auto response = http::send(site_request("GET", passport_url("/x/passport-login/web/qrcode/generate")));
  if (!response) return err("获取二维码失败: " + response.error());
  auto answer = read_json(*response);
  if (!answer) return err("解析失败: " + answer.error());
  if (!is_success(*answer)) return err("获取二维码失败: " + answer_message(*answer));
  const Json& data = member(*answer, "data");
  const Json& url = member(data, "url");
  if (!url.is_string()) return err("无法获取二维码URL");
  const Json& key = member(data, "qrcode_key");
  if (!key.is_string()) return err("无法获取二维码key");
  return QrCodeInfo{url.get<std::string>(), key.get<std::string>()};
}

// The top-level code is tested before the scan state, and only state 0 leaves the switch for the
// cookie steps; the other states return from it.
Result<QrCodeStatus> check_qr_code_status(fw::App& app, const std::string& key) {
  auto polled = poll(key);
  if (!polled) return err(polled.error());
  const Json& answer = polled->answer;
  if (!is_success(answer)) return QrCodeStatus{"error", "API错误: " + answer_message(answer), std::nullopt};

  std::int64_t state = qr_state(answer);
  log::line("[二维码查询] 状态码: " + std::to_string(state));
  switch (state) {
    case 86038:
      log::line("[二维码查询] 二维码已失效");
      return QrCodeStatus{"expired", "二维码已失效，请重新获取", std::nullopt};
    case 86039:
      return QrCodeStatus{"waiting", "等待扫码...", std::nullopt};
    case 86090:
      log::line("[二维码查询] 已扫码，等待确认...");
      return QrCodeStatus{"scanned", "已扫码，请在手机上确认登录", std::nullopt};
    case 0:
      break;
    // An unfamiliar state, -1 included, is reported as "waiting" and not as an error, so a page
    // that polls on "waiting" carries on.
    default:
      log::line("[二维码查询] 未知状态码: " + std::to_string(state));
      return QrCodeStatus{"waiting", "等待中... (状态码: " + std::to_string(state) + ")", std::nullopt};
  }

  log::line("[二维码查询] 登录成功");
  std::string cookie = confirmed_cookie(
      *polled, {"[二维码查询] 从poll响应获取到 ", " 个Cookie",
                "[二维码查询] 警告: 从poll响应未获取到Cookie，尝试从跳转URL获取...",
                "[二维码查询] 从跳转URL获取到Cookie", "[二维码查询] 从跳转URL获取Cookie失败: "});
  if (cookie.empty()) return QrCodeStatus{"error", "未能获取到登录Cookie", std::nullopt};
  // Having a cookie is not enough: the account lookup must succeed and say logged in before
  // complete_login runs. A failed lookup is an error, a cookie that is not logged in a status.
  auto status = fetch_bili_user_info(cookie);
  if (!status) return err(status.error());
  if (!status->logged_in) return QrCodeStatus{"error", "Cookie验证失败，请重试", std::nullopt};
  return QrCodeStatus{"success", "登录成功", complete_login(app, *status)};
}

// A failed request or unreadable body ends the loop at once, while a refusal by the site or an
// unknown state merely uses up a try.
Result<LoginStatus> poll_qr_code_status(fw::App& app, const std::string& key) {
  for (std::uint32_t i = 0; i < kPollTries; ++i) {
    // The pause stands at the top so that the branches that continue cannot skip it. A full run
    // has 180 polls and 179 pauses, about three minutes plus the requests' own time.
    if (i > 0) clock::sleep_for(std::chrono::seconds(1));
    auto polled = poll(key);
    if (!polled) return err(polled.error());
    const Json& answer = polled->answer;
    if (!is_success(answer)) {
      log::line("[二维码轮询] API返回错误: " + render(without_secrets(answer)));
      continue;
    }
    std::int64_t state = qr_state(answer);
    log::line("[二维码轮询] 状态码: " + std::to_string(state));
    // Inside this switch, continue starts the next poll, while break leaves only the switch and so
    // leads to the success steps.
    switch (state) {
      case 86039:
        // Logs in rounds 0, 10, 20 and so on, at most 18 lines in a full run.
        if (i % 10 == 0) log::line("[二维码轮询] 等待扫码... " + std::to_string(i) + "/180");
        continue;
      case 86090:
        log::line("[二维码轮询] 已扫码，等待确认...");
        continue;
      case 86038:
        log::line("[二维码轮询] 二维码已失效");
        return err("二维码已失效，请重新获取");
      case 0:
        break;
      default:
        log::line("[二维码轮询] 未知状态码: " + std::to_string(state));
        continue;
    }

    log::line("[二维码轮询] 登录成功");
    std::string cookie = confirmed_cookie(
        *polled, {"[二维码轮询] 从poll响应获取到 ", " 个Cookie",
                  "[二维码轮询] 从poll响应未获取到Cookie，尝试跳转URL...",
                  "[二维码轮询] 从跳转URL获取到Cookie", "[二维码轮询] 从跳转URL获取Cookie失败: "});
    return finish_login(app, cookie);
  }
  // Reached only when all tries are used up without confirmation or expiry.
  return err("登录超时，请重试");
}

}  // namespace velmora::bili_login
