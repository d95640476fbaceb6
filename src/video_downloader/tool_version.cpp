/*
 * Asks a tool for its version and sorts the result into refused, not started, failed or answered.
 * Simultaneous queries for the same path and file share one process: the first caller registers a
 * future, runs the tool and hands its answer to those who joined. Answers are not cached, so a
 * later query runs the tool again.
 */
#include "video_downloader/tool_version.h"

#include <future>
#include <map>
#include <mutex>

#include "platform/process.h"
#include "platform/result.h"
#include "platform/utf8.h"
#include "video_downloader/text.h"
#include "video_downloader/tool_args.h"

namespace velmora::video_downloader {
namespace {

using Answer = Result<process::Output>;

struct Running {
  std::mutex mutex;
  std::map<std::string, std::shared_future<Answer>> runs;
};

Running& running() {
  static Running r;
  return r;
}

// The path and the file it names now, or the file held.
std::string identity(const process::Command& command) {
  // The null character keeps path and file identity apart. If the file cannot be opened, the path
  // alone is the key.
  std::string key = command.program.string() + '\0';
  if (command.program_file) return key + command.program_file->identity();
  if (auto file = HeldFile::open(command.program)) key += (*file)->identity();
  return key;
}

Answer run_joined(const process::Command& command) {
  auto& r = running();
  const std::string key = identity(command);
  std::shared_future<Answer> joined;
  std::promise<Answer> promise;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.runs.find(key);
    if (it != r.runs.end()) {
      joined = it->second;
    } else {
      r.runs.emplace(key, promise.get_future().share());
    }
  }
  if (joined.valid()) return joined.get();
  // Runs without the lock, so queries for other tools are not held up.
  Answer answer = process::run(command);
  {
    std::lock_guard lock(r.mutex);
    // Erased before the answer is set, so a finished run cannot be joined; callers already waiting
    // keep their own copy of the future. The key from the start is reused, since the file at the
    // path may have changed meanwhile.
    r.runs.erase(key);
  }
  promise.set_value(answer);
  return answer;
}

ToolVersion query(process::Command command) {
  if (command.refused) return {ToolVersion::Outcome::Refused, *command.refused};
  auto run = run_joined(command);
  if (!run) return {ToolVersion::Outcome::NotStarted, run.error()};
  if (!run->success()) return {ToolVersion::Outcome::Failed, {}};
  return {ToolVersion::Outcome::Version, trim_unicode(utf8_lossy(run->out))};
}

process::Command version_command(const std::filesystem::path& tool) {
  process::Limits limits;
  limits.deadline = tool_times().version;
  limits.max_output = kShortOutputLimit;
  return tool_command(tool, {"--version"}, limits);
}

}  // namespace

ToolVersion query_tool_version(const std::filesystem::path& tool) { return query(version_command(tool)); }

ToolVersion query_tool_version(const std::filesystem::path& tool, std::shared_ptr<const HeldFile> file) {
  auto command = version_command(tool);
  // Must be set before query(), as identity() then uses this held file instead of opening the
  // path.
  command.program_file = std::move(file);
  return query(std::move(command));
}

}  // namespace velmora::video_downloader
