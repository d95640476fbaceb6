// The untyped JSON value. nlohmann keeps unsigned, signed and float numbers apart.
#pragma once

#include <nlohmann/json.hpp>

namespace velmora {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace velmora
