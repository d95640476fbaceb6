/*
 * Chooses one stream entry by id through pointers into the caller's JSON array, copying no entry.
 * The array must therefore outlive every StreamRefs and StreamChoice made from it and stay
 * unmodified meanwhile.
 */
#include "bili_download/stream_choice.h"

#include <algorithm>

#include "bili_download/json_read.h"

namespace velmora::bili_download {
namespace {
// The fallback is the caller's choice: 0 sorts an entry without id lowest, while 999 keeps it from
// passing an ordinary limit.
std::int64_t id_or(const Json* entry, std::int64_t fallback) {
  return as_int64(member(*entry, "id")).value_or(fallback);
}
}  // namespace

std::vector<std::int64_t> collect_stream_ids(const Json& streams) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : streams) ids.push_back(id_or(&entry, 0));
  return ids;
}

StreamRefs collect_stream_refs(const Json& streams) {
  StreamRefs refs;
  for (const auto& entry : streams) refs.push_back(&entry);
  return refs;
}

void sort_streams_by_id(StreamRefs& refs) {
  std::stable_sort(refs.begin(), refs.end(),
                   [](const Json* a, const Json* b) { return id_or(a, 0) < id_or(b, 0); });
}

const Json* find_stream_at_most(StreamRefs::const_iterator& it, StreamRefs::const_iterator end,
                                std::int32_t limit) {
  while (it != end) {
    // The iterator moves before the test, so a caller can resume behind the entry returned.
    const Json* entry = *it++;
    if (id_or(entry, 999) <= static_cast<std::int64_t>(limit)) return entry;
  }
  return nullptr;
}

std::optional<std::string> stream_base_url(const Json* entry) {
  if (!entry) return std::nullopt;
  if (auto url = json_text(member(*entry, "baseUrl"))) return url;
  return json_text(member(*entry, "base_url"));
}

StreamChoice choose_dash_stream(const Json& streams, std::int32_t requested) {
  for (const auto& entry : streams)
    if (id_or(&entry, 0) == requested) return {&entry, true};
  StreamRefs refs = collect_stream_refs(streams);
  sort_streams_by_id(refs);
  // Descending order makes the first fit the highest: for ids 32, 80, 64 and a request of 74, 80
  // is passed over and 64 is taken.
  std::reverse(refs.begin(), refs.end());
  auto it = std::as_const(refs).begin();
  if (const Json* found = find_stream_at_most(it, refs.cend(), requested)) return {found, false};
  // Reached when every id is above the request, such as 16 against 32 and 64.
  return {&streams.front(), false};
}

}  // namespace velmora::bili_download
