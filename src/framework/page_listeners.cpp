/*
 * Keeps, for each event, the set of handler ids listening, so a repeated start changes nothing and
 * an unknown end is ignored.
 */
#include "framework/page_listeners.h"

namespace velmora::fw {

void PageListeners::change(const std::string& event, std::uint64_t handler, bool listening) {
  if (listening) {
    by_event_[event].insert(handler);
    return;
  }
  auto it = by_event_.find(event);
  if (it == by_event_.end()) return;
  it->second.erase(handler);
  if (it->second.empty()) by_event_.erase(it);
}

const std::set<std::uint64_t>& PageListeners::handlers(const std::string& event) const {
  // Static, so the returned reference stays valid when the event has no entry.
  static const std::set<std::uint64_t> none;
  auto it = by_event_.find(event);
  return it == by_event_.end() ? none : it->second;
}

}  // namespace velmora::fw
