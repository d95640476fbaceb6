// Verifies a downloaded tool against its maker's signed checksum list of the
// same release, fetched from the release host (never from a mirror).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/held_file.h"
#include "platform/http.h"
#include "platform/result.h"

namespace velmora::video_downloader {

// The armored public key the checksum list must be signed with: the file named by
// the "ytdlp_signing_key" setting, else the key built into the program.
Result<std::string> signing_key();

// The binary key packets of an ASCII-armored OpenPGP block.
Result<std::string> dearmor(std::string_view armored);

// Checks a detached signature of data with gpgv against a keyring holding only key.
Status verify_signature(const std::string& data, const std::string& signature,
                        const std::string& armored_key);

// The SHA-256 of file_name in a "<hex>  <name>" checksum list.
std::optional<std::string> listed_digest(std::string_view sums, std::string_view file_name);

// Lower-case hex SHA-256 of a file ("无法读取: <cause>").
Result<std::string> file_sha256(const HeldFile& file);

// How a transfer from a release host or a mirror may go: a slow line is no fault,
// so nothing limits the whole time, but a transfer that stops is one. It fails once
// not a byte has come for stall_seconds (waiting for the answer's head included),
// or when the connection takes longer than connect_timeout_ms.
struct TransferPace {
  long stall_seconds = 120;
  long connect_timeout_ms = 30000;
};

// The checksum list of one installation: fetched and its signature checked on the
// first use, kept for the later sources of the same installation.
class ReleaseReference {
 public:
  explicit ReleaseReference(TransferPace pace = {}) : pace_(pace) {}
  // The file's SHA-256 once it is the one the list gives for file_name. Error texts
  // begin with "校验失败: ".
  Result<std::string> verify(const HeldFile& file, std::string_view file_name);

 private:
  Result<std::string> fetch_checked_sums();
  TransferPace pace_;
  std::optional<std::string> sums_;
};

// "<release host>/yt-dlp/yt-dlp/releases/latest/download/<asset>".
std::string release_asset_url(std::string_view asset);

// A GET of a release address: the program's own user agent, the pace, up to 10
// redirects, the "http_protocols" setting and the CA bundle.
http::Request release_request(std::string url, const TransferPace& pace);

}  // namespace velmora::video_downloader
