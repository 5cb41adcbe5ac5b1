#include "receiver/key_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "receiver/ir_receiver.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;

CKeyEvent Key(const std::string& code) {
  CKeyEvent event;
  code.copy(event.code.data(), kKeyCodeLength);
  return event;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class KeyStoreTest : public ::testing::Test {
 protected:
  // Files the tests write are the user's alone to change, whatever umask the run has.
  KeyStoreTest() { ::umask(022); }
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // The names in the folder, sorted.
  std::string Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
  }

  testkit::TempDir temp_{"key_store_test"};
  std::string dir_ = temp_.path();
};

TEST(KeyFileTextTest, ReadsBindingsAndSkipsBadLinesWithTheirReasons) {
  const LoadedKeys loaded = ParseKeyFile(
      "# my remote\n"
      "\n"
      "4A0011223344 TAKE\n"
      "  4a00112233ff\tFLASH    2  \r\n"  // lower case, tabs, runs of blanks, CRLF
      "4A00 ZOOMP\n"                      // 3: too short
      "4A0011223355\n"                    // 4: no command
      "4A0011223344 ZOOMM\n"              // 5: bound already
      "XYZ011223344 TAKE\n"               // 6: not hexadecimal
      "4A0011223366 TA\x01KE\n"           // 7: a control byte
      "   # an indented comment\n"
      "4A0011223377 FLUSH");  // no line end at the end
  const KeyMap expected{
      {"4A0011223344", "TAKE"}, {"4A00112233FF", "FLASH 2"}, {"4A0011223377", "FLUSH"}};
  EXPECT_EQ(loaded.keys, expected);
  ASSERT_EQ(loaded.skipped.size(), 5u);
  EXPECT_EQ(loaded.skipped[0].number, 5);
  EXPECT_EQ(loaded.skipped[0].text, "4A00 ZOOMP");
  EXPECT_EQ(loaded.skipped[1].number, 6);
  EXPECT_EQ(loaded.skipped[1].reason, "no command follows the key code");
  EXPECT_EQ(loaded.skipped[2].number, 7);
  EXPECT_EQ(loaded.skipped[2].reason, "the key is bound already on line 3");
  EXPECT_EQ(loaded.skipped[3].number, 8);
  EXPECT_EQ(loaded.skipped[4].number, 9);
  EXPECT_EQ(loaded.skipped[4].text, "4A0011223366 TA?KE");

  const std::string told = DescribeLoadProblems(loaded, "/k.conf");
  EXPECT_NE(told.find("/k.conf"), std::string::npos);
  EXPECT_NE(told.find("line 7 \"4A0011223344 ZOOMM\": the key is bound already"), std::string::npos)
      << told;
  EXPECT_NE(told.find("other 3 keys were loaded"), std::string::npos) << told;

  LoadedKeys one;
  one.keys.emplace("4A0011223344", "TAKE");
  one.skipped.push_back({.number = 2, .text = "4A00", .reason = "too short"});
  const std::string told_one = DescribeLoadProblems(one, "/k.conf");
  EXPECT_NE(told_one.find("other 1 key was loaded"), std::string::npos) << told_one;
}

