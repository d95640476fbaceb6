/*
 * Queues events per window and hands them to send_ in batches. add() only stores; release(),
 * called once an emission's events are added, sends everything if the timer is idle and starts it,
 * and while it runs its ticks send what has gathered since. send_now() empties one window's queue
 * ahead of that rhythm and leaves the timer alone. An event that is added without a later
 * release() waits for a tick of a running timer or a send_now().
 */
#include "framework/qt/event_outbox.h"

#include <utility>

namespace velmora::fw::qt {

EventOutbox::EventOutbox(std::chrono::milliseconds hold, Send send, QObject* parent)
    : QObject(parent), send_(std::move(send)), timer_(this) {
  // The timer repeats until a tick finds nothing. With a hold of 50 ms, say, and events at 0, 10
  // and 30 ms, the first goes at 0, the other two together at 50, and the tick at 100 stops the
  // timer, so an event at 120 goes at once.
  timer_.setInterval(hold);
  // Sends what came meanwhile; once nothing came, the next event goes at once again.
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    if (waiting_.empty()) {
      timer_.stop();
      return;
    }
    send_all();
  });
}

void EventOutbox::add(std::uint64_t window, const QString& event, const QString& payload) {
  // The name and its payload go in as a pair, because the receiver reads the list two by two; a
  // lone string would shift every pair after it.
  waiting_[window] << event << payload;
}

void EventOutbox::release() {
  // While the timer runs the events stay queued for its next tick, which is what holds a window to
  // one message per interval.
  if (waiting_.empty() || timer_.isActive()) return;
  send_all();
  timer_.start();
}

void EventOutbox::send_now(std::uint64_t window) {
  auto it = waiting_.find(window);
  if (it == waiting_.end()) return;
  // The list is moved out and its entry erased before send_ runs, so a send_ that adds events for
  // the same window starts a new list instead of changing the one being sent.
  QStringList events = std::move(it->second);
  waiting_.erase(it);
  send_(window, events);
}

void EventOutbox::send_all() {
  // The whole map is swapped for an empty one first: events added from within send_ land in the
  // new map and cannot disturb this loop.
  auto waiting = std::exchange(waiting_, {});
  for (const auto& [window, events] : waiting) send_(window, events);
}

}  // namespace velmora::fw::qt
