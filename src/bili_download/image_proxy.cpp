/*
 * Fetches one image from an allowed host and can render its bytes as a JSON array.
 * image_address_allowed is the single gate: proxy_image applies it to the starting address and
 * hands it to site_send as the allow_url check. Failures are told apart by two flags that the
 * response callback sets: refused by status, failed before the head, or failed in the body.
 */
#include "bili_download/image_proxy.h"

#include <memory>

#include "bili_web/site_request.h"
#include "platform/endpoints.h"
#include "platform/http_status.h"
#include "platform/log.h"
#include "platform/url.h"

namespace velmora::bili_download {

using namespace bili_web;

bool image_address_allowed(const std::string& url) {
  auto scheme = http::scheme_of(url);
  if (scheme != "http" && scheme != "https") return false;
  auto host = http::host_of(url);
  for (const auto& allowed : endpoints::list("bili_image_hosts"))
    if (http::host_within(host, allowed)) return true;
  return false;
}

Result<std::string> proxy_image(std::string url, const std::optional<std::string>& cookie) {
  if (url.rfind("//", 0) == 0) url = "https:" + url;
  log::line("[代理图片] 加载: " + url::for_log(url));
  if (!image_address_allowed(url)) return err("获取图片失败: 不是站点图片主机的 http(s) 地址");

  // Both flags are shared with the callback because site is moved into site_send, yet they are
  // read afterwards.
  auto refused = std::make_shared<std::optional<long>>();
  auto head_seen = std::make_shared<bool>(false);
  SiteRequest site;
  site.request.url = url;
  site.request.timeout_ms = 10000;
  site.request.max_body_bytes = kImageBodyLimit;
  site.request.headers = browser_headers(site_home_url());
  site.request.headers.insert(site.request.headers.end(),
                              {{"Accept", "image/webp,image/apng,image/*,*/*;q=0.8"},
                               {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"}});
  site.request.on_response = [refused, head_seen](long status, const http::Headers&) {
    *head_seen = true;
    // Returning false turns the body down; the status is kept so that the error can name it.
    if (status >= 200 && status <= 299) return true;
    *refused = status;
    return false;
  };
  // Images come from the site's CDNs: the cookie goes to the site's own domain only.
  site.cookie = cookie;
  site.cookie_reach = CookieReach::OwnDomain;
  site.allow_url = image_address_allowed;
  auto response = site_send(std::move(site));
  // Tested before response, so a refused status is reported as HTTP 404, say, and not as a
  // transfer error.
  if (*refused) return err("获取图片失败: HTTP " + http::status_text(**refused));
  if (!response) {
    return err((*head_seen ? "读取图片数据失败: " : "获取图片失败: ") + response.error());
  }
  return std::move(response->body);
}

std::string bytes_json(const std::string& bytes) {
  std::string out = "[";
  // A byte takes at most three digits and a comma, plus two brackets: 3 bytes reserve 14
  // characters.
  out.reserve(bytes.size() * 4 + 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // Without the cast, byte 255 would print as -1 where char is signed.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

}  // namespace velmora::bili_download
