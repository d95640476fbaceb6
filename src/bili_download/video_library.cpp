/*
 * Lists the videos in the downloads folder and opens or deletes them on request. The scan rebuilds
 * each record from the file alone: title, id, bvid and quality come from its name, size and time
 * from its metadata. Opening and deleting take a path from the caller and go through
 * file_inside_downloads first, then work on the resolved path it returns.
 */
#include "bili_download/video_library.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>

#include "bili_download/quality.h"
#include "platform/async_runtime.h"
#include "platform/endpoints.h"
#include "platform/json_text.h"
#include "platform/process.h"
#include "platform/utf8.h"

namespace velmora::bili_download {
namespace {

namespace fs = std::filesystem;

bool accepted_extension(const fs::path& name) {
  std::string ext = name.extension().string();
  // Drops both a name without an extension and one that ends in a bare dot.
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "mp4" || ext == "flv" || ext == "mkv" || ext == "avi";
}

std::optional<std::int32_t> read_i32(const std::string& text) {
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  // Refuses an empty text or a lone sign. At most 11 digits also means that std::stoll cannot
  // overflow, so the range check below decides: 2147483648 has only 10 digits and is refused
  // there.
  if (i == text.size() || text.size() - i > 11) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  long long n = std::stoll(text);
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(n);
}

// Trailing slashes of the configured host are removed, so that exactly one separates it from the
// path.
std::string cover_address() {
  std::string host = endpoints::get("placeholder_image");
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/280x157/FB7299/FFFFFF?text=Video";
}

}  // namespace

std::string serialize_downloaded_videos(const std::vector<DownloadedVideo>& videos) {
  std::string out = "[";
  for (std::size_t i = 0; i < videos.size(); ++i) {
    const auto& v = videos[i];
    if (i) out += ',';
    out += "{\"id\":" + json::quote(v.id) + ",\"bvid\":" + json::quote(v.bvid) +
           ",\"title\":" + json::quote(v.title) + ",\"cover\":" + json::quote(v.cover) +
           ",\"quality_label\":" + json::quote(v.quality_label) +
           ",\"file_path\":" + json::quote(v.file_path) +
           ",\"download_time\":" + json::quote(v.download_time) +
           ",\"file_size\":" + json::quote(v.file_size) + "}";
  }
  return out + "]";
}

std::string file_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* units[] = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stops at TB, the last unit, whatever the size. 1572864 bytes start as 1536 KB, are divided
  // once more and give "1.50 MB".
  while (x >= 1024.0 && unit < 3) {
    x /= 1024.0;
    ++unit;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %s", x, units[unit]);
  return buf;
}

std::string download_time_text(fs::file_time_type modified) {
  auto system = std::chrono::file_clock::to_sys(modified);
  // A time before the 1970 epoch is shown as unknown rather than as a date.
  if (system < std::chrono::system_clock::time_point{}) return "未知时间";
  std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(system));
  // localtime_r fills this local struct, so threads do not share a result as they would with
  // localtime. The text is in the machine's time zone.
  std::tm local{};
  if (!localtime_r(&t, &local)) return "未知时间";
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return buf;
}

std::string library_quality_label(const std::string& title) {
  // The last underscore counts, because the title may hold others: "BV1_my_clip_80" gives code 80.
  // A suffix that is no number, as in "BV1_my_clip", falls back to 64, while a title without an
  // underscore has no known quality.
  auto cut = title.rfind('_');
  if (cut == std::string::npos) return "未知清晰度";
  std::int64_t code = read_i32(title.substr(cut + 1)).value_or(64);
  return download_quality_label(code).value_or("未知清晰度");
}

