#include "video_downloader/tool_version.h"

#include <sys/stat.h>

#include <future>
#include <map>
#include <mutex>
#include <string>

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

// The path and the file it names now.
std::string identity(const std::filesystem::path& tool) {
  std::string key = tool.string();
  struct stat st {};
  if (::stat(tool.c_str(), &st) == 0) {
    key += '\0' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
           std::to_string(st.st_size);
  }
  return key;
}

}  // namespace

Result<process::Output> run_tool_version(const std::filesystem::path& tool) {
  auto& r = running();
  const std::string key = identity(tool);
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
  process::Limits limits;
  limits.deadline = tool_times().version;
  limits.max_output = kShortOutputLimit;
  Answer answer = process::run(tool_command(tool, {"--version"}, limits));
  {
    std::lock_guard lock(r.mutex);
    r.runs.erase(key);
  }
  promise.set_value(answer);
  return answer;
}

}  // namespace velmora::video_downloader