// A file of many bad lines (here 100,000) names the first ten, counts the rest and cuts long
// lines short: the message stays a few lines long.
TEST(KeyFileTextTest, ManyBadLinesAreNamedUpToTenAndTheRestCounted) {
  std::string text = "4A0011223344 TAKE\n";
  for (int i = 0; i < 100000; ++i) text += "bad line " + std::to_string(i) + "\n";
  text += std::string(300, 'y') + "\n";
  const LoadedKeys loaded = ParseKeyFile(text);
  EXPECT_EQ(loaded.keys.size(), 1u);
  EXPECT_EQ(loaded.skipped_count, 100001u);
  ASSERT_EQ(loaded.skipped.size(), kSkippedLinesNamed);
  EXPECT_EQ(loaded.skipped.back().number, 11);

  const std::string told = DescribeLoadProblems(loaded, "/k.conf");
  EXPECT_NE(told.find("has 100001 lines that were skipped"), std::string::npos) << told;
  EXPECT_NE(told.find("line 2 \"bad line 0\""), std::string::npos) << told;
  EXPECT_NE(told.find("line 11 \"bad line 9\""), std::string::npos) << told;
  EXPECT_EQ(told.find("line 12 "), std::string::npos) << told;
  EXPECT_NE(told.find("\n  and 99991 more lines\n"), std::string::npos) << told;
  EXPECT_NE(told.find("other 1 key was loaded"), std::string::npos) << told;
  EXPECT_LT(told.size(), 2000u);

  const LoadedKeys long_line = ParseKeyFile(std::string(300, 'y'));
  ASSERT_EQ(long_line.skipped.size(), 1u);
  EXPECT_EQ(long_line.skipped[0].text, std::string(kSkippedTextShown, 'y') + "...");
}

// A key bound to what is no command of the command table would only do nothing when pressed:
// such a line is skipped at load with why, as the other bad lines are.
TEST(KeyFileTextTest, LinesBindingNoWellFormedCommandAreSkipped) {
  struct Case {
    std::string command;
    std::string reason;  // "": loaded
  };
  const std::vector<Case> cases = {
      {"FLYAWAY", "there is no such command (commands are spelt in capitals)"},
      {"take", "there is no such command (commands are spelt in capitals)"},
      {"Flash 2", "there is no such command (commands are spelt in capitals)"},
      {"TAKE 1", "TAKE takes no number or other word"},
      {"FLUSH now", "FLUSH takes no number or other word"},
      {"FLASH 1 2", "FLASH takes one whole number at most"},
      {"FLASH two", "FLASH takes one whole number at most"},
      {"ZOOM 2147483648", "ZOOM takes one whole number at most"},
      {"TAKE", ""},
      {"FLASH", ""},  // a missing number reads 0
      {"FLASH   -1", ""},
      {"ZOOM +2147483647", ""},
  };
  for (const Case& c : cases) {
    const LoadedKeys loaded = ParseKeyFile("4A0011223344 TAKEP\n4A00112233FF " + c.command + "\n");
    if (c.reason.empty()) {
      EXPECT_EQ(loaded.keys.size(), 2u) << c.command;
      EXPECT_EQ(loaded.skipped_count, 0u) << c.command;
      continue;
    }
    EXPECT_EQ(loaded.keys, (KeyMap{{"4A0011223344", "TAKEP"}})) << c.command;
    ASSERT_EQ(loaded.skipped.size(), 1u) << c.command;
    EXPECT_EQ(loaded.skipped[0].number, 2) << c.command;
    EXPECT_EQ(loaded.skipped[0].reason, c.reason) << c.command;
    EXPECT_NE(DescribeLoadProblems(loaded, "/k.conf").find("line 2 \"4A00112233FF " + c.command),
              std::string::npos)
        << c.command;
  }
}

