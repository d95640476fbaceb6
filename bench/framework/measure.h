// What both benchmark programs print: when the page's load event came (wall
// clock, nanoseconds) and, 10 s later, the resident memory of the program and
// every process it started (the web engine's), in KiB.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace velmora::bench {

inline void print_loaded() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::printf("LOADED %lld\n", static_cast<long long>(ns));
  std::fflush(stdout);
}

// VmRSS of this process and all its descendants.
inline long resident_kib() {
  std::map<int, int> parent;
  std::map<int, long> rss;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    int pid = std::stoi(name);
    while (std::getline(status, line)) {
      std::istringstream in(line);
      std::string key;
      in >> key;
      if (key == "PPid:") in >> parent[pid];
      if (key == "VmRSS:") in >> rss[pid];
    }
  }
  long total = 0;
  for (const auto& [pid, kib] : rss) {
    for (int p = pid; p > 1; p = parent.count(p) ? parent[p] : 0) {
      if (p == ::getpid()) {
        total += kib;
        break;
      }
    }
  }
  return total;
}

inline void print_resident() {
  std::printf("RSS %ld\n", resident_kib());
  std::fflush(stdout);
}

}  // namespace velmora::bench
