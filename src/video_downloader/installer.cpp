/*
 * Finds out which yt-dlp runs and, when asked or when none does, downloads one and puts it in
 * place. An installation walks the sources in order; each attempt streams into a temporary file
 * beside the target, is checked against the signed checksum list and the recorded version, and is
 * then renamed and recorded. One ReleaseReference serves all the sources of an installation, so a
 * list once obtained is used again. A mutex held for the whole installation keeps two of them
 * apart. Progress passes through the caller's reporter, the transfer itself filling the range from
 * 15 to 95.
 */
#include "video_downloader/installer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "platform/endpoints.h"
#include "platform/held_file.h"
#include "platform/http.h"
#include "platform/http_status.h"
#include "platform/json.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/process.h"
#include "video_downloader/installed_tool.h"
#include "video_downloader/release_check.h"
#include "video_downloader/tool_lookup.h"
#include "video_downloader/tool_version.h"

namespace velmora::video_downloader {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Rounds for display: 1572864 bytes divided by kMiB is 1.5 and reads "1.5".
std::string one_decimal(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", value);
  return buf;
}

// The transfer's temporary file: created beside the target so the final rename
// stays on one file system; removed unless it was moved into place.
class PartFile {
 public:
  explicit PartFile(const std::filesystem::path& target) {
    std::random_device random;
    // Each attempt draws a new suffix, so a name already in use costs one attempt. Other failures
    // are retried too, and error_ keeps the reason of the last one. A target "yt-dlp" gives a name
    // such as ".yt-dlp-0012ab9f.part".
    for (int attempt = 0; attempt < 8 && !file_; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
      path_ = target.parent_path() / ("." + target.filename().string() + "-" + suffix + ".part");
      errno = 0;
      file_ = std::fopen(path_.string().c_str(), "wbxe");  // never an existing file
      if (!file_) error_ = std::strerror(errno);
    }
    // An empty path tells the destructor that there is nothing to remove; the last name tried may
    // belong to somebody else's file.
    if (!file_) path_.clear();
  }
  // Every early return of a transfer ends here, which is how a failed attempt leaves no file
  // behind. The result of close() no longer matters: the file is either discarded or was already
  // closed and checked.
  ~PartFile() {
    (void)close();
    std::error_code ignored;
    if (!path_.empty() && !kept_) std::filesystem::remove(path_, ignored);
  }
  bool is_open() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  // Needs an open file. errno is cleared first so that a short write which sets no reason gets the
  // fixed text and not a stale one. The bytes may still sit in the stream's buffer afterwards, so
  // a full disk can show up as late as close().
  Status write_all(std::string_view chunk) {
    errno = 0;
    if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
      return err(errno ? std::strerror(errno) : "failed to write whole buffer");
    }
    return {};
  }
  // May be called twice: the second call finds no file and succeeds, which lets the destructor
  // follow an explicit close. The pointer is dropped even when fclose fails, because the stream
  // may not be used again after it.
  Status close() {
    if (!file_) return {};
    errno = 0;
    int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) return err(errno ? std::strerror(errno) : "close failed");
    return {};
  }
  // Executable and readable for everyone, writable for the owner alone.
  Status make_executable() {
    using std::filesystem::perms;
    std::error_code ec;
    std::filesystem::permissions(path_, perms::owner_all | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec, ec);
    if (ec) return err(ec.message());
    return {};
  }
  // The rename puts the new file at the target in one step. kept_ is set after it succeeds, so a
  // failed move still has the temporary file removed.
  Status move_to(const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::rename(path_, target, ec);
    if (ec) return err(ec.message());
    kept_ = true;
    return {};
  }

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::string error_;
  bool kept_ = false;
};

// A local static is constructed at the first call, and the language makes that safe between
// threads.
std::mutex& install_mutex() {
  static std::mutex m;
  return m;
}

// Looks the tool up again and does not assume the installation path, so the answer is about the
// copy that find_ytdlp() gives.
Result<std::string> check_after_install() {
  auto version = query_tool_version(find_ytdlp());
  switch (version.outcome) {
    case ToolVersion::Outcome::NotStarted:
    case ToolVersion::Outcome::Refused: return err("无法运行下载的 yt-dlp: " + version.text);
    case ToolVersion::Outcome::Failed: return err("下载的 yt-dlp 无法运行");
    case ToolVersion::Outcome::Version: break;
  }
  return version.text;
}

// Takes copies because both lists are padded with zeros to one length. Unpadded, {2023,3,4} would
// count as less than {2023,3,4,0}; padded, they are equal, and equal is not older, so the same
// release can be installed again. {2023,3,4} is still older than {2023,3,4,1}.
bool older(std::vector<std::uint64_t> a, std::vector<std::uint64_t> b) {
  // "2023.03.04" is "2023.03.04.0".
  a.resize(std::max(a.size(), b.size()));
  b.resize(a.size());
  return a < b;
}

