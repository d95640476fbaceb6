// Hosts of remote services and other network settings, kept in one place.
// Built-in defaults, overridden at run time by an optional "endpoints.json" in the
// "Velmora" data folder (an object: key -> text, or key -> list of texts).
// A bad file is logged and ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora::endpoints {

// The text value of a key (its default when endpoints.json does not set it).
// An unknown key is a programming fault and aborts.
std::string get(std::string_view key);
// A list value (a text value reads as a one-element list).
std::vector<std::string> list(std::string_view key);

// Forget what was read; the next lookup reads endpoints.json again (tests).
void reload();

}  // namespace velmora::endpoints
