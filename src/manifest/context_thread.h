// Start-up builds the application context on a thread of its own with an 8 MiB
// stack and waits for it at once; the context is large to build and the main
// thread's stack is not ours to size.
#pragma once

#include <cstddef>
#include <functional>

#include "framework/context.h"

namespace velmora::manifest {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// run_app_context_builder(assets) on the context thread. Ends the process with exit
// code 101 when it cannot: after "unable to create thread with 8MiB stack" on
// standard error when the thread cannot be created, after a line saying that the
// generated context failed during creation when building fails inside the thread.
fw::AppContext build_context_on_big_stack(fw::AssetSet assets);

// The same for any builder body.
fw::AppContext run_on_context_thread(std::function<fw::AppContext()> body);

}  // namespace velmora::manifest
