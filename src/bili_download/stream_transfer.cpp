#include "bili_download/stream_transfer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "bili_web/site_request.h"
#include "platform/http_status.h"
#include "platform/log.h"

namespace velmora::bili_download {

using namespace bili_web;

namespace {

// The probe only serves a log line: a server that never answers it must neither
// hold up the download for good nor outlive a cancel.
constexpr long kProbeTimeoutMs = 10000;

std::uint64_t announced_size(const TaskRef& ref, const std::string& url,
                             const std::optional<std::string>& cookie) {
  SiteRequest head;
  head.request.method = "HEAD";
  head.request.url = url;
  head.request.headers = browser_headers(site_home_url());
  head.request.timeout_ms = kProbeTimeoutMs;
  head.request.connect_timeout_ms = kProbeTimeoutMs;
  head.request.keep_going = [&] { return !ref.run->stopped(); };
  head.cookie = cookie;
  auto r = site_send(std::move(head));
  if (!r) return 0;
  auto n = r->content_length();
  return n ? static_cast<std::uint64_t>(*n) : 0;
}

// The chunks arrive 16 KiB at a time; gathered into writes this large, the file
// costs one system call per 16 chunks instead of two per chunk. Much larger writes
// copy from a buffer that has left the cache, and cost more than they save.
constexpr std::size_t kWriteBufferBytes = 256 * 1024;

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

}  // namespace

Status download_stream(const TaskRef& ref, const std::string& url,
                       const std::optional<std::string>& cookie,
                       const std::filesystem::path& target) {
  std::uint64_t probed = announced_size(ref, url, cookie);
  if (ref.run->stopped()) return err(kCancelledText);
  log::line("[文件大小] 视频: " + std::to_string(probed / 1048576) + " MB");
  log::line("[下载视频] 开始...");

  // Declared before the file, which writes what it holds of it when it is closed.
  auto write_buffer = std::make_unique_for_overwrite<char[]>(kWriteBufferBytes);
  std::unique_ptr<std::FILE, FileCloser> file;
  std::string file_error;
  std::optional<long> refused_status;
  std::uint64_t total = 0, downloaded = 0;
  double last = 0.0;
  auto start = std::chrono::steady_clock::now();

  // The target is created once the answer has passed its status check, so that
  // an error page never lands in it.
  bool answered = false;
  auto open_target = [&](const http::Headers& headers) {
    answered = true;
    http::Response announced;
    announced.headers = headers;
    total = static_cast<std::uint64_t>(announced.content_length().value_or(0));
    // A new file, not the old one truncated: an earlier run of the same task that
    // has not yet noticed its stop goes on writing into its own, unlinked file.
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    file.reset(std::fopen(target.c_str(), "wb"));
    if (!file) {
      file_error = "创建文件失败: " + std::string(std::strerror(errno));
      return false;
    }
    std::setvbuf(file.get(), write_buffer.get(), _IOFBF, kWriteBufferBytes);
    start = std::chrono::steady_clock::now();
    return true;
  };

  SiteRequest get;
  get.request.url = url;
  get.request.headers = browser_headers(site_home_url());
  get.cookie = cookie;
  get.request.on_response = [&](long status, const http::Headers& headers) {
    if (status < 200 || status > 299) {
      refused_status = status;
      return false;
    }
    return open_target(headers);
  };
  // A cancel must also stop a stream that has stalled between chunks.
  get.request.keep_going = [&] { return !ref.run->stopped(); };
  get.request.on_body = [&](std::string_view chunk) {
    if (ref.run->stopped()) return false;
    if (chunk.empty()) return true;
    if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
      file_error = "写入文件失败: " + std::string(std::strerror(errno));
      return false;
    }
    downloaded += chunk.size();
    auto now = std::chrono::steady_clock::now();
    auto speed = [&] { return speed_text(downloaded, std::chrono::duration<double>(now - start).count()); };
    if (total > 0) {
      double p = static_cast<double>(downloaded) / static_cast<double>(total) * 100.0;
      if (p >= 99.0 || p - last >= 0.5) {
        report_progress(ref, p, speed());
        last = p;
      }
    } else {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
      if (ms % 100 < 20) report_progress(ref, -1.0, size_text(downloaded) + " " + speed());
    }
    return true;
  };

  auto r = site_send(std::move(get));
  if (ref.run->stopped()) return err(kCancelledText);
  if (refused_status) return err("下载请求失败: HTTP " + http::status_text(*refused_status));
  if (!file_error.empty()) return err(file_error);
  if (!r) {
    return err((answered ? "下载数据错误: " : "下载请求失败: ") + r.error());
  }
  if (std::fflush(file.get()) != 0 || std::fclose(file.release()) != 0) {
    return err("写入文件失败: " + std::string(std::strerror(errno)));
  }
  report_progress(ref, 100.0, "完成");
  return {};
}

}  // namespace velmora::bili_download