// A setting's value is the rest of the line, byte for byte: UTF-8 and inner spaces stay.
TEST(KeyFileTextTest, SettingCommandsKeepTheirValueAsWritten) {
  struct Case {
    std::string line;     // after the key code
    std::string command;  // as loaded; "": skipped with `reason`
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"SET f-number f/5.6", "SET f-number f/5.6", ""},
      {"SET\tshutterspeed   1/250 s  ", "SET shutterspeed 1/250 s", ""},
      {"SET artist Jane  Do\xc3\xa9", "SET artist Jane  Do\xc3\xa9", ""},
      // The camera may offer it later: loaded, never skipped.
      {"SET nosuchsetting 5", "SET nosuchsetting 5", ""},
      {"STEP shutterspeed -1", "STEP shutterspeed -1", ""},
      {"SET f-number", "", "SET takes a setting's name and a value"},
      {"STEP shutterspeed 1", "", "STEP takes a setting's name and a step such as +1 or -2"},
      {"SET artist bad\x01", "", "the command holds characters no command has"},
      {"SET artist \xff\xfe", "", "the command holds characters no command has"},
      {"SET artist \xc3", "", "the command holds characters no command has"},
      {"TAKE\xc3\xa9", "", "the command holds characters no command has"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const LoadedKeys loaded = ParseKeyFile("4A00112233FF " + c.line + "\n");
    if (c.command.empty()) {
      EXPECT_TRUE(loaded.keys.empty());
      ASSERT_EQ(loaded.skipped.size(), 1u);
      EXPECT_EQ(loaded.skipped[0].reason, c.reason);
      continue;
    }
    EXPECT_EQ(loaded.keys, (KeyMap{{"4A00112233FF", c.command}}));
    EXPECT_EQ(loaded.skipped_count, 0u);
    EXPECT_EQ(ParseKeyFile(FormatKeyFile(loaded.keys)).keys, loaded.keys);  // and back
  }
}

TEST(KeyFileTextTest, WhatIsWrittenReadsBackTheSame) {
  const KeyMap keys{
      {"4A0011223344", "TAKE"}, {"4A00112233FF", "RES 37"}, {"400000000000", "ZOOMP"}};
  const std::string text = FormatKeyFile(keys);
  const std::string lines = "400000000000 ZOOMP\n4A0011223344 TAKE\n4A00112233FF RES 37\n";
  ASSERT_GT(text.size(), lines.size());
  EXPECT_EQ(text.substr(text.size() - lines.size()), lines) << text;
  EXPECT_EQ(text.front(), '#');
  const LoadedKeys loaded = ParseKeyFile(text);
  EXPECT_EQ(loaded.keys, keys);
  EXPECT_TRUE(loaded.skipped.empty());
  EXPECT_EQ(DescribeLoadProblems(loaded, "k"), "");
}

std::string LircdCode(const char* remote, const char* button) {
  return std::string(LircdKeyEvent(remote, button).Code());
}

TEST(KeyFileTextTest, AnLircdKeysNamesAreWrittenInItsLinesCommentAndReadBack) {
  const std::string ok = LircdCode("mceusb", "KEY_OK");
  const std::string power = LircdCode("tv", "KEY_POWER");
  const KeyMap keys{{ok, "TAKE"}, {power, "FLASH 2"}, {"4A0011223344", "ZOOMP"}};
  const KeyNames names{{ok, {"mceusb", "KEY_OK"}},
                       {power, {"tv", "KEY_POWER"}},
                       {"4A0011220000", {"tv", "KEY_9"}}};  // bound to nothing: no line
  const std::string text = FormatKeyFile(keys, names);
  EXPECT_NE(text.find(ok + " TAKE  # mceusb KEY_OK\n"), std::string::npos) << text;
  EXPECT_NE(text.find(power + " FLASH 2  # tv KEY_POWER\n"), std::string::npos) << text;
  EXPECT_NE(text.find("4A0011223344 ZOOMP\n"), std::string::npos) << text;
  const LoadedKeys loaded = ParseKeyFile(text);
  EXPECT_EQ(loaded.keys, keys);
  EXPECT_EQ(loaded.names, (KeyNames{{ok, {"mceusb", "KEY_OK"}}, {power, {"tv", "KEY_POWER"}}}));
  EXPECT_EQ(loaded.skipped_count, 0u);

  // Names that would not read back as written are left out; the binding is still written.
  const std::string spaced = LircdCode("my remote", "KEY_OK");
  const std::string unwritten =
      FormatKeyFile({{spaced, "TAKE"}}, {{spaced, {"my remote", "KEY_OK"}}});
  EXPECT_NE(unwritten.find(spaced + " TAKE\n"), std::string::npos) << unwritten;
}

