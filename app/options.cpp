/*
 * Turns the command line into either options to run with or a text to print with its exit code and
 * stream. ParseCommandLine first takes out the bare forms of options whose value is optional, lets
 * QCommandLineParser read the rest, answers help and version, and then fills the options one after
 * another; the first mistake ends it. It needs no application object and only looks at the file
 * system. PrepareOptions is the separate step that creates and checks the download folder, so the
 * caller can choose when that happens.
 */
#include "app/options.h"

#include <unistd.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/name_pattern_option.h"
#include "receiver/lircd_source.h"

namespace veltrop {
namespace {

constexpr char kProgramName[] = "veltrop";
// Option names are kept without dashes, as QCommandLineParser takes them; TakeBareOption puts the
// dashes back for its comparison.
constexpr char kRememberKeys[] = "remember-keys";
constexpr char kDownloadDir[] = "download-dir";
constexpr char kShowProgress[] = "show-progress";
constexpr char kVerbose[] = "verbose";
constexpr char kDesktop[] = "desktop";
constexpr char kReadableValues[] = "readable-values";
constexpr char kLircd[] = "lircd";
constexpr char kEditSettings[] = "edit-settings";
constexpr char kTether[] = "tether";
constexpr char kLiveView[] = "live-view";
constexpr char kWebRemote[] = "web-remote";
constexpr char kListSettings[] = "list-settings";
constexpr char kSet[] = "set";

// Options holds text as bytes in the locale's encoding, the form the file calls in PrepareOptions
// take. Going back to a QString therefore needs fromLocal8Bit, not fromUtf8.
std::string ToLocal(const QString& text) { return text.toLocal8Bit().toStdString(); }

// The program's own folder in the user's configuration folder (what AppConfigLocation gives a
// program named "veltrop"), found without an application object.
QString DefaultKeysFile() {
  // This only names the place; neither the folder nor the file is created here.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/veltrop/keys.conf");
}

// Used both for the help text of --desktop and for the option itself, so the folder shown is the
// folder used.
QString DefaultDownloadDir() {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
         QStringLiteral("/Veltrop");
}

// Declares every option to the parser; one that is asked for later without being declared here
// counts as not set. An entry with a value name such as FILE must be given a value, one without is
// a plain switch. Optional values are beyond the parser: TakeBareOption accepts their bare form
// and HelpText corrects how they are shown.
void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Remote-controls a digital still camera and lets an infrared remote drive it.\n"
      "Without options nothing is kept between runs and pictures are saved into the\n"
      "folder the program was started from."));
  // Not addHelpOption: its --help-all offers Qt's own options, which this command line does
  // not take (it is read before Qt starts).
  parser.addOption(
      {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and end.")});
  parser.addOption({{QStringLiteral("v"), QStringLiteral("version")},
                    QStringLiteral("Show the version and end.")});
  parser.addOption({QString::fromLatin1(kRememberKeys),
                    QStringLiteral("Keep the keys learnt in FILE and load them at start (without "
                                   "=FILE: %1). \"Keys...\" in the window's context menu lists "
                                   "them and forgets one; \"Forget key\" in the command tree's "
                                   "does so for the selected command.")
                        .arg(DefaultKeysFile()),
                    QStringLiteral("FILE")});
  parser.addOption({QString::fromLatin1(kDownloadDir),
                    QStringLiteral("Save downloaded pictures into DIR instead of the current "
                                   "folder; DIR is created when missing."),
                    QStringLiteral("DIR")});
  parser.addOption({QString::fromLatin1(kShowProgress),
                    QStringLiteral("Show a status line with the download's progress and the "
                                   "outcome of each command.")});
  parser.addOption({QString::fromLatin1(kVerbose),
                    QStringLiteral("Log the receiver, each command and each download step to "
                                   "standard error.")});
  parser.addOption({QString::fromLatin1(kReadableValues),
                    QStringLiteral("Show a value the camera could not read as n/a instead of its "
                                   "failure code, and memory in MB or GB.")});
  parser.addOption({QString::fromLatin1(kLircd),
                    QStringLiteral("Take keys from lircd as well, at SOCKET (without =SOCKET: "
                                   "%1).")
                        .arg(QString::fromLatin1(kDefaultLircdSocket)),
                    QStringLiteral("SOCKET")});
  parser.addOption({QString::fromLatin1(kEditSettings),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Let the settings boxes change the camera: choosing a row sends the "
                        "command a key for it would send (\"ISO 2\"), and the box then shows "
                        "what the camera reads back.")});
  parser.addOption({QString::fromLatin1(kTether),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Save every picture the camera takes into the download folder as soon "
                        "as it appears (\"Take pic\", a key, or the camera's own button), and "
                        "show it in the preview. The card is never cleared by this; \"Download "
                        "all now\" still saves and clears it.")});
  parser.addOption({QString::fromLatin1(kLiveView),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "While the window is shown, refresh its preview from the camera's "
                        "preview, up to 15 pictures a second, paused while a command runs. Not "
                        "part of --desktop: it keeps the camera busy.")});
  parser.addOption({QStringLiteral("focus-view"),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Live view as --live-view, and at start in a resizable window of its own "
                        "with zoom (1x, 2x, 4x at a clicked point), focus peaking and a "
                        "histogram. With --live-view alone the window's menu opens it.")});
  parser.addOption({QStringLiteral("notify"),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Tell with a desktop notification when a download, a time-lapse or a "
                        "bracket ends while the window is not the active one.")});
  parser.addOption({QString::fromLatin1(kNamePatternOption),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Name each saved picture by PATTERN, with the fields {name} and {ext} "
                        "(the camera's name and its extension), {date} and {time} (when it was "
                        "taken), {seq} (a running number; {seq:6} for six digits) and {camera}; "
                        "a / makes sub-folders inside the download folder. "
                        "Example: {date}/{seq}-{name}.{ext}"),
                    QStringLiteral("PATTERN")});
  // The default address is typed into this text. The bare option leaves web_remote_address as
  // Options starts it, so the two have to be kept in step.
  parser.addOption({QString::fromLatin1(kWebRemote),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Let a browser drive the camera: it pairs with the code the window and "
                        "standard error show. Listens on ADDRESS:PORT (without it: "
                        "127.0.0.1:8765, this machine only; 0.0.0.0:8765 for a phone on the "
                        "same network)."),
                    QStringLiteral("ADDRESS:PORT")});
  parser.addOption({QString::fromLatin1(kListSettings),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Print every setting the camera offers, one a line with its current value "
                        "and its choices (NAME=VALUE), and end once the camera has connected.")});
  parser.addOption({QString::fromLatin1(kSet),
                    QCoreApplication::translate(
                        "veltrop::Options",
                        "Set the camera's setting NAME to VALUE at start-up, as --list-settings "
                        "names them (--set f-number=f/5.6); VALUE must be one the camera offers. "
                        "May be given more than once."),
                    QStringLiteral("NAME=VALUE")});
  // This list is written by hand: an option that ParseCommandLine ties to options.desktop has to
  // be added here too.
  parser.addOption({QString::fromLatin1(kDesktop),
                    QStringLiteral("Everything a desktop user wants: --remember-keys, "
                                   "--show-progress, --readable-values, --edit-settings, "
                                   "--tether, --notify, --download-dir=%1, and "
                                   "--lircd when lircd's socket exists.")
                        .arg(DefaultDownloadDir())});
}

