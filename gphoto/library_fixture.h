// Test fixture: the camera library over libgphoto2, loaded the way the program loads a camera
// library, with a temporary folder for the card, the scenario and downloads.
#ifndef VELTROP_GPHOTO_LIBRARY_FIXTURE_H_
#define VELTROP_GPHOTO_LIBRARY_FIXTURE_H_

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace veltrop::gphoto {

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    card_ = root_ / "card";
    std::filesystem::create_directories(card_);
    ::setenv("IOLIBS", IOLIBS_DIR, 1);
    // libgphoto2 (and the gphoto2 client) keep settings in $HOME/.gphoto: a home of the test's own.
    std::filesystem::create_directories(root_ / "home");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("VELTROP_GPHOTO_SPOOL", (root_ / "spool").c_str(), 1);
    ::setenv("VELTROP_GPHOTO_TIMEOUT", "20", 1);
    ::unsetenv("VELTROP_GPHOTO_PORT");
    ::unsetenv("VELTROP_GPHOTO_MODEL");
  }
  void TearDown() override {
    if (library_ != nullptr) {
      Op<int32_t()>("Cam_reset_dll")();
      ::dlclose(library_);
    }
  }

  // Loads the library; the environment it reads must be set before.
  void Load() {
    library_ = ::dlopen(GPHOTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
  }
  template <typename F>
  F* Op(const char* name) {
    void* address = ::dlsym(library_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F*>(address);
  }

  void Write(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  static std::vector<char> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::vector<char> Bytes(size_t size, char seed) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
  }

  // Picture `index` through Cam_get_picture_file into a new file; returns the result.
  int32_t Download(int32_t index, const std::filesystem::path& to) {
    const int fd = ::open(to.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
    EXPECT_GE(fd, 0);
    const int32_t r = Op<int32_t(int32_t, int32_t)>("Cam_get_picture_file")(fd, index);
    ::close(fd);
    return r;
  }
  std::string Name(int32_t index) {
    std::vector<char> name(15 + 4, '#');
    EXPECT_EQ(Op<int32_t(char*, int32_t)>("Cam_get_picture_file_name")(name.data(), index), 0);
    EXPECT_EQ(std::string(name.begin() + 15, name.end()), "####");
    return name.data();
  }

  // Unloads the library with a camera still open (no Cam_reset_dll first), in a process of its
  // own: it must neither hang nor crash, then or when the process ends. A hang waits for the
  // time limit (20 s here) at least; the alarm ends the process well before that.
  void ExpectUnloadingWithACameraOpenEnds(int32_t pictures) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      void* library = ::dlopen(GPHOTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) ::_exit(10);
      auto set_port = reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(library, "Cam_set_port"));
      auto count = reinterpret_cast<int32_t (*)()>(::dlsym(library, "Cam_get_picture_count"));
      if (set_port == nullptr || set_port(160) != 160 || count() != pictures) ::_exit(11);
      if (::dlclose(library) != 0) ::_exit(12);
      std::exit(0);  // the handlers that run at the end, too
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }

  testkit::TempDir temp_{"veltrop-gphoto"};
  std::filesystem::path root_, card_;
  void* library_ = nullptr;
};

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_LIBRARY_FIXTURE_H_
