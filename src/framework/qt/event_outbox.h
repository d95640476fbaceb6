// The events on their way to the windows' pages. Every message to a page costs the
// program and the page's renderer far more than the few bytes of an event: after a
// pause an event goes at once, and while more keep coming (a download's output lines)
// they go together, a message per window every `hold`. Each window gets its events in
// the order they were emitted.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace velmora::fw::qt {

class EventOutbox : public QObject {
 public:
  // send: a window's events, as name, payload, name, payload, …
  using Send = std::function<void(std::uint64_t window, const QStringList& events)>;
  EventOutbox(std::chrono::milliseconds hold, Send send, QObject* parent = nullptr);

  // The event is for that window; it goes with the others of the same emission.
  void add(std::uint64_t window, const QString& event, const QString& payload);
  // What was added goes now after a pause, else with the next message.
  void release();
  // What waits for the window goes now: before an answer to one of its pages, which
  // comes behind every event emitted before it.
  void send_now(std::uint64_t window);
  // The window's page went: what waits for it is for no page any more.
  void drop(std::uint64_t window) { waiting_.erase(window); }

 private:
  void send_all();
  Send send_;
  std::map<std::uint64_t, QStringList> waiting_;
  QTimer timer_;
};

}  // namespace velmora::fw::qt
