/*
 * Joins the embedded files and the script hashes into one asset set.
 */
#include "frontend_assets.h"

namespace velmora::frontend {

fw::AssetSet asset_set() { return fw::AssetSet(embedded_files(), script_hashes()); }

}  // namespace velmora::frontend
