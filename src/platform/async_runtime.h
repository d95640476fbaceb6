// The async runtime: worker threads for asynchronous commands and detached tasks.
// Any number of tasks may be in flight; a task that blocks (a download, a sleep)
// gets a thread of its own so it never starves the others.
#pragma once

#include <functional>

namespace velmora::runtime {

void spawn(std::function<void()> task);

// Blocks until every task spawned so far has finished (tests).
void wait_idle();

}  // namespace velmora::runtime
