#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "testing/com_ports.h"
#include "testing/recording_main_window.h"
#include "testing/temp_dir.h"

namespace veltrop::platform {
namespace {

// A pseudo-terminal whose slave side is reached as COM1. The slave stays open here too, so the
// device outlives the port's own descriptor.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    ASSERT_EQ(::setenv("VELTROP_COM1", path_.c_str(), 1), 0);
  }
  void TearDown() override {
    ::unsetenv("VELTROP_COM1");
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The terminal hands sent bytes to the slave side a little later; waits until `count` are
  // there to be read.
  void WaitForInput(int count) {
    ASSERT_TRUE(testkit::WaitUntil(
        [&] {
          int pending = 0;
          return ::ioctl(slave_, FIONREAD, &pending) == 0 && pending >= count;
        },
        std::chrono::seconds(20)));
  }
  // Opens COM1 and puts it in raw mode, so that sent bytes arrive unchanged.
  void OpenRaw(SerialPort* port) {
    ASSERT_EQ(port->Open("COM1"), 0);
    LineSettings settings;
    ASSERT_TRUE(port->GetLineSettings(&settings));
    ASSERT_TRUE(SetRaw8N1(&settings, 9600));
    ASSERT_TRUE(port->SetLineSettings(settings));
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

TEST(SerialDevicePathTest, MapsTheFourPortNamesAndNothingElse) {
  ::unsetenv("VELTROP_COM2");
  EXPECT_EQ(SerialDevicePath("COM2"), "/dev/ttyS1");
  ::unsetenv("VELTROP_COM4");
  EXPECT_EQ(SerialDevicePath("COM4"), "/dev/ttyS3");
  ASSERT_EQ(::setenv("VELTROP_COM4", "/dev/ttyUSB7", 1), 0);
  EXPECT_EQ(SerialDevicePath("COM4"), "/dev/ttyUSB7");
  ASSERT_EQ(::setenv("VELTROP_COM4", "", 1), 0);  // set but empty: no device at all
  EXPECT_EQ(SerialDevicePath("COM4"), "");
  SerialPort port;
  EXPECT_EQ(port.Open("COM4"), kErrorNoSuchDevice);
  ::unsetenv("VELTROP_COM4");
  for (const char* name : {"COM0", "COM5", "COM12", "com1", "COM", "", "LPT1"}) {
    EXPECT_EQ(SerialDevicePath(name), "") << name;
  }
}

TEST_F(PtyTest, OpenFailuresGiveTheCodesTheReceiverTellsApart) {
  SerialPort port;
  EXPECT_EQ(port.Open("COM7"), kErrorNoSuchDevice);
  ASSERT_EQ(::setenv("VELTROP_COM1", "/nonexistent/ttyX", 1), 0);
  EXPECT_EQ(port.Open("COM1"), kErrorNoSuchDevice);
  EXPECT_FALSE(port.is_open());

  // Held by another opener: refused even for root, and free again once that opener lets go.
  ASSERT_EQ(::setenv("VELTROP_COM1", path_.c_str(), 1), 0);
  SerialPort first;
  ASSERT_EQ(first.Open("COM1"), 0);
  EXPECT_EQ(port.Open("COM1"), kErrorAccessDenied);
  EXPECT_FALSE(port.is_open());
  first.Close();
  EXPECT_EQ(port.Open("COM1"), 0);
  EXPECT_TRUE(port.is_open());
}

TEST_F(PtyTest, AnOpenerOutsideThisProgramIsLockedOutToo) {
  int other = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  SerialPort port;
  EXPECT_EQ(port.Open("COM1"), kErrorAccessDenied);
  ::close(other);
}

TEST(SerialPortTest, ADeviceThatIsNoTerminalOpensButHasNoLineSettings) {
  testkit::NoTerminalDevice device;
  ASSERT_FALSE(device.path().empty());
  ASSERT_EQ(::setenv("VELTROP_COM3", device.path().c_str(), 1), 0);
  SerialPort port;
  ASSERT_EQ(port.Open("COM3"), 0);
  LineSettings settings;
  EXPECT_FALSE(port.GetLineSettings(&settings));
  ::unsetenv("VELTROP_COM3");
}

TEST_F(PtyTest, RawSettingsReachTheDeviceAndKeepTheRest) {
  termios before;
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  before.c_cflag |= HUPCL;
  before.c_cflag &= ~CLOCAL;
  before.c_iflag |= IXON | IXOFF | IXANY;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);

  SerialPort port;
  OpenRaw(&port);
  termios now;
  ASSERT_EQ(::tcgetattr(slave_, &now), 0);
  EXPECT_EQ(cfgetispeed(&now), B9600);
  EXPECT_EQ(cfgetospeed(&now), B9600);
  EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(now.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(now.c_iflag & (INPCK | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(now.c_iflag & (IXON | IXOFF | IXANY), 0u);  // no software flow control at all
  EXPECT_NE(now.c_cflag & CLOCAL, 0u);                  // no carrier line to hang up on
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_oflag & OPOST, 0u);
  EXPECT_EQ(now.c_cc[VMIN], 1);
  EXPECT_EQ(now.c_cc[VTIME], 0);
  EXPECT_NE(now.c_cflag & HUPCL, 0u);  // not ours to change

  LineSettings unchanged;
  ASSERT_TRUE(port.GetLineSettings(&unchanged));
  EXPECT_FALSE(SetRaw8N1(&unchanged, 12345));
  EXPECT_EQ(cfgetospeed(&unchanged.record), B9600);
  EXPECT_EQ(unchanged.record.c_cflag, now.c_cflag);
  EXPECT_EQ(unchanged.record.c_iflag, now.c_iflag);
}

TEST_F(PtyTest, AReadCompletesOnlyWhenAllItsBytesHaveArrived) {
  SerialPort port;
  OpenRaw(&port);
  SerialTransfer read;
  uint8_t buffer[6] = {};
  ASSERT_EQ(port.StartRead(&read, buffer, 6), TransferStart::kPending);
  Send("\x01\x02");
  EXPECT_EQ(port.GetResult(&read, false), TransferResult::kNotCompleted);
  EXPECT_EQ(read.bytes_transferred(), 0u);
  Send(std::string("\x03\x00\x05\x06\x07", 5));  // one byte more than the read wants
  WaitForInput(5);
  ASSERT_EQ(port.GetResult(&read, false), TransferResult::kCompleted);
  EXPECT_EQ(read.bytes_transferred(), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6),
            std::string("\x01\x02\x03\x00\x05\x06", 6));
  EXPECT_EQ(port.GetResult(&read, false), TransferResult::kCompleted);  // keeps its outcome

  // The extra byte waits for the next read, which completes at once.
  uint8_t one = 0;
  EXPECT_EQ(port.StartRead(&read, &one, 1), TransferStart::kCompleted);
  EXPECT_EQ(one, 7);
}

// True once thread `tid` of this process sleeps in the kernel, as /proc tells.
bool Sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t name_end = text.rfind(')');  // "<tid> (<name>) <state> ..."
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

TEST_F(PtyTest, AWaitingResultSleepsUntilTheBytesArrive) {
  SerialPort port;
  OpenRaw(&port);
  SerialTransfer read;
  uint8_t buffer[2] = {};
  ASSERT_EQ(port.StartRead(&read, buffer, 2), TransferStart::kPending);
  // The bytes go once the waiting thread sleeps (in the port's wait: it does nothing else that
  // sleeps), so they always arrive during the wait.
  const pid_t waiter = ::gettid();
  std::thread sender([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Sleeping(waiter) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::yield();
    }
    Send("OK");
  });
  EXPECT_EQ(port.GetResult(&read, true), TransferResult::kCompleted);
  sender.join();
  EXPECT_EQ(buffer[0], 'O');
  EXPECT_EQ(buffer[1], 'K');
}

TEST_F(PtyTest, AHangUpEndsTheReadAsFailedWithOrWithoutWaiting) {
  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "waiting" : "not waiting");
    if (master_ < 0) {
      TearDown();
      SetUp();
    }
    SerialPort port;
    OpenRaw(&port);
    SerialTransfer read;
    uint8_t buffer[6] = {};
    ASSERT_EQ(port.StartRead(&read, buffer, 6), TransferStart::kPending);
    Send("\x01\x02\x03");
    EXPECT_EQ(port.GetResult(&read, false), TransferResult::kNotCompleted);
    CloseMaster();
    EXPECT_EQ(port.GetResult(&read, wait), TransferResult::kFailed);
    EXPECT_EQ(read.error(), EIO);
    EXPECT_EQ(port.StartRead(&read, buffer, 6), TransferStart::kFailed);
  }
}

