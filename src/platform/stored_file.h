// What stands where one of the program's stored files belongs. A pipe, a device or
// a socket there is no file the program could ever read: opening it would wait for
// a writer, or read without end. It is moved aside, kept for the user to look at,
// and the program goes on as without the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::stored_file {

// "不是普通文件" when what stands at path (links followed) is a pipe, a device or a
// socket; none for a regular file, a folder or nothing at all. Never opens it.
std::optional<std::string> not_a_file(const std::filesystem::path& path);

// Renames path to "<path>.corrupt" (".corrupt.2" and on when taken), never over
// what is already there, and logs "<what>无法使用（<reason>），已移至: <aside>", or
// "…，无法移开: <cause>" when it stays.
void set_aside(const std::filesystem::path& path, std::string_view what, std::string_view reason);

// Both at once: true when something that is no file stood at path.
bool set_aside_if_not_a_file(const std::filesystem::path& path, std::string_view what);

}  // namespace velmora::stored_file
