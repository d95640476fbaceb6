// Service Workers in the profile's folder on disk. The program lets none register
// (request_guard.cpp); one that an earlier build let in would still answer our pages'
// navigations to its site, so at start, before the engine opens the folder, every worker's
// registration and script go. The rest of the folder is the pages' own and stays: local
// storage, IndexedDB, cookies, the Cache Storage of pages.
#pragma once

#include <QString>
#include <filesystem>

#include "platform/result.h"

namespace velmora::fw::qt {

// Removes every Service Worker's registration and script from a profile folder: true when
// there were any, the error that kept one. A "Service Worker" that is no folder of its own
// (a link elsewhere) is left alone: nothing outside the profile is touched.
Result<bool> remove_service_workers(const std::filesystem::path& folder);

// The same in the folder of the named profile, where Qt keeps it unless told otherwise
// (below the application's data location, in "QtWebEngine/<name>"), saying so when there
// were any or one stayed. Before the profile is made: the engine reads the registrations
// soon after.
void forget_service_workers(const QString& storage_name);

}  // namespace velmora::fw::qt
