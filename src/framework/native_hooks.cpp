#include "framework/framework.h"

#include <map>

namespace velmora::fw {
namespace {
NativeWindowHooks& hooks() {
  static NativeWindowHooks h;
  return h;
}

struct Followers {
  std::mutex mutex;
  std::uint64_t next_key = 1;
  std::map<std::uint64_t, std::shared_ptr<const NativeWindowFollower>> by_key;
};
Followers& followers() {
  static Followers f;
  return f;
}
}  // namespace

// Set once before the loop runs and only read afterwards, so no lock is needed.
void set_native_window_hooks(NativeWindowHooks h) { hooks() = std::move(h); }
const NativeWindowHooks& native_window_hooks() { return hooks(); }

std::uint64_t add_native_window_follower(NativeWindowFollower follower) {
  auto& f = followers();
  std::lock_guard lock(f.mutex);
  std::uint64_t key = f.next_key++;
  f.by_key[key] = std::make_shared<const NativeWindowFollower>(std::move(follower));
  return key;
}

void remove_native_window_follower(std::uint64_t key) {
  auto& f = followers();
  std::lock_guard lock(f.mutex);
  f.by_key.erase(key);
}

void report_native_window_change(const NativeWindowChange& change) {
  std::vector<std::shared_ptr<const NativeWindowFollower>> now;
  {
    auto& f = followers();
    std::lock_guard lock(f.mutex);
    for (const auto& [key, follower] : f.by_key) now.push_back(follower);
  }
  // Outside the lock: a follower may remove itself meanwhile and still hear this one.
  for (const auto& follower : now)
    if (*follower) (*follower)(change);
}

}  // namespace velmora::fw
