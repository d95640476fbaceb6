/*
 * Gives the downloader tests a page to call commands from, a script that plays the tool, a gpg
 * signer and environment guards. Test and script meet in one state folder: set() leaves files that
 * steer the script, and the script leaves call records and pause marks that calls() and wait_for()
 * read. Failed setup throws, while a task lookup that finds nothing returns null or an empty
 * optional, so a test can assert on it.
 */
#include "video_downloader/test_tools.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "video_downloader/commands.h"
#include "video_downloader/installed_tool.h"
#include "video_downloader/tool_lookup.h"

namespace velmora::test {

std::vector<RecordingApp::Event> RecordingApp::events() const {
  std::vector<Event> out;
  for (const auto& [name, payload] : emitted()) out.push_back({name, Json::parse(payload)});
  return out;
}

std::vector<Json> RecordingApp::payloads(const std::string& name) const {
  std::vector<Json> out;
  for (const auto& e : events())
    if (e.name == name) out.push_back(e.payload);
  return out;
}

std::optional<video_downloader::GenericDownloadTask> generic_task(const std::string& id) {
  auto table = video_downloader::generic_task_table();
  // Runs change the table in the background. The task is copied out under the shared lock, so a
  // test can read it later without holding anything.
  std::shared_lock lock(table->lock);
  auto it = table->entries.find(id);
  if (it == table->entries.end()) return std::nullopt;
  return it->second.task;
}

DownloaderPage::DownloaderPage() {
  video_downloader::add_video_downloader_commands(table_);
  // The handler keeps this object's address, so a page must stay where it was built. Table and
  // handler are filled in before the app is made from the spec.
  spec_.invoke_handler = [this](fw::App& a, fw::InvokePtr call) { return table_.dispatch(a, call); };
  app_ = std::make_unique<fw::headless::HeadlessApp>(spec_);
  fw::WindowConfig page;
  page.label = "control";
  page.url = "video-downloader/index.html";
  if (!app_->start() || !app_->build_window(page)) throw std::runtime_error("the headless program did not start");
}

fw::headless::CallOutcome DownloaderPage::call(const std::string& name, const Json& args,
                                               std::chrono::milliseconds timeout) {
  return app_->call("control", name, args.dump(), true, timeout);
}

// Goes through the command rather than the table, so it sees what a page sees. Null stands for an
// id that is not listed and for a command that failed.
Json DownloaderPage::listed(const std::string& id) {
  auto out = call("get_generic_download_tasks");
  if (!out.ok) return nullptr;
  for (auto& t : Json::parse(out.text))
    if (t["id"] == id) return t;
  return nullptr;
}

// The payload is the bare task id as a JSON string. Counting, rather than stopping at the first
// match, lets a test catch a completion announced twice.
std::size_t DownloaderPage::completions(const std::string& id) {
  std::size_t n = 0;
  for (const auto& e : app_->emitted())
    if (e.event == "generic-download-completed" && Json::parse(e.payload_json) == id) ++n;
  return n;
}

std::string sha256_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xAF gives 10 and 15, so "af". The 32 bytes of a SHA-256 thus make
    // 64 characters.
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

std::filesystem::path make_temp_dir(const std::string& prefix) {
  // mkdtemp writes over the six X in place, so the string must be modifiable and holds the real
  // path afterwards. Removing the folder is left to the caller.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

FakeTool::FakeTool(const std::filesystem::path& folder) : state_(folder) {
  std::filesystem::create_directories(state_ / "calls");
}

// The script sets its own PATH because the tests point PATH at a folder without tools, and it
// needs cat, date and sleep. Arguments are recorded before "--ignore-config" is shifted away, so
// calls() shows that flag too. For a download it turns the output template into a file name,
// extension first, then doubled percent signs: "50%% off.%(ext)s" becomes "50% off.mp4". It never
// removes "paused" or "go", so after one release later pauses pass straight through. An unknown
// first argument exits with 2.
std::string FakeTool::script() const {
  std::string s = state_.string();
  return "#!/bin/bash\n"
         "PATH=/usr/bin:/bin\n"
         "S='" + s + "'\n"
         "printf '%s\\0' \"$@\" > \"$S/calls/$(date +%s%N)-$$\"\n"
         "[ \"$1\" = --ignore-config ] && shift\n"
         "code() { cat \"$S/$1.code\" 2>/dev/null || echo 0; }\n"
         "pause() { : > \"$S/paused\"; while [ ! -f \"$S/go\" ]; do sleep 0.02; done; }\n"
         "hang() { [ -f \"$S/$1.hang\" ] && { sleep 3600 & echo $! > \"$S/hanging\"; wait; }; }\n"
         "case \"$1\" in\n"
         "  --version) hang version; cat \"$S/version.out\" 2>/dev/null; exit $(code version);;\n"
         "  --dump-json) hang dump;\n"
         "    [ -f \"$S/dump.flood\" ] && { printf '['; yes '1,' | tr -d '\\n' | head -c 500000000; }\n"
         "    cat \"$S/dump.out\" 2>/dev/null; cat \"$S/dump.err\" >&2 2>/dev/null; exit $(code dump);;\n"
         "  --print) [ -f \"$S/title.wait\" ] && pause; hang title; cat \"$S/title.out\" 2>/dev/null;"
         " cat \"$S/title.err\" >&2 2>/dev/null; exit $(code title);;\n"
         "  --format)\n"
         "    out=''; prev=''\n"
         "    for a in \"$@\"; do [ \"$prev\" = --output ] && out=\"$a\"; prev=\"$a\"; done\n"
         "    f=\"${out//\"%(ext)s\"/mp4}\"; f=\"${f//\"%%\"/%}\"\n"
         "    if [ -f \"$S/download.partial\" ]; then : > \"$f.part\"; : > \"$f.ytdl\"; fi\n"
         "    if [ -f \"$S/download.lines\" ]; then\n"
         "      while IFS= read -r line; do\n"
         "        if [ \"$line\" = '@wait' ]; then pause; else printf '%s\\n' \"$line\"; fi\n"
         "      done < \"$S/download.lines\"\n"
         "    fi\n"
         "    [ -f \"$S/download.flood\" ] && head -c 200000000 /dev/zero | tr '\\0' x\n"
         "    hang download\n"
         "    cat \"$S/download.err\" >&2 2>/dev/null\n"
         "    if [ -f \"$S/download.create\" ]; then\n"
         "      if [ -e \"$f\" ]; then echo \"[download] $f has already been downloaded\";\n"
         "      else printf '%s' \"${@: -1}\" > \"$f\"; rm -f \"$f.part\" \"$f.ytdl\"; fi\n"
         "    fi\n"
         "    exit $(code download);;\n"
         "esac\n"
         "exit 2\n";
}

void FakeTool::install_at(const std::filesystem::path& path) const {
  write_file(path, script());
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  // At the installed copy's place it stands as the installer leaves a copy: recorded.
  if (path == video_downloader::installed_tool_path()) {
    auto recorded = video_downloader::write_install_record({sha256_hex(script()), ""});
    if (!recorded) throw std::runtime_error("the install record was not written: " + recorded.error());
  }
}

void FakeTool::set(const std::string& file, const std::string& content) const {
  write_file(state_ / file, content);
}

void FakeTool::clear(const std::string& file) const { std::filesystem::remove(state_ / file); }

std::vector<std::vector<std::string>> FakeTool::calls() const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(state_ / "calls"))
    files.push_back(entry.path());
  // Directory order is unspecified. The names begin with the time in nanoseconds, with equally
  // many digits, so sorting them as text sorts the calls by time.
  std::sort(files.begin(), files.end());
  std::vector<std::vector<std::string>> out;
  for (const auto& f : files) {
    std::string raw = read_file(f);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A NUL ends each argument rather than standing between two, so empty ones are kept: "a",
      // NUL, NUL gives "a" and "".
      if (raw[i] == '\0') {
        args.push_back(raw.substr(start, i - start));
        start = i + 1;
      }
    }
    out.push_back(args);
  }
  return out;
}

