// The simulated PTP/IP camera at the protocol level, through a small host of the test's own: the
// faults the tests of the camera library stage do what they say.
#include "testing/ptpip/simulated_camera.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <future>

#include "testing/ptpip/connection.h"

namespace veltrop::ptpip {
namespace {

// A link that breaks or times out leaves `ok` false and `code` 0, while `data` keeps whatever had
// arrived, so a test can tell a cut transfer from an error response.
struct Answer {
  uint16_t code = 0;
  std::vector<uint32_t> params;
  std::vector<uint8_t> data;
  bool ok = false;  // the whole answer arrived
};

// A host: both channels opened and a session, as libgphoto2 does.
class Host {
 public:
  // Opens the command channel, then the event channel, then the session; the first step that fails
  // returns and leaves connected() false. Tests assert connected() before going on, because Ask
  // and NextEvent use the channels without a null check.
  explicit Host(const std::string& address) {
    command_ = Connect(address);
    if (command_ == nullptr) return;
    Writer init;
    init.Bytes(std::vector<uint8_t>(16, 7)).Utf16("test host").U32(0x00010000);
    Packet type;
    std::vector<uint8_t> payload;
    if (!command_->Write(Packet::kInitCommandRequest, init.bytes()) ||
        !command_->Read(&type, &payload) || type != Packet::kInitCommandAck) {
      return;
    }
    // The acknowledgement starts with the number the camera gave this connection. The event
    // channel's request repeats it, which is how the camera pairs the second socket with the
    // first, so the command channel has to come first.
    const uint32_t number = Reader(payload).U32();
    events_ = Connect(address);
    if (events_ == nullptr ||
        !events_->Write(Packet::kInitEventRequest, Writer().U32(number).bytes()) ||
        !events_->Read(&type, &payload) || type != Packet::kInitEventAck) {
      return;
    }
    // With both channels open, a refused OpenSession still leaves connected() false.
    connected_ = Ask(op::kOpenSession, {1}).code == rc::kOk;
  }
  bool connected() const { return connected_; }

  // Sends one request, with `out` as its data phase if given, and reads packets until the
  // response. Each read blocks up to the socket's bound, so a test that expects no answer yet must
  // call this from another thread.
  Answer Ask(uint16_t code, std::vector<uint32_t> params,
             const std::vector<uint8_t>* out = nullptr) {
    Answer answer;
    const uint32_t transaction = next_++;
    Writer request;
    request.U32(out != nullptr ? kDataPhaseOut : 1).U16(code).U32(transaction);
    for (uint32_t p : params) request.U32(p);
    if (!command_->Write(Packet::kOperationRequest, request.bytes())) return answer;
    if (out != nullptr) {
      // The start packet announces the length as 64 bits, and the end packet then carries the
      // whole content; both repeat the request's transaction number.
      command_->Write(Packet::kStartData, Writer().U32(transaction).U64(out->size()).bytes());
      command_->Write(Packet::kEndData, Writer().U32(transaction).Bytes(*out).bytes());
    }
    Packet type;
    std::vector<uint8_t> payload;
    while (command_->Read(&type, &payload)) {
      if (type == Packet::kData || type == Packet::kEndData) {
        // Each data packet begins with the four-byte transaction number, which is not content. The
        // end packet may carry content too, so both kinds are appended; the start packet matches
        // neither branch and is skipped.
        answer.data.insert(answer.data.end(), payload.begin() + 4, payload.end());
      } else if (type == Packet::kOperationResponse) {
        Reader in(payload);
        answer.code = in.U16();
        // Steps over the transaction number between the response code and its parameters.
        in.U32();
        while (in.left() >= 4) answer.params.push_back(in.U32());
        answer.ok = true;
        return answer;
      }
    }
    // The read failed before a response came: return the partial data with `ok` still false.
    return answer;
  }
  // The next event's code and first parameter; {0, 0} when none came within the read's bound.
  std::pair<uint16_t, uint32_t> NextEvent() {
    Packet type;
    std::vector<uint8_t> payload;
    while (events_->Read(&type, &payload)) {
      if (type != Packet::kEvent) continue;
      Reader in(payload);
      const uint16_t code = in.U16();
      // Steps over the transaction number; the parameter after it is the new object's handle in an
      // ObjectAdded event.
      in.U32();
      return {code, in.U32()};
    }
    return {0, 0};
  }

