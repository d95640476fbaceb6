// What the downloader tests share: an App that records events, a fake downloader
// tool, a signer with a key of its own, and a PATH of the test's choosing.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/headless/headless_app.h"
#include "platform/json.h"
#include "support/emit_recorder.h"
#include "support/files.h"
#include "core/ipc/command_table.h"
#include "video_downloader/task_table.h"

namespace velmora::test {

// The App interface with nothing behind it but a record of emit() calls.
class RecordingApp : public EmitRecorder {
 public:
  struct Event {
    std::string name;
    Json payload;
  };
  std::vector<Event> events() const;
  std::vector<Json> payloads(const std::string& name) const;
};

// A copy of the generic task of that id, if the table holds one.
std::optional<video_downloader::GenericDownloadTask> generic_task(const std::string& id);

// The downloader page's side of the program: the generic downloader's commands in the
// command table of a headless program, called from the page's window.
class DownloaderPage {
 public:
  DownloaderPage();
  // Waits for the answer: a command that runs the tool answers when the tool ends, which
  // on a loaded machine may take long.
  fw::headless::CallOutcome call(const std::string& name, const Json& args = Json::object(),
                                 std::chrono::milliseconds timeout = std::chrono::minutes(5));
  // The task of that id as the page lists it, or null.
  Json listed(const std::string& id);
  // How often the completion of that task was announced.
  std::size_t completions(const std::string& id);
  fw::headless::HeadlessApp& app() { return *app_; }

 private:
  ipc::CommandTable table_;
  fw::AppSpec spec_;
  std::unique_ptr<fw::headless::HeadlessApp> app_;
};

// A shell script standing in for the downloader tool. It records every call's
// arguments and answers from files in its state folder (a leading
// "--ignore-config" is passed over, as the real tool reads no settings then):
//   version.out / version.code           for --version
//   dump.out / dump.err / dump.code      for --dump-json (dump.flood: 500 MB of
//                                        JSON first)
//   title.out / title.err / title.code   for --print (title.wait: pause first)
//   download.lines / download.err /      for --format; a line "@wait" pauses the
//   download.code / download.create /    output; download.partial first writes the
//   download.partial / download.flood    ".mp4.part" and ".mp4.ytdl" of the file its
//                                        --output names (ext "mp4"); download.create
//                                        writes that file (holding the address) at
//                                        the end, unless it exists: then, like the
//                                        real tool, it says "has already been
//                                        downloaded" and leaves it; download.flood
//                                        prints 200 MB without a line break.
//   <run>.hang (version, dump, title,    the run sleeps an hour without a word, the
//   download)                            sleep's pid in "hanging".
// A pause creates "paused" and waits for "go". Only what a local server cannot
// make the real tool do is left to it; its words are the real tool's.
class FakeTool {
 public:
  explicit FakeTool(const std::filesystem::path& folder);
  // The script's text, to place anywhere (a release host serves it too).
  std::string script() const;
  // Writes the script to path (executable); at the installed copy's place, with the
  // record an installation leaves beside it.
  void install_at(const std::filesystem::path& path) const;
  void set(const std::string& file, const std::string& content) const;
  void clear(const std::string& file) const;
  // Every call's arguments, oldest first.
  std::vector<std::vector<std::string>> calls() const;
  bool wait_paused(int timeout_ms = 10000) const { return wait_for("paused", timeout_ms); }
  // Until the state folder holds that file.
  bool wait_for(const std::string& file, int timeout_ms = 10000) const;
  void release() const { set("go", ""); }
  const std::filesystem::path& state() const { return state_; }

 private:
  std::filesystem::path state_;
};

// Generates a signing key of its own once per test program.
class TestSigner {
 public:
  static TestSigner& instance();
  ~TestSigner();
  const std::filesystem::path& public_key_file() const { return key_file_; }
  std::string sign(const std::string& data) const;  // a detached binary signature

 private:
  TestSigner();
  std::filesystem::path home_;
  std::filesystem::path key_file_;
};

// An environment variable set (or unset, with no value) for one test; restored
// afterwards.
class EnvGuard {
 public:
  EnvGuard(std::string name, const std::optional<std::string>& value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// PATH for one test.
class PathGuard : public EnvGuard {
 public:
  explicit PathGuard(const std::string& value) : EnvGuard("PATH", value) {}
};

std::string sha256_hex(const std::string& data);
// A fresh empty folder under the system's temporary folder.
std::filesystem::path make_temp_dir(const std::string& prefix);

}  // namespace velmora::test