TEST(KeyFileTextTest, ACommentNamesTheKeyOnlyWhenItsCodeWasMadeFromThoseNames) {
  const std::string ok = LircdCode("mceusb", "KEY_OK");
  struct Case {
    std::string line;
    std::string command;  // the binding read
    bool named;           // whether the names were taken
  };
  const Case cases[] = {
      {ok + " TAKE  # mceusb KEY_OK", "TAKE", true},
      {ok + "\tFLASH 2\t#\tmceusb   KEY_OK  ", "FLASH 2", true},
      {ok + " TAKE # tv KEY_OK", "TAKE", false},      // not the names of this code
      {ok + " TAKE # KEY_OK mceusb", "TAKE", false},  // the other way round
      {ok + " TAKE # mceusb KEY_OK extra", "TAKE", false},
      {ok + " TAKE # my own note", "TAKE", false},  // any other comment: ignored
      {ok + " TAKE #", "TAKE", false},
      {"4A0011220000 TAKE # mceusb KEY_OK", "TAKE", false},  // a serial key has no names
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const LoadedKeys loaded = ParseKeyFile(c.line + "\n");
    ASSERT_EQ(loaded.keys.size(), 1u);
    EXPECT_EQ(loaded.keys.begin()->second, c.command);
    EXPECT_EQ(loaded.names.size(), c.named ? 1u : 0u);
  }
  // A comment alone is no command; with no blank before '#' it is part of the command, which
  // then is no command of the language.
  EXPECT_EQ(ParseKeyFile(ok + " # mceusb KEY_OK\n").skipped_count, 1u);
  EXPECT_EQ(ParseKeyFile(ok + " TAKE#1\n").skipped_count, 1u);
}

TEST(KeyFileTextTest, AFileWrittenBeforeNamesWereKeptLoadsAsItDid) {
  const std::string ok = LircdCode("mceusb", "KEY_OK");
  const LoadedKeys loaded = ParseKeyFile(
      "# Veltrop's remote keys, one binding a line: the key code (12 hexadecimal digits) and the\n"
      "# command that key runs. Lines starting with # are comments. Veltrop writes this file anew\n"
      "# after every key it learns (comments other than these lines are not kept); edit it while\n"
      "# Veltrop is not running.\n" +
      ok + " TAKE\n4A0011220000 RES 37\n");
  EXPECT_EQ(loaded.keys, (KeyMap{{ok, "TAKE"}, {"4A0011220000", "RES 37"}}));
  EXPECT_TRUE(loaded.names.empty());
  EXPECT_EQ(DescribeLoadProblems(loaded, "k"), "");
}

TEST_F(KeyStoreTest, NamesSurviveASaveThatDoesNotKnowThemAndGoWithAForgottenKey) {
  const std::string path = File("keys.conf");
  const std::string ok = LircdCode("mceusb", "KEY_OK");
  const std::string one = LircdCode("mceusb", "KEY_1");
  KeyStore learner(path);
  learner.Load();
  ASSERT_EQ(learner.Save({{ok, "TAKE"}, {one, "ZOOMP"}},
                         {{ok, {"mceusb", "KEY_OK"}}, {one, {"mceusb", "KEY_1"}}}),
            "");

  // Another program that reads the keys without their names forgets one: the other keeps its
  // name in the file.
  KeyStore other(path);
  KeyMap keys = other.Load().keys;
  keys.erase(ok);
  ASSERT_EQ(other.Save(keys), "");
  const std::string text = Read(path);
  EXPECT_EQ(text.find(ok), std::string::npos) << text;
  EXPECT_NE(text.find(one + " ZOOMP  # mceusb KEY_1\n"), std::string::npos) << text;
  const LoadedKeys loaded = KeyStore(path).Load();
  EXPECT_EQ(loaded.keys, (KeyMap{{one, "ZOOMP"}}));
  EXPECT_EQ(loaded.names, (KeyNames{{one, {"mceusb", "KEY_1"}}}));
}