 private:
  static std::unique_ptr<Connection> Connect(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(kPtpIpPort);
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    // A refused connection gives null, which the constructor turns into connected() false; the
    // test of a gone camera relies on this.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      ::close(fd);
      return nullptr;
    }
    // Every wait of the host for the camera has a bound: a read that waits longer fails, and so
    // does the test's expectation of what it would have read.
    const timeval bound{.tv_sec = 30, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return std::make_unique<Connection>(fd);
  }

  std::unique_ptr<Connection> command_, events_;
  uint32_t next_ = 1;
  bool connected_ = false;
};

// Every test gets a camera of its own, holding one picture of 300000 bytes on card 1. Hosts are
// locals of the test body, so they are gone before the camera is destroyed.
class SimulatedCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(camera_.Start());
    picture_ = camera_.AddFile(1, "DCIM/100SIMUL/IMG_0001.JPG", 300000);
  }
  // A failed ASSERT here returns from this helper only: the test is marked failed but its body
  // runs on.
  void Control(const std::string& command) {
    std::string answer;
    ASSERT_TRUE(camera_.Control(command, &answer)) << answer;
  }

  SimulatedCamera camera_;
  uint32_t picture_ = 0;
};

TEST_F(SimulatedCameraTest, TwoCamerasGetAddressesOfTheirOwn) {
  SimulatedCamera other;
  ASSERT_TRUE(other.Start());
  EXPECT_NE(other.address(), camera_.address());
  SimulatedCamera same;
  // A given address is taken as it is, with no search for a free one, so the address in use makes
  // Start fail.
  EXPECT_FALSE(same.Start(camera_.address()));
}

TEST_F(SimulatedCameraTest, PartsOfAFileAndPropertiesBothWays) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  // 150000 bytes are asked for from offset 200000, but the file ends at 300000, so 100000 come
  // back and the response's parameter says so.
  const Answer part = host.Ask(op::kGetPartialObject, {picture_, 200000, 150000});
  EXPECT_EQ(part.code, rc::kOk);
  EXPECT_EQ(part.params, std::vector<uint32_t>{100000});
  const std::vector<uint8_t> whole = *camera_.Content(1, "DCIM/100SIMUL/IMG_0001.JPG");
  EXPECT_EQ(part.data, std::vector<uint8_t>(whole.begin() + 200000, whole.end()));

  const std::vector<uint8_t> iso_400 = Writer().U16(400).Take(), iso_123 = Writer().U16(123).Take();
  EXPECT_EQ(host.Ask(op::kSetDevicePropValue, {prop::kExposureIndex}, &iso_400).code, rc::kOk);
  EXPECT_EQ(camera_.Property(prop::kExposureIndex), "400");
  EXPECT_EQ(host.Ask(op::kSetDevicePropValue, {prop::kExposureIndex}, &iso_123).code,
            rc::kInvalidDevicePropValue);
  // The refused 123 must leave the earlier 400 in place.
  EXPECT_EQ(host.Ask(op::kGetDevicePropValue, {prop::kExposureIndex}).data, iso_400);
  EXPECT_EQ(host.Ask(0x9999, {}).code, rc::kOperationNotSupported);
}

TEST_F(SimulatedCameraTest, BusyAnswersAndRefusedDeletes) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("busy=GetObjectInfo:2");
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, rc::kDeviceBusy);
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, rc::kDeviceBusy);
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, rc::kOk);
  Control("busy=GetObjectInfo:1:2");  // the third time
  // Two normal answers, one busy, and the fourth request shows that the fault is used up.
  for (uint16_t want : {rc::kOk, rc::kOk, rc::kDeviceBusy, rc::kOk}) {
    EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, want);
  }
  Control("delete=ObjectWriteProtected");
  EXPECT_EQ(host.Ask(op::kDeleteObject, {picture_, 0}).code, rc::kObjectWriteProtected);
  EXPECT_TRUE(camera_.Exists(1, "DCIM/100SIMUL/IMG_0001.JPG"));
  Control("delete=OK");
  EXPECT_EQ(host.Ask(op::kDeleteObject, {picture_, 0}).code, rc::kOk);
  EXPECT_FALSE(camera_.Exists(1, "DCIM/100SIMUL/IMG_0001.JPG"));
}

