/*
 * Decides whether a downloaded file is the one the release lists. ReleaseReference::verify fetches
 * the SHA2-256SUMS list and its signature, has gpgv check them against the signing key, and
 * compares the file's SHA-256 with the entry for its name. The list is kept in sums_ once its
 * signature has held, so later calls skip the network; a failed attempt keeps nothing and the next
 * call starts over. The key arrives as armored text and is turned into binary before gpgv gets it.
 */
#include "video_downloader/release_check.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/http_status.h"
#include "platform/process.h"
#include "video_downloader/builtin_signing_key.h"

namespace velmora::video_downloader {
namespace {

constexpr std::size_t kMaxReferenceBytes = 1 << 20;

// A private folder for gpgv's files, removed with its owner.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    // A name already in use leaves ec clear and path_ empty, so another number is tried; a real
    // error sets ec and ends the loop. path_ stays empty when no folder could be made, which
    // verify_signature tests.
    for (int attempt = 0; attempt < 8 && !ec && path_.empty(); ++attempt) {
      auto candidate = base / ("velmora-verify-" + std::to_string(random()));
      // create_directory answers false for a folder that already exists: never shared.
      if (std::filesystem::create_directory(candidate, ec) && !ec) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
        path_ = candidate;
      }
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is read, so a failure while flushing counts too. A file that could not
  // be opened also ends as false.
  out.close();
  return static_cast<bool>(out);
}

// A status outside 200 to 299 becomes an error, so the body of an error page is never taken for
// the list or the signature. Each answer may have at most kMaxReferenceBytes.
Result<std::string> fetch(const std::string& url, const TransferPace& pace) {
  http::Request request = release_request(url, pace);
  request.max_body_bytes = kMaxReferenceBytes;
  auto response = http::send(request);
  if (!response) return err(response.error());
  if (response->status < 200 || response->status > 299) {
    return err("HTTP " + http::status_text(response->status));
  }
  return std::move(response->body);
}

// Changes ASCII letters alone, whatever the locale, which is enough for hex digits.
std::string to_lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string release_asset_url(std::string_view asset) {
  return endpoints::get("ytdlp_release") + "/yt-dlp/yt-dlp/releases/latest/download/" +
         std::string(asset);
}

// Shared by the tool's transfer and by the list's, so both follow the same redirect, protocol and
// timeout settings; callers add their own size limit.
http::Request release_request(std::string url, const TransferPace& pace) {
  http::Request request;
  request.url = std::move(url);
  request.headers = {{"User-Agent", "Velmora/1.0"}};
  request.connect_timeout_ms = pace.connect_timeout_ms;
  request.stall_timeout_ms = pace.stall_seconds * 1000;
  request.max_redirects = 10;
  request.protocols = endpoints::get("http_protocols");
  return request;
}

// A configured key file takes the place of the built-in key. If it cannot be read the answer is an
// error, with no fallback to the built-in one.
Result<std::string> signing_key() {
  std::string file = endpoints::get("ytdlp_signing_key");
  if (file.empty()) return std::string(kBuiltinSigningKey);
  std::ifstream in(file, std::ios::binary);
  if (!in) return err("无法读取签名公钥: " + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Walks the armor line by line: everything before the BEGIN line is skipped, then the header lines
// up to the first empty line, and the base64 lines after it are joined until the checksum or END
// line.
Result<std::string> dearmor(std::string_view armored) {
  std::istringstream in{std::string(armored)};
  std::string line, body;
  enum { Before, Headers, Body, Done } state = Before;
  while (state != Done && std::getline(in, line)) {
    // getline removes the "\n" alone; with a "\r" left on, neither the BEGIN line nor the empty
    // line would be recognised.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    switch (state) {
      case Before:
        if (line == "-----BEGIN PGP PUBLIC KEY BLOCK-----") state = Headers;
        break;
      case Headers:
        if (line.empty()) state = Body;
        break;
      case Body:
        // The "=" line is the armor's checksum; gpgv checks the packets themselves.
        if (line.rfind("-----END", 0) == 0 || (!line.empty() && line.front() == '=')) {
          state = Done;
        } else {
          body += line;
        }
        break;
      case Done:
        break;
    }
  }
  // Text that stops before a checksum or END line never reaches Done, so a key cut short is
  // refused.
  if (state != Done || body.empty()) return err("公钥格式无效");
  // Four base64 characters give three bytes, and one group more is reserved: 8 characters need 6
  // bytes and get (8 / 4 + 1) * 3 = 9. The buffer is cut to the true length after decoding.
  std::string out((body.size() / 4 + 1) * 3, '\0');
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                     EVP_ENCODE_CTX_free);
  int len = 0, tail = 0;
  EVP_DecodeInit(ctx.get());
  if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                       reinterpret_cast<const unsigned char*>(body.data()),
                       static_cast<int>(body.size())) < 0 ||
      EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) < 0) {
    return err("公钥格式无效");
  }
  out.resize(static_cast<std::size_t>(len + tail));
  return out;
}

