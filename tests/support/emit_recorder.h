// An application handle that only records what is emitted, in order.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/bare_app.h"

namespace velmora::test {

class EmitRecorder : public BareApp {
 public:
  // Every emit() call's event name and payload text, oldest first.
  std::vector<std::pair<std::string, std::string>> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  void emit(const std::string& event, const std::string& payload_json) override {
    std::lock_guard lock(mutex_);
    emitted_.emplace_back(event, payload_json);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> emitted_;
};

}  // namespace velmora::test
