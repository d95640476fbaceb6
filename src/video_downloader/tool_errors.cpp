#include "video_downloader/tool_errors.h"

#include <string>
#include <vector>

#include "video_downloader/text.h"

namespace velmora::video_downloader {
namespace {

struct ErrorRow {
  // Whole phrases the tool prints for the cause, found anywhere.
  std::vector<std::string_view> phrases;
  // Found only as whole words: no letter or digit just before or after.
  std::vector<std::string_view> words;
  const char* message;
};

// The site's reason often comes with its own hint to sign in ("Private video. Sign
// in if you've been granted access to this video", "Sign in to confirm your age"):
// a phrase naming the cause outranks the login row's words.
const std::vector<ErrorRow>& error_rows() {
  static const std::vector<ErrorRow> rows = {
      {{"Unsupported URL"}, {}, "不支持的链接格式。请检查链接是否正确，或该网站需要登录才能访问。"},
      {{"HTTP Error 403"}, {"Forbidden"}, "访问被拒绝（403）。该网站可能需要登录或启用了反爬机制。"},
      {{"HTTP Error 404"}, {"Not Found"}, "视频不存在（404）。请检查链接是否正确。"},
      {{"only available for registered users"},
       {"Sign in", "login", "cookie", "cookies"},
       "该视频需要登录才能访问。请尝试其他视频或使用浏览器 cookies。"},
      {{"Private video", "video is private"}, {}, "该视频是私密的，无法访问。"},
      {{"available in your country"}, {"geo", "region", "unavailable"}, "该视频在您所在地区不可用（地区限制）。"},
      {{"confirm your age", "age-restricted", "age restricted"}, {"age", "restricted"}, "该视频有年龄限制。"},
  };
  return rows;
}

bool word_char(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool has_word(std::string_view text, std::string_view word) {
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    auto end = at + word.size();
    if ((at == 0 || !word_char(text[at - 1])) && (end == text.size() || !word_char(text[end])))
      return true;
  }
  return false;
}

// The line the tool printed its error on, else the first line. The tool starts a
// line over with a carriage return as a terminal would ("ERROR: \r[download] Got
// error: ..."): a line holding only "ERROR:" goes on in the next one.
std::string error_line(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0; begin < text.size();) {
    auto end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    if (end > begin) lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("ERROR:", 0) != 0) continue;
    std::string line(lines[i]);
    if (trim_unicode(line) == "ERROR:" && i + 1 < lines.size()) line += lines[i + 1];
    return line;
  }
  return lines.empty() ? std::string() : std::string(lines.front());
}

bool is_advice(std::string_view sentence) {
  for (std::string_view opening : {"please report this issue", "Please report this issue",
                                   "Confirm you are on the latest version"})
    if (sentence.substr(0, opening.size()) == opening) return true;
  // A hint to pass the tool one of its own options ("Use --list-formats ...",
  // "... provide the path using --ffmpeg-location", "... using  yt-dlp -U").
  for (std::size_t at = sentence.find("--"); at != std::string_view::npos; at = sentence.find("--", at + 2))
    if ((at == 0 || sentence[at - 1] == ' ') && at + 2 < sentence.size() &&
        ((sentence[at + 2] >= 'a' && sentence[at + 2] <= 'z') || (sentence[at + 2] >= 'A' && sentence[at + 2] <= 'Z')))
      return true;
  return sentence.find("yt-dlp -U") != std::string_view::npos;
}

}  // namespace

std::string without_advice(std::string_view line) {
  // A sentence begins after ". ", "; ", "! " or "? " (and the blanks that follow).
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    if (std::string_view(".;!?").find(line[i]) == std::string_view::npos || line[i + 1] != ' ') continue;
    std::size_t start = line.find_first_not_of(' ', i + 1);
    if (start == std::string_view::npos || !is_advice(line.substr(start))) continue;
    std::string_view reason = line.substr(0, line[i] == ';' ? i : i + 1);
    return std::string(reason);
  }
  return std::string(line);
}

std::optional<std::string> ytdlp_error_sentence(std::string_view text) {
  for (const auto& row : error_rows())
    for (auto phrase : row.phrases)
      if (text.find(phrase) != std::string_view::npos) return row.message;
  for (const auto& row : error_rows())
    for (auto word : row.words)
      if (has_word(text, word)) return row.message;
  return std::nullopt;
}

std::string map_ytdlp_error(std::string_view stderr_bytes) {
  std::string text = utf8_lossy(stderr_bytes);
  if (auto sentence = ytdlp_error_sentence(text)) return *sentence;
  return "解析失败: " + (text.empty() ? std::string("未知错误") : without_advice(first_line(text)));
}

std::string download_failure_text(std::string_view stderr_bytes) {
  std::string text = trim_unicode(utf8_lossy(stderr_bytes));
  if (text.empty()) return "下载失败";
  return "下载失败: " + ytdlp_error_sentence(text).value_or(without_advice(error_line(text)));
}

}  // namespace velmora::video_downloader