TEST_F(SimulatedCameraTest, CaptureAndTheShutterButtonAnnounceTheirPictures) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("rawjpeg=1");
  EXPECT_EQ(host.Ask(op::kInitiateCapture, {0, 0}).code, rc::kOk);
  // The declarators are evaluated left to right, so `raw` is the first event and `jpeg` the
  // second. Reading these two and CaptureComplete also empties the channel, so that the next event
  // read below is the shutter's.
  const auto raw = host.NextEvent(), jpeg = host.NextEvent();
  EXPECT_EQ(raw.first, ev::kObjectAdded);
  EXPECT_EQ(jpeg.first, ev::kObjectAdded);
  EXPECT_EQ(host.NextEvent().first, ev::kCaptureComplete);
  EXPECT_TRUE(camera_.Exists(1, "DCIM/100SIMUL/IMG_0002.RAW"));
  EXPECT_TRUE(camera_.Exists(1, "DCIM/100SIMUL/IMG_0002.JPG"));
  Control("rawjpeg=0");
  Control("shutter");
  const auto added = host.NextEvent();
  EXPECT_EQ(added.first, ev::kObjectAdded);
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {added.second}).code, rc::kOk);
  // The button's picture is no request of the host, so only the one InitiateCapture counts.
  EXPECT_EQ(camera_.Count(op::kInitiateCapture), 1u);
}

TEST_F(SimulatedCameraTest, ADropCutsTheDataAndTheCameraTakesANewHost) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("drop=GetObject:100000");
  const Answer cut = host.Ask(op::kGetObject, {picture_});
  EXPECT_FALSE(cut.ok);
  // Only an upper bound, since Ask adds up just the packets that were read successfully before the
  // break.
  EXPECT_LE(cut.data.size(), 100000u);
  // The drop works once, so this host gets all 300000 bytes although the first Host object still
  // exists.
  Host again(camera_.address());
  ASSERT_TRUE(again.connected());
  EXPECT_EQ(again.Ask(op::kGetObject, {picture_}).data.size(), 300000u);
  EXPECT_EQ(camera_.Sessions(), 2);
}

TEST_F(SimulatedCameraTest, AGoneCameraRefusesHostsUntilItIsBack) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("gone");
  EXPECT_FALSE(host.Ask(op::kGetStorageIds, {}).ok);
  EXPECT_FALSE(Host(camera_.address()).connected());
  Control("back");
  EXPECT_TRUE(Host(camera_.address()).connected());
}

TEST_F(SimulatedCameraTest, AHeldOperationWaitsUntilReleased) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("hold=GetObjectInfo");
  // The launch policy matters: a deferred call would not start until get(), and the wait below
  // would never see the request.
  auto answer =
      std::async(std::launch::async, [&] { return host.Ask(op::kGetObjectInfo, {picture_}); });
  // The camera logs an operation before holding it, so from here on the request has surely
  // arrived. Should this assertion end the test, the future's destructor waits for Ask, which the
  // read bound ends.
  ASSERT_TRUE(camera_.WaitForOperation(op::kGetObjectInfo, 1, std::chrono::seconds(30)));
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  Control("release=GetObjectInfo");
  EXPECT_EQ(answer.get().code, rc::kOk);
}

// A body writing its card answers busy to everything after a shot, for as long as it is told;
// and a busy fault can meet every operation.
TEST_F(SimulatedCameraTest, BusyAfterACaptureAndBusyToEveryOperation) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  // Ten minutes, so that the busy time cannot run out during the test; only the command below ends
  // it.
  Control("busy_after_capture=600000");
  EXPECT_EQ(host.Ask(op::kInitiateCapture, {0, 0}).code, rc::kOk);
  EXPECT_EQ(host.Ask(op::kGetStorageIds, {}).code, rc::kDeviceBusy);
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, rc::kDeviceBusy);
  EXPECT_EQ(host.Ask(op::kInitiateCapture, {0, 0}).code, rc::kDeviceBusy);
  Control("busy_after_capture=0");
  EXPECT_EQ(host.Ask(op::kGetStorageIds, {}).code, rc::kOk);
  // The two busy answers are shared by all operations: one goes to GetStorageIDs, one to
  // GetObjectInfo, and the third request is answered normally.
  Control("busy=all:2");
  EXPECT_EQ(host.Ask(op::kGetStorageIds, {}).code, rc::kDeviceBusy);
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, rc::kDeviceBusy);
  EXPECT_EQ(host.Ask(op::kGetObjectInfo, {picture_}).code, rc::kOk);
}

