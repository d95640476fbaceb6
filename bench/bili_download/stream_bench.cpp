// Throughput and CPU of the download's stream transfer against curl on the same
// server (bench/bili_download/run.sh starts nginx on 127.0.0.1 with one large file):
// run by run, curl fetches the file into a file, then the download's own transfer
// does, alternating; the table gives each one's time, rate and CPU-seconds (curl's
// from its rusage; ours the whole process's, the progress writers included) with the
// load average, then the medians and the ratios. Not a test.
// Usage: bili_download_stream_bench --url <address> --out <folder> [--runs 5] [--ours-only]
// --ours-only: our transfer alone, for a profiler (perf, valgrind, strace) to see it alone.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bili_download/stream_transfer.h"
#include "platform/async_runtime.h"
#include "platform/log.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace velmora;

namespace {

struct Figures {
  double seconds = 0;
  double cpu = 0;  // user + system seconds
};

double cpu_seconds(const rusage& r) {
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(r.ru_utime) + s(r.ru_stime);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// curl as a user runs it: silent, into a file.
std::optional<Figures> run_curl(const std::string& url, const fs::path& file) {
  std::vector<std::string> args = {"curl", "-s", "-o", file.string(), url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return Figures{seconds_since(start), cpu_seconds(usage)};
}

std::optional<Figures> run_ours(const std::string& url, const fs::path& file, std::string& error) {
  auto table = std::make_shared<bili_download::TaskTable>();
  auto run = std::make_shared<bili_download::RunControl>();
  table->insert(bili_download::BiliDownloadTask{.id = "bench"}, run);
  bili_download::TaskRef ref{"bench", table, run};
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  auto done = bili_download::download_stream(ref, url, std::nullopt, file);
  runtime::wait_idle();  // the progress writers are part of the cost
  double seconds = seconds_since(start);
  getrusage(RUSAGE_SELF, &after);
  if (!done) {
    error = done.error();
    return std::nullopt;
  }
  return Figures{seconds, cpu_seconds(after) - cpu_seconds(before)};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string url;
  fs::path out;
  int runs = std::getenv("VELMORA_BENCH_SHORT") && std::string(std::getenv("VELMORA_BENCH_SHORT")) == "1" ? 1 : 5;
  bool ours_only = false;
  for (int i = 1; i < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--ours-only") {
      ours_only = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    if (key == "--url") url = argv[i + 1];
    else if (key == "--out") out = argv[i + 1];
    else if (key == "--runs") runs = std::atoi(argv[i + 1]);
  }
  if (url.empty() || out.empty() || runs < 1) {
    std::cerr << "usage: " << argv[0] << " --url <address> --out <folder> [--runs 5]\n";
    return 2;
  }
  fs::create_directories(out);
  // Our own data folder, so that no endpoints.json of the user is read.
  setenv("XDG_CONFIG_HOME", out.c_str(), 1);

  // The transfer's own lines would break the table: kept, and shown after it.
  std::vector<std::string> log_lines;
  log::set_sink([&](bool, std::string_view text) {
    if (log_lines.size() < 2) log_lines.emplace_back(text);
  });
  if (ours_only) {
    for (int run = 1; run <= runs; ++run) {
      std::string error;
      auto ours = run_ours(url, out / "ours.bin", error);
      if (!ours) {
        std::cerr << "download failed: " << error << "\n";
        return 1;
      }
      std::printf("ours: %.2f s, %.2f CPU-s, %ju bytes\n", ours->seconds, ours->cpu, fs::file_size(out / "ours.bin"));
      fs::remove(out / "ours.bin");
    }
    return 0;
  }
  std::vector<double> curl_s, curl_cpu, ours_s, ours_cpu, rate_ratio, cpu_ratio;
  std::uintmax_t size = 0;
  std::printf("| run | load average | curl (s) | curl (MiB/s) | curl CPU (s) | ours (s) | ours (MiB/s) | ours CPU (s) | rate ours / curl | CPU ours / curl |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (int run = 1; run <= runs; ++run) {
    fs::path curl_file = out / "curl.bin", ours_file = out / "ours.bin";
    std::string load = load_average();
    auto curl = run_curl(url, curl_file);
    if (!curl) {
      std::cerr << "curl failed\n";
      return 1;
    }
    size = fs::file_size(curl_file);
    fs::remove(curl_file);
    std::string error;
    auto ours = run_ours(url, ours_file, error);
    if (!ours) {
      std::cerr << "download failed: " << error << "\n";
      return 1;
    }
    if (fs::file_size(ours_file) != size) {
      std::cerr << "download incomplete: " << fs::file_size(ours_file) << " of " << size << " bytes\n";
      return 1;
    }
    fs::remove(ours_file);
    double mib = static_cast<double>(size) / 1048576.0;
    rate_ratio.push_back(curl->seconds / ours->seconds);
    cpu_ratio.push_back(ours->cpu / curl->cpu);
    std::printf("| %d | %s | %.2f | %.0f | %.2f | %.2f | %.0f | %.2f | %.2f | %.2f |\n", run, load.c_str(),
                curl->seconds, mib / curl->seconds, curl->cpu, ours->seconds, mib / ours->seconds, ours->cpu,
                rate_ratio.back(), cpu_ratio.back());
    std::fflush(stdout);
    curl_s.push_back(curl->seconds);
    curl_cpu.push_back(curl->cpu);
    ours_s.push_back(ours->seconds);
    ours_cpu.push_back(ours->cpu);
  }
  double mib = static_cast<double>(size) / 1048576.0;
  std::printf("\n| %zu MiB, median of %d runs | time (s) | MiB/s | CPU (s) |\n|---|---|---|---|\n", size >> 20, runs);
  std::printf("| curl | %.2f | %.0f | %.2f |\n", median(curl_s), mib / median(curl_s), median(curl_cpu));
  std::printf("| ours | %.2f | %.0f | %.2f |\n", median(ours_s), mib / median(ours_s), median(ours_cpu));
  // Each run's pair saw about the same load: the ratios are the medians of the pairs'.
  std::printf("| ours / curl (median of the runs' ratios) | – | %.2f | %.2f |\n", median(rate_ratio),
              median(cpu_ratio));
  std::printf("\nthe transfer's log lines (run 1):\n");
  for (const auto& line : log_lines) std::printf("    %s\n", line.c_str());
  std::printf("\nload average after: %s; peak RSS of the benchmark: %ld KiB\n", load_average().c_str(), peak_rss_kib());
  return 0;
}
