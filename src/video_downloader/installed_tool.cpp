/*
 * Decides whether the installed yt-dlp may run, by comparing its present SHA-256 with the one in
 * the install record. hold_installed_tool is the entry point for a command about to run: it leaves
 * the checked file, still open, in the command, or a refusal text. The record is written by
 * write_install_record and read back under the same ownership check as the tool. release_version
 * stands apart and only parses text.
 */
#include "video_downloader/installed_tool.h"

#include <charconv>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/held_file.h"
#include "platform/json.h"
#include "platform/json_text.h"
#include "platform/known_folder.h"
#include "platform/log.h"
#include "video_downloader/release_check.h"
#include "video_downloader/tool_lookup.h"

namespace velmora::video_downloader {
namespace {

// A record is a line of JSON; anything larger is not one.
constexpr std::size_t kMaxRecordBytes = 4096;

// Upper-case digits are turned down because the digest is later compared as plain text.
bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char ch : text)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

// The installed copy opened for a run once it is what was installed; else why not.
Result<std::shared_ptr<const HeldFile>> check_installed_tool() {
  // Opened before anything is checked: ownership and digest are both read through this one handle,
  // so they concern the same file even if the path is replaced meanwhile.
  auto held = HeldFile::open(installed_tool_path());
  if (!held) return err("文件" + held.error());
  if (auto why = (*held)->not_ours()) return err("文件" + *why);
  auto record = read_install_record();
  if (!record) return err(record.error());
  auto digest = file_sha256(**held);
  if (!digest) return err("文件" + digest.error());
  if (*digest != record->sha256) return err("文件已被改动，与安装时校验的不一致");
  return std::move(held.value());
}

}  // namespace

std::filesystem::path install_record_path() { return known_folder::velmora_dir() / "yt-dlp.install.json"; }

Result<InstallRecord> read_install_record() {
  const auto path = install_record_path();
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and goes on to the
  // open below instead of being reported as a missing record.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    return err("没有安装时的校验记录（由旧版本安装）");
  }
  auto held = HeldFile::open(path);
  if (!held) return err("校验记录" + held.error());
  if (auto why = (*held)->not_ours()) return err("校验记录" + *why);
  std::string text;
  bool too_long = false;
  auto read = (*held)->read([&](std::string_view chunk) {
    // Once set, too_long stays set, so no later, smaller chunk is appended after a gap. With 4000
    // bytes held, a chunk of 200 makes 4200, over 4096, and is dropped.
    if (text.size() + chunk.size() > kMaxRecordBytes) too_long = true;
    if (!too_long) text.append(chunk);
  });
  if (!read) return err("校验记录无法读取: " + read.error());
  Json record = too_long ? Json() : Json::parse(text, nullptr, false);
  // Oversized text (a null value) and unparsable text (a discarded value) both fail is_object. The
  // order matters: get<std::string> throws on another type, so is_string comes first. An empty
  // version passes.
  if (!record.is_object() || !record.contains("sha256") || !record["sha256"].is_string() ||
      !is_sha256_hex(record["sha256"].get<std::string>()) || !record.contains("version") ||
      !record["version"].is_string()) {
    return err("校验记录无效");
  }
  return InstallRecord{record["sha256"].get<std::string>(), record["version"].get<std::string>()};
}

Status write_install_record(const InstallRecord& record) {
  Json text = {{"sha256", record.sha256}, {"version", record.version}};
  return atomic_file::write(install_record_path(), json::write_json(text) + "\n",
                            atomic_file::Access::OwnerOnly);
}

void hold_installed_tool(process::Command& command) {
  if (command.program != installed_tool_path()) return;
  auto held = check_installed_tool();
  if (held) {
    // The command now shares ownership of the open file, which keeps it open until the run.
    command.program_file = std::move(held.value());
    return;
  }
  log::line("[yt-dlp] 已安装的 yt-dlp 未通过检查，不予运行: " + held.error());
  command.refused = "已安装的 yt-dlp 未通过检查（" + held.error() + "），为安全起见不会运行它";
}

std::optional<std::vector<std::uint64_t>> release_version(std::string_view text) {
  std::vector<std::uint64_t> numbers;
  for (std::size_t at = 0;;) {
    std::uint64_t number = 0;
    // Unsigned from_chars takes no sign or space and reports overflow, so such texts give none, as
    // does a trailing dot. "2023.03.04" is read as 2023, 3 and 4: leading zeros vanish, and
    // versions can be compared number by number.
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), number);
    if (ec != std::errc() || end == text.data() + at) return std::nullopt;
    numbers.push_back(number);
    at = static_cast<std::size_t>(end - text.data());
    if (at == text.size()) break;
    if (text[at] != '.') return std::nullopt;
    ++at;
  }
  // A date at least: year, month, day.
  if (numbers.size() < 3) return std::nullopt;
  return numbers;
}

}  // namespace velmora::video_downloader
