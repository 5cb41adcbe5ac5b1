/*
 * Pins down how command lines turn into Options, and how a chosen download folder is then made
 * ready. Most tests hand a list of words to the fixture's Parse, which adds the program name and
 * calls ParseCommandLine; they then look at the CommandLine's run flag, exit code, text and
 * options. The fixture points the user's folders into a temporary home before a test body runs, so
 * default paths can be written out exactly. The last two tests skip parsing: they fill an Options
 * by hand and give it to PrepareOptions, which works on real folders inside that home.
 */
#include "app/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "receiver/lircd_source.h"

namespace veltrop {
namespace {

// The user's folders point into a fresh temporary home, so the default places are known.
class OptionsTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so this runs before every test body. The environment
  // belongs to the whole process and is not put back; the next fixture overwrites it, because the
  // earlier home is deleted together with its QTemporaryDir.
  OptionsTest() {
    home_ = home_dir_.path().toStdString();
    setenv("HOME", home_.c_str(), 1);
    // QStandardPaths takes the configuration folder from this variable when it is set, so a value
    // inherited from the shell would otherwise decide where keys.conf is expected.
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
  }

  // ParseCommandLine expects the program name in front, as in argv, so the words given here start
  // at the second place. Parse({}) is a start without arguments.
  static CommandLine Parse(std::vector<const char*> args) {
    QStringList list{QStringLiteral("veltrop")};
    for (const char* arg : args) list << QString::fromLocal8Bit(arg);
    return ParseCommandLine(list);
  }

