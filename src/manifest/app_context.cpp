/*
 * Gathers the fixed descriptions of the manifest and the caller's front-end assets into one
 * AppContext; the assets are taken by value and moved on at each step.
 */
#include "manifest/app_context.h"

#include "manifest/manifest.h"

namespace velmora::manifest {

fw::AppContext build_app_context(fw::AssetSet assets) {
  return fw::AppContext{.product = product_config(),
                        .package = package_info(),
                        .assets = std::move(assets),
                        .default_icon = default_window_icon(),
                        .capability = default_capability()};
}

fw::AppContext run_app_context_builder(fw::AssetSet assets) {
  return build_app_context(std::move(assets));
}

}  // namespace velmora::manifest