// What the camera tells of a file and what it sends: a wrong size, a refusal, any name; a
// picture's content is framed as a JPEG's.
TEST_F(SimulatedCameraTest, AnnouncedSizesUnreadablePicturesAndNamesOfAnyBytes) {
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("announce=1:DCIM/100SIMUL/IMG_0001.JPG:1000");
  const Answer info = host.Ask(op::kGetObjectInfo, {picture_});
  // The size field follows a 4-byte storage id, a 2-byte format and a 2-byte protection status, so
  // it fills bytes 8 to 11. The assertion keeps the iterators below in range.
  ASSERT_GE(info.data.size(), 12u);
  EXPECT_EQ(Reader(std::vector<uint8_t>(info.data.begin() + 8, info.data.begin() + 12)).U32(),
            1000u);
  const Answer whole = host.Ask(op::kGetObject, {picture_});
  EXPECT_EQ(whole.data.size(), 300000u);
  EXPECT_EQ(std::vector<uint8_t>(whole.data.begin(), whole.data.begin() + 3),
            (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(whole.data.end() - 2, whole.data.end()),
            (std::vector<uint8_t>{0xFF, 0xD9}));
  // Without a response named, reads answer GeneralError; naming OK lifts the refusal.
  Control("unreadable=1:DCIM/100SIMUL/IMG_0001.JPG");
  EXPECT_EQ(host.Ask(op::kGetObject, {picture_}).code, rc::kGeneralError);
  EXPECT_EQ(host.Ask(op::kGetPartialObject, {picture_, 0, 100}).code, rc::kGeneralError);
  Control("unreadable=1:DCIM/100SIMUL/IMG_0001.JPG:OK");
  EXPECT_EQ(host.Ask(op::kGetPartialObject, {picture_, 0, 100}).code, rc::kOk);
  // %2F and %3A keep a slash and a colon inside the name, where plain ones would separate folder,
  // name and size.
  Control("escaped_file=2:DCIM/100SIMUL/..%2F..%2Fx%3A%01:10");
  // Nothing stands between the last slash and the colon, so the file's name is empty.
  Control("escaped_file=2:DCIM/100SIMUL/:20");
  EXPECT_EQ(camera_.Files(),
            (std::vector<std::string>{"1:DCIM/100SIMUL/IMG_0001.JPG",
                                      "2:DCIM/100SIMUL/../../x:\x01", "2:DCIM/100SIMUL/"}));
}

TEST_F(SimulatedCameraTest, ARefusedSessionAndLateEvents) {
  Control("session=DeviceBusy");
  EXPECT_FALSE(Host(camera_.address()).connected());
  Control("session=OK");
  Host host(camera_.address());
  ASSERT_TRUE(host.connected());
  Control("event_delay=50");
  Control("shutter");
  // Checks that a delayed event still arrives, not how late it is.
  EXPECT_EQ(host.NextEvent().first, ev::kObjectAdded);
}

TEST_F(SimulatedCameraTest, BadControlCommandsAreRefusedWithAReason) {
  for (const char* bad :
       {"frobnicate", "busy=NoSuchOperation", "file=3:A.JPG:10", "file=1:A.JPG",
        "delay=GetObject:soon", "delete=Maybe", "without=zoom", "busy_after_capture=soon",
        "announce=1:NO/SUCH.JPG:10", "announce=1:DCIM/100SIMUL/IMG_0001.JPG",
        "unreadable=1:DCIM/100SIMUL/IMG_0001.JPG:Maybe", "escaped_file=1:DCIM/100SIMUL/%G1:10",
        "escaped_file=1:NOFOLDER:10", "hang=GetObject:never", "session=Maybe"}) {
    // Fresh for each command, so that an earlier reason cannot pass for this one's.
    std::string answer;
    EXPECT_FALSE(camera_.Control(bad, &answer)) << bad;
    EXPECT_FALSE(answer.empty()) << bad;
  }
}

}  // namespace
}  // namespace veltrop::ptpip