// The downloaded file, once it may be installed: the checksum the signed list gives,
// and a version the tool says that is not older than the one installed before.
Result<InstallRecord> check_download(const std::filesystem::path& file, ReleaseReference& reference) {
  // The checksum and the version query both get this one held file, so they speak of the same
  // opened file.
  auto held = HeldFile::open(file);
  if (!held) return err("校验失败: 下载的文件" + held.error());
  // The checksum comes before the version query because the query runs the file: a download that
  // does not match the list is never started here.
  auto digest = reference.verify(**held, tool_file_name());
  if (!digest) return err(digest.error());
  auto said = query_tool_version(file, *held);
  // A tool that states no version gives an empty text. That is refused when the record holds a
  // readable version, since the order of the two could not be told; with no record, or one without
  // a readable version, the comparison is skipped.
  std::string version = said.outcome == ToolVersion::Outcome::Version ? said.text : "";
  auto installed = read_install_record();
  if (installed && !installed->version.empty()) {
    auto before = release_version(installed->version);
    auto now = release_version(version);
    if (before && !now) return err("校验失败: 无法确定下载的 yt-dlp 的版本（已安装 " + installed->version + "）");
    if (before && older(*now, *before)) {
      return err("校验失败: 版本 " + version + " 早于已安装的 " + installed->version);
    }
  }
  return InstallRecord{std::move(digest.value()), version};
}

}  // namespace

void emit_ytdlp_progress(fw::App& app, double progress, const std::string& message) {
  Json payload = {{"message", message}, {"progress", progress}};
  app.emit("ytdlp-download-progress", json::write_json(payload));
}

// The reporter keeps a reference to app, so it must not be called after app is gone.
ProgressReporter progress_reporter(fw::App& app) {
  return [&app](double progress, const std::string& message) { emit_ytdlp_progress(app, progress, message); };
}

// Each prefix is joined to the complete release URL as it stands, so it has to bring any separator
// with it.
std::vector<std::string> ytdlp_download_sources() {
  std::string release = release_asset_url(tool_file_name());
  std::vector<std::string> sources;
  for (const auto& prefix : endpoints::list("ytdlp_mirrors")) sources.push_back(prefix + release);
  sources.push_back(release);
  return sources;
}

// The two callbacks work on this function's locals: on_response checks the status and opens the
// part file, on_body fills it. Either one ends the transfer by answering false after putting its
// reason into failure. What follows the transfer runs in a fixed order: close, make executable,
// check, move.
Result<InstallRecord> download_from_source(const std::string& url, const std::filesystem::path& target,
                                           ReleaseReference& reference, const ProgressReporter& report,
                                           const TransferPace& pace, std::uint64_t max_bytes) {
  report(10, "连接服务器...");
  std::optional<std::string> failure;  // set by the callbacks; ends the transfer
  bool head_seen = false;
  std::unique_ptr<PartFile> part;
  std::uint64_t total = 0, written = 0;
  std::chrono::steady_clock::time_point start;

  http::Request request = release_request(url, pace);
  request.max_body_bytes = max_bytes;
  request.on_response = [&](long status, const http::Headers& headers) {
    head_seen = true;
    if (status < 200 || status > 299) {
      failure = "下载失败: HTTP " + http::status_text(status);
      return false;
    }
    // A Response is built around the headers just to use its content_length(). Without a stated
    // length total stays 0, and on_body then reports no progress, which also avoids a division by
    // zero.
    http::Response head;
    head.headers = headers;
    total = static_cast<std::uint64_t>(head.content_length().value_or(0));
    report(15, "文件大小: " + one_decimal(static_cast<double>(total) / kMiB) + " MB");
    // Created after the status check, so a source answering with an error creates no file.
    part = std::make_unique<PartFile>(target);
    if (!part->is_open()) {
      failure = "创建文件失败: " + part->error();
      return false;
    }
    // Timed from the head of the answer, so connecting does not lower the speed shown.
    start = std::chrono::steady_clock::now();
    return true;
  };
  request.on_body = [&](std::string_view chunk) {
    if (auto w = part->write_all(chunk); !w) {
      failure = "写入文件失败: " + w.error();
      return false;
    }
    written += chunk.size();
    if (total != 0) {
      double done = static_cast<double>(written) / kMiB;
      // Whole seconds: during the first one the speed reads 0.0. With 5 of 10 MiB written after 2
      // seconds, the speed is 2.5 and the progress 0.5 * 80 + 15 = 55.
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::steady_clock::now() - start).count();
      double speed = seconds > 0 ? done / static_cast<double>(seconds) : 0.0;
      double progress = static_cast<double>(written) / static_cast<double>(total) * 80 + 15;
      report(progress, "已下载: " + one_decimal(done) + " / " +
                           one_decimal(static_cast<double>(total) / kMiB) + " MB (" +
                           one_decimal(speed) + " MB/s)");
    }
    return true;
  };
  auto response = http::send(request);
  // Read before the response, so that a callback's own reason wins over whatever send() answers
  // for a transfer it ended.
  if (failure) return err(*failure);
  // The limit is recognised by its error text, so both sides must be built from the same
  // max_bytes.
  if (!response && response.error() == http::body_too_large(max_bytes)) {
    std::string limit = one_decimal(static_cast<double>(max_bytes) / kMiB) + " MB";
    // Refused by its length, the answer never reached the file.
    return err(head_seen ? "下载数据错误: 已超过大小上限 " + limit : "下载失败: 文件大于大小上限 " + limit);
  }
  if (!response) {
    return err((head_seen ? "下载数据错误: " : "下载请求失败: ") + response.error());
  }
  if (!part) return err("下载数据错误: no response");  // the answer's head always opens it
  report(95, "保存文件...");
  // Closing flushes the buffer, so the check reads the complete file. It must also come before the
  // tool is run, since Linux refuses to execute a file that is still open for writing; the execute
  // permission is needed for the same run.
  if (auto closed = part->close(); !closed) return err("写入文件失败: " + closed.error());
  if (auto made = part->make_executable(); !made) return err("保存文件失败: " + made.error());
  auto checked = check_download(part->path(), reference);
  if (!checked) return checked;
  // Last of all, so a copy installed earlier stays at target until the new one has passed every
  // check.
  if (auto moved = part->move_to(target); !moved) return err("保存文件失败: " + moved.error());
  return checked;
}

