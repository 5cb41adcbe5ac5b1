// A key file that is a symbolic link: followed only in a folder of the user's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "receiver/key_store.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;

const char kBinding[] = "4A1B2C3D4E5F TAKE\n";

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The user's own folders follow the user's links; a folder others may write to follows none.
TEST(KeyFileLinkTest, ALinkIsFollowedOnlyInAFolderOfTheUsersOwn) {
  struct Case {
    const char* name;
    mode_t folder_mode;
    bool followed;
  };
  const Case cases[] = {
      {"own folder", 0700, true},
      {"sticky folder open to all", 01777, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir temp("veltrop-key-link");
    const std::string real = temp.File("real.conf");
    Write(real, kBinding);
    ::chmod(real.c_str(), 0600);
    const std::string folder = temp.File("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const std::string link = folder + "/keys.conf";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    KeyStore store(link);
    const LoadedKeys loaded = store.Load();
    if (c.followed) {
      EXPECT_EQ(loaded.refused, "");
      EXPECT_EQ(loaded.keys.size(), 1u);
      continue;
    }
    EXPECT_TRUE(loaded.keys.empty());
    EXPECT_EQ(loaded.refused, "it is a symbolic link in " + folder +
                                  ", a folder others may write to (mode 1777), so anyone may "
                                  "have made it; remove it (rm " +
                                  link +
                                  ") or keep the key file in a folder of yours "
                                  "(--remember-keys=FILE)");
    // Nor is it replaced, or what it leads to written.
    EXPECT_NE(store.Save({{"4A1B2C3D4E60", "ZOOMP"}}), "");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(real), kBinding);
  }
}

// In /tmp-like folders another user plants a link to the user's own key file, hoping the program
// will read or rewrite it there. Played with two users, which needs root.
TEST(KeyFileLinkTest, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to play a second user (CI runs it as root)";
  }
  constexpr uid_t kUser = 65533;      // the one running the program
  constexpr uid_t kStranger = 65534;  // who made the link
  testkit::TempDir temp("veltrop-key-link");
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const std::string home = temp.File("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  const std::string real = home + "/keys.conf";
  Write(real, kBinding);
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(::chown(real.c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  const std::string shared = temp.File("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);  // root's, like /tmp
  const std::string link = shared + "/keys.conf";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kStranger, kStranger), 0);

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string said;
    if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) {
      said = "cannot become the user";
    } else {
      KeyStore store(link);
      const LoadedKeys loaded = store.Load();
      if (!loaded.keys.empty()) said += "keys loaded through the link; ";
      if (loaded.refused.find("symbolic link") == std::string::npos) {
        said += "not refused as a link: \"" + loaded.refused + "\"; ";
      }
      if (store.Save({{"4A1B2C3D4E60", "ZOOMP"}}).empty()) said += "saved through the link; ";
    }
    [[maybe_unused]] const ssize_t n = ::write(report[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char block[256];
  for (ssize_t n; (n = ::read(report[0], block, sizeof block)) > 0;) said.append(block, n);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(said, "");
  EXPECT_EQ(Read(real), kBinding);
}

}  // namespace
}  // namespace veltrop
