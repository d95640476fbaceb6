// The task records' JSON, the task table's rules and the progress writers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "bili_download/progress.h"
#include "bili_download/task_record.h"
#include "bili_download/task_table.h"
#include "platform/async_runtime.h"
#include "platform/clock.h"

namespace velmora::bili_download {
namespace {

using Kind = BiliDownloadStatus::Kind;

// Each row pins an edge of the number format: 0.00001 still has a point while 0.000001 turns into
// 1e-6, and 1e15 keeps all its digits while 1e16 becomes 1e+16. Whole numbers keep ".0". NaN and
// the infinities have no JSON number form, so they give null.
TEST(ProgressField, WritesShortestDigitsWithPointOrExponent) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0.0"},        {-1.0, "-1.0"},         {45.5, "45.5"},
      {99.0, "99.0"},      {100.0, "100.0"},       {33.333333333333336, "33.333333333333336"},
      {0.1, "0.1"},        {0.00001, "0.00001"},   {0.000001, "1e-6"},
      {0.0000015, "1.5e-6"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"},
      {1.5e17, "1.5e+17"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(serialize_progress_field(c.value), std::string("\"progress\":") + c.text) << c.text;
}

// The whole text is compared, so a moved key, an added space or a changed default fails here. The
// unset file_path and error are written as null, not left out.
TEST(TaskJson, NewTaskHasElevenKeysInOrderWithoutWhiteSpace) {
  BiliDownloadTask task;
  task.id = "1700000000000";
  task.bvid = "BV1xx411c7mD";
  task.quality = 80;
  EXPECT_EQ(serialize_bili_task(task),
            "{\"id\":\"1700000000000\",\"bvid\":\"BV1xx411c7mD\",\"title\":\"\",\"cover\":\"\","
            "\"quality\":80,\"quality_label\":\"\",\"progress\":0.0,\"status\":\"Pending\","
            "\"speed\":\"\",\"file_path\":null,\"error\":null}");
  EXPECT_EQ(serialize_bili_tasks({}), "[]");
}

TEST(TaskJson, ErrorStatusIsItsNameAndTextsAreEscapedOnlyWhereNeeded) {
  BiliDownloadTask task;
  task.id = "t";
  task.title = "壁纸\t\x01";
  task.quality = -5;
  task.progress = std::nan("");
  task.status = BiliDownloadStatus::error("API错误: \"bad\" \\ path");
  task.error = task.status.error_text;
  task.file_path = "C:\\v\\a.mp4";
  EXPECT_EQ(serialize_bili_task(task),
            "{\"id\":\"t\",\"bvid\":\"\",\"title\":\"壁纸\\t\\u0001\",\"cover\":\"\","
            "\"quality\":-5,\"quality_label\":\"\",\"progress\":null,\"status\":\"Error\","
            "\"speed\":\"\",\"file_path\":\"C:\\\\v\\\\a.mp4\","
            "\"error\":\"API错误: \\\"bad\\\" \\\\ path\"}");
}

BiliDownloadTask task_with(const std::string& id) {
  BiliDownloadTask t;
  t.id = id;
  return t;
}

// A second insert under a known id starts from a fresh record: title, progress and file path of
// the first run are gone, and the table still holds one task.
TEST(TaskTable, InsertReplacesTheTaskAndStopsItsRun) {
  TaskTable table;
  auto first = std::make_shared<RunControl>();
  table.insert(task_with("a"), first);
  // A write names its run and a sequence number drawn from that run; the result tells whether the
  // table accepted it.
  ASSERT_TRUE(table.update("a", *first, first->next_seq(), [](BiliDownloadTask& t) {
    t.title = "old";
    t.progress = 50;
    t.file_path = "/x.mp4";
  }));
  auto second = std::make_shared<RunControl>();
  table.insert(task_with("a"), second);
  EXPECT_TRUE(first->stopped());
  auto t = table.find("a");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->title, "");
  EXPECT_EQ(t->progress, 0.0);
  EXPECT_FALSE(t->file_path);
  // The replaced run can no longer write into the new task.
  EXPECT_FALSE(table.update("a", *first, first->next_seq(), [](BiliDownloadTask& t) { t.title = "x"; }));
  EXPECT_EQ(table.snapshot().size(), 1u);
}

// Cancelling changes the status but keeps the error and progress already stored, while removing
// drops the record. Both stop the run, which is what shuts out its later writes.
TEST(TaskTable, CancelMarksAndStopsRemoveForgetsAndStopsUnknownIdsChangeNothing) {
  TaskTable table;
  auto run = std::make_shared<RunControl>();
  table.insert(task_with("a"), run);
  table.update("a", *run, run->next_seq(), [](BiliDownloadTask& t) {
    t.status = BiliDownloadStatus::error("boom");
    t.error = "boom";
    t.progress = 12.5;
  });
  table.cancel("a");
  auto t = table.find("a");
  EXPECT_EQ(t->status.kind, Kind::Cancelled);
  EXPECT_EQ(t->error, "boom");
  EXPECT_EQ(t->progress, 12.5);
  EXPECT_TRUE(run->stopped());
  // A stopped run's later writes do not bring the task back to life.
  EXPECT_FALSE(table.update("a", *run, run->next_seq(),
                            [](BiliDownloadTask& t) { t.status = {Kind::Completed, {}}; }));
  EXPECT_EQ(table.find("a")->status.kind, Kind::Cancelled);

  auto other = std::make_shared<RunControl>();
  table.insert(task_with("b"), other);
  table.remove("b");
  EXPECT_TRUE(other->stopped());
  EXPECT_FALSE(table.find("b"));
  // An unknown id neither fails nor creates a record: "a" is still the only task afterwards.
  table.cancel("missing");
  table.remove("missing");
  EXPECT_EQ(table.snapshot().size(), 1u);
}

TEST(TaskTable, AReportNeverLandsAfterALaterWrite) {
  TaskTable table;
  auto run = std::make_shared<RunControl>();
  table.insert(task_with("a"), run);
  // The table lives on the stack, so the shared pointer gets a deleter that does nothing. The ref
  // must not outlive the table.
  TaskRef ref{"a", std::shared_ptr<TaskTable>(&table, [](TaskTable*) {}), run};
  auto stale = run->next_seq();  // issued first, lands last
  ref.write([](BiliDownloadTask& t) {
    t.status = {Kind::Merging, {}};
    t.progress = 95.0;
  });
  // The stale number is older than the one of the merging write, so the report is dropped whole:
  // neither 42.0 nor the speed text lands.
  update_task_progress(ref, stale, 42.0, "1.0 MB/s");
  EXPECT_EQ(table.find("a")->progress, 95.0);
  EXPECT_EQ(table.find("a")->speed, "");
}

// A report of 150 or 100 is stored as 99, so progress reports alone do not show a download as
// finished. There is no lower clamp: -1 stays -1. The status is not touched and remains Pending.
TEST(ProgressWriter, StoresAtMost99AndNegativeUnchanged) {
  TaskTable table;
  auto run = std::make_shared<RunControl>();
  table.insert(task_with("a"), run);
  TaskRef ref{"a", std::shared_ptr<TaskTable>(&table, [](TaskTable*) {}), run};
  for (auto [reported, stored] : std::vector<std::pair<double, double>>{
           {150.0, 99.0}, {100.0, 99.0}, {42.5, 42.5}, {-1.0, -1.0}}) {
    update_task_progress(ref, run->next_seq(), reported, "s");
    EXPECT_EQ(table.find("a")->progress, stored) << reported;
  }
  EXPECT_EQ(table.find("a")->status.kind, Kind::Pending);
}

// Exactly 1048576 bytes is still "1024.0 KB"; one byte more gives "1.0 MB". The speed divides by
// the seconds first: 3 MiB in 2.0 s is 1.5 MB/s. Zero elapsed time gives "0 KB/s" instead of a
// division by zero.
TEST(SpeedAndSizeTexts, UnitsSwitchAboveOneMebibyte) {
  EXPECT_EQ(speed_text(1000, 0.0), "0 KB/s");
  EXPECT_EQ(speed_text(1048576, 1.0), "1024.0 KB/s");
  EXPECT_EQ(speed_text(1048577, 1.0), "1.0 MB/s");
  EXPECT_EQ(speed_text(3 * 1048576, 2.0), "1.5 MB/s");
  EXPECT_EQ(speed_text(512, 1.0), "0.5 KB/s");
  EXPECT_EQ(size_text(1048576), "1024.0 KB");
  EXPECT_EQ(size_text(1048577), "1.0 MB");
  EXPECT_EQ(size_text(0), "0.0 KB");
}

// Records every ticker wait together with the progress stored before it.
class TickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ref = TaskRef{"m", table, std::make_shared<RunControl>()};
    table->insert(task_with("m"), ref.run);
    // The task must be in the table before this write, and Merging before a ticker starts, since
    // the ticker only raises a merging task.
    ref.write([](BiliDownloadTask& t) {
      t.status = {Kind::Merging, {}};
      t.progress = 95.0;
      t.speed = "处理中...";
    });
  }
  void TearDown() override {
    // The sleeper captures this fixture, so background work has to end before the sleeper is taken
    // away and the members die.
    runtime::wait_idle();
    clock::set_sleeper(nullptr);
  }
  // Replaces the real waits, so no test spends 200 ms per tick. The step gets the number of the
  // wait, counted from 1, and runs with the mutex held, so it must not lock that mutex itself.
  void on_wait(std::function<void(int wait)> step) {
    clock::set_sleeper([this, step](std::chrono::milliseconds ms) {
      std::lock_guard lock(mutex);
      waits.push_back(ms.count());
      if (auto t = table->find("m")) seen.push_back(t->progress);
      step(static_cast<int>(waits.size()));
    });
  }
  std::shared_ptr<TaskTable> table = std::make_shared<TaskTable>();
  TaskRef ref;
  std::mutex mutex;
  std::vector<long> waits;
  // A wait during which the task is missing adds nothing here, so this can be shorter than waits.
  std::vector<double> seen;
};

