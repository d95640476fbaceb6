// Collects the program's log lines during one test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace velmora::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines() const;         // standard output lines
  std::vector<std::string> error_lines() const;   // standard error lines
  bool contains(const std::string& fragment) const;  // in any line

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> out_, err_;
};

}  // namespace velmora::test
