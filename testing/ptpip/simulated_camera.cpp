/*
 * Runs a PTP/IP camera inside the test process, on a real TCP socket. An acceptor thread watches
 * the listening socket and a wake-up pipe and gives each connection a thread, whose first packet
 * decides whether it becomes a command channel, an event channel or a refusal. The other public
 * methods let a test fill the cards, set faults and read back what the host did, through a
 * CameraState shared with the command channels. That state is guarded by state_.mutex; the
 * sockets, threads and channels by mutex_. Where both are held, mutex_ is taken first.
 */
#include "testing/ptpip/simulated_camera.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "testing/ptpip/command_channel.h"
#include "testing/ptpip/connection.h"
#include "testing/ptpip/event_channel.h"
#include "testing/ptpip/exposure_properties.h"

namespace veltrop::ptpip {
namespace {

constexpr uint8_t kGuid[16] = {0x56, 0x45, 0x4C, 0x54, 0x52, 0x4F, 0x50, 0x2D,
                               0x50, 0x58, 0x31, 0x00, 0x00, 0x47, 0x11, 0x01};
constexpr uint32_t kProtocolVersion = 0x00010000;
// Marks events that no operation caused, such as a press of the shutter or a change of the battery
// level.
constexpr uint32_t kNoTransaction = 0xFFFFFFFF;

// Returns a listening socket that the caller owns, or -1 on any failure. The address must be a
// numeric IPv4 one, as inet_pton resolves no names. The port is fixed, so cameras running side by
// side need different addresses.
int Listen(const std::string& address) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kPtpIpPort);
  if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Lets the address be bound again while connections of the earlier socket are still in
  // TIME_WAIT, as after Gone and Back.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Any number other than 2 means the first card.
uint32_t Storage(int card) { return card == 2 ? kCard2 : kCard1; }

}  // namespace