// gpgv reads its keyring in binary form, hence the dearmoring before anything is written. The
// three files live in a folder that is removed on every return.
Status verify_signature(const std::string& data, const std::string& signature,
                        const std::string& armored_key) {
  auto keyring = dearmor(armored_key);
  if (!keyring) return err(keyring.error());
  ScratchDir dir;
  if (dir.path().empty()) return err("无法创建临时目录");
  auto key_file = dir.path() / "trusted.gpg";
  auto data_file = dir.path() / "SHA2-256SUMS";
  auto sig_file = dir.path() / "SHA2-256SUMS.sig";
  if (!write_file(key_file, *keyring) || !write_file(data_file, data) ||
      !write_file(sig_file, signature)) {
    return err("无法写入临时文件");
  }
  // Its own home folder: no keyring of the user's can vouch for the list.
  auto run = process::run({endpoints::get("gpgv"),
                           {"--homedir", dir.path().string(), "--keyring", key_file.string(),
                            "--", sig_file.string(), data_file.string()}});
  // Failing to start gpgv and gpgv rejecting the signature are told apart; success is the one
  // outcome that accepts the list.
  if (!run) return err("无法运行 gpgv: " + run.error());
  if (!run->success()) return err("SHA2-256SUMS 签名无效");
  return {};
}

// Reads lines of a digest, blanks and a name. The name must match in full, so "yt-dlp" does not
// find the line of "yt-dlp.exe", and a digest that is not 64 characters long is passed over. The
// result is in lower case so that it compares with file_sha256.
std::optional<std::string> listed_digest(std::string_view sums, std::string_view file_name) {
  std::istringstream in{std::string(sums)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto space = line.find_first_of(" \t");
    if (space == std::string::npos) continue;
    std::string digest = line.substr(0, space);
    auto name_start = line.find_first_not_of(" \t", space);
    if (name_start == std::string::npos) continue;
    std::string name = line.substr(name_start);
    if (!name.empty() && name.front() == '*') name.erase(0, 1);  // binary-mode marker
    if (name == file_name && digest.size() == 64) return to_lower(digest);
  }
  return std::nullopt;
}

Result<std::string> file_sha256(const HeldFile& file) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return err("SHA-256 不可用");
  auto read = file.read([&](std::string_view chunk) { EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size()); });
  if (!read) return err("无法读取: " + read.error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, the high half first: 0xaf becomes 'a' (10) and 'f' (15). The 32
  // bytes of SHA-256 make 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// Hands the list out after its signature has been checked and not before, so verify can store the
// result as it is.
Result<std::string> ReleaseReference::fetch_checked_sums() {
  auto sums = fetch(release_asset_url("SHA2-256SUMS"), pace_);
  if (!sums) return err("无法获取 SHA2-256SUMS: " + sums.error());
  auto signature = fetch(release_asset_url("SHA2-256SUMS.sig"), pace_);
  if (!signature) return err("无法获取 SHA2-256SUMS.sig: " + signature.error());
  auto key = signing_key();
  if (!key) return err(key.error());
  if (auto checked = verify_signature(*sums, *signature, *key); !checked) return err(checked.error());
  return std::move(sums.value());
}

Result<std::string> ReleaseReference::verify(const HeldFile& file, std::string_view file_name) {
  if (!sums_) {
    auto sums = fetch_checked_sums();
    if (!sums) return err("校验失败: " + sums.error());
    sums_ = std::move(sums.value());
  }
  // The list is asked before the file is hashed, so a name it does not hold fails without reading
  // the file.
  auto expected = listed_digest(*sums_, file_name);
  if (!expected) return err("校验失败: SHA2-256SUMS 中没有 " + std::string(file_name));
  auto actual = file_sha256(file);
  if (!actual) return err("校验失败: 下载的文件" + actual.error());
  // Both texts are lower-case hex, so a plain comparison is enough.
  if (*actual != *expected) return err("校验失败: SHA-256 不符");
  return std::move(actual.value());
}

}  // namespace velmora::video_downloader
