#include "receiver/key_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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
  EXPECT_EQ(fs::directory_iterator(File("config/veltrop"))->path().filename(), "keys.conf");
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

  std::string kept;
  KeyMap keys = loaded.keys;
  keys["4A00112233FF"] = "ZOOMP";
  EXPECT_EQ(store.Save(keys, &kept), "");
  EXPECT_EQ(kept, path + ".bad");
  EXPECT_EQ(Read(path + ".bad"), damaged);
  EXPECT_EQ(KeyStore(path).Load().keys, keys);

  // The next save replaces the good file and keeps no copy of it.
  kept.clear();
  keys["4A0011223344"] = "FLUSH";
  EXPECT_EQ(store.Save(keys, &kept), "");
  EXPECT_EQ(kept, "");
  EXPECT_EQ(Listing(), "keys.conf keys.conf.bad ");

  // A second damaged file does not replace the first copy.
  Write(path, "zzz\n");
  KeyStore again(path);
  again.Load();
  EXPECT_EQ(again.Save(keys, &kept), "");
  EXPECT_EQ(kept, path + ".bad.2");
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

  std::string kept;
  EXPECT_EQ(store.Save({{"4A0011223344", "TAKE"}}, &kept), "");
  EXPECT_EQ(kept, path + ".bad");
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
  EXPECT_EQ(Listing(), "keys.conf ");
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

  // The killed save's temporary file is left over, hidden; the next save is not disturbed.
  KeyStore store(path);
  EXPECT_EQ(store.Save({{"4A0011223344", "ZOOMP"}}), "");
  EXPECT_EQ(store.Load().keys.at("4A0011223344"), "ZOOMP");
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
