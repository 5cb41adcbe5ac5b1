// The command line: what the user asked for, parsed and checked before anything else starts.
//
// With no arguments the program runs exactly as it always has (keys in memory only, pictures
// into "./", nothing shown or logged beyond the window). Each option adds one thing:
//   --remember-keys[=FILE]  keys learnt are kept in FILE (default: the user's configuration
//                           folder, veltrop/keys.conf) and loaded at the next start; the
//                           window lists them ("Keys...") and forgets them
//   --download-dir=DIR      "FLUSH" saves into DIR (created when missing) instead of "./"
//   --show-progress         a status line under the window's controls: download progress and
//                           the outcome of each command
//   --verbose               the receiver, each command and each download step on stderr
//   --lircd[=SOCKET]        keys also from lircd's socket (default: /var/run/lirc/lircd)
//   --readable-values       a value the camera could not read shows as "n/a" (a settings box:
//                           no selection), memory in KiB in MB or GB
//   --edit-settings         the settings boxes that a command can change are enabled: choosing
//                           a row sends that command, and the box then shows what the camera
//                           reads back
//   --tether                each picture the camera takes is saved into the download folder
//                           as it appears, and shown in the preview; the card is kept
//   --live-view             while the window is shown, its preview shows what the camera sees,
//                           paused for every command
//   --name-pattern=PATTERN  each saved picture is named by PATTERN (camera/name_pattern.h)
//   --focus-view            live view (as --live-view) in a window of its own at start, with
//                           focus peaking and a histogram
//   --notify                a desktop notification when a download, time-lapse or bracket ends
//                           while the window is not active
//   --web-remote[=ADDRESS:PORT]  a browser (a phone) drives the camera after pairing with a
//                           code the window shows; on 127.0.0.1:8765 unless another address
//                           is named
//   --list-settings         prints every setting the camera offers, with its value and choices,
//                           and ends once the camera has connected
//   --set NAME=VALUE        sets the camera's setting NAME at start-up (repeatable)
//   --desktop               all of the above in their standard places (no --verbose, no
//                           --live-view, which keeps the camera busy); --lircd only when lircd's
//                           default socket exists
//
// Adding an option: declare it in AddOptions (options.cpp), read it in ParseCommandLine, and give
// Options a field for it. Everything here runs on the start-up thread, before the QApplication
// exists, so that --help works without a display.
#ifndef VELTROP_APP_OPTIONS_H_
#define VELTROP_APP_OPTIONS_H_

#include <QStringList>

#include <string>
#include <utility>
#include <vector>

#include "web/listen_address.h"

namespace veltrop {

struct Options {
  bool remember_keys = false;
  std::string keys_file;     // absolute; set when remember_keys
  std::string download_dir;  // absolute; "" keeps the built-in "./"
  // The download folder is --desktop's default: prepared only once the camera has connected, so
  // that a start from the menu that fails earlier leaves nothing behind.
  bool download_dir_after_connect = false;
  bool show_progress = false;
  bool verbose = false;
  bool readable_values = false;
  bool desktop = false;
  std::string lircd_socket;  // "" : no keys from lircd
  bool edit_settings = false;
  bool tether = false;
  bool live_view = false;
  std::string name_pattern;  // "" : the camera's names; checked by NamePatternMistake
  bool notify = false;       // --notify, or --desktop
  bool focus_view = false;   // --focus-view (implies live_view)
  bool web_remote = false;
  web::ListenAddress web_remote_address;  // with web_remote
  bool list_settings = false;
  // --set NAME=VALUE, in the order given.
  std::vector<std::pair<std::string, std::string>> set_settings;
};

// What the command line comes to: run with `options`, or end at once with `exit_code` after
// printing `text` (to stdout for --help and --version, to stderr for a mistake).
struct CommandLine {
  bool run = true;
  int exit_code = 0;
  std::string text;
  bool text_to_stderr = false;
  Options options;
};

// The exit code of a command line that cannot be used (an unknown option, a bad value).
inline constexpr int kUsageExitCode = 2;

// Parses `arguments` (the program name first, as in argv). Reads only the arguments and, for
// the default places, QStandardPaths; changes nothing on disk. The text of --help lists the
// options, then the environment variables.
CommandLine ParseCommandLine(const QStringList& arguments);

// Makes the options' folders usable: creates the download folder (with its parents) when it is
// missing and checks that it is a folder this user may write into. Returns "" when all is well,
// otherwise the message to show; a folder created before a later check failed is left. Called
// before any port opens, or with download_dir_after_connect once the camera has connected.
std::string PrepareOptions(const Options& options);

}  // namespace veltrop

#endif  // VELTROP_APP_OPTIONS_H_
