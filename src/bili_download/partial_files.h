// What an unfinished download keeps in the downloads folder, and the sweep of what
// a program that ended in the middle of one left there.
#pragma once

#include <filesystem>

namespace velmora::bili_download {

// "<output>.<n>.part", n unique within the process: where a single-file run writes
// until its stream is whole, so that two runs of one output name never share it.
std::filesystem::path transfer_file(const std::filesystem::path& output);

// "<downloads>/temp": the folder of the DASH runs' work folders.
std::filesystem::path work_folders_dir(const std::filesystem::path& downloads_dir);

// Removes the transfer files of the downloads folder ("…_<quality>.mp4.<n>.part") and
// every work folder under temp/, leaving the rest alone (the other downloader's files
// and the user's). The manager runs it as it is made, before any run of this process
// can have started: all it finds is left by a program that ended mid-download, and
// neither takes a name nor stays.
void remove_leftovers(const std::filesystem::path& downloads_dir);

}  // namespace velmora::bili_download