TEST_F(KeyStoreTest, AMissingFileIsAFirstRunAndTheFirstSaveMakesItsFolder) {
  KeyStore store(File("config/veltrop/keys.conf"));
  const LoadedKeys loaded = store.Load();
  EXPECT_TRUE(loaded.missing);
  EXPECT_TRUE(loaded.keys.empty());
  EXPECT_EQ(DescribeLoadProblems(loaded, store.path()), "");

  const KeyMap keys{{"4A0011223344", "TAKE"}};
  EXPECT_EQ(store.Save(keys), "");
  EXPECT_EQ(KeyStore(store.path()).Load().keys, keys);
  EXPECT_EQ(Listing(), "config ");
  EXPECT_TRUE(fs::is_regular_file(File("config/veltrop/keys.conf")));
  // The folders made are the user's alone, as a key file's folder must be.
  EXPECT_EQ(fs::status(File("config")).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(File("config/veltrop")).permissions(), fs::perms::owner_all);
}

TEST_F(KeyStoreTest, ADamagedFileIsKeptBesideTheNewOneAtTheFirstSaveOnly) {
  const std::string path = File("keys.conf");
  const std::string damaged = "4A0011223344 TAKE\nrubbish\n";
  Write(path, damaged);
  KeyStore store(path);
  const LoadedKeys loaded = store.Load();
  EXPECT_EQ(loaded.keys.size(), 1u);
  ASSERT_EQ(loaded.skipped.size(), 1u);
  EXPECT_EQ(Read(path), damaged);  // loading changes nothing

  SaveReport report;
  KeyMap keys = loaded.keys;
  keys["4A00112233FF"] = "ZOOMP";
  EXPECT_EQ(store.Save(keys, &report), "");
  EXPECT_EQ(report.kept_as, path + ".bad");
  EXPECT_EQ(Read(path + ".bad"), damaged);
  EXPECT_EQ(KeyStore(path).Load().keys, keys);

  // The next save replaces the good file and keeps no copy of it.
  report = {};
  keys["4A0011223344"] = "FLUSH";
  EXPECT_EQ(store.Save(keys, &report), "");
  EXPECT_EQ(report.kept_as, "");
  EXPECT_EQ(Listing(), ".keys.conf.lock keys.conf keys.conf.bad ");

  // A second damaged file does not replace the first copy.
  Write(path, "zzz\n");
  KeyStore again(path);
  again.Load();
  EXPECT_EQ(again.Save(keys, &report), "");
  EXPECT_EQ(report.kept_as, path + ".bad.2");
  EXPECT_EQ(Read(path + ".bad"), damaged);
  EXPECT_EQ(Read(path + ".bad.2"), "zzz\n");
}

