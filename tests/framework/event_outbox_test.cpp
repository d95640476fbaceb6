#include "framework/qt/event_outbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

using velmora::fw::qt::EventOutbox;

namespace {

void qt_application() {
  static int argc = 1;
  static char name[] = "event_outbox_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Runs the event loop until `done`, for at most a minute.
bool run_until(const std::function<bool()>& done) {
  QDeadlineTimer deadline(std::chrono::minutes(1));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

struct Sent {
  std::uint64_t window;
  QStringList events;
  bool operator==(const Sent&) const = default;
};

class Outbox : public ::testing::Test {
 protected:
  void SetUp() override { qt_application(); }
  // Whether the outbox holds what comes (its timer runs).
  bool holding() { return outbox.findChild<QTimer*>()->isActive(); }

  std::vector<Sent> sent;
  EventOutbox outbox{std::chrono::milliseconds(50),
                     [this](std::uint64_t window, const QStringList& events) { sent.push_back({window, events}); }};
};

}  // namespace

// After a pause an event goes at once, a message per window; what follows while they keep
// coming waits and goes together, each window's in the order it came; once a whole hold
// passed without one, the next goes at once again and the outbox no longer wakes.
TEST_F(Outbox, AfterAPauseAtOnceThenTogetherInOrder) {
  outbox.add(1, "tick", "0");
  outbox.add(2, "tick", "0");
  outbox.release();
  ASSERT_EQ(sent, (std::vector<Sent>{{1, {"tick", "0"}}, {2, {"tick", "0"}}}));

  for (int n = 1; n <= 3; ++n) {
    outbox.add(1, "tick", QString::number(n));
    outbox.release();
  }
  outbox.add(2, "other", "{\"a\":1}");
  outbox.release();
  EXPECT_EQ(sent.size(), 2u);
  ASSERT_TRUE(run_until([&] { return sent.size() == 4; }));
  EXPECT_EQ(sent[2], (Sent{1, {"tick", "1", "tick", "2", "tick", "3"}}));
  EXPECT_EQ(sent[3], (Sent{2, {"other", "{\"a\":1}"}}));

  ASSERT_TRUE(run_until([&] { return !holding(); }));
  EXPECT_EQ(sent.size(), 4u);
  outbox.add(1, "tick", "4");
  outbox.release();
  EXPECT_EQ(sent.back(), (Sent{1, {"tick", "4"}}));
}

// Before an answer to a window's page, what waits for that window goes at once (the others'
// keeps waiting); a window whose page went gets none of what waited for it.
TEST_F(Outbox, AnAnswerTakesItsWindowsEventsAlongAndAPageThatWentGetsNone) {
  outbox.add(1, "tick", "0");
  outbox.release();
  outbox.add(1, "tick", "1");
  outbox.add(2, "tick", "1");
  outbox.add(3, "tick", "1");
  outbox.release();
  outbox.send_now(2);
  outbox.send_now(2);
  outbox.drop(3);
  ASSERT_EQ(sent, (std::vector<Sent>{{1, {"tick", "0"}}, {2, {"tick", "1"}}}));
  ASSERT_TRUE(run_until([&] { return !holding(); }));
  EXPECT_EQ(sent, (std::vector<Sent>{{1, {"tick", "0"}}, {2, {"tick", "1"}}, {1, {"tick", "1"}}}));
}