bool FakeTool::wait_for(const std::string& file, int timeout_ms) const {
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    if (std::filesystem::exists(state_ / file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TestSigner& TestSigner::instance() {
  static TestSigner signer;
  return signer;
}

TestSigner::TestSigner() : home_(make_temp_dir("velmora-gpg")) {
  // A home folder of its own keeps the key out of the user's keyring. Batch mode with an empty
  // passphrase given through loopback lets gpg run without a prompt.
  auto gen = process::run({"/usr/bin/gpg",
                           {"--homedir", home_.string(), "--batch", "--passphrase", "",
                            "--pinentry-mode", "loopback", "--quick-gen-key",
                            "Velmora Test Signer <signer@test.invalid>", "ed25519", "sign", "never"}});
  if (!gen || !gen->success()) throw std::runtime_error("gpg key generation failed");
  auto exported = process::run({"/usr/bin/gpg", {"--homedir", home_.string(), "--batch", "--armor", "--export"}});
  if (!exported || !exported->success()) throw std::runtime_error("gpg export failed");
  key_file_ = home_ / "public.asc";
  write_file(key_file_, exported->out);
}

// The agent serving this home folder is told to stop before the folder goes. The error-code calls
// keep a failed removal from throwing out of the destructor, and after 20 tries 50 ms apart, about
// a second, it gives up.
TestSigner::~TestSigner() {
  (void)process::run({"/usr/bin/gpgconf", {"--homedir", home_.string(), "--kill", "gpg-agent"}});
  // The agent removes its sockets as it goes, which can race the first attempt.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
    if (!ec && !std::filesystem::exists(home_)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string TestSigner::sign(const std::string& data) const {
  auto dir = make_temp_dir("velmora-sign");
  write_file(dir / "data", data);
  auto signed_ = process::run({"/usr/bin/gpg",
                               {"--homedir", home_.string(), "--batch", "--yes", "--pinentry-mode",
                                "loopback", "--passphrase", "", "--detach-sign", "--output",
                                (dir / "data.sig").string(), (dir / "data").string()}});
  std::string sig = read_file(dir / "data.sig");
  // The signature is already in memory, and removing the folder before the status check means the
  // throw below does not leave it behind.
  std::filesystem::remove_all(dir);
  if (!signed_ || !signed_->success()) throw std::runtime_error("gpg signing failed");
  return sig;
}

EnvGuard::EnvGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied at once, since setenv may invalidate the pointer getenv returned. old_ stays without a
  // value if the variable was unset, which the destructor tells apart from one set to an empty
  // string.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

EnvGuard::~EnvGuard() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace velmora::test