// QCommandLineParser knows options that always take a value or never do; "--remember-keys"
// and "--lircd" take one optionally. The bare form of `option` is taken out here;
// "--option=VALUE" stays for the parser. Arguments after "--" are left alone.
QStringList TakeBareOption(const QStringList& arguments, const char* option, bool* bare) {
  // For example, "veltrop --lircd -- --lircd" becomes "veltrop -- --lircd" with the flag set: the
  // first is the option, the second a plain argument.
  QStringList rest;
  bool options_end = false;
  const QString bare_form = QStringLiteral("--") + QString::fromLatin1(option);
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // Index 0 is the program's name and is kept whatever it says. The comparison is with the whole
    // argument, so "--lircd=/some/socket" does not match and reaches the parser.
    if (i > 0 && !options_end && argument == bare_form) {
      *bare = true;
      continue;
    }
    // The "--" itself is passed on, so that the parser stops reading options at the same place.
    if (argument == QStringLiteral("--")) options_end = true;
    rest.push_back(argument);
  }
  return rest;
}

// The answer to a wrong command line: nothing runs, and the text goes to standard error with the
// usage exit code. Callers return it at once, dropping any options filled so far.
CommandLine Mistake(const QString& what) {
  CommandLine result;
  result.run = false;
  result.exit_code = kUsageExitCode;
  result.text_to_stderr = true;
  result.text = std::string(kProgramName) + ": " + ToLocal(what) + "\nTry '" + kProgramName +
                " --help' for more information.\n";
  return result;
}