SimulatedCamera::SimulatedCamera() {
  // Non-blocking at both ends: the acceptor can drain the pipe until it is empty, and Wake can't
  // get stuck on a full one. If the pipe can't be made, Start refuses to run.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

// The order matters: first tell everyone to stop, then end the acceptor, then break the
// connections, then join their threads. Descriptors are closed last, when no thread can still be
// using them.
SimulatedCamera::~SimulatedCamera() {
  {
    platform::MutexLock lock(mutex_);
    stopping_ = true;
  }
  {
    platform::MutexLock lock(state_.mutex);
    state_.faults.gone = true;  // a held operation gives up
  }
  state_.released.NotifyAll();
  Wake();
  // Once the acceptor has ended, no further connection can be registered, so the break below
  // reaches every one that is still open.
  if (acceptor_.joinable()) acceptor_.join();
  BreakConnections();
  std::vector<std::thread> threads;
  {
    platform::MutexLock lock(mutex_);
    // Moved out under the lock but joined without it, since the threads being joined take mutex_
    // themselves and would otherwise deadlock. No thread is added afterwards: the acceptor is gone
    // and SendEvents checks stopping_.
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

// Returns false if the camera already runs, if the wake-up pipe is missing or if no address could
// be bound. With an empty address it looks for a free loopback one, which address() then tells.
bool SimulatedCamera::Start(const std::string& address) {
  platform::MutexLock lock(mutex_);
  if (acceptor_.joinable() || wake_[0] < 0) return false;
  if (!address.empty()) {
    listen_fd_ = Listen(address);
    address_ = address;
  } else {
    // 127.0.0.2 to 127.0.15.254, from a place of this process's own.
    constexpr int kHosts = 253, kCount = 16 * kHosts;
    const int first = static_cast<int>((static_cast<unsigned>(::getpid()) * 37u) % kCount);
    // Goes once round all the addresses, wrapping at the end, and stops at the first that can be
    // bound.
    for (int i = 0; i < kCount && listen_fd_ < 0; ++i) {
      const int n = (first + i) % kCount;
      address_ = "127.0." + std::to_string(n / kHosts) + "." + std::to_string(2 + n % kHosts);
      listen_fd_ = Listen(address_);
    }
  }
  if (listen_fd_ < 0) return false;
  // Set before the thread exists; the acceptor in turn waits for mutex_ until Start returns.
  listening_ = true;
  acceptor_ = std::thread([this] { Accept(); });
  return true;
}

std::string SimulatedCamera::address() const {
  platform::MutexLock lock(mutex_);
  return address_;
}

void SimulatedCamera::Wake() {
  const char byte = 1;
  // The byte's value means nothing. A write that fails because the pipe is full loses nothing, as
  // the bytes already there wake the acceptor. The negation is there because GCC warns about an
  // ignored result even under a plain void cast.
  if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
}

// Each round first brings the listening socket in line with the gone flag under the locks, then
// waits without them, then takes at most one connection. Once a socket is listening, only this
// thread closes it until the destructor has joined it, so the descriptor can't be closed and
// reused during the poll.
void SimulatedCamera::Accept() {
  for (;;) {
    bool gone;
    int fd;
    {
      platform::MutexLock lock(mutex_);
      if (stopping_) return;
      {
        platform::MutexLock state_lock(state_.mutex);
        gone = state_.faults.gone;
      }
      // Testing listening_ as well covers a Back that follows Gone before this thread has looked:
      // gone is false again, yet the old socket has been shut down and must be replaced.
      if ((gone || !listening_) && listen_fd_ >= 0) {  // shut down by Gone
        ::close(listen_fd_);
        listen_fd_ = -1;
      }
      if (!gone && listen_fd_ < 0) {
        listen_fd_ = Listen(address_);  // may fail while the old socket lingers: tried again
        listening_ = listen_fd_ >= 0;
        if (listening_) listening_changed_.NotifyAll();
      }
      fd = listen_fd_;
    }
    pollfd polled[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    // The 20 ms limit applies only while the camera should listen but has no socket, so that
    // binding is tried again. Otherwise it sleeps until a client or Wake comes; with no socket,
    // only the pipe is watched.
    const int ready = ::poll(polled, fd >= 0 ? 2 : 1, !gone && fd < 0 ? 20 : -1);
    if (ready < 0 && errno != EINTR) return;
    if (polled[0].revents & POLLIN) {
      char drain[64];
      // Empties the pipe, so several wake-ups cost one round; a byte left behind would make the
      // next poll return at once.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fd < 0 || !(polled[1].revents & POLLIN)) continue;
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    // Also the way out after Gone has shut the socket down: accepting on it fails, and the next
    // round closes it.
    if (client < 0) continue;
    auto connection = std::make_shared<Connection>(client);
    // Gone clears listening_ under this lock before it breaks the connections. A new connection is
    // therefore either registered in time to be broken or dropped here, and none slips through.
    platform::MutexLock lock(mutex_);
    if (!listening_) continue;  // went away meanwhile: the connection closes here
    connections_.push_back(connection);
    // The thread shares ownership of the connection, while connections_ is only a list of weak
    // references. The thread itself is joined in the destructor.
    threads_.emplace_back([this, connection] { Serve(connection); });
  }
}

// The body of each connection's thread. It returns, and lets go of the connection, when the first
// packet can't be read, when the camera plays a stranger or when the channel's Run ends.
void SimulatedCamera::Serve(std::shared_ptr<Connection> connection) {
  Packet type;
  std::vector<uint8_t> payload;
  if (!connection->Read(&type, &payload)) return;
  {
    platform::MutexLock lock(state_.mutex);
    if (state_.faults.stranger) return;  // read, unanswered, closed
  }
  if (type == Packet::kInitCommandRequest) {
    uint32_t number;
    {
      platform::MutexLock lock(mutex_);
      number = next_connection_++;
    }
    Writer ack;
    ack.U32(number).Bytes(kGuid).Utf16(kFriendlyName).U32(kProtocolVersion);
    if (!connection->Write(Packet::kInitCommandAck, ack.bytes())) return;
    // The channel reaches the camera only through these two calls. The second breaks all
    // connections, this one included.
    CommandChannel::Hooks hooks{
        [this](const std::vector<Event>& events, uint32_t t) { SendEvents(events, t); },
        [this] { BreakConnections(); }};
    CommandChannel(connection, state_, std::move(hooks)).Run();
    return;
  }
  if (type == Packet::kInitEventRequest) {
    auto channel = std::make_shared<EventChannel>(connection);
    // The channel is the camera's before the host hears of it: a host that opens its session
    // and captures at once after the acknowledgement gets its capture's events.
    {
      platform::MutexLock lock(mutex_);
      // A later event connection replaces the earlier one; events go only to the latest.
      events_ = channel;
    }
    if (!connection->Write(Packet::kInitEventAck, {})) return;
    channel->Run();
    return;
  }
  // Any other first packet is refused, and the connection ends with this thread.
  connection->Write(Packet::kInitFail, Writer().U32(1).bytes());
}

// Takes state_.mutex and mutex_ in turn, so PressShutter and SetBattery leave their own lock
// before calling it. The delay is read once here: events already waiting keep the delay they began
// with.
void SimulatedCamera::SendEvents(const std::vector<Event>& events, uint32_t transaction) {
  std::chrono::milliseconds delay;
  {
    platform::MutexLock lock(state_.mutex);
    delay = state_.faults.event_delay;
  }
  if (delay.count() > 0) {
    // Late, from a thread of their own: the camera answers on meanwhile.
    platform::MutexLock lock(mutex_);
    // Checked under the lock that guards threads_, so no thread can join the list after the
    // destructor has taken it.
    if (stopping_) return;
    threads_.emplace_back([this, events, transaction, delay] {
      const auto due = std::chrono::steady_clock::now() + delay;
      // Waits in slices of 5 ms so that the destructor doesn't have to sit out a long delay.
      while (std::chrono::steady_clock::now() < due) {
        {
          platform::MutexLock stop_lock(mutex_);
          if (stopping_) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // The channel is looked up only now, so late events go to whichever one is current by then,
      // or nowhere if the connections were broken meanwhile.
      SendNow(events, transaction);
    });
    return;
  }
  SendNow(events, transaction);
}

void SimulatedCamera::SendNow(const std::vector<Event>& events, uint32_t transaction) {
  std::shared_ptr<EventChannel> channel;
  {
    platform::MutexLock lock(mutex_);
    // Sharing ownership keeps the channel alive if the connections are broken during the send, and
    // sending outside the lock keeps a slow host from blocking everyone else who needs mutex_.
    channel = events_;
  }
  // Without an event connection the events are dropped, not kept for a later one.
  if (channel == nullptr) return;
  for (const Event& e : events) channel->Send(e, transaction);
}

// Shuts down every connection still alive and forgets them all, the event channel too. The
// listening socket is untouched, so a host can connect again at once.
void SimulatedCamera::BreakConnections() {
  platform::MutexLock lock(mutex_);
  for (const auto& weak : connections_) {
    if (auto c = weak.lock()) c->Shutdown();
  }
  connections_.clear();
  events_.reset();
}

uint32_t SimulatedCamera::AddFile(int card, const std::string& path, uint64_t size) {
  platform::MutexLock lock(state_.mutex);
  return state_.AddFile(Storage(card), path, size, nullptr);
}

uint32_t SimulatedCamera::AddFile(int card, const std::string& path, std::vector<uint8_t> bytes) {
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  platform::MutexLock lock(state_.mutex);
  return state_.AddFile(Storage(card), path, 0, std::move(shared));
}

uint32_t SimulatedCamera::AddFiles(int card, const std::string& folder, uint32_t count,
                                   uint64_t size) {
  platform::MutexLock lock(state_.mutex);
  return state_.AddFiles(Storage(card), folder, count, size);
}

bool SimulatedCamera::Exists(int card, const std::string& path) const {
  platform::MutexLock lock(state_.mutex);
  const Object* o = state_.Find(Storage(card), path);
  return o != nullptr && !o->folder();
}

// Builds the whole file in memory, so the size matters. A missing file and a folder give nullopt;
// an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> SimulatedCamera::Content(int card,
                                                             const std::string& path) const {
  platform::MutexLock lock(state_.mutex);
  const Object* o = state_.Find(Storage(card), path);
  if (o == nullptr || o->folder()) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(o->size));
  o->Read(0, bytes.size(), bytes.data());
  return bytes;
}

std::vector<std::string> SimulatedCamera::Files() const {
  platform::MutexLock lock(state_.mutex);
  std::vector<std::string> files;
  for (const auto& [handle, o] : state_.objects) {
    // The prefix tells equal paths on the two cards apart.
    if (!o.folder()) files.push_back((o.storage == kCard2 ? "2:" : "1:") + state_.PathOf(o));
  }
  return files;
}

void SimulatedCamera::PressShutter() {
  std::vector<Event> events;
  {
    platform::MutexLock lock(state_.mutex);
    // The pictures are on the card before their events go out, so a host that asks at once finds
    // them. Unlike InitiateCapture, this adds no kCaptureComplete of its own.
    events = state_.Shoot();
  }
  SendEvents(events, kNoTransaction);
}

void SimulatedCamera::SetCaptureSize(uint64_t bytes) {
  platform::MutexLock lock(state_.mutex);
  state_.capture_size = bytes;
}

void SimulatedCamera::SetBattery(int percent) {
  {
    platform::MutexLock lock(state_.mutex);
    auto it = state_.properties.find(prop::kBatteryLevel);
    if (it == state_.properties.end()) return;
    it->second.number = percent;
  }
  // The event carries only the property's code, so a host has to read the property to learn the
  // new level.
  SendEvents({{ev::kDevicePropChanged, {prop::kBatteryLevel}}}, kNoTransaction);
}

std::optional<std::string> SimulatedCamera::Property(uint16_t code) const {
  platform::MutexLock lock(state_.mutex);
  auto it = state_.properties.find(code);
  if (it == state_.properties.end()) return std::nullopt;
  // Numbers come as signed decimal text, so an exposure bias of -1000 reads "-1000".
  return it->second.type == type::kString ? it->second.text : std::to_string(it->second.number);
}

bool SimulatedCamera::SetExposureBiasForm(std::string_view form) {
  platform::MutexLock lock(state_.mutex);
  auto it = state_.properties.find(prop::kExposureBiasCompensation);
  // Qualified because the member of the same name would otherwise hide the free function.
  return it != state_.properties.end() && ptpip::SetExposureBiasForm(it->second, form);
}

bool SimulatedCamera::SetChoice(uint16_t code, const std::string& value) {
  platform::MutexLock lock(state_.mutex);
  auto it = state_.properties.find(code);
  if (it == state_.properties.end() || it->second.type != type::kString) return false;
  auto& p = it->second;
  // A value missing from the list is added, so that the description stays consistent with the
  // current value and a host may write that value back. No event is sent.
  if (p.form == 2 && std::find(p.texts.begin(), p.texts.end(), value) == p.texts.end()) {
    p.texts.push_back(value);
  }
  p.text = value;
  return true;
}

// From then on GetDeviceInfo omits the property, and requests to describe, read or write it get
// kDevicePropNotSupported.
void SimulatedCamera::RemoveProperty(uint16_t code) {
  platform::MutexLock lock(state_.mutex);
  state_.properties.erase(code);
}

void SimulatedCamera::SetRawPlusJpeg(bool on) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.raw_plus_jpeg = on;
}

void SimulatedCamera::SetDelay(uint16_t operation, std::chrono::milliseconds delay) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.delay[operation] = delay;
}

void SimulatedCamera::SetBusy(uint16_t operation, int times, int after) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.busy[operation] = times;
  state_.faults.busy_after[operation] = after;
}

// Holds one operation at a time; a second call replaces the first.
void SimulatedCamera::DropDuringData(uint16_t operation, uint64_t bytes) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.drop_op = operation;
  state_.faults.drop_after = bytes;
}

// An empty path refuses every delete. A given path refuses any delete that includes that file, so
// a delete of everything then removes nothing. A response of 0 lifts the refusal.
void SimulatedCamera::RefuseDelete(uint16_t response, const std::string& path) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.delete_refusal = response;
  state_.faults.delete_refused_path = path;
}