TEST_F(KeyStoreTest, AnUnreadableFileLoadsNothingAndIsKeptAtTheFirstSave) {
  // A folder where the file should be cannot be read as one, whoever runs the test.
  const std::string path = File("keys.conf");
  ASSERT_TRUE(fs::create_directory(path));
  KeyStore store(path);
  const LoadedKeys loaded = store.Load();
  EXPECT_FALSE(loaded.missing);
  EXPECT_NE(loaded.error, "");
  EXPECT_TRUE(loaded.keys.empty());
  EXPECT_NE(DescribeLoadProblems(loaded, path).find("cannot be read"), std::string::npos);

  SaveReport report;
  EXPECT_EQ(store.Save({{"4A0011223344", "TAKE"}}, &report), "");
  EXPECT_EQ(report.kept_as, path + ".bad");
  EXPECT_TRUE(fs::is_directory(path + ".bad"));
  EXPECT_EQ(KeyStore(path).Load().keys.size(), 1u);

  if (geteuid() != 0) {  // root reads any file
    Write(path, "4A0011223344 TAKE\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_NE(KeyStore(path).Load().error, "");
  }
}

TEST_F(KeyStoreTest, AFifoUnderTheKeyFilesNameIsRefusedWithoutWaitingForAWriter) {
  const std::string path = File("keys.conf");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const LoadedKeys loaded = KeyStore(path).Load();  // blocked forever before
  EXPECT_EQ(loaded.error, "not a regular file");
  EXPECT_TRUE(loaded.keys.empty());
}

TEST_F(KeyStoreTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = File("keys.conf");
  KeyStore store(path);
  ASSERT_EQ(store.Save({{"4A0011223344", "TAKE"}}), "");
  const std::string before = Read(path);

  store.SetWriteErrorForTesting(ENOSPC);  // a full disk
  const std::string problem = store.Save({{"4A0011223344", "ZOOMP"}});
  EXPECT_NE(problem.find(std::strerror(ENOSPC)), std::string::npos) << problem;
  EXPECT_EQ(Read(path), before);
  EXPECT_EQ(Listing(), ".keys.conf.lock keys.conf ");
}

TEST_F(KeyStoreTest, AFolderThatCannotBeWrittenIsReported) {
  // Below a plain file no folder can be made, whoever runs the test.
  Write(File("plain"), "");
  EXPECT_NE(KeyStore(File("plain/keys.conf")).Save({{"4A0011223344", "TAKE"}}), "");
  if (geteuid() != 0) {  // root writes into any folder
    const std::string read_only = File("ro");
    ASSERT_EQ(::mkdir(read_only.c_str(), 0555), 0);
    const std::string problem = KeyStore(read_only + "/keys.conf").Save({{"4A0011223344", "TAKE"}});
    EXPECT_NE(problem.find(std::strerror(EACCES)), std::string::npos) << problem;
  }
}

TEST_F(KeyStoreTest, AProgramKilledBetweenWriteAndRenameLeavesTheOldFileWhole) {
  const std::string path = File("keys.conf");
  KeyMap old_keys;
  for (int i = 0; i < 200; ++i) old_keys["4A00112233" + std::to_string(10 + i % 90)] = "TAKE";
  ASSERT_EQ(KeyStore(path).Save(old_keys), "");
  const std::string before = Read(path);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KeyStore store(path);
    store.SetBeforeRenameForTesting([] { ::raise(SIGKILL); });
    store.Save({{"4A0011223344", "ZOOMP"}});
    ::_exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Read(path), before);
  EXPECT_EQ(KeyStore(path).Load().keys, old_keys);

  // The killed save's temporary file is left over, hidden, until the next save removes it.
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    if (entry.path().filename().string().starts_with(".keys.conf.") &&
        entry.path().filename() != ".keys.conf.lock") {
      leftovers.push_back(entry.path().string());
    }
  }
  ASSERT_EQ(leftovers.size(), 1u) << Listing();
  KeyStore store(path);
  SaveReport report;
  EXPECT_EQ(store.Save({{"4A0011223344", "ZOOMP"}}, &report), "");
  EXPECT_EQ(report.removed, leftovers);
  EXPECT_EQ(Listing(), ".keys.conf.lock keys.conf ");
  EXPECT_EQ(store.Load().keys.at("4A0011223344"), "ZOOMP");
}