// For text the user asked for. The exit code and the stream stay as CommandLine starts them.
CommandLine Print(const QString& text) {
  CommandLine result;
  result.run = false;
  result.text = ToLocal(text);
  return result;
}

// What a user with a real receiver or camera sets, one line each; the manual page tells more.
constexpr char kEnvironmentHelp[] =
    "\n"
    "Environment variables (see the manual page veltrop(1)):\n"
    "  VELTROP_COM1..4         Devices of COM1 (receiver) to COM4 (/dev/ttyS0..3).\n"
    "  VELTROP_CAMERA          Camera library: gphoto (real cameras) or simulated.\n"
    "  VELTROP_GPHOTO_PORT     The camera's libgphoto2 port, e.g. usb:001,005.\n"
    "  VELTROP_GPHOTO_MODEL    The camera's libgphoto2 model, e.g. \"PTP/IP Camera\".\n"
    "  VELTROP_GPHOTO_TIMEOUT  Seconds a camera call may go without progress (30).\n"
    "  VELTROP_GPHOTO_SPOOL    Folder for pictures a camera keeps in its memory only.\n";

// Edits the parser's finished text by matching its exact spelling. When an option or its value
// name is renamed, the replacement here must follow, or it matches nothing and the help shows the
// value as required.
QString HelpText(QCommandLineParser& parser) {
  QString text = parser.helpText();
  // Without an application object the parser does not know the program's name.
  text.replace(QStringLiteral("<executable_name>"), QString::fromLatin1(kProgramName));
  // The parser cannot say that FILE is optional.
  text.replace(QStringLiteral("--remember-keys <FILE>"), QStringLiteral("--remember-keys[=FILE]"));
  // Each optional form is as long as the one it replaces (here 16 characters), so the column of
  // descriptions stays aligned.
  text.replace(QStringLiteral("--lircd <SOCKET>"), QStringLiteral("--lircd[=SOCKET]"));
  text.replace(QStringLiteral("--web-remote <ADDRESS:PORT>"),
               QStringLiteral("--web-remote[=ADDRESS:PORT]"));
  // The environment section begins with a newline of its own; ending the options' text with one as
  // well leaves a blank line between the two.
  if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text + QString::fromLatin1(kEnvironmentHelp);
}

}  // namespace

