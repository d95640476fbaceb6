/*
 * Produces the output file from a downloaded stream, by ffmpeg if possible and by plain copy
 * otherwise. A missing ffmpeg or a non-zero exit leads to copy_stream, while a failed spawn or a
 * stopped run is returned as an error.
 */
#include "bili_download/remux.h"

#include <mutex>

#include "bili_download/stream_transfer.h"
#include "bili_download/utf8_text.h"
#include "platform/endpoints.h"
#include "platform/log.h"
#include "platform/process.h"

namespace velmora::bili_download {
namespace {

Status copy_stream(const std::filesystem::path& source, const std::filesystem::path& output) {
  std::error_code ec;
  std::filesystem::copy_file(source, output, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return err("复制文件失败: " + ec.message());
  return {};
}

}  // namespace

Status remux_with_ffmpeg(const std::filesystem::path& source, const std::filesystem::path& output,
                         RunControl& run) {
  std::string ffmpeg = endpoints::get("ffmpeg");
  // Probing first separates a missing ffmpeg, which falls back to copying, from a spawn failure
  // later, which does not.
  if (!process::run({ffmpeg, {"-version"}})) {
    log::line("[警告] ffmpeg未找到，尝试直接复制视频文件");
    return copy_stream(source, output);
  }

  std::mutex err_mutex;
  std::string err_text;
  auto child = process::Child::spawn(
      {ffmpeg,
       {"-i", source.string(), "-c:v", "copy", "-an", "-movflags", "faststart", "-y",
        output.string()}},
      [](const std::string&) {},
      [&](const std::string& line) {
        std::lock_guard lock(err_mutex);
        err_text += line + "\n";
      });
  if (!child) return err("执行ffmpeg失败: " + child.error());
  std::shared_ptr<process::Child> running = std::move(child).value();
  // The hook shares ownership of the child, so it stays valid for a stop from another thread while
  // wait() blocks here.
  run.set_stop_hook([running] { running->kill(); });
  int code = running->wait();
  run.clear_stop_hook();
  // Must precede the exit code test: a killed ffmpeg would otherwise count as a failure and start
  // the fallback copy.
  if (run.stopped()) return err(kCancelledText);
  if (code != 0) {
    std::string text;
    {
      std::lock_guard lock(err_mutex);
      text = err_text;
    }
    if (!text.empty() && text.back() == '\n') text.pop_back();
    log::line("[ffmpeg错误] " + utf8_repaired(text));
    log::line("[回退] 直接复制视频文件");
    return copy_stream(source, output);
  }
  return {};
}

}  // namespace velmora::bili_download
