// The camera worker's turns, on a clock the test moves: follow-up jobs, then commands, then the
// idle tasks that are due. No test here waits.
#include "camera/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_queue.h"

namespace veltrop {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Kind = CameraScheduler::Turn::Kind;

// A task due at a time the test sets (none: never), recording its runs into a shared log.
class FakeTask : public IdleTask {
 public:
  FakeTask(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::optional<SchedulerClock::duration> DueIn(SchedulerClock::time_point now) override {
    if (!due_at) return std::nullopt;
    return *due_at - now;
  }
  void Run(SchedulerClock::time_point now) override {
    log_.push_back(name_);
    ran_at.push_back(now);
    if (period) due_at = now + *period;
  }
  std::optional<SchedulerClock::time_point> due_at;
  std::optional<SchedulerClock::duration> period;  // due again this long after each run
  std::vector<SchedulerClock::time_point> ran_at;

 private:
  const std::string name_;
  std::vector<std::string>& log_;
};

class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerClock::time_point now_{std::chrono::hours(1)};
  CameraQueue queue_;
  CameraScheduler scheduler_{queue_, [this] { return now_; }};
  std::vector<std::string> log_;
  FakeTask a_{"a", log_};
  FakeTask b_{"b", log_};
};

TEST_F(SchedulerTest, AQueuedCommandGoesBeforeADueTask) {
  scheduler_.Add(a_);
  a_.due_at = now_;
  queue_.Enqueue("TAKE");
  queue_.Enqueue("ZOOMP");
  CameraScheduler::Turn turn = scheduler_.RunOnce();
  EXPECT_EQ(turn.kind, Kind::kCommand);
  EXPECT_EQ(turn.command, "TAKE");
  EXPECT_EQ(scheduler_.RunOnce().command, "ZOOMP");
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(scheduler_.RunOnce().kind, Kind::kWorked);
  EXPECT_EQ(log_, std::vector<std::string>{"a"});
}

// A follow-up job goes before the next command, and a command's jobs still run after the stop;
// then the worker stops, leaving the queued command.
TEST_F(SchedulerTest, FollowUpJobsGoFirstEvenAfterTheStop) {
  queue_.Enqueue("TAKE");
  queue_.PushFollowUp([this] { log_.push_back("job 1"); });
  queue_.PushFollowUp([this] { log_.push_back("job 2"); });
  EXPECT_EQ(scheduler_.RunOnce().kind, Kind::kWorked);
  queue_.SignalStop();
  EXPECT_EQ(scheduler_.RunOnce().kind, Kind::kWorked);
  EXPECT_EQ(scheduler_.RunOnce().kind, Kind::kStop);
  EXPECT_EQ(log_, (std::vector<std::string>{"job 1", "job 2"}));
  EXPECT_EQ(queue_.QueuedCommands(), 1u);
  EXPECT_EQ(scheduler_.NextCommand(), std::nullopt);
}

TEST_F(SchedulerTest, NextCommandRunsTheJobsAndDueTasksFirst) {
  scheduler_.Add(a_);
  a_.due_at = now_;
  queue_.PushFollowUp([this] { log_.push_back("job"); });
  queue_.Enqueue("TAKE");
  EXPECT_EQ(scheduler_.NextCommand(), "TAKE");
  EXPECT_EQ(log_, std::vector<std::string>{"job"});  // the task waits for an empty queue
}

// Two tasks that stay due take turns, one per turn, in the order added.
TEST_F(SchedulerTest, TwoDueTasksTakeTurns) {
  scheduler_.Add(a_);
  scheduler_.Add(b_);
  a_.due_at = now_;
  b_.due_at = now_;
  a_.period = SchedulerClock::duration::zero();
  b_.period = SchedulerClock::duration::zero();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scheduler_.RunOnce().kind, Kind::kWorked);
  EXPECT_EQ(log_, (std::vector<std::string>{"a", "b", "a", "b"}));
  // A task removed runs no more.
  scheduler_.Remove(a_);
  scheduler_.RunOnce();
  scheduler_.RunOnce();
  EXPECT_EQ(log_, (std::vector<std::string>{"a", "b", "a", "b", "b", "b"}));
}

// A task not yet due is not run; the wait is until the soonest one, rounded up to whole
// milliseconds; with no task scheduled the wait is until work arrives.
TEST_F(SchedulerTest, ATaskNotDueIsNotRunAndTheWaitIsUntilTheSoonest) {
  scheduler_.Add(a_);
  scheduler_.Add(b_);
  CameraScheduler::Turn turn = scheduler_.RunOnce();
  EXPECT_EQ(turn.kind, Kind::kIdle);
  EXPECT_EQ(turn.wait, std::nullopt);
  a_.due_at = now_ + milliseconds(40);
  b_.due_at = now_ + microseconds(12500);
  struct Case {
    microseconds after;
    std::optional<milliseconds> wait;  // none: b runs
  };
  const SchedulerClock::time_point start = now_;
  for (const Case& c :
       {Case{microseconds(0), milliseconds(13)}, Case{microseconds(12000), milliseconds(1)},
        Case{microseconds(12499), milliseconds(1)}}) {
    now_ = start + c.after;
    turn = scheduler_.RunOnce();
    EXPECT_EQ(turn.kind, Kind::kIdle) << c.after.count();
    EXPECT_EQ(turn.wait, c.wait) << c.after.count();
  }
  EXPECT_TRUE(log_.empty());
  now_ = start + microseconds(12500);
  EXPECT_EQ(scheduler_.RunOnce().kind, Kind::kWorked);
  EXPECT_EQ(log_, std::vector<std::string>{"b"});
  ASSERT_EQ(b_.ran_at.size(), 1u);
  EXPECT_EQ(b_.ran_at[0], now_);  // the task is handed the scheduler's time
  b_.due_at.reset();
  EXPECT_EQ(scheduler_.RunOnce().wait, milliseconds(28));  // a: 40 - 12.5, rounded up
}

}  // namespace
}  // namespace veltrop
