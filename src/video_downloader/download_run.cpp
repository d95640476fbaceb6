#include "video_downloader/download_run.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <mutex>
#include <system_error>

#include "platform/json.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "video_downloader/metadata.h"
#include "video_downloader/output_names.h"
#include "video_downloader/text.h"
#include "video_downloader/tool_errors.h"
#include "video_downloader/tool_args.h"
#include "video_downloader/tool_lookup.h"
#include "video_downloader/work_folder.h"

namespace velmora::video_downloader {
namespace {

// A decimal number by the usual rules (sign, digits, point, exponent, inf, nan),
// nothing else around it.
std::optional<double> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Still a number, only beyond what a double holds: zero or infinity.
    auto negative = text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    auto exponent = digits.find_first_of("eE");
    bool tiny = exponent != std::string_view::npos
                    ? exponent + 1 < digits.size() && digits[exponent + 1] == '-'
                    : digits.front() == '0' || digits.front() == '.';
    value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The figure after "at ", the tool padding it to a fixed width: "2.00MiB/s". None
// when the line ends with it or the tool has no figure yet ("Unknown B/s").
std::optional<std::string> speed_after(std::string_view rest) {
  auto begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(begin);
  auto space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string speed(rest.substr(0, space));
  if (speed == "Unknown") return std::nullopt;
  if (speed.size() < 2 || speed.compare(speed.size() - 2, 2, "/s") != 0) speed += "/s";
  return speed;
}

// A body of unknown length: "1.91MiB at 190.12KiB/s (00:00:10)", the size so far
// and the speed, no percentage. Progress -1 says the end cannot be known, and the
// speed text carries the size as well ("1.91MiB 190.12KiB/s"), like the Bilibili
// tasks without a size.
std::optional<ProgressUpdate> unknown_size_progress(std::string_view text) {
  auto space = text.find(' ');
  std::string_view size = text.substr(0, space);
  auto digits = size.find_first_not_of("0123456789.");
  if (digits == 0 || digits == std::string_view::npos || size.back() != 'B' ||
      size.substr(digits).find_first_not_of("KMGTPEZYiB") != std::string_view::npos)
    return std::nullopt;
  if (space == std::string_view::npos || text.substr(space + 1, 3) != "at ") return std::nullopt;
  ProgressUpdate update;
  update.progress = -1.0;
  auto speed = speed_after(text.substr(space + 4));
  update.speed = std::string(size) + (speed ? " " + *speed : "");
  return update;
}

std::string debug_text(const std::filesystem::path& file) {
  return "Some(" + json::describe_text(utf8_lossy(file.string())) + ")";
}

// The tool writes into the run's work folder under this fixed name: no outside
// text reaches its output template, whose syntax would read "%", "$NAME" or "~"
// in a title as its own.
constexpr const char* kWorkStem = "video";
// The speed a task shows while no progress line comes.
constexpr const char* kWaitingText = "等待数据...";
// What is kept of the download run's error output: its end, where the tool's
// reason stands.
constexpr std::size_t kErrorTail = std::size_t(64) << 10;

class Run {
 public:
  Run(fw::App& app, const RunRequest& request) : app_(app), r_(request) {}