Result<std::vector<DownloadedVideo>> scan_downloaded_videos(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return err("读取下载目录失败: " + ec.message());
  struct Found {
    DownloadedVideo video;
    fs::file_time_type modified;
  };
  std::vector<Found> found;
  const std::string cover = cover_address();
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return err("读取目录项失败: " + ec.message());
    fs::path name = it->path().filename();
    fs::path path = folder / name;
    std::error_code kind_ec;
    // An entry whose type cannot be read is skipped like a folder, and the scan goes on.
    if (!fs::is_regular_file(path, kind_ec)) continue;
    if (!accepted_extension(name)) continue;

    DownloadedVideo v;
    std::string stem = name.stem().string();
    // The name ends up in JSON text, so a stem that is not valid UTF-8 is replaced by a
    // placeholder.
    v.title = stem.empty() || !is_valid_utf8(stem) ? "未知视频" : stem;
    v.id = v.title;
    // "BV1_clip_80" gives "BV1". Without an underscore, find returns npos and the whole title is
    // taken.
    v.bvid = v.title.substr(0, v.title.find('_'));
    v.quality_label = library_quality_label(v.title);
    v.cover = cover;
    v.file_path = path.string();

    std::error_code meta_ec;
    auto size = fs::file_size(path, meta_ec);
    // Unlike an unreadable type, unreadable metadata fails the whole scan, for instance when the
    // file disappears after the check above.
    if (meta_ec) return err("读取文件元数据失败: " + meta_ec.message());
    auto modified = fs::last_write_time(path, meta_ec);
    if (meta_ec) return err("读取文件元数据失败: " + meta_ec.message());
    v.file_size = file_size_text(size);
    v.download_time = download_time_text(modified);
    found.push_back({std::move(v), modified});
  }
  // A failed increment makes the iterator equal to end and leaves the loop, so the error has to be
  // checked here too; otherwise a cut-off list would pass for a complete one.
  if (ec) return err("读取目录项失败: " + ec.message());
  // Newest first; files with equal times keep the order of the listing. The raw time is compared
  // because the text stops at minutes.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.modified > b.modified; });
  std::vector<DownloadedVideo> videos;
  for (auto& f : found) videos.push_back(std::move(f.video));
  return videos;
}

Result<fs::path> file_inside_downloads(const std::string& file_path, const fs::path& folder) {
  std::error_code ec;
  // canonical resolves links and ".." and needs the file to exist, so the comparison below sees
  // real locations and a missing file fails here.
  fs::path file = fs::canonical(file_path, ec);
  if (ec) return err(ec.message());
  fs::path root = fs::canonical(folder, ec);
  if (ec) return err(ec.message());
  auto f = file.begin(), r = root.begin();
  // Compared by whole path components, not as text: with the root /a/downloads, the file
  // /a/downloads2/x differs at the second name, though its text begins the same.
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *f != *r) return err(kOutsideDownloadsText);
  if (f == file.end()) return err(kOutsideDownloadsText);  // the folder itself
  return file;
}

Status open_video_folder(const std::string& file_path, const fs::path& folder) {
  fs::path given(file_path);
  // Neither an empty path nor a bare root has a containing folder to show.
  if (file_path.empty() || given == given.root_path()) return err("无法获取文件夹路径");
  auto file = file_inside_downloads(file_path, folder);
  if (!file) return err("打开文件夹失败: " + file.error());
  process::Command opener_command{endpoints::get("file_opener"), {file->parent_path().string()}};
  opener_command.outlives_program = true;  // the folder window stays when the program ends
  auto child = process::Child::spawn(opener_command, [](const std::string&) {}, [](const std::string&) {});
  if (!child) return err("打开文件夹失败: " + child.error());
  // The opener is not waited for by the command; a worker reaps it.
  std::shared_ptr<process::Child> opener = std::move(child).value();
  // The captured pointer keeps the child object alive until wait() returns, after this function
  // has long finished.
  runtime::spawn([opener] { opener->wait(); });
  return {};
}

Status delete_video_file(const std::string& file_path, const fs::path& folder) {
  auto file = file_inside_downloads(file_path, folder);
  if (!file) return err("删除文件失败: " + file.error());
  std::error_code ec;
  // fs::remove would also delete an empty folder, so folders are refused first.
  if (fs::is_directory(*file, ec)) return err("删除文件失败: 不能删除文件夹");
  // remove returns false without an error when the file is already gone, so both results are
  // tested.
  if (!fs::remove(*file, ec) || ec) return err("删除文件失败: " + ec.message());
  return {};
}

}  // namespace velmora::bili_download
