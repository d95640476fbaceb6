// The application context the framework is built from, assembled once at start.
#pragma once

#include "framework/context.h"

namespace velmora::manifest {

// Product configuration, package information, the default window icon and the
// capability, together with the embedded front-end handed in.
fw::AppContext build_app_context(fw::AssetSet assets);

// The body of the context thread that start-up runs and joins at once
// (see context_thread.h): builds the context from the captured front-end table.
fw::AppContext run_app_context_builder(fw::AssetSet assets);

}  // namespace velmora::manifest
