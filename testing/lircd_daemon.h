// The real lircd for tests: started in a temporary folder with the file driver, so that no
// device is touched, and key presses sent with `irsend SIMULATE`. It knows two remotes, "tv" and
// "dvd", each with the buttons KEY_POWER, KEY_OK and KEY_1. Only lircd's socket and its
// documented tools are used. The owning thread calls every member.
#ifndef VELTROP_TESTING_LIRCD_DAEMON_H_
#define VELTROP_TESTING_LIRCD_DAEMON_H_

#include <sys/types.h>

#include <string>

#include "testing/temp_dir.h"

namespace veltrop::testkit {

class LircdDaemon {
 public:
  // Whether lircd and irsend are installed; tests skip without them.
  static bool Installed();

  // Makes the folder and the configuration and starts lircd; ok() tells whether it serves.
  LircdDaemon();
  // Stops lircd and removes the folder.
  ~LircdDaemon();
  LircdDaemon(const LircdDaemon&) = delete;
  LircdDaemon& operator=(const LircdDaemon&) = delete;

  bool ok() const { return pid_ > 0; }
  // Where lircd serves its clients.
  const std::string& socket_path() const { return socket_; }

  // Has lircd send "<code> <repeat> <button> <remote>" to its clients; false when irsend
  // failed (lircd down).
  bool Press(const std::string& button, const std::string& remote, int repeat = 0);
  // Kills lircd (SIGKILL, as a crash would) and waits for it; its socket file stays behind.
  void Kill();
  // Starts lircd again at the same socket; true once it serves.
  bool Start();

 private:
  TempDir temp_{"veltrop-lircd"};
  std::string dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_LIRCD_DAEMON_H_