// Only what a save of this key file makes is taken for its leftover: a name of that form, a
// regular file (not followed through a link), the user's own.
TEST_F(KeyStoreTest, ASaveRemovesOnlyItsOwnKindOfLeftover) {
  const std::string path = File("keys.conf");
  Write(File("outside"), "precious");
  Write(File(".keys.conf.a1B2c3"), "left over");                          // removed
  ASSERT_EQ(::symlink("outside", File(".keys.conf.Link01").c_str()), 0);  // a link
  ASSERT_TRUE(fs::create_directory(File(".keys.conf.Dir001")));           // a folder
  Write(File(".keys.conf.a1B2c"), "");                                    // not six characters
  Write(File(".keys.conf.a1B2c3d"), "");                                  // not six characters
  Write(File(".keys.conf.a1-2c3"), "");                                   // not mkstemp's letters
  Write(File("keys.conf.a1B2c3"), "");                                    // not hidden
  Write(File(".other.conf.a1B2c3"), "");                                  // another file's
  std::string kept =
      "outside .keys.conf.Dir001 .keys.conf.Link01 .keys.conf.a1-2c3 "
      ".keys.conf.a1B2c .keys.conf.a1B2c3d keys.conf.a1B2c3 .other.conf.a1B2c3 ";
  if (geteuid() == 0) {  // a file of another user's, under our naming
    Write(File(".keys.conf.Other1"), "");
    ASSERT_EQ(::chown(File(".keys.conf.Other1").c_str(), 65534, 65534), 0);
    kept += ".keys.conf.Other1 ";
  }
  const auto sorted = [](const std::string& names) {
    std::istringstream in(names);
    std::set<std::string> set{std::istream_iterator<std::string>(in), {}};
    std::string text;
    for (const std::string& name : set) text += name + " ";
    return text;
  };

  SaveReport report;
  ASSERT_EQ(KeyStore(path).Save({{"4A0011223344", "TAKE"}}, &report), "");
  EXPECT_EQ(report.removed, std::vector<std::string>{File(".keys.conf.a1B2c3")});
  EXPECT_EQ(Listing(), sorted(kept + "keys.conf .keys.conf.lock"));
  EXPECT_EQ(Read(File("outside")), "precious");
}

// Two programs sharing one key file, each learning keys: no key is lost, and a key both
// change ends as the later change made it.
TEST_F(KeyStoreTest, TwoStoresOnOneFileMergeKeyByKey) {
  const std::string path = File("keys.conf");
  Write(path, "4A0000000001 TAKE\n");
  KeyStore first(path);
  KeyStore second(path);
  KeyMap first_keys = first.Load().keys;
  KeyMap second_keys = second.Load().keys;

  first_keys["4A0000000002"] = "ZOOMP";
  ASSERT_EQ(first.Save(first_keys), "");
  second_keys["4A0000000003"] = "ZOOMM";
  SaveReport report;
  ASSERT_EQ(second.Save(second_keys, &report), "");
  const KeyMap all{{"4A0000000001", "TAKE"}, {"4A0000000002", "ZOOMP"}, {"4A0000000003", "ZOOMM"}};
  EXPECT_EQ(report.saved, all);
  EXPECT_EQ(KeyStore(path).Load().keys, all);

  // The second moves key 1; the first, which never saw that, learns another key: key 1 stays
  // as the second left it. Then the first drops key 2: that is its change, and it counts.
  second_keys["4A0000000001"] = "FLASH 1";
  ASSERT_EQ(second.Save(second_keys), "");
  first_keys["4A0000000004"] = "TAKEP";
  ASSERT_EQ(first.Save(first_keys), "");
  first_keys.erase("4A0000000002");
  ASSERT_EQ(first.Save(first_keys), "");
  EXPECT_EQ(
      KeyStore(path).Load().keys,
      (KeyMap{{"4A0000000001", "FLASH 1"}, {"4A0000000003", "ZOOMM"}, {"4A0000000004", "TAKEP"}}));
}

// Two processes saving at the same time, one learnt key after another: the lock lets no save
// read the file while another is between its read and its rename.
TEST_F(KeyStoreTest, TwoProcessesSavingAtOnceLoseNoKey) {
  const std::string path = File("keys.conf");
  constexpr int kKeysEach = 60;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      KeyStore store(path);
      KeyMap keys = store.Load().keys;
      int failures = 0;
      for (int i = 0; i < kKeysEach; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "4A%02X%08X", c, i);
        keys[code] = "TAKE";
        failures += store.Save(keys).empty() ? 0 : 1;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const LoadedKeys loaded = KeyStore(path).Load();
  EXPECT_EQ(loaded.keys.size(), 2u * kKeysEach);
  EXPECT_EQ(loaded.skipped_count, 0u);
}