// The order of the steps decides which answer wins: a parser error comes before --help, --help
// before --version, and both before a stray argument or a bad value. Where an option can be set in
// several ways, a value the user wrote out comes first, then the bare form, then what --desktop
// implies.
CommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // With this "-verbose" means --verbose; by default the parser would read it as the short options
  // -v, -e, -r and so on.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  AddOptions(parser);

  bool bare_remember_keys = false;
  bool bare_lircd = false;
  bool bare_web_remote = false;
  // parse() only reports failure, which leaves the wording, stream and exit code to Mistake;
  // process() would print and end the program by itself. Each TakeBareOption call removes one
  // option's bare form and hands the remaining arguments to the next.
  if (!parser.parse(TakeBareOption(
          TakeBareOption(TakeBareOption(arguments, kRememberKeys, &bare_remember_keys), kLircd,
                         &bare_lircd),
          kWebRemote, &bare_web_remote))) {
    return Mistake(parser.errorText());
  }
  if (parser.isSet(QStringLiteral("help"))) return Print(HelpText(parser));
  if (parser.isSet(QStringLiteral("version"))) {
    return Print(QStringLiteral("%1 %2\n").arg(QString::fromLatin1(kProgramName),
                                               QStringLiteral(VELTROP_VERSION)));
  }
  // The program takes no plain arguments, so whatever is left over is a mistake, and the first one
  // is named.
  if (!parser.positionalArguments().isEmpty()) {
    const QString first = parser.positionalArguments().first();
    // "--remember-keys my.conf" ends up here: the bare option was taken out and my.conf was left
    // standing alone. The message shows the form with "=" that was probably meant.
    if (bare_remember_keys) {
      return Mistake(QStringLiteral("Unexpected argument '%1' (a key file is given as "
                                    "--remember-keys=%1).")
                         .arg(first));
    }
    return Mistake(QStringLiteral("Unexpected argument '%1'.").arg(first));
  }
  // An option given twice is ambiguous: refuse it rather than pick one.
  const qsizetype key_files =
      parser.values(QString::fromLatin1(kRememberKeys)).size() + (bare_remember_keys ? 1 : 0);
  // The bare form and "=FILE" together count as two, since they may name different files.
  if (key_files > 1) return Mistake(QStringLiteral("--remember-keys is given more than once."));
  if (parser.values(QString::fromLatin1(kDownloadDir)).size() > 1) {
    return Mistake(QStringLiteral("--download-dir is given more than once."));
  }

  CommandLine result;
  Options& options = result.options;
  // --desktop only adds: each switch it implies is on when either is given, and no option turns
  // one off again. Verbose logging, live view, the listing of settings and the web remote are not
  // implied and have to be asked for.
  options.desktop = parser.isSet(QString::fromLatin1(kDesktop));
  options.verbose = parser.isSet(QString::fromLatin1(kVerbose));
  options.show_progress = options.desktop || parser.isSet(QString::fromLatin1(kShowProgress));
  options.readable_values = options.desktop || parser.isSet(QString::fromLatin1(kReadableValues));
  options.edit_settings = options.desktop || parser.isSet(QString::fromLatin1(kEditSettings));
  options.tether = options.desktop || parser.isSet(QString::fromLatin1(kTether));
  options.focus_view = parser.isSet(QStringLiteral("focus-view"));
  // The focus view shows live pictures, so asking for it turns live view on as well.
  options.live_view = options.focus_view || parser.isSet(QString::fromLatin1(kLiveView));
  options.notify = options.desktop || parser.isSet(QStringLiteral("notify"));
  options.list_settings = parser.isSet(QString::fromLatin1(kListSettings));
  // Repeated --set options are kept in the order given. Names and values are not compared with the
  // camera's settings here.
  for (const QString& setting : parser.values(QString::fromLatin1(kSet))) {
    // The first "=" divides, so a value may contain more of them. "f-number=f/5.6" has it at index
    // 8, giving "f-number" and "f/5.6".
    const qsizetype equals = setting.indexOf(QLatin1Char('='));
    // -1 means there is no "=", and 0 means the name is empty. An empty value, as in "NAME=", is
    // accepted.
    if (equals <= 0) {
      return Mistake(QStringLiteral("--set takes NAME=VALUE, not '%1'.").arg(setting));
    }
    options.set_settings.emplace_back(ToLocal(setting.left(equals)),
                                      ToLocal(setting.mid(equals + 1)));
  }

  QString keys_file;
  if (parser.isSet(QString::fromLatin1(kRememberKeys))) {
    keys_file = parser.value(QString::fromLatin1(kRememberKeys));
    // Written with "=" but no name, the option is refused instead of falling back to the default
    // file.
    if (keys_file.isEmpty()) return Mistake(QStringLiteral("--remember-keys= needs a file name."));
  } else if (bare_remember_keys || options.desktop) {
    keys_file = DefaultKeysFile();
  }
  if (!keys_file.isEmpty()) {
    // The trailing slash is checked because such a folder need not exist yet, and it has to be
    // checked here because cleanPath below removes the slash.
    if (keys_file.endsWith(QLatin1Char('/')) || QFileInfo(keys_file).isDir()) {
      return Mistake(QStringLiteral("The key file '%1' is a folder.").arg(keys_file));
    }
    options.remember_keys = true;
    // An absolute path keeps its meaning if the working directory changes later. cleanPath works
    // on the text alone, so the file need not exist.
    options.keys_file = ToLocal(QDir::cleanPath(QFileInfo(keys_file).absoluteFilePath()));
  }

  QString download_dir;
  // A folder named by the user wins over --desktop's and leaves download_dir_after_connect alone,
  // so main still has it prepared before the start.
  if (parser.isSet(QString::fromLatin1(kDownloadDir))) {
    download_dir = parser.value(QString::fromLatin1(kDownloadDir));
    if (download_dir.isEmpty()) {
      return Mistake(QStringLiteral("--download-dir= needs a folder."));
    }
  } else if (options.desktop) {
    download_dir = DefaultDownloadDir();
    // Tells main to skip its early PrepareOptions call; this folder is to be made only once the
    // camera has connected.
    options.download_dir_after_connect = true;
  }
  // With neither option download_dir stays empty, which PrepareOptions takes as nothing to do.
  if (!download_dir.isEmpty()) {
    options.download_dir = ToLocal(QDir::cleanPath(QFileInfo(download_dir).absoluteFilePath()));
  }

  if (parser.values(QString::fromLatin1(kNamePatternOption)).size() > 1) {
    return Mistake(QStringLiteral("--name-pattern is given more than once."));
  }
  // isSet is also true for "--name-pattern=", so an empty pattern is checked and refused, while
  // leaving the option out keeps name_pattern empty.
  if (parser.isSet(QString::fromLatin1(kNamePatternOption))) {
    options.name_pattern = ToLocal(parser.value(QString::fromLatin1(kNamePatternOption)));
    // An empty answer means the pattern is good. The message is in the locale's encoding like the
    // pattern it quotes, and is turned back into a QString for Mistake.
    if (const std::string mistake = NamePatternMistake(options.name_pattern); !mistake.empty()) {
      return Mistake(QString::fromLocal8Bit(mistake.c_str()));
    }
  }

  const qsizetype lircd_sockets =
      parser.values(QString::fromLatin1(kLircd)).size() + (bare_lircd ? 1 : 0);
  // As with the key file, a bare --lircd beside "--lircd=SOCKET" counts as two.
  if (lircd_sockets > 1) return Mistake(QStringLiteral("--lircd is given more than once."));
  if (parser.isSet(QString::fromLatin1(kLircd))) {
    const QString socket = parser.value(QString::fromLatin1(kLircd));
    if (socket.isEmpty()) return Mistake(QStringLiteral("--lircd= needs a socket."));
    options.lircd_socket = ToLocal(socket);
  } else if (bare_lircd ||
             (options.desktop && QFileInfo(QString::fromLatin1(kDefaultLircdSocket)).exists())) {
    // A bare --lircd takes the default socket whether or not it exists, since the user asked for
    // it. --desktop takes it only when it is there, so a desktop without lircd starts without this
    // source.
    options.lircd_socket = kDefaultLircdSocket;
  }

  const QStringList web_addresses = parser.values(QString::fromLatin1(kWebRemote));
  if (web_addresses.size() + (bare_web_remote ? 1 : 0) > 1) {
    return Mistake(QStringLiteral("--web-remote is given more than once."));
  }
  // Never switched on by --desktop: listening for a browser has to be requested by name.
  options.web_remote = bare_web_remote || !web_addresses.isEmpty();
  if (!web_addresses.isEmpty()) {
    const web::ListenAddressOrReason read = web::ParseListenAddress(ToLocal(web_addresses.first()));
    // Without an address the reason says why the text was refused, and it is quoted behind the
    // option as the user wrote it.
    if (!read.address) {
      return Mistake(QStringLiteral("--web-remote=%1: %2.")
                         .arg(web_addresses.first(), QString::fromStdString(read.reason)));
    }
    options.web_remote_address = *read.address;
  }
  return result;
}

