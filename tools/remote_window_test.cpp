/*
 * Plays the host against a real window and receiver over a pseudo-terminal. The test opens the
 * slave device as a serial port, greets, then clicks buttons and compares the bytes that arrive
 * with the frame table and the labels with the expected key codes. Test and window share one
 * thread, so the test has to run the event loop itself before a notice from the worker can show up
 * in a label.
 */
#include "tools/remote_window.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "ui/test_application.h"

namespace veltrop::tools {
namespace {

using std::chrono::steady_clock;

// Bounds a wait that would otherwise hang the test; a read that times out returns what it has, and
// the comparison then fails.
constexpr auto kDeadline = std::chrono::seconds(10);

// Reads up to `count` bytes from `fd`, letting the window's events run meanwhile.
std::string ReadWhileProcessingEvents(int fd, size_t count) {
  std::string got;
  const auto end = steady_clock::now() + kDeadline;
  while (got.size() < count && steady_clock::now() < end) {
    QCoreApplication::processEvents();
    pollfd p{fd, POLLIN, 0};
    // The 20 ms limit brings the loop back to the window's events even when no byte arrives.
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[16];
    // Never takes more than is still wanted, so bytes of a following message stay in the line for
    // the next call.
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(RemoteWindowTest, ClickingAButtonSendsItsFrameAndShowsItsKeyCode) {
  ui::TestApplication();

  std::string error;
  auto receiver = VirtualReceiver::Create(&error);
  ASSERT_NE(receiver, nullptr) << error;
  const std::string path = receiver->slave_path();
  // The space in the program path makes the start line quote it.
  RemoteWindow window(std::move(receiver), QStringLiteral("/opt/my build/veltrop"));
  ASSERT_TRUE(window.Start(&error)) << error;
  window.show();

  auto* device = window.findChild<QLabel*>(QStringLiteral("device_path"));
  auto* start = window.findChild<QLabel*>(QStringLiteral("start_command"));
  ASSERT_NE(device, nullptr);
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(device->text().contains(QString::fromStdString(path)));
  EXPECT_TRUE(start->text().contains(
      QStringLiteral("VELTROP_COM1=%1 '/opt/my build/veltrop'").arg(QString::fromStdString(path))))
      << start->text().toStdString();
  {
    // This receiver is never started: the start line depends only on the device path and the
    // constructor's arguments.
    std::string other_error;
    auto other = VirtualReceiver::Create(&other_error);
    ASSERT_NE(other, nullptr) << other_error;
    const std::string other_path = other->slave_path();
    RemoteWindow installed(std::move(other), QStringLiteral("/usr/bin/veltrop"),
                           QStringLiteral("simulated"));
    EXPECT_EQ(installed.StartCommand(),
              QStringLiteral("VELTROP_COM1=%1 VELTROP_CAMERA=simulated /usr/bin/veltrop")
                  .arg(QString::fromStdString(other_path)));
  }

  // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // read from blocking.
  const int host = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(host, 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(host, &settings), 0);
  // In line mode the reply would be held back until a newline, and echo would send the received
  // bytes back to the receiver.
  cfmakeraw(&settings);
  ASSERT_EQ(tcsetattr(host, TCSANOW, &settings), 0);

  // The greeting is answered and the window hears of it from the worker.
  ASSERT_EQ(write(host, "IR", 2), 2);
  EXPECT_EQ(ReadWhileProcessingEvents(host, 2), "OK");
  auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
  ASSERT_NE(status, nullptr);
  // The reply can reach the host before the queued notice is handled, so the label needs a wait.
  // Its initial text has no "OK" in it, so a match means the greeting was noticed.
  EXPECT_TRUE(ui::WaitUntil([&] { return status->text().contains(QStringLiteral("OK")); }))
      << status->text().toStdString();

  for (const char* label : {"Vol+", "Menu"}) {
    const RemoteButton* expected = nullptr;
    for (const RemoteButton& b : RemoteButtons()) {
      if (b.label == label) expected = &b;
    }
    ASSERT_NE(expected, nullptr);
    auto* button = window.findChild<QPushButton*>(QStringLiteral("button_") + label);
    ASSERT_NE(button, nullptr) << label;
    // The click runs Press before returning, so the key label below can be checked without
    // waiting.
    QTest::mouseClick(button, Qt::LeftButton);
    // The explicit length of 6 matters because each frame ends in two zero bytes; Menu is 4E 01 2E
    // D1 00 00.
    EXPECT_EQ(ReadWhileProcessingEvents(host, 6),
              std::string(reinterpret_cast<const char*>(expected->frame.data()), 6))
        << label;
    auto* last_key = window.findChild<QLabel*>(QStringLiteral("last_key_code"));
    ASSERT_NE(last_key, nullptr);
    EXPECT_TRUE(last_key->text().contains(QString::fromStdString(KeyCodeOfFrame(expected->frame))))
        << last_key->text().toStdString();
  }
  close(host);
}

}  // namespace
}  // namespace veltrop::tools
