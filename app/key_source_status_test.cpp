// Why COM1 gave no receiver, named by what lies at the port's path; and what the status line is
// told about the key sources.
#include "app/key_source_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/com_ports.h"
#include "testing/simulated_receiver.h"

namespace veltrop {
namespace {

// Keeps the status texts the window is told.
class StatusRecorder : public MainWindowLink {
 public:
  void BlinkLed(int, uint32_t) override {}
  void EndLearnDialog(LearnDialogHandle, int) override {}
  void ShowStatus(const StatusReport& report) override { texts_.push_back(report.text); }
  const std::vector<std::string>& StatusTexts() const { return texts_; }
  void ClearStatus() { texts_.clear(); }

 private:
  std::vector<std::string> texts_;
};

// Points COM1 at a path of the test's choice and asks why no receiver answered there.
class PortProblemTest : public ::testing::Test {
 protected:
  // Resets the ports, so that one test's COM1 does not carry over into the next.
  void TearDown() override { testkit::PointAllComPortsNowhere(); }
  // The port is pointed before the receiver is built, because PortProblem reads the outcome of the
  // attempt right after construction.
  std::string ProblemWith(const std::string& device) {
    testkit::PointAllComPortsNowhere();
    testkit::PointComPort(1, device);
    CIrReceiver receiver(1);
    return PortProblem(receiver, 1);
  }
  QTemporaryDir dir_;
};

TEST_F(PortProblemTest, TheCauseIsNamedByWhatLiesAtThePath) {
  ASSERT_TRUE(dir_.isValid());
  const std::string base = dir_.path().toStdString();
  const std::string file = base + "/file";
  // One check covers both calls: if creat fails it gives -1, and closing -1 fails as well.
  ASSERT_EQ(::close(::creat(file.c_str(), 0600)), 0);
  const std::string fifo = base + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string device;
    std::string want;
  };
  // The file, folder and FIFO are told by their mode alone. /dev/null is a character device and
  // passes those checks, so only isatty rules it out. The missing path fails at stat and gets the
  // other form of sentence, with the path in brackets.
  const std::vector<Case> cases = {
      {file, "COM1 is not a serial port (" + file + " is a regular file)"},
      {base, "COM1 is not a serial port (" + base + " is a folder)"},
      {fifo, "COM1 is not a serial port (" + fifo + " is a FIFO)"},
      {"/dev/null", "COM1 is not a serial port (/dev/null is no terminal device)"},
      {base + "/missing", "COM1 (" + base + "/missing) does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(ProblemWith(c.device), c.want);
  }
}

TEST_F(PortProblemTest, APortAnotherReceiverHoldsIsInUseAndAnAnsweringOneIsNoProblem) {
  testkit::SimulatedReceiver device;
  ASSERT_TRUE(device.ok());
  testkit::PointAllComPortsNowhere();
  testkit::PointComPort(1, device.device_path());
  CIrReceiver first(1);
  ASSERT_EQ(first.PortFound(), 1);
  EXPECT_EQ(PortProblem(first, 1), "");
  CIrReceiver second(1);  // the port is locked by the first
  // The second receiver is denied access to a path this user may read and write, which PortProblem
  // words as use by another program, even though the holder is in this same process.
  EXPECT_EQ(PortProblem(second, 1), "COM1 is in use by another program");
}

// Each block starts a new status, whose lircd state is not yet known, and compares all that the
// shared recorder was told.
TEST(KeySourceStatusTest, TheLineSaysWhenNoKeySourceIsLeftAndWhenOneComesBack) {
  StatusRecorder window;
  MainWindowRef ref;
  ref.Set(&window);
  {
    // A serial receiver answered: lircd's coming and going changes nothing.
    CKeySourceStatus status(ref, true);
    // An empty problem means that the serial receiver answered; from then on lircd's news is noted
    // but not told.
    status.Start("", true);
    status.OnLircdNews("lircd at /s: cannot connect (x); trying again every 2 s");
    EXPECT_TRUE(window.StatusTexts().empty());
  }
  {
    CKeySourceStatus status(ref, true);
    // Without lircd nothing else can bring keys, so Start tells at once.
    status.Start("COM1 is not a serial port (/dev/null is no terminal device)", false);
    EXPECT_EQ(window.StatusTexts(),
              std::vector<std::string>{"No key source is connected: COM1 is not a serial port "
                                       "(/dev/null is no terminal device)."});
  }
  window.ClearStatus();
  {
    // A port held by another program is told even with lircd to come.
    CKeySourceStatus status(ref, true);
    // Only the port's problem is told, without "No key source is connected", since lircd may still
    // connect.
    status.Start("COM1 is in use by another program", true);
    EXPECT_EQ(window.StatusTexts(), std::vector<std::string>{"COM1 is in use by another program."});
  }
  window.ClearStatus();
  {
    CKeySourceStatus status(ref, true);
    // A port where nothing answers is no misconfiguration, so Start stays silent while lircd is
    // awaited.
    status.Start("no receiver answers on COM1", true);
    EXPECT_TRUE(window.StatusTexts().empty());  // lircd's first attempt tells
    // Goes from unknown to connected, which is not told: no loss came before it.
    status.OnLircdNews("lircd at /s: connected; its key presses now count as remote keys");
    // Matches none of the known phrases and leaves the state as it is.
    status.OnLircdNews("lircd at /s: KEY_1 of r is key 000000000001");
    status.OnLircdNews("lircd at /s: connection lost; trying again every 2 s");
    // Already not connected, so the repeated attempt adds no second line.
    status.OnLircdNews("lircd at /s: cannot connect (No such file); trying again every 2 s");
    status.OnLircdNews("lircd at /s: connected; its key presses now count as remote keys");
    // Five news lines give two texts: one for the change from connected to not connected, and one
    // for the change back.
    EXPECT_EQ(window.StatusTexts(),
              (std::vector<std::string>{"No key source is connected: no receiver answers on COM1, "
                                        "and lircd is not connected.",
                                        "A key source is connected again: lircd."}));
  }
  window.ClearStatus();
  {
    // The same start as a port problem without lircd, which would be told if the window were to be
    // shown anything.
    CKeySourceStatus status(ref, false);  // without --show-progress
    status.Start("no receiver answers on COM1", false);
    EXPECT_TRUE(window.StatusTexts().empty());
  }
  ref.Set(nullptr);
}

}  // namespace
}  // namespace veltrop