TEST_F(PtyTest, PurgeDiscardsInputAndAbandonsTheStartedRead) {
  SerialPort port;
  OpenRaw(&port);
  SerialTransfer read;
  uint8_t buffer[6] = {};
  ASSERT_EQ(port.StartRead(&read, buffer, 6), TransferStart::kPending);
  Send("\x01\x02\x03");
  WaitForInput(3);
  port.Purge();
  EXPECT_EQ(port.GetResult(&read, true), TransferResult::kFailed);  // no wait on a dead read
  EXPECT_EQ(read.error(), ECANCELED);
  EXPECT_EQ(buffer[0], 0);

  ASSERT_EQ(port.StartRead(&read, buffer, 2), TransferStart::kPending);
  port.Cancel();
  EXPECT_EQ(port.GetResult(&read, false), TransferResult::kFailed);
  EXPECT_EQ(read.error(), ECANCELED);
}

TEST_F(PtyTest, WritesReachTheDevice) {
  SerialPort port;
  OpenRaw(&port);
  SerialTransfer write;
  const uint8_t byte = 0x49;
  ASSERT_EQ(port.StartWrite(&write, &byte, 1), TransferStart::kCompleted);
  EXPECT_EQ(port.GetResult(&write, true), TransferResult::kCompleted);
  EXPECT_EQ(write.bytes_transferred(), 1u);
  char got = 0;
  ASSERT_EQ(::read(master_, &got, 1), 1);
  EXPECT_EQ(got, 'I');
}

