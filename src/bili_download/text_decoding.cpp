/*
 * Turns an answer body into UTF-8. The charset label is cut out of the Content-Type value, and a
 * byte-order mark in the body overrules it. Other encodings go through iconv under the name
 * decoder_name gives, while UTF-8 and labels iconv does not know end in utf8_repaired.
 */
#include "bili_download/text_decoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "bili_download/utf8_text.h"

namespace velmora::bili_download {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Labels the web treats as other encodings than their names say.
std::string decoder_name(const std::string& label) {
  // GBK contains GB2312, so text that keeps to the label decodes the same. Labels are compared
  // exactly and must already be lower case.
  if (label == "gb2312" || label == "gb_2312-80" || label == "x-gbk") return "GBK";
  if (label == "iso-8859-1" || label == "latin1" || label == "us-ascii" || label == "ascii")
    return "WINDOWS-1252";
  return label;
}

std::optional<std::string> decode_with(std::string_view body, const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  // An unknown name is the only cause of an empty result; bad bytes are replaced below instead.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char buf[4096];
  char* in = const_cast<char*>(body.data());
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* o = buf;
    std::size_t o_left = sizeof buf;
    std::size_t rc = iconv(cd, &in, &in_left, &o, &o_left);
    // iconv moves the pointers even when it fails, so what it converted is kept before the error
    // is looked at.
    out.append(buf, static_cast<std::size_t>(o - buf));
    if (rc == static_cast<std::size_t>(-1)) {
      // Only the output buffer was full: the next pass empties it and goes on from where the input
      // stopped.
      if (errno == E2BIG) continue;
      // An invalid or cut-off sequence: one replacement character per byte skipped.
      out += "\xEF\xBF\xBD";
      ++in;
      --in_left;
      // Puts the decoder back into its initial shift state before the next byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::optional<std::string> content_type_charset(std::string_view content_type) {
  std::string ct = lower(content_type);
  auto pos = ct.find("charset=");
  if (pos == std::string::npos) return std::nullopt;
  // 8 is the length of "charset=". From text/html; charset="GBK"; x=1 this leaves "gbk"; x=1, the
  // cut at the semicolon leaves "gbk", and without its quotes the result is gbk.
  std::string value = ct.substr(pos + 8);
  value = value.substr(0, value.find(';'));
  value.erase(std::remove_if(value.begin(), value.end(),
                             [](char c) { return c == '"' || c == '\'' || c == ' '; }),
              value.end());
  if (value.empty()) return std::nullopt;
  return value;
}

std::string decode_body_text(std::string_view body, std::optional<std::string> charset) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return utf8_repaired(body.substr(3));
  // The mark tells the byte order and is not part of the text: FF FE 41 00 gives "A".
  if (body.substr(0, 2) == "\xFF\xFE") return decode_with(body.substr(2), "UTF-16LE").value();
  if (body.substr(0, 2) == "\xFE\xFF") return decode_with(body.substr(2), "UTF-16BE").value();
  if (charset) {
    std::string name = decoder_name(*charset);
    if (name != "utf-8" && name != "utf8") {
      if (auto text = decode_with(body, name)) return *text;
    }
  }
  return utf8_repaired(body);
}

}  // namespace velmora::bili_download