void SimulatedCamera::Refuse(uint16_t operation, uint16_t response) {
  platform::MutexLock lock(state_.mutex);
  if (response == 0) {
    state_.faults.refuse.erase(operation);
  } else {
    state_.faults.refuse[operation] = response;
  }
}

void SimulatedCamera::SetStranger(bool on) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.stranger = on;
}

void SimulatedCamera::SetTransferRate(uint64_t bytes_per_second) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.bytes_per_second = bytes_per_second;
}

void SimulatedCamera::SetBusyAfterCapture(std::chrono::milliseconds time) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.busy_after_capture = time;
  // Zero also ends a busy spell already under way; other values leave it running.
  if (time.count() == 0) state_.faults.busy_until = {};
}

bool SimulatedCamera::AnnounceSize(int card, const std::string& path, uint64_t size) {
  platform::MutexLock lock(state_.mutex);
  Object* o = state_.FindFile(Storage(card), path);
  if (o == nullptr) return false;
  // Changes only what GetObjectInfo reports. A file of 1000 bytes announced as 5000 still delivers
  // 1000 through GetObject.
  o->announced = size;
  return true;
}

bool SimulatedCamera::RefuseReading(int card, const std::string& path, uint16_t response) {
  platform::MutexLock lock(state_.mutex);
  Object* o = state_.FindFile(Storage(card), path);
  if (o == nullptr) return false;
  // Affects GetObject and GetPartialObject, while the file stays listed and described. 0 makes it
  // readable again.
  o->read_refusal = response;
  return true;
}