  // Removes the folder and its contents when the fixture is destroyed, so tests need not delete
  // what they create under home_.
  QTemporaryDir home_dir_;
  std::string home_;
};

struct Case {
  std::vector<const char*> args;
  bool remember_keys;
  std::string keys_file;  // "" or relative to the temporary home, "@" for the default file
  // Compared as it stands: an absolute path without a trailing slash, or "" when nothing chose a
  // folder.
  std::string download_dir;
  bool show_progress;
  bool verbose;
  // Last and with a default, so that rows which expect false can leave it out.
  bool readable_values = false;
};

// A row holds the words and then the expected fields in the order of Case. Fields that Case lacks,
// such as edit_settings or tether, go unchecked here even in the --desktop rows; tests of their
// own cover them.
TEST_F(OptionsTest, EachOptionSetsWhatItNames) {
  // Relative names are resolved against the working directory: "--download-dir=pics" must give cwd
  // + "/pics", so that a later change of directory cannot move the folder.
  const std::string cwd = std::filesystem::current_path().string();
  const std::string default_keys = home_ + "/config/veltrop/keys.conf";
  const std::string pictures = home_ + "/Pictures/Veltrop";
  const Case cases[] = {
      {{}, false, "", "", false, false},
      {{"--remember-keys"}, true, default_keys, "", false, false},
      {{"--remember-keys=/tmp/k.conf"}, true, "/tmp/k.conf", "", false, false},
      {{"--remember-keys=rel/k.conf"}, true, cwd + "/rel/k.conf", "", false, false},
      {{"--download-dir=/tmp/pics/"}, false, "", "/tmp/pics", false, false},
      {{"--download-dir", "/tmp/pics"}, false, "", "/tmp/pics", false, false},
      {{"--download-dir=pics"}, false, "", cwd + "/pics", false, false},
      {{"--show-progress"}, false, "", "", true, false},
      {{"--verbose"}, false, "", "", false, true},
      {{"--readable-values"}, false, "", "", false, false, true},
      {{"--desktop"}, true, default_keys, pictures, true, false, true},
      // Explicit options win over --desktop's places.
      {{"--desktop", "--download-dir=/tmp/d", "--remember-keys=/tmp/k"},
       true,
       "/tmp/k",
       "/tmp/d",
       true,
       false,
       true},
      {{"--verbose", "--show-progress", "--remember-keys"}, true, default_keys, "", true, true},
  };
  for (const Case& c : cases) {
    // Names the failing row in gtest's output. The words are copied into std::string because gtest
    // prints a const char* with its address as well.
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
    const CommandLine line = Parse(c.args);
    // Ends the whole test at the first refused row, printing the parser's message; the options of
    // a refused line would say nothing about the expected fields.
    ASSERT_TRUE(line.run) << line.text;
    EXPECT_EQ(line.options.remember_keys, c.remember_keys);
    EXPECT_EQ(line.options.keys_file, c.keys_file);
    EXPECT_EQ(line.options.download_dir, c.download_dir);
    EXPECT_EQ(line.options.show_progress, c.show_progress);
    EXPECT_EQ(line.options.verbose, c.verbose);
    EXPECT_EQ(line.options.readable_values, c.readable_values);
  }
}

// The settings boxes change the camera only when asked, and on the desktop.
TEST_F(OptionsTest, EditSettingsIsOffUnlessAskedForOrOnTheDesktop) {
  EXPECT_FALSE(Parse({}).options.edit_settings);
  EXPECT_FALSE(Parse({"--show-progress", "--remember-keys"}).options.edit_settings);
  EXPECT_TRUE(Parse({"--edit-settings"}).options.edit_settings);
  EXPECT_TRUE(Parse({"--desktop"}).options.edit_settings);
  const CommandLine help = Parse({"--help"});
  EXPECT_NE(help.text.find("--edit-settings"), std::string::npos) << help.text;
}

// Tethering only when asked for, and on the desktop.
TEST_F(OptionsTest, TetherIsOffUnlessAskedForOrOnTheDesktop) {
  EXPECT_FALSE(Parse({}).options.tether);
  EXPECT_FALSE(Parse({"--show-progress", "--edit-settings"}).options.tether);
  EXPECT_TRUE(Parse({"--tether"}).options.tether);
  EXPECT_TRUE(Parse({"--desktop"}).options.tether);
  const CommandLine help = Parse({"--help"});
  EXPECT_NE(help.text.find("--tether"), std::string::npos) << help.text;
}

// Live view keeps the camera busy: only when asked for, never by --desktop.
TEST_F(OptionsTest, LiveViewIsOnOnlyWhenAskedFor) {
  EXPECT_FALSE(Parse({}).options.live_view);
  EXPECT_FALSE(Parse({"--desktop"}).options.live_view);
  EXPECT_TRUE(Parse({"--live-view"}).options.live_view);
  EXPECT_TRUE(Parse({"--desktop", "--live-view"}).options.live_view);
  const CommandLine help = Parse({"--help"});
  EXPECT_NE(help.text.find("--live-view"), std::string::npos) << help.text;
}

// The camera's own settings from the command line: listed, and set at start-up in order.
TEST_F(OptionsTest, ListSettingsAndSetNameEqualsValue) {
  EXPECT_FALSE(Parse({}).options.list_settings);
  EXPECT_TRUE(Parse({}).options.set_settings.empty());
  EXPECT_FALSE(Parse({"--desktop"}).options.list_settings);
  EXPECT_TRUE(Parse({"--list-settings"}).options.list_settings);
  // Both spellings, a separate word and one joined with "=", must land in the same list. Comparing
  // the whole vector checks the order too, and "artist=" shows that an empty value is accepted.
  const Options set =
      Parse({"--set", "f-number=f/5.6", "--set=shutterspeed=1/250 s", "--set", "artist="}).options;
  EXPECT_EQ(set.set_settings,
            (std::vector<std::pair<std::string, std::string>>{
                {"f-number", "f/5.6"}, {"shutterspeed", "1/250 s"}, {"artist", ""}}));
  // One has no "=" at all, the other has nothing before it. The name is the part that must not be
  // empty, unlike the value.
  for (const char* bad : {"f-number", "=f/5.6"}) {
    const CommandLine mistake = Parse({"--set", bad});
    EXPECT_FALSE(mistake.run) << bad;
    EXPECT_EQ(mistake.exit_code, kUsageExitCode) << bad;
    EXPECT_NE(mistake.text.find("--set takes NAME=VALUE"), std::string::npos) << mistake.text;
  }
  const CommandLine help = Parse({"--help"});
  EXPECT_NE(help.text.find("--list-settings"), std::string::npos) << help.text;
  EXPECT_NE(help.text.find("--set <NAME=VALUE>"), std::string::npos) << help.text;
}

// Only --desktop's own folder waits for the camera; one the user names is checked at once.
TEST_F(OptionsTest, OnlyTheDesktopsFolderIsPreparedAfterTheCameraConnected) {
  EXPECT_TRUE(Parse({"--desktop"}).options.download_dir_after_connect);
  // Naming a folder beside --desktop turns the waiting off again, so the flag depends on where the
  // folder came from and not on --desktop alone.
  EXPECT_FALSE(Parse({"--desktop", "--download-dir=/tmp/d"}).options.download_dir_after_connect);
  EXPECT_FALSE(Parse({"--download-dir=/tmp/d"}).options.download_dir_after_connect);
  EXPECT_FALSE(Parse({}).options.download_dir_after_connect);
}

// The value of --lircd is optional and must be joined with "=". In "--lircd --verbose" the second
// word therefore stays an option of its own and the default socket is used.
TEST_F(OptionsTest, LircdTakesTheGivenSocketOrDebiansAndDesktopOnlyAnExistingOne) {
  EXPECT_EQ(Parse({}).options.lircd_socket, "");
  EXPECT_EQ(Parse({"--lircd"}).options.lircd_socket, kDefaultLircdSocket);
  EXPECT_EQ(Parse({"--lircd", "--verbose"}).options.lircd_socket, kDefaultLircdSocket);
  EXPECT_EQ(Parse({"--lircd=/tmp/lircd.sock"}).options.lircd_socket, "/tmp/lircd.sock");
  EXPECT_EQ(Parse({"--desktop", "--lircd=/tmp/x"}).options.lircd_socket, "/tmp/x");
  // Whether lircd's socket exists depends on the machine running the test, so the expected value
  // is worked out here instead of being fixed.
  const bool socket_exists = std::filesystem::exists(kDefaultLircdSocket);
  EXPECT_EQ(Parse({"--desktop"}).options.lircd_socket, socket_exists ? kDefaultLircdSocket : "");
}

// --desktop leaves the web remote off, so nothing listens on the network unless it is asked for by
// name. As with --lircd, a following option is not taken as the address.
TEST_F(OptionsTest, WebRemoteListensOnTheLoopbackUnlessAnAddressIsGiven) {
  EXPECT_FALSE(Parse({}).options.web_remote);
  EXPECT_FALSE(Parse({"--desktop"}).options.web_remote);
  const Options bare = Parse({"--web-remote", "--verbose"}).options;
  EXPECT_TRUE(bare.web_remote);
  EXPECT_EQ(bare.web_remote_address.host, "127.0.0.1");
  EXPECT_EQ(bare.web_remote_address.port, 8765);
  const Options given = Parse({"--web-remote=0.0.0.0:9000"}).options;
  EXPECT_TRUE(given.web_remote);
  EXPECT_EQ(given.web_remote_address.host, "0.0.0.0");
  EXPECT_EQ(given.web_remote_address.port, 9000);
}

// Each row pairs a faulty command line with a fragment its message must contain. "-platform" must
// be reported as one whole word, not as a run of single letters. "--remember-keys k.conf" must be
// answered with the joined spelling, since its optional value is not read from the next word.
// Repeating an option counts as a mistake even when one of the two has no value, and port 99999 is
// over the largest possible one, 65535.
TEST_F(OptionsTest, MistakesEndWithAMessageAndTheUsageCode) {
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"--frobnicate"}, "Unknown option 'frobnicate'"},
      {{"-x"}, "Unknown option 'x'"},
      {{"-platform", "offscreen"}, "Unknown option 'platform'"},
      {{"stray"}, "Unexpected argument 'stray'"},
      {{"--remember-keys", "k.conf"}, "--remember-keys=k.conf"},
      {{"--remember-keys="}, "needs a file name"},
      {{"--remember-keys=/tmp/"}, "is a folder"},
      {{"--remember-keys", "--remember-keys=/tmp/k"}, "more than once"},
      {{"--download-dir"}, "Missing value after '--download-dir'"},
      {{"--download-dir="}, "needs a folder"},
      {{"--download-dir=/a", "--download-dir=/b"}, "more than once"},
      {{"--show-progress=yes"}, "Unexpected value after '--show-progress'"},
      {{"--lircd="}, "needs a socket"},
      {{"--lircd", "--lircd=/tmp/s"}, "more than once"},
      {{"--web-remote=localhost:8765"}, "numeric"},
      {{"--web-remote=127.0.0.1"}, "ADDRESS:PORT"},
      {{"--web-remote=127.0.0.1:99999"}, "port"},
      {{"--web-remote", "--web-remote=0.0.0.0:1"}, "more than once"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(args.begin(), args.end())));
    const CommandLine line = Parse(args);
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exit_code, kUsageExitCode);
    EXPECT_TRUE(line.text_to_stderr);
    // Looks for a fragment, so the rest of the wording may change without breaking the row.
    EXPECT_NE(line.text.find(says), std::string::npos) << line.text;
    EXPECT_NE(line.text.find("veltrop --help"), std::string::npos) << line.text;
  }
}

