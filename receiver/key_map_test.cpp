// Dispatch and the learn step, driven directly: the test thread plays the receiver worker and
// the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/ir_receiver.h"

namespace veltrop {
namespace {

const std::string kKeyK = "040302410000";
const std::string kKeyL = "0A0B0C4D0000";

CKeyEvent Key(const std::string& code) {
  CKeyEvent event;
  code.copy(event.code.data(), kKeyCodeLength);
  return event;
}

class KeyMapTest : public ::testing::Test {
 protected:
  void Queue(const std::string& code) { receiver_.key_queue_for_testing().Push(Key(code)); }
  std::vector<std::string> Output() { return receiver_.output_list().Snapshot(); }
  // One learning, as window and worker do it, for `command` with the keys queued before.
  LearnDialogHandle Learn(const std::string& command, LearnDialogHandle dialog = 7) {
    receiver_.SetCommandBeingLearnt(command);
    receiver_.PublishLearnDialog(dialog);
    return receiver_.LearnStep();
  }

  CIrReceiver receiver_{-1};
};

TEST_F(KeyMapTest, DispatchTurnsBoundKeysIntoCommandsOldestFirstAndEmptiesTheQueue) {
  receiver_.SetKeyMap({{kKeyK, "TAKE"}, {kKeyL, "ZOOM 5"}});
  Queue(kKeyL);
  Queue("FFFFFFFF0000");  // unbound: gives nothing
  Queue(kKeyK);
  Queue(kKeyL);
  receiver_.Dispatch();
  EXPECT_EQ(Output(), (std::vector<std::string>{"ZOOM 5", "TAKE", "ZOOM 5"}));
  EXPECT_EQ(receiver_.KeyCount(), 0);
}

TEST_F(KeyMapTest, OutsideLearnModeTheLearnStepLeavesEverything) {
  Queue(kKeyK);
  EXPECT_EQ(receiver_.LearnStep(), kNoLearnDialog);
  EXPECT_EQ(receiver_.KeyCount(), 1);
  EXPECT_TRUE(receiver_.KeyMapSnapshot().empty());
}

TEST_F(KeyMapTest, TheLearnStepBindsOnlyTheLastQueuedKeyAndEndsLearnMode) {
  Queue(kKeyL);
  Queue(kKeyK);
  EXPECT_EQ(Learn("ZOOMP", 42), 42);
  EXPECT_EQ(receiver_.KeyMapSnapshot(), (std::map<std::string, std::string>{{kKeyK, "ZOOMP"}}));
  EXPECT_EQ(receiver_.KeyCount(), 0);
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(receiver_.LearnDialog(), kNoLearnDialog);
  EXPECT_FALSE(receiver_.CancelLearning(42));  // the key won
}

TEST_F(KeyMapTest, TheDisplacedCommandNamesWhatTheLearntKeyLost) {
  // First learning, key bound to nothing: the initial text stays.
  Queue(kKeyK);
  Learn("TAKE");
  EXPECT_EQ(receiver_.DisplacedCommand(), "---");

  // The same key for the same command again: nothing was lost.
  Queue(kKeyK);
  Learn("TAKE");
  EXPECT_EQ(receiver_.DisplacedCommand(), "");

  // The key moves to another command; another key bound to the old command keeps it.
  receiver_.SetKeyMap({{kKeyK, "TAKE"}, {kKeyL, "TAKE"}});
  Queue(kKeyK);
  Learn("FLASH 2");
  EXPECT_EQ(receiver_.DisplacedCommand(), "TAKE");
  EXPECT_EQ(receiver_.KeyMapSnapshot(),
            (std::map<std::string, std::string>{{kKeyK, "FLASH 2"}, {kKeyL, "TAKE"}}));
  Queue(kKeyK);
  receiver_.Dispatch();
  EXPECT_EQ(Output(), std::vector<std::string>{"FLASH 2"});

  // An unbound key leaves the last text, which the window has cleared in the meantime.
  receiver_.ClearDisplacedCommand();
  Queue("0000004E0000");
  Learn("ISO 1");
  EXPECT_EQ(receiver_.DisplacedCommand(), "");
}

TEST_F(KeyMapTest, AForgottenKeyDispatchesNothingAndLosesItsNamesOthersStay) {
  receiver_.SetKeyMap({{kKeyK, "TAKE"}, {kKeyL, "TAKE"}});
  receiver_.SetKeyNames({{kKeyK, {"tv", "KEY_OK"}}, {kKeyL, {"tv", "KEY_1"}}});
  EXPECT_TRUE(receiver_.ForgetKey(kKeyK));
  EXPECT_FALSE(receiver_.ForgetKey(kKeyK));  // no longer bound
  Queue(kKeyK);
  Queue(kKeyL);
  receiver_.Dispatch();
  EXPECT_EQ(Output(), std::vector<std::string>{"TAKE"});
  const auto [keys, names] = receiver_.KeysWithNames();
  EXPECT_EQ(keys, (std::map<std::string, std::string>{{kKeyL, "TAKE"}}));
  EXPECT_EQ(names, (KeyNames{{kKeyL, {"tv", "KEY_1"}}}));
  ASSERT_EQ(receiver_.BoundKeys().size(), 1u);
  EXPECT_EQ(receiver_.BoundKeys()[0].names, (LircdKeyName{"tv", "KEY_1"}));

  // Learnt again, it binds as any new key does.
  Queue(kKeyK);
  Learn("ZOOMP");
  EXPECT_EQ(receiver_.KeyMapSnapshot().at(kKeyK), "ZOOMP");
}

TEST_F(KeyMapTest, CancellingWinsOnlyForTheOpenDialogAndOnlyOnce) {
  receiver_.SetCommandBeingLearnt("TAKE");
  receiver_.PublishLearnDialog(5);
  EXPECT_FALSE(receiver_.CancelLearning(6));
  EXPECT_FALSE(receiver_.CancelLearning(kNoLearnDialog));
  EXPECT_TRUE(receiver_.CancelLearning(5));
  EXPECT_FALSE(receiver_.CancelLearning(5));
  Queue(kKeyK);
  EXPECT_EQ(receiver_.LearnStep(), kNoLearnDialog);  // the key is to be dispatched instead
  EXPECT_TRUE(receiver_.KeyMapSnapshot().empty());
}

}  // namespace
}  // namespace veltrop