namespace {

// One source's transfer, and the record without which the copy would not run.
Status install_from(const std::string& url, const std::filesystem::path& target, ReleaseReference& reference,
                    const ProgressReporter& report) {
  auto done = download_from_source(url, target, reference, report);
  if (!done) return err(done.error());
  // Written after the move. When it fails the source counts as failed, and install_ytdlp goes on
  // to the next one.
  if (auto recorded = write_install_record(*done); !recorded) return err("保存校验记录失败: " + recorded.error());
  return {};
}

}  // namespace

Status install_ytdlp(const ProgressReporter& report) {
  // Held through the whole transfer: a second caller waits, then does its own download.
  std::lock_guard serial(install_mutex());
  auto folder = installed_tool_path().parent_path();
  auto target = installed_tool_path();
  log::line("[yt-dlp] 开始下载到: " + target.string());
  report(0, "准备下载...");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return err("创建目录失败: " + ec.message());
  // Lives outside the loop so that the signed list, once checked, is not fetched again for the
  // next source.
  ReleaseReference reference;
  std::string last_error;
  auto sources = ytdlp_download_sources();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string n = std::to_string(i + 1);
    log::line("[yt-dlp] 尝试下载源 " + n + ": " + sources[i]);
    report(5, "尝试下载源 " + n + "...");
    auto done = install_from(sources[i], target, reference, report);
    if (done) {
      log::line("[yt-dlp] 下载成功！");
      report(100, "下载完成");
      return {};
    }
    log::line("[yt-dlp] 下载源 " + n + " 失败: " + done.error());
    report(5, "下载源 " + n + " 失败，尝试下一个...");
    // The caller gets the reason of the last source; those of the earlier ones are in the log.
    last_error = done.error();
  }
  return err("所有下载源都失败: " + last_error);
}

// Any outcome other than a version leads to an installation, and the version is then asked for
// again from the installed tool.
Result<std::string> check_ytdlp(const ProgressReporter& report) {
  auto downloader = create_video_downloader();
  report(0, "检查 yt-dlp...");
  auto version = query_tool_version(downloader.ytdlp_path);
  if (version.outcome == ToolVersion::Outcome::Version) {
    report(100, "yt-dlp 已就绪");
    return version.text;
  }
  log::line("[yt-dlp] 未找到或无法运行，尝试自动下载...");
  report(0, "未找到 yt-dlp，开始自动下载...");
  if (auto installed = install_ytdlp(report); !installed) {
    return err("yt-dlp 未安装且自动下载失败: " + installed.error());
  }
  return check_after_install();
}

// Installs without first asking whether a working copy exists.
Result<std::string> download_ytdlp(const ProgressReporter& report) {
  create_video_downloader();
  if (auto installed = install_ytdlp(report); !installed) return err(installed.error());
  return check_after_install();
}

// Never installs. A refused copy passes its own text on, while one that did not start or that
// failed is answered as not found.
Result<std::string> check_ytdlp_exists() {
  auto version = query_tool_version(create_video_downloader().ytdlp_path);
  if (version.outcome == ToolVersion::Outcome::Refused) return err(version.text);
  if (version.outcome != ToolVersion::Outcome::Version) return err("yt-dlp 未找到");
  return version.text;
}

}  // namespace velmora::video_downloader
