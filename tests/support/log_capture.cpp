/*
 * Routes log output into two lists for as long as the object lives; the sink and the readers share
 * one mutex, and the line readers return copies.
 */
#include "support/log_capture.h"

#include "platform/log.h"

namespace velmora::test {

LogCapture::LogCapture() {
  log::set_sink([this](bool is_error, std::string_view text) {
    std::lock_guard lock(mutex_);
    (is_error ? err_ : out_).emplace_back(text);
  });
}

// The sink captured `this`, so it is replaced before the lists and mutex go away.
LogCapture::~LogCapture() { log::set_sink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::vector<std::string> LogCapture::error_lines() const {
  std::lock_guard lock(mutex_);
  return err_;
}

bool LogCapture::contains(const std::string& fragment) const {
  std::lock_guard lock(mutex_);
  for (const auto* v : {&out_, &err_})
    for (const auto& l : *v)
      if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace velmora::test
