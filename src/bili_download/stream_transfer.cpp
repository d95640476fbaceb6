#include "bili_download/stream_transfer.h"

#include <algorithm>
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

// The target, written in blocks: the chunks arrive 16 KiB at a time, and gathered
// into writes this large the file costs one system call per 16 chunks instead of
// two per chunk (much larger writes copy from a buffer that has left the cache, and
// cost more than they save). The bar follows what arrives, chunk by chunk; written()
// counts what the file has taken, which the bar shows once a write has failed.
class TargetFile {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  // A new file, not the old one truncated: an earlier run of the same task that
  // has not yet noticed its stop goes on writing into its own, unlinked file.
  Status open(const std::filesystem::path& target) {
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    file_.reset(std::fopen(target.c_str(), "wb"));
    if (!file_) return err("创建文件失败: " + std::string(std::strerror(errno)));
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);  // the block is the buffer
    block_.reserve(kBlockBytes);
    return {};
  }
  Status add(std::string_view chunk) {
    block_.append(chunk);
    return block_.size() >= kBlockBytes ? write_block() : Status{};
  }
  // Writes what is left and closes the file, so that every byte is on disk.
  Status finish() {
    if (auto w = write_block(); !w) return w;
    errno = 0;
    if (std::fclose(file_.release()) != 0) return err("写入文件失败: " + std::string(std::strerror(errno)));
    return {};
  }
  std::uint64_t written() const { return written_; }

 private:
  Status write_block() {
    errno = 0;
    std::size_t n = std::fwrite(block_.data(), 1, block_.size(), file_.get());
    written_ += n;
    bool whole = n == block_.size();
    block_.clear();
    if (whole) return {};
    return err("写入文件失败: " + std::string(errno ? std::strerror(errno) : "failed to write whole buffer"));
  }
  struct Closer {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string block_;
  std::uint64_t written_ = 0;
};

}  // namespace

Status download_stream(const TaskRef& ref, const std::string& url,
                       const std::optional<std::string>& cookie,
                       const std::filesystem::path& target) {
  std::uint64_t probed = announced_size(ref, url, cookie);
  if (ref.run->stopped()) return err(kCancelledText);
  log::line("[文件大小] 视频: " + std::to_string(probed / 1048576) + " MB");
  log::line("[下载视频] 开始...");

  TargetFile file;
  std::optional<std::string> file_error;
  std::optional<long> refused_status;
  std::uint64_t total = 0, received = 0;
  double last = 0.0;
  auto start = std::chrono::steady_clock::now();
  auto speed = [&] {
    return speed_text(received, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  // The share of the stream that bytes make; -1.0 while the size is not known.
  auto share = [&](std::uint64_t bytes) {
    return total > 0 ? static_cast<double>(bytes) / static_cast<double>(total) * 100.0 : -1.0;
  };

  // The target is created once the answer has passed its status check, so that
  // an error page never lands in it.
  bool answered = false;
  auto open_target = [&](const http::Headers& headers) {
    answered = true;
    http::Response announced;
    announced.headers = headers;
    total = static_cast<std::uint64_t>(announced.content_length().value_or(0));
    if (auto opened = file.open(target); !opened) {
      file_error = opened.error();
      return false;
    }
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
    received += chunk.size();
    if (auto added = file.add(chunk); !added) {
      file_error = added.error();
      return false;
    }
    if (total > 0) {
      double p = share(received);
      if (p >= 99.0 || p - last >= 0.5) {
        report_progress(ref, p, speed());
        last = p;
      }
    } else {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (ms % 100 < 20) report_progress(ref, -1.0, size_text(received) + " " + speed());
    }
    return true;
  };

  auto r = site_send(std::move(get));
  if (ref.run->stopped()) return err(kCancelledText);
  if (refused_status) return err("下载请求失败: HTTP " + http::status_text(*refused_status));
  if (!file_error && r) {
    if (auto finished = file.finish(); !finished) file_error = finished.error();
  }
  if (file_error) {
    // A full disk: the bar goes back to what the file holds, from what had come.
    double p = share(file.written());
    std::string text = p < 0 ? size_text(file.written()) + " " + speed() : speed();
    ref.write([&](BiliDownloadTask& t) {
      t.progress = std::min(p, 99.0);
      t.speed = text;
    });
    return err(*file_error);
  }
  if (!r) {
    return err((answered ? "下载数据错误: " : "下载请求失败: ") + r.error());
  }
  report_progress(ref, 100.0, "完成");
  return {};
}

}  // namespace velmora::bili_download