TEST_F(OptionsTest, HelpAndVersionPrintAndEndWithZero) {
  const CommandLine help = Parse({"--help"});
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_FALSE(help.text_to_stderr);
  // The two notations differ on purpose of use: "[=FILE]" marks a value that may be left out and
  // must be joined, "<DIR>" one that is required and may be a separate word.
  for (const char* shown : {"--remember-keys[=FILE]", "--download-dir <DIR>", "--show-progress",
                            "--verbose", "--desktop", "--version"}) {
    EXPECT_NE(help.text.find(shown), std::string::npos) << shown << " in\n" << help.text;
  }
  // The environment variables come after the options, one line each.
  const size_t variables = help.text.find("\nEnvironment variables");
  // Must hold before the searches below, which start at this position; std::string::npos as a
  // start would make them all fail without a useful reason.
  ASSERT_NE(variables, std::string::npos) << help.text;
  EXPECT_GT(variables, help.text.find("--desktop"));
  for (const char* variable :
       {"VELTROP_COM1..4 ", "VELTROP_CAMERA ", "VELTROP_GPHOTO_PORT ", "VELTROP_GPHOTO_MODEL ",
        "VELTROP_GPHOTO_TIMEOUT ", "VELTROP_GPHOTO_SPOOL "}) {
    // Searching from the heading onwards ignores a mention among the options. The line break and
    // two spaces tie the name to the start of a line, and the space after it stops a longer name
    // from matching.
    EXPECT_NE(help.text.find(std::string("\n  ") + variable, variables), std::string::npos)
        << variable << " in\n"
        << help.text;
  }
  EXPECT_TRUE(help.text.ends_with(".\n")) << help.text;
  EXPECT_NE(help.text.find("Usage: veltrop [options]"), std::string::npos) << help.text;
  EXPECT_EQ(help.text.find("--help-all"), std::string::npos) << help.text;
  const CommandLine version = Parse({"--version"});
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exit_code, 0);
  // An exact comparison, so the output stays one plain line that scripts can read.
  EXPECT_EQ(version.text, std::string("veltrop ") + VELTROP_VERSION + "\n");
}

