#include "framework/framework.h"

namespace velmora::fw {
namespace {
NativeWindowHooks& hooks() {
  static NativeWindowHooks h;
  return h;
}
}  // namespace

// Set once before the loop runs and only read afterwards, so no lock is needed.
void set_native_window_hooks(NativeWindowHooks h) { hooks() = std::move(h); }
const NativeWindowHooks& native_window_hooks() { return hooks(); }

}  // namespace velmora::fw
