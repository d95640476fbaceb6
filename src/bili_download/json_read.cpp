/*
 * Reads a JSON string without converting: a number, null or object gives none.
 */
#include "bili_download/json_read.h"

namespace velmora::bili_download {

std::optional<std::string> json_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace velmora::bili_download