  void go() {
    auto tool = find_ytdlp();
    log::line("[下载开始] 任务 " + r_.task_id + ": " + r_.url);
    write([](GenericDownloadTask& t) { t.status = GenericDownloadStatus::Parsing; });

    std::string title_out, title_err;
    std::mutex collected;
    auto title_command = tool_command(tool,
                                      {"--print", "title", "--no-playlist", kFirstVideoOnly[0], kFirstVideoOnly[1],
                                       "--no-warnings", "--user-agent", std::string(BROWSER_USER_AGENT)},
                                      r_.url, reading_limits(kShortOutputLimit));
    auto title_run = r_.control->spawn(
        title_command,
        [&](const std::string& line) {
          std::lock_guard lock(collected);
          title_out += line + "\n";
        },
        [&](const std::string& line) {
          std::lock_guard lock(collected);
          title_err += line + "\n";
        });
    if (!title_run) return stopped() ? end_stopped() : fail("获取视频信息失败: " + title_run.error());
    int title_code = (*title_run)->wait();
    auto title_stop = (*title_run)->stopped();
    r_.control->release();
    if (stopped()) return end_stopped();
    if (title_stop != process::Stop::None)
      return fail("获取视频信息失败: " + process::stop_text(title_stop, title_command.limits));
    std::string title;
    if (title_code != 0) {
      log::line("[警告] 获取标题失败: " + utf8_lossy(title_err));
      title = "未知视频";
    } else {
      title = trim_unicode(utf8_lossy(title_out));
    }
    write([&](GenericDownloadTask& t) {
      t.title = title;
      t.status = GenericDownloadStatus::Downloading;
    });

    // The folder may have gone since the command made it.
    std::error_code ignored;
    std::filesystem::create_directories(r_.downloads_dir, ignored);
    auto name = OutputName::claim(r_.downloads_dir, sanitize_title(title));
    auto work = WorkFolder::create(r_.downloads_dir);
    if (!work) return fail("启动下载失败: " + work.error());
    std::string output = output_template(work->path(), kWorkStem);
    log::line("[下载路径] " + output);

    auto ffmpeg = find_ffmpeg();
    std::vector<std::string> args = {"--format", format_selector(r_.format_id, ffmpeg.has_value()),
                                     "--output", output, "--newline", "--no-playlist",
                                     kFirstVideoOnly[0], kFirstVideoOnly[1], "--no-warnings", "--progress",
                                     "--user-agent", std::string(BROWSER_USER_AGENT),
                                     "--add-headers", kAcceptLanguageHeader};
    if (ffmpeg) {
      args.push_back("--ffmpeg-location");
      args.push_back(ffmpeg->string());
    }
    process::Limits limits;
    limits.inactivity = tool_times().stall;
    limits.written = [folder = &*work] { return folder->written(); };
    limits.max_line = kLineLimit;
    limits.quiet = tool_times().quiet;
    limits.on_quiet = [this] { on_quiet(); };
    auto download_command = tool_command(tool, std::move(args), r_.url, std::move(limits));

    bool reading = true;  // a line that is not UTF-8 ends what is read of the output
    std::string tool_errors;
    auto download = r_.control->spawn(
        download_command,
        [&](const std::string& line) {
          if (!reading || !is_valid_utf8(line)) {
            reading = false;
            return;
          }
          on_line(line);
        },
        [&](const std::string& line) {
          log::error_line(utf8_lossy(line));
          std::lock_guard lock(collected);
          tool_errors += line + "\n";
          if (tool_errors.size() > 2 * kErrorTail) tool_errors.erase(0, tool_errors.size() - kErrorTail);
        });
    if (!download) return stopped() ? end_stopped() : fail("启动下载失败: " + download.error());
    int code = (*download)->wait();
    auto download_stop = (*download)->stopped();
    r_.control->release();
    // What a download that did not finish wrote goes with its work folder.
    if (stopped()) return end_stopped();
    if (download_stop != process::Stop::None)
      return fail("下载失败: " + process::stop_text(download_stop, download_command.limits));
    if (code != 0) {
      std::lock_guard lock(collected);  // the streams are drained: only for form
      return fail(download_failure_text(tool_errors));
    }

    // An exit code of 0 is no file: only a file in the downloads folder completes.
    auto finished = work->finished_file(kWorkStem);
    if (!finished) return fail("下载失败: yt-dlp 没有写出视频文件");
    auto placed = name.place(*finished);
    if (!placed) return fail("下载失败: 保存文件失败: " + placed.error());
    std::string file_text = utf8_lossy(placed->string());
    bool written = write([&](GenericDownloadTask& t) {
      t.status = GenericDownloadStatus::Completed;
      t.progress = 100.0;
      t.speed = "完成";
      t.file_path = file_text;
    });
    if (!written) {
      // Stopped (or taken off the list) as the file came: it goes as if unfinished.
      std::filesystem::remove(*placed, ignored);
      return end_stopped();
    }
    log::line("[下载完成] 任务 " + r_.task_id + " 完成，文件: " + debug_text(*placed));
    app_.emit("generic-download-completed", json::quote(r_.task_id));
  }

 private:
  // Under the table's write lock; skipped once the entry is gone, replaced or
  // stopped. Whether it was written.
  bool write(const std::function<void(GenericDownloadTask&)>& change) {
    std::unique_lock lock(r_.tasks->lock);
    auto it = r_.tasks->entries.find(r_.task_id);
    if (it == r_.tasks->entries.end() || it->second.control != r_.control || r_.control->stopped()) return false;
    change(it->second.task);
    return true;
  }

  bool stopped() const { return r_.control->stopped(); }

  void on_line(const std::string& line) {
    log::line("[yt-dlp] " + line);
    auto update = parse_progress_line(line);
    last_line_was_progress_ = update.has_value();
    if (update) {
      write([&](GenericDownloadTask& t) {
        t.progress = update->progress;
        if (update->speed) t.speed = *update->speed;
      });
    }
    app_.emit("generic-download-progress",
              json::write_json(Json::array({r_.task_id, line})));
  }

  // The data stopped coming: the last speed would no longer be true. (After the
  // transfer, while the tool merges or moves its file, the last line is none of
  // progress and the speed stays.)
  void on_quiet() {
    if (!last_line_was_progress_) return;
    write([](GenericDownloadTask& t) { t.speed = kWaitingText; });
  }

  void fail(const std::string& text) {
    log::line("[下载错误] 任务 " + r_.task_id + ": " + text);
    write([&](GenericDownloadTask& t) {
      t.status = GenericDownloadStatus::Error;
      t.error = text;
    });
  }

  // The command that stopped the run has already set what the entry shows.
  void end_stopped() { log::line("[下载取消] 任务 " + r_.task_id); }

  fw::App& app_;
  RunRequest r_;
  bool last_line_was_progress_ = false;  // only the reader of the download's output touches it
};

}  // namespace

std::optional<ProgressUpdate> parse_progress_line(std::string_view line) {
  constexpr std::string_view kTag = "[download]";
  auto percent = line.find('%');
  if (percent == std::string_view::npos) {
    if (line.substr(0, kTag.size()) != kTag) return std::nullopt;
    return unknown_size_progress(trim_unicode(line.substr(kTag.size())));
  }
  std::string_view before = line.substr(0, percent);
  if (before.substr(0, kTag.size()) == kTag) before.remove_prefix(kTag.size());
  auto number = parse_number(trim_unicode(before));
  if (!number) return std::nullopt;
  ProgressUpdate update;
  update.progress = std::isnan(*number) ? 99.0 : std::min(*number, 99.0);
  auto at = line.find("at ");
  if (at != std::string_view::npos) update.speed = speed_after(line.substr(at + 3));
  return update;
}

std::string output_template(const std::filesystem::path& folder, const std::string& stem) {
  std::string literal = utf8_lossy((folder / stem).string());
  std::string out;
  for (char ch : literal) {
    if (ch == '%') out.push_back('%');
    out.push_back(ch);
  }
  return out + ".%(ext)s";
}

void run_generic_download(fw::App& app, const RunRequest& request) { Run(app, request).go(); }

}  // namespace velmora::video_downloader
