// Throughput and memory of one stream transfer: a 1 GiB answer served on
// 127.0.0.1, fetched once by curl and once by the download's own transfer, each
// into a file. Prints both rates, their ratio and the process's peak memory
// before and after our transfer. Not a test.
// Usage: bili_download_stream_bench [size in MiB, default 1024]
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "bili_download/stream_transfer.h"
#include "platform/async_runtime.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const std::size_t total = mib * 1024 * 1024;
  fs::path dir = fs::temp_directory_path() / ("velmora-stream-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Our own data folder, so that no endpoints.json of the user is read.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

  static const std::string piece(256 * 1024, 'v');
  httplib::Server server;
  server.Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(total, "video/mp4", [](size_t offset, size_t length, httplib::DataSink& sink) {
      (void)offset;
      return sink.write(piece.data(), std::min(length, piece.size()));
    });
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/stream";

  auto curl_start = std::chrono::steady_clock::now();
  auto curl = process::run({"curl", {"-s", "-o", (dir / "curl.bin").string(), url}});
  double curl_s = seconds_since(curl_start);
  if (!curl || !curl->success()) {
    std::cerr << "curl failed\n";
    return 1;
  }

  auto table = std::make_shared<bili_download::TaskTable>();
  auto run = std::make_shared<bili_download::RunControl>();
  table->insert(bili_download::BiliDownloadTask{.id = "bench"}, run);
  bili_download::TaskRef ref{"bench", table, run};
  long rss_before = status_kib("VmRSS:");
  reset_peak();
  auto ours_start = std::chrono::steady_clock::now();
  auto ours = bili_download::download_stream(ref, url, std::nullopt, dir / "ours.bin");
  double ours_s = seconds_since(ours_start);
  runtime::wait_idle();
  long peak = status_kib("VmHWM:");
  if (!ours) {
    std::cerr << "download failed: " << ours.error() << "\n";
    return 1;
  }
  bool same = fs::file_size(dir / "ours.bin") == total && fs::file_size(dir / "curl.bin") == total;

  double mb = static_cast<double>(total) / 1048576.0;
  std::printf("size:        %zu MiB (%s)\n", mib, same ? "both files complete" : "SIZE MISMATCH");
  std::printf("curl:        %.2f s, %.0f MiB/s\n", curl_s, mb / curl_s);
  std::printf("ours:        %.2f s, %.0f MiB/s\n", ours_s, mb / ours_s);
  std::printf("ratio:       %.2f (ours / curl throughput)\n", curl_s / ours_s);
  std::printf("memory:      %ld KiB before, peak %ld KiB during the transfer\n", rss_before, peak);

  server.stop();
  serving.join();
  fs::remove_all(dir);
  return same ? 0 : 1;
}