// A key file someone else may have written is not loaded, and no save replaces it; the message
// says why and what mends it.
TEST_F(KeyStoreTest, AFileOrFolderOthersMayWriteIsRefusedWithWhyAndHow) {
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    mode_t folder_mode;
    mode_t file_mode;
    bool foreign_folder;
    bool foreign_file;
    const char* told;  // "" for a file that loads
  };
  const Case cases[] = {
      {"the user's own", 0700, 0600, false, false, ""},
      {"readable by all", 0755, 0644, false, false, ""},
      {"a sticky folder all may write", 01777, 0600, false, false, ""},
      {"file writable by all", 0700, 0666, false, false, "chmod go-w "},
      {"file writable by the group", 0700, 0620, false, false, "(mode 0620)"},
      {"folder writable by all", 0777, 0600, false, false, "chmod go-w "},
      {"folder writable by the group", 0770, 0600, false, false, "(mode 0770)"},
      {"file of another user", 0700, 0600, false, true, "chown "},
      {"folder of another user", 0755, 0600, true, false, "chown "},
      {"sticky folder of another user", 01777, 0600, true, false, "chown "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.foreign_file || c.foreign_folder) && !root) continue;  // only root gives files away
    const std::string folder = File(std::string("f") + std::to_string(&c - cases));
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string path = folder + "/keys.conf";
    const std::string text = "4A0011223344 FLUSH\n";
    Write(path, text);
    ASSERT_EQ(::chmod(path.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    if (c.foreign_file) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    if (c.foreign_folder) {
      ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }

    KeyStore store(path);
    const LoadedKeys loaded = store.Load();
    const std::string told = DescribeLoadProblems(loaded, path);
    if (*c.told == '\0') {
      EXPECT_EQ(loaded.refused, "");
      EXPECT_EQ(loaded.keys.size(), 1u);
      EXPECT_EQ(store.Save({{"4A0011223344", "TAKE"}}), "");
      continue;
    }
    EXPECT_TRUE(loaded.keys.empty());
    EXPECT_NE(told.find("not loaded"), std::string::npos) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    const std::string mended = c.foreign_folder || c.folder_mode != 0700 ? folder : path;
    EXPECT_NE(told.find(" " + mended), std::string::npos) << told;
    const std::string problem = store.Save({{"4A0011223344", "TAKE"}});
    EXPECT_NE(problem.find("not trusted"), std::string::npos) << problem;
    EXPECT_EQ(Read(path), text);
  }
}

// The receiver tells of each learn that changes its map, and of no other: what a key file needs
// to stay the map.
TEST(KeyMapChangedTest, CalledForANewOrMovedBindingOnly) {
  CIrReceiver receiver(-1);
  std::vector<KeyMap> told;
  receiver.SetKeyMapChanged([&told](const KeyMap& keys) { told.push_back(keys); });
  const auto learn = [&](const std::string& key, const std::string& command) {
    receiver.key_queue_for_testing().Push(Key(key));
    receiver.SetCommandBeingLearnt(command);
    receiver.PublishLearnDialog(7);
    return receiver.LearnStep();
  };
  EXPECT_EQ(learn("4A0011223344", "TAKE"), 7);   // new
  EXPECT_EQ(learn("4A0011223344", "TAKE"), 7);   // the same again: no change
  EXPECT_EQ(learn("4A0011223344", "ZOOMP"), 7);  // taken from TAKE
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0], (KeyMap{{"4A0011223344", "TAKE"}}));
  EXPECT_EQ(told[1], (KeyMap{{"4A0011223344", "ZOOMP"}}));
  // Outside learn mode nothing is bound and nothing told.
  receiver.key_queue_for_testing().Push(Key("4A00112233FF"));
  EXPECT_EQ(receiver.LearnStep(), kNoLearnDialog);
  EXPECT_EQ(told.size(), 2u);
}

}  // namespace
}  // namespace veltrop