TEST_F(OptionsTest, PrepareCreatesAMissingDownloadFolder) {
  Options options;
  // Neither a nor b exists yet, so the parents have to be created along with the last folder.
  options.download_dir = home_ + "/a/b/pictures";
  EXPECT_EQ(PrepareOptions(options), "");
  EXPECT_TRUE(std::filesystem::is_directory(options.download_dir));
  EXPECT_EQ(PrepareOptions(options), "");  // an existing folder is fine too
}

TEST_F(OptionsTest, PrepareRefusesAFolderItCannotUse) {
  const std::string file = home_ + "/file";
  // The unnamed QFile creates an empty file and closes it again at the end of the statement.
  ASSERT_TRUE(QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly));
  Options options;
  options.download_dir = file;
  EXPECT_NE(PrepareOptions(options).find("is not a folder"), std::string::npos);
  options.download_dir = file + "/below";  // under a file: cannot be created, even by root
  EXPECT_NE(PrepareOptions(options).find("cannot be created: Not a directory."), std::string::npos)
      << PrepareOptions(options);
  // Mode 0555 has no write bit, and the umask can only take bits away. The folder exists and is a
  // folder, so the refusal has to come from the check for writing.
  if (geteuid() != 0) {  // root writes into any folder
    const std::string read_only = home_ + "/read-only";
    ASSERT_EQ(mkdir(read_only.c_str(), 0555), 0);
    options.download_dir = read_only;
    EXPECT_NE(PrepareOptions(options).find("cannot be written into"), std::string::npos);
  }
  EXPECT_EQ(PrepareOptions(Options{}), "");  // no folder asked for: nothing to check
}

}  // namespace
}  // namespace veltrop
