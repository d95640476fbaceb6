#include "platform/endpoints.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/json_text.h"
#include "platform/known_folder.h"
#include "platform/log.h"
#include "platform/stored_file.h"
#include "platform/text_file.h"

namespace velmora::endpoints {
namespace {

using Value = std::vector<std::string>;

// Every remote host and network setting of the program, with its default.
const std::map<std::string, Value, std::less<>>& defaults() {
  static const std::map<std::string, Value, std::less<>> table = {
      // Protocols libcurl may speak, per purpose.
      {"http_protocols", {"http,https"}},
      {"login_protocols", {"https"}},
      // The video site.
      {"bili_www", {"https://www.bilibili.com"}},
      {"bili_api", {"https://api.bilibili.com"}},
      {"bili_passport", {"https://passport.bilibili.com"}},
      // Domains that may receive the login cookie and login redirects.
      {"bili_domains", {"bilibili.com", "biligame.com", "bilivideo.com", "hdslb.com"}},
      // The site's own domain, which its home page, API, passport and search hosts
      // share: the only one that images fetched for a page send the cookie to.
      {"bili_site_domain", {"bilibili.com"}},
      // Hosts whose images the image proxy fetches.
      {"bili_image_hosts", {"hdslb.com", "biliimg.com"}},
      // The site's search page (the search's referer), the schemes that may carry
      // the login cookie, and the placeholder-image service of the video library.
      {"bili_search", {"https://search.bilibili.com"}},
      {"bili_cookie_schemes", {"https"}},
      {"placeholder_image", {"https://via.placeholder.com"}},
      // The downloader tool's release host and mirrors.
      {"ytdlp_release", {"https://github.com"}},
      {"ytdlp_mirrors",
       {"https://ghproxy.com/", "https://mirror.ghproxy.com/", "https://gh.api.99988866.xyz/"}},
      // An armored public key file the tool's checksum list must be signed with
      // (empty: the maker's key built into the program).
      {"ytdlp_signing_key", {""}},
      // The account and cloud-wallpaper service of the pages.
      {"account_service", {"https://api.velmora.app"}},
      // Services the pages call: the weather service with its key, the site's
      // embedded player and the captcha's static host.
      {"weather_service", {"https://api.seniverse.com"}},
      {"weather_key", {"Qm7TzR2vKp9WxL4nB"}},
      {"bili_player", {"https://player.bilibili.com"}},
      {"captcha_static", {"https://static.geetest.com"}},
      // The other video platforms of the in-app browser windows: home pages, which
      // are also the hosts of their embedded players.
      {"youtube_www", {"https://www.youtube.com"}},
      {"iqiyi_www", {"https://www.iqiyi.com"}},
      {"tencent_video", {"https://v.qq.com"}},
      {"mgtv_www", {"https://www.mgtv.com"}},
      // The texts that tell each platform's addresses apart (plain substrings of the
      // whole address), YouTube's short-link host among them.
      {"bili_domain_text", {"bilibili.com"}},
      {"youtube_domain_text", {"youtube.com"}},
      {"youtube_short_host", {"youtu.be"}},
      {"iqiyi_domain_text", {"iqiyi.com"}},
      {"tencent_domain_text", {"v.qq.com"}},
      {"mgtv_domain_text", {"mgtv.com"}},
      // A CA bundle to trust instead of the system store (empty: the system store).
      {"ca_bundle", {""}},
      // The Windows build the simulated desktop answers with where there is no
      // Windows (above 26099: the 24H2 scheme, interactive mode, the ffmpeg remux).
      {"simulated_windows_build", {"19041"}},
      // Programs the native side starts.
      {"ffmpeg", {"ffmpeg"}},
      {"gpgv", {"gpgv"}},
      {"file_opener", {"xdg-open"}},
  };
  return table;
}

std::mutex mutex;
std::optional<std::map<std::string, Value, std::less<>>> overrides;

// The file holds a few dozen short settings; anything far larger is not one of ours,
// and reading it whole would hold up the start.
constexpr std::size_t kMaxFileSize = 1024 * 1024;

using Table = std::map<std::string, Value, std::less<>>;

struct Invalid : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Table read_overrides(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::status(path, ec))) return {};
  // A pipe or a device in its place would hold up the start: it goes aside instead.
  if (stored_file::set_aside_if_not_a_file(path, "[设置] endpoints.json ")) return {};
  // Bounded also when the file is larger than its size said.
  auto bytes = text_file::read_bytes(path, kMaxFileSize + 1);
  if (!bytes) throw Invalid(bytes.error());
  const std::string& text = *bytes;
  if (text.size() > kMaxFileSize) throw Invalid("larger than " + std::to_string(kMaxFileSize) + " bytes");

  auto doc = json::parse_strict(text);
  if (!doc) throw Invalid(doc.error());
  if (!doc->is_object()) throw Invalid("not an object");
  Table read;
  for (auto& [key, value] : doc->items()) {
    if (!defaults().count(key)) throw Invalid("unknown key " + key);
    Value v;
    if (value.is_string()) {
      v.push_back(value.get<std::string>());
    } else if (value.is_array()) {
      for (auto& item : value) {
        if (!item.is_string()) throw Invalid("value of " + key + " is not text");
        v.push_back(item.get<std::string>());
      }
    } else {
      throw Invalid("value of " + key + " is not text");
    }
    read[key] = std::move(v);
  }
  return read;
}

const Table& loaded() {
  if (overrides) return *overrides;
  overrides.emplace();
  try {
    *overrides = read_overrides(known_folder::velmora_dir() / "endpoints.json");
  } catch (const Invalid& e) {
    log::line(std::string("[设置] endpoints.json 无效，已忽略: ") + e.what());
  }
  return *overrides;
}

Value lookup(std::string_view key) {
  std::lock_guard lock(mutex);
  auto def = defaults().find(key);
  if (def == defaults().end()) {
    log::error_line("unknown endpoint setting: " + std::string(key));
    std::abort();
  }
  const auto& over = loaded();
  if (auto it = over.find(key); it != over.end()) return it->second;
  return def->second;
}

}  // namespace

std::string get(std::string_view key) {
  auto v = lookup(key);
  return v.empty() ? std::string() : v.front();
}

std::vector<std::string> list(std::string_view key) { return lookup(key); }

void reload() {
  std::lock_guard lock(mutex);
  overrides.reset();
}

}  // namespace velmora::endpoints