uint32_t SimulatedCamera::AddNamedFile(int card, const std::string& folder, const std::string& name,
                                       uint64_t size) {
  platform::MutexLock lock(state_.mutex);
  return state_.AddNamedFile(Storage(card), folder, name, size);
}

void SimulatedCamera::Hang(uint16_t operation, int times) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.hang[operation] = times;
}

void SimulatedCamera::RefuseSession(uint16_t response) {
  platform::MutexLock lock(state_.mutex);
  // Touches only later attempts to open a session; one already open goes on. 0 lifts the refusal.
  state_.faults.session_refusal = response;
}

void SimulatedCamera::DelayEvents(std::chrono::milliseconds delay) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.event_delay = delay;
}

void SimulatedCamera::Hold(uint16_t operation) {
  platform::MutexLock lock(state_.mutex);
  state_.faults.held.insert(operation);
}

// The notification is needed because a held operation sleeps until told to look again; erasing the
// entry alone wouldn't wake it.
void SimulatedCamera::Release(uint16_t operation) {
  {
    platform::MutexLock lock(state_.mutex);
    state_.faults.held.erase(operation);
  }
  state_.released.NotifyAll();
}

// Makes the camera vanish. Held operations are released first, then new connections are stopped,
// then the existing ones broken; breaking them before listening_ is cleared would let a fresh one
// survive.
void SimulatedCamera::Gone() {
  {
    platform::MutexLock lock(state_.mutex);
    state_.faults.gone = true;
  }
  state_.released.NotifyAll();
  {
    // From here on the address refuses connections; the acceptor closes the socket.
    platform::MutexLock lock(mutex_);
    listening_ = false;
    // Shut down rather than closed, as the acceptor may be polling this descriptor.
    if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  }
  BreakConnections();
  Wake();
}