// A folder that stands in for /sys or /dev/serial/by-id/, removed again at the end.
class TempTree {
 public:
  TempTree() : root_(temp_.path()) {}
  const std::string& root() const { return root_; }
  void Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root_ + file).parent_path());
    std::ofstream(root_ + file) << text << "\n";
  }
  void Link(const std::string& target, const std::string& link) {
    std::filesystem::create_directories(std::filesystem::path(root_ + link).parent_path());
    std::filesystem::create_symlink(target, root_ + link);
  }

 private:
  testkit::TempDir temp_{"veltrop-tree"};
  std::string root_;
};

TEST_F(PtyTest, OnlyAUsbSerialNumberIdentifiesADeviceByAnyNameAndNeverAPseudoTerminal) {
  // /dev/null (character device 1:3) plays the adapter's node.
  TempTree usb;
  ASSERT_FALSE(usb.root().empty());
  const std::string device = "/devices/pci0000:00/usb1/1-2";
  usb.Write(device + "/idVendor", "0403");
  usb.Write(device + "/idProduct", "6001");
  usb.Write(device + "/serial", "A10K3Z");
  usb.Write(device + "/1-2:1.0/bInterfaceNumber", "01");
  usb.Write(device + "/1-2:1.0/ttyUSB0/tty/ttyUSB0/dev", "188:0");
  usb.Link(usb.root() + device + "/1-2:1.0/ttyUSB0/tty/ttyUSB0", "/dev/char/1:3");
  TempTree no_serial;
  no_serial.Write(device + "/idVendor", "067b");
  no_serial.Write(device + "/idProduct", "2303");
  no_serial.Write(device + "/1-2:1.0/ttyUSB0/tty/ttyUSB0/dev", "188:0");
  no_serial.Link(no_serial.root() + device + "/1-2:1.0/ttyUSB0/tty/ttyUSB0", "/dev/char/1:3");
  // The links udev makes: with the serial number in the name, and without one, the name every
  // adapter of that kind gets.
  TempTree by_id;
  by_id.Link("/dev/null", "/usb-FTDI_adapter_A10K3Z-if01-port0");
  by_id.Link("/dev/null", "/usb-Prolific_USB-Serial_Controller-if00-port0");
  by_id.Link(path_, "/usb-a-pty");
  const std::string with_serial = by_id.root() + "/usb-FTDI_adapter_A10K3Z-if01-port0";
  const std::string without_serial =
      by_id.root() + "/usb-Prolific_USB-Serial_Controller-if00-port0";
  const std::string identity = "usb 0403:6001 serial A10K3Z interface 01";

  struct Case {
    std::string path;
    std::string sysfs;
    std::string identity;
  };
  const Case cases[] = {
      {"/dev/null", usb.root(), identity},
      {"/dev/null", no_serial.root(), ""},
      {"/dev/null", "/sys", ""},            // a virtual device, no USB parent
      {with_serial, usb.root(), identity},  // the same as by its node
      {with_serial, "/sys", ""},            // the name alone says nothing
      {with_serial, no_serial.root(), ""},  // the node behind it has no serial number
      {without_serial, no_serial.root(), ""},
      {without_serial, "/sys", ""},
      {by_id.root() + "/usb-a-pty", usb.root(), ""},
      {path_, usb.root(), ""},
      {path_, "/sys", ""},
      {by_id.root() + "/missing", "/sys", ""},
      {"/tmp", "/sys", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceIdentity(c.path, {.sysfs = c.sysfs}), c.identity)
        << c.path << " with sysfs " << c.sysfs;
  }
}

TEST_F(PtyTest, AnIdentityThatDoesNotMatchOpensAndLocksNothing) {
  SerialPort port;
  EXPECT_EQ(port.Open("COM1", "usb 0403:6001 serial A10K3Z interface 00"), kErrorNoSuchDevice);
  EXPECT_FALSE(port.is_open());
  int other = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // not locked by the refused open
  ::close(other);
  ASSERT_EQ(port.Open("COM1"), 0);
  EXPECT_EQ(port.identity(), "");  // a pseudo-terminal has none
}

TEST(SerialPortTest, AClosedPortStartsNothing) {
  SerialPort port;
  SerialTransfer transfer;
  uint8_t byte = 0;
  EXPECT_EQ(port.StartRead(&transfer, &byte, 1), TransferStart::kFailed);
  EXPECT_EQ(transfer.error(), EBADF);
  EXPECT_EQ(port.StartWrite(&transfer, &byte, 1), TransferStart::kFailed);
  SerialTransfer never_started;
  EXPECT_EQ(port.GetResult(&never_started, true), TransferResult::kFailed);
  LineSettings settings;
  EXPECT_FALSE(port.GetLineSettings(&settings));
  EXPECT_FALSE(port.SetDtr(true));
  port.Purge();  // harmless
  port.Close();
}

}  // namespace
}  // namespace veltrop::platform
