// The work folders of DASH runs ("<downloads>/temp/<task id>"). Two runs of one
// task id share the folder's name, and a stopped run notices its stop only at
// its next look: each folder therefore belongs to the run that claimed it last,
// and only that run may remove it, so that a stopped run never takes away what a
// newer run of the same id is writing into.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/result.h"

namespace velmora::bili_download {

using WorkClaim = std::uint64_t;

// Creates the folder with its missing parents (an existing one is fine) and makes
// the caller its owner. The error is the system's text.
Result<WorkClaim> claim_work_folder(const std::filesystem::path& folder);

// Gives the folder up: removes it with its content when remove is set and the
// claim still owns it. A claim that a newer one replaced leaves it alone.
void release_work_folder(const std::filesystem::path& folder, WorkClaim claim, bool remove);

}  // namespace velmora::bili_download
