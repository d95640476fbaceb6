// Picking one DASH video stream out of a play-address answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace velmora::bili_download {

using StreamRefs = std::vector<const Json*>;

// The entries' ids in array order (0 for an entry without one).
std::vector<std::int64_t> collect_stream_ids(const Json& streams);
StreamRefs collect_stream_refs(const Json& streams);
// Stable, ascending by id (an entry without id counts as 0).
void sort_streams_by_id(StreamRefs& refs);
// The first entry from *it on whose id (999 without one) is at most limit; *it is
// left just past it (at end when nothing qualifies).
const Json* find_stream_at_most(StreamRefs::const_iterator& it, StreamRefs::const_iterator end,
                                std::int32_t limit);
// "baseUrl" when it is a text, else "base_url" when it is a text.
std::optional<std::string> stream_base_url(const Json* entry);

struct StreamChoice {
  const Json* entry = nullptr;
  bool exact = false;  // false: the closest lower quality, or the first entry
};
// Exact id first (array order); else the highest id not above the request (the
// later of equal ids); else the first entry. streams must be a non-empty array.
StreamChoice choose_dash_stream(const Json& streams, std::int32_t requested);

}  // namespace velmora::bili_download
