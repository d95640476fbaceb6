// File names made from outside text (a video's title): what may not stand in a name
// on disk, and placing a finished file under a new name without replacing another.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora::disk_names {

// The text without control characters (C0, DEL, C1): those that part words (tab,
// line breaks, NEL) become a blank, the rest go. Bytes that start no character stay
// as they are.
std::string without_control_characters(std::string_view text);

// A stem that shows in a folder: leading full stops go (".", ".." and ".name"
// would be hidden or name no file), with the white space they uncover; fallback
// when nothing is left.
std::string visible_stem(std::string_view stem, std::string_view fallback);

// Renames from to to unless an entry named to exists: false then, and nothing
// moved. An error text when the rename fails otherwise.
Result<bool> move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velmora::disk_names
