// Which events the pages of one window listen to, by the handler each listens with:
// an event goes to a window only while one of its handlers listens for it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace velmora::fw {

class PageListeners {
 public:
  // A handler of the window's pages started (listening) or ended listening.
  void change(const std::string& event, std::uint64_t handler, bool listening);
  bool hears(const std::string& event) const { return by_event_.count(event) > 0; }
  // The handlers listening for the event, by id; empty when none is.
  const std::set<std::uint64_t>& handlers(const std::string& event) const;
  // The window's pages went (a new page took the window): none listens.
  void clear() { by_event_.clear(); }

 private:
  // No empty set: an event is here while a handler listens for it.
  std::map<std::string, std::set<std::uint64_t>> by_event_;
};

}  // namespace velmora::fw