// Undoes Gone and waits up to 10 seconds for the acceptor to listen again, so that a test can
// connect right after it returns. Running into the limit isn't reported. The old connections stay
// broken.
void SimulatedCamera::Back() {
  {
    platform::MutexLock lock(state_.mutex);
    state_.faults.gone = false;
  }
  Wake();
  // Reachable once the acceptor listens again (at once, unless the address is taken meanwhile).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  platform::MutexLock lock(mutex_);
  while (!listening_ && !stopping_ && listening_changed_.WaitUntil(mutex_, limit)) {
  }
}

std::vector<uint16_t> SimulatedCamera::Operations() const {
  platform::MutexLock lock(state_.mutex);
  return state_.log;
}

size_t SimulatedCamera::Count(uint16_t operation) const {
  platform::MutexLock lock(state_.mutex);
  return static_cast<size_t>(std::count(state_.log.begin(), state_.log.end(), operation));
}

// In microseconds on the steady clock, fit for measuring the gaps between captures. Only
// InitiateCapture adds to them in the operation table.
std::vector<int64_t> SimulatedCamera::CaptureTimes() const {
  platform::MutexLock lock(state_.mutex);
  return state_.capture_times;
}

// Counts the sessions opened so far; closing one doesn't lower it.
int SimulatedCamera::Sessions() const {
  platform::MutexLock lock(state_.mutex);
  return state_.sessions;
}

bool SimulatedCamera::WaitForOperation(uint16_t operation, size_t times,
                                       std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Counts the whole log, including operations from before the call. The count is checked before
  // the time, so a limit of 0 still succeeds if enough have already arrived. Count locks only for
  // each look, leaving the camera free to work during the sleep.
  while (Count(operation) < times) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace veltrop::ptpip