// From 95.0 eight steps of 0.5 reach 99.0. Progress is noted before each step, so the last value
// seen is 98.5, and no ninth wait follows once 99 is stored.
TEST_F(TickerTest, RaisesByHalfPointsUpTo99WhileMerging) {
  on_wait([](int) {});
  MergeTicker::start(ref);
  runtime::wait_idle();
  EXPECT_EQ(waits, std::vector<long>(8, 200));
  EXPECT_EQ(seen, (std::vector<double>{95.0, 95.5, 96.0, 96.5, 97.0, 97.5, 98.0, 98.5}));
  EXPECT_EQ(table->find("m")->progress, 99.0);
  EXPECT_EQ(table->find("m")->speed, "处理中...");
}

// The task completes during the first wait, so the tick after it finds another status and ends
// without adding its half point.
TEST_F(TickerTest, EndsAtItsFirstTickWhenTheTaskIsNoLongerMerging) {
  on_wait([this](int) {
    ref.write([](BiliDownloadTask& t) { t.status = {Kind::Completed, {}}; });
  });
  MergeTicker::start(ref);
  runtime::wait_idle();
  EXPECT_EQ(waits.size(), 1u);
  EXPECT_EQ(table->find("m")->progress, 95.0);
}

TEST_F(TickerTest, WritesNothingOnceAborted) {
  std::shared_ptr<MergeTicker> ticker;
  // Guards the ticker pointer: the third wait may come on another thread before start has returned
  // and the pointer is assigned.
  std::mutex start;
  on_wait([&](int n) {
    if (n == 3) {
      std::lock_guard lock(start);
      ticker->abort();
    }
  });
  {
    std::lock_guard lock(start);
    ticker = MergeTicker::start(ref);
  }
  runtime::wait_idle();
  EXPECT_EQ(waits.size(), 3u);
  // The first two ticks raised 95 to 96; the abort during the third wait suppresses the step to
  // 96.5.
  EXPECT_EQ(table->find("m")->progress, 96.0);
}

TEST_F(TickerTest, ARemovedTaskGetsNoWrite) {
  table->remove("m");
  on_wait([](int) {});
  MergeTicker::start(ref);
  runtime::wait_idle();
  EXPECT_LE(waits.size(), 1u);  // the removal stopped the run: the ticker ends at once
  EXPECT_FALSE(table->find("m"));
}

}  // namespace
}  // namespace velmora::bili_download
