/*
 * Runs a keyword search and reduces the answer to a flat list of display records.
 * search_bili_videos sends the request and decodes the body to text, and read_search_answer parses
 * that text without touching the network. Within it, strip_highlight and count_text shape single
 * fields. serialize_search_results turns such a list into JSON text.
 */
#include "bili_download/search.h"

#include <cstdio>
#include <memory>

#include "bili_download/json_read.h"
#include "bili_download/text_decoding.h"
#include "bili_web/site_request.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/utf8.h"

namespace velmora::bili_download {

using namespace bili_web;

namespace {

// Deletes every occurrence of what; nothing is put in its place. what must not be empty, since an
// empty match would never advance the search.
void replace_all(std::string& text, const std::string& what) {
  std::string out;
  std::size_t from = 0, at;
  while ((at = text.find(what, from)) != std::string::npos) {
    out.append(text, from, at - from);
    // The search resumes in the original text after the match, so a mark formed by joining the
    // pieces around a removed one is not removed.
    from = at + what.size();
  }
  out.append(text, from);
  text = std::move(out);
}

}  // namespace

std::string missing_search_results_error() { return "无法获取搜索结果"; }

std::string serialize_search_results(const std::vector<BiliSearchResult>& results) {
  std::string out = "[";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    if (i) out += ',';
    // The text is built directly to fix the key order; a Json object would sort the keys by name.
    // Each value goes through json::quote, so quotes in a title cannot break the array.
    out += "{\"bvid\":" + json::quote(r.bvid) + ",\"title\":" + json::quote(r.title) +
           ",\"cover\":" + json::quote(r.cover) + ",\"author\":" + json::quote(r.author) +
           ",\"duration\":" + json::quote(r.duration) + ",\"view\":" + json::quote(r.view) +
           ",\"like\":" + json::quote(r.like) + "}";
  }
  return out + "]";
}

std::string count_text(const Json& value) {
  std::int64_t n = as_int64(value).value_or(0);
  // 9999 stays "9999", while 12345 becomes 1.2345 and prints as "1.2万". Negative numbers also take
  // this branch and print unchanged.
  if (n < 10000) return std::to_string(n);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f万", static_cast<double>(n) / 10000.0);
  return buf;
}

std::string strip_highlight(std::string title) {
  replace_all(title, "<em class=\"keyword\">");
  replace_all(title, "</em>");
  return title;
}

// Fails as a whole on bad JSON, a non-zero code or a missing group list. Below that level,
// unusable groups and items are skipped, so an empty list is a valid result.
Result<std::vector<BiliSearchResult>> read_search_answer(const std::string& text) {
  Json answer;
  try {
    answer = Json::parse(text);
  } catch (const Json::exception& e) {
    return err("解析搜索结果失败: " + json::parse_error_text(e) +
               " - 响应: " + std::string(utf8_prefix(text, 100)));
  }
  if (!is_success(answer)) return err("搜索失败: " + answer_message(answer));
  const Json& groups = member(member(answer, "data"), "result");
  if (!groups.is_array()) return err(missing_search_results_error());
  std::vector<BiliSearchResult> hits;
  for (const auto& group : groups) {
    // A group whose type is missing or not a text compares unequal to "video" and is skipped too.
    if (json_text(member(group, "result_type")) != "video") continue;
    const Json& items = member(group, "data");
    if (!items.is_array()) continue;
    for (const auto& item : items) {
      auto bvid = json_text(member(item, "bvid"));
      // The bvid is the one field without a fallback: an item lacking it is dropped, while other
      // gaps get placeholder texts.
      if (!bvid || bvid->empty()) continue;
      BiliSearchResult r;
      r.bvid = *bvid;
      r.title = strip_highlight(json_text(member(item, "title")).value_or("未知标题"));
      r.cover = json_text(member(item, "pic")).value_or("");
      r.author = json_text(member(item, "author")).value_or("未知UP主");
      r.duration = json_text(member(item, "duration")).value_or("0:00");
      r.view = count_text(member(item, "play"));
      r.like = count_text(member(item, "like"));
      hits.push_back(std::move(r));
    }
  }
  return hits;
}

Result<std::vector<BiliSearchResult>> search_bili_videos(const std::string& keyword,
                                                         std::int32_t page) {
  SiteRequest site;
  site.request.url = site_api_url() + "/x/web-interface/search/all/v2?keyword=" +
                     http::encode_component(keyword) + "&page=" + std::to_string(page) +
                     "&pagesize=20";
  site.request.timeout_ms = 30000;
  site.request.connect_timeout_ms = 10000;
  site.request.headers = browser_headers(site_search_url());
  site.request.headers.insert(site.request.headers.end(),
                              {{"Accept", "application/json, text/plain, */*"},
                               {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"}});
  // The answer head has arrived once the body starts: a later failure is the body's.
  auto head_seen = std::make_shared<bool>(false);
  // The assignment is also the return value: it records the head and accepts the answer whatever
  // its status. An error page is therefore judged by its body in read_search_answer.
  site.request.on_response = [head_seen](long, const http::Headers&) { return *head_seen = true; };
  log::line("[搜索视频] 关键词: " + keyword + ", 页码: " + std::to_string(page));
  auto response = site_send(std::move(site));  // the search never carries the cookie
  if (!response) {
    return err((*head_seen ? "获取响应文本失败: " : "搜索请求失败: ") + response.error());
  }
  // A missing header is passed on as an empty text, so decoding goes ahead without a declared
  // charset.
  auto charset = content_type_charset(response->header("Content-Type").value_or(""));
  std::string text = decode_body_text(response->body, charset);
  log::line("[搜索响应] 长度: " + std::to_string(text.size()));
  auto hits = read_search_answer(text);
  if (hits) log::line("[搜索完成] 找到 " + std::to_string(hits->size()) + " 个视频");
  return hits;
}

}  // namespace velmora::bili_download
