/*
 * Checks DescribeTimeLapse against a table of events and the exact sentences expected, and through
 * it the rounding of waits. The expected texts are the English sources, so they hold only while no
 * translation is installed.
 */
#include "app/time_lapse_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace veltrop {
namespace {

using std::chrono::milliseconds;
using Step = TimeLapseEvent::Step;

TEST(TimeLapseTextsTest, EachStepReadsAsTheStatusLineShowsIt) {
  struct Case {
    TimeLapseEvent event;
    const char* want;
  };
  // Fills the fields that the cases share; the result, reason and totals are set afterwards on the
  // events that need them.
  const auto event = [](Step step, int picture, int count, std::optional<milliseconds> next) {
    TimeLapseEvent e;
    e.step = step;
    e.picture = picture;
    e.count = count;
    e.next_in = next;
    return e;
  };
  TimeLapseEvent failed = event(Step::kFailed, 3, 0, milliseconds(500));
  failed.result = -7;
  TimeLapseEvent ended = event(Step::kEnded, 12, 120, std::nullopt);
  ended.reason = "the card is full";
  ended.taken = 10, ended.skipped = 1, ended.failed = 1;
  TimeLapseEvent refused = event(Step::kRefused, 0, 0, std::nullopt);
  refused.reason = "the count must be at least 1";
  for (const Case& c : {
           // The waits cover each form: 3960 ms rounds up to whole seconds, 500 ms keeps its
           // tenth, and 61400 ms drops it. A count of 0 leaves out the "/120" part.
           Case{event(Step::kTaken, 12, 120, milliseconds(3960)), "Time-lapse 12/120, next in 4 s"},
           Case{event(Step::kTaken, 7, 0, milliseconds(500)), "Time-lapse 7, next in 0.5 s"},
           Case{event(Step::kTaken, 120, 120, std::nullopt), "Time-lapse 120/120"},
           Case{event(Step::kTaken, 2, 0, milliseconds(61400)), "Time-lapse 2, next in 61 s"},
           Case{event(Step::kSkipped, 12, 120, milliseconds(1000)),
                "picture 12 skipped: the camera was still busy, next in 1 s"},
           Case{failed, "picture 3 failed: the camera refused (result -7), next in 0.5 s"},
           Case{ended, "Time-lapse ended (the card is full): 10 taken, 1 skipped, 1 failed"},
           Case{refused, "Time-lapse not started: the count must be at least 1"},
       }) {
    // The left side is a std::string, so the texts are compared and not the pointers.
    EXPECT_EQ(DescribeTimeLapse(c.event), c.want);
  }
}

}  // namespace
}  // namespace veltrop
