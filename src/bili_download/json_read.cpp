#include "bili_download/json_read.h"

#include <limits>

namespace velmora::bili_download {

const Json& member(const Json& value, std::string_view key) {
  static const Json null_value;
  if (!value.is_object()) return null_value;
  auto it = value.find(key);
  return it == value.end() ? null_value : *it;
}

std::optional<std::int64_t> json_int(const Json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> json_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

bool answer_ok(const Json& answer) { return json_int(member(answer, "code")) == 0; }

std::string answer_message(const Json& answer) {
  return json_text(member(answer, "message")).value_or("未知错误");
}

}  // namespace velmora::bili_download