// Returns an empty string when the folder is ready or none was chosen, otherwise a full sentence
// for the user. It may create the folder, so a caller that wants a failed start to leave nothing
// behind has to call it late.
std::string PrepareOptions(const Options& options) {
  if (options.download_dir.empty()) return {};
  const QString dir = QString::fromLocal8Bit(options.download_dir.c_str());
  const QFileInfo info(dir);
  // Something else of that name, such as a plain file, is reported here, before the attempt to
  // create the folder.
  if (info.exists() && !info.isDir()) {
    return "The download folder " + options.download_dir + " is not a folder.";
  }
  if (!info.exists()) {
    std::error_code error;
    // Missing parent folders are made too. The error code decides, not the return value, which is
    // also false when the folder has meanwhile appeared; this form reports a failed creation
    // without throwing.
    std::filesystem::create_directories(options.download_dir, error);
    if (error) {
      return "The download folder " + options.download_dir +
             " cannot be created: " + error.message() + ".";
    }
  }
  // access() also sees a read-only file system, which the permission bits do not show.
  if (::access(options.download_dir.c_str(), W_OK | X_OK) != 0) {
    // Adding a file to a folder takes both write and search permission, so lacking either one ends
    // here. A folder that existed before is tested just like one created above.
    return "The download folder " + options.download_dir +
           " cannot be written into: " + std::strerror(errno) + ".";
  }
  return {};
}

}  // namespace veltrop
