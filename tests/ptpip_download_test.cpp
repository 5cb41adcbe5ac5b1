// "FLUSH" through the camera core and the camera library for real cameras, over libgphoto2's own
// PTP driver, against the simulated PTP/IP camera staging what bodies do: a picture it cannot
// read, hostile names, a disk that fills up, a copy already saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "camera/camera_queue.h"
#include "camera/downloader.h"
#include "platform/file.h"
#include "testing/driver_leaks.h"
#include "testing/ptpip/camera_process.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;

constexpr char kFolder[] = "DCIM/100SIMUL";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What the download told: its last result and every picture told saved.
struct Told : CameraObserver {
  void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
  void OnDownload(const DownloadEvent& event) override {
    if (event.step == DownloadEvent::Step::kSaved) saved.push_back(event.name);
    if (event.step != DownloadEvent::Step::kSaving && event.step != DownloadEvent::Step::kSaved) {
      last = event;
    }
  }
  std::vector<std::string> saved;
  DownloadEvent last;
};

// The real file system, with a disk that fills up from the picture `full_from` on (its file is
// created, but the picture is written to /dev/full) and a record of the files synced by name.
class StagedFileSystem : public platform::FileSystem {
 public:
  int CreateNewFile(int folder, const std::string& name) override {
    const int fd = FileSystem::CreateNewFile(folder, name);
    if (fd < 0 || ++created_ < full_from) return Named(fd, name);
    FileSystem::Close(fd);
    return Named(::open("/dev/full", O_WRONLY | O_CLOEXEC), name);
  }
  int OpenRegularFile(int folder, const std::string& name) override {
    return Named(FileSystem::OpenRegularFile(folder, name), name);
  }
  int Sync(int fd) override {
    if (names_.contains(fd)) synced.insert(names_[fd]);
    return FileSystem::Sync(fd);
  }
  int Close(int fd) override {
    names_.erase(fd);
    return FileSystem::Close(fd);
  }

  int full_from = 1 << 30;
  std::set<std::string> synced;

 private:
  int Named(int fd, const std::string& name) {
    if (fd >= 0) names_[fd] = name;
    return fd;
  }
  int created_ = 0;
  std::map<int, std::string> names_;
};

class PtpIpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = fs::path(temp_.path()) / "pictures";
    fs::create_directories(dir_);
    ::setenv("CAMLIBS", PTP_DRIVER_DIR, 1);
    ::setenv("IOLIBS", PTPIP_IOLIBS_DIR, 1);
    ::setenv("VELTROP_GPHOTO_SPOOL", (fs::path(temp_.path()) / "spool").c_str(), 1);
    ::setenv("VELTROP_GPHOTO_TIMEOUT", "20", 1);
    ::unsetenv("VELTROP_GPHOTO_LOG");
  }
  // Starts the camera with `files` (escaped names, "NAME:SIZE") in kFolder and connects to it.
  void Start(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"--empty"};
    for (const std::string& file : files) {
      args.insert(args.end(), {"--fault", "escaped_file=1:" + std::string(kFolder) + "/" + file});
    }
    camera_ = std::make_unique<ptpip::CameraProcess>(PTPIP_CAMERA, args);
    ASSERT_TRUE(camera_->ok());
    ::setenv("VELTROP_GPHOTO_PORT", camera_->port().c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
    core_ = std::make_unique<CCamera>("Olcamapi_gphoto.dll");
    // Into the test's folder whatever happens next: never into the working directory.
    core_->SetDownloadDirectory(dir_.string() + "/");
    core_->downloader().SetDownloadSeams(files_, [](uint32_t) {});
    core_->listeners().Add(&told_);
    ASSERT_TRUE(core_->IsBound());
    ASSERT_EQ(core_->Connect(CCamera::kUsbPort), 0);
    ASSERT_TRUE(core_->State().connected);
  }
  void TearDown() override {
    if (core_ != nullptr) core_->listeners().Remove(&told_);
    core_.reset();
  }
  std::string Camera(const std::string& command) {
    const std::optional<std::string> answer = camera_->Send(command);
    EXPECT_TRUE(answer) << command << ": " << camera_->error();
    return answer.value_or("");
  }
  size_t FilesOnCard() {
    const std::string files = Camera("files");
    return files.empty() ? 0 : 1 + std::count(files.begin(), files.end(), ',');
  }
  std::map<std::string, std::string> Folder() {
    std::map<std::string, std::string> got;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      got[entry.path().filename().string()] = ReadAll(entry.path());
    }
    return got;
  }
  void Download() {
    told_ = {};
    core_->downloader().DownloadAll();
  }

  testkit::TempDir temp_{"veltrop-ptpip-download"};
  fs::path dir_;
  StagedFileSystem files_;
  std::unique_ptr<ptpip::CameraProcess> camera_;
  std::unique_ptr<CCamera> core_;
  Told told_;
};

// A picture the camera cannot read costs only itself: the others are saved, the result names
// it and the card is kept; the next download saves it and keeps the others it already holds
// without saving them twice. Whatever the camera calls its pictures, each is saved once, inside
// the folder, under a visible name, and the folder then holds pictures only.
TEST_F(PtpIpDownloadTest, EveryPictureIsSavedOnceVisiblyAndABadOneStaysForTheNextDownload) {
  SKIP_WHERE_THE_DRIVER_LEAKS();
  const std::vector<std::string> names = {
      "IMG_0001.JPG", "BAD.JPG", ".profile.JPG", "..%2F..%2Fx", "", ".", "..", "a%5Cb.JPG",
      "%01%1F%7F.JPG", std::string(300, 'L') + ".JPG", ".X.part",
      // named like the download's own partial file of IMG_0001.JPG
      Downloader::PartialFileName("IMG_0001.JPG"), "IMG_0009.JPG"};
  std::vector<std::string> files;
  for (size_t i = 0; i < names.size(); ++i) {
    files.push_back(names[i] + ":" + std::to_string(70000 + 1000 * i));
  }
  ASSERT_NO_FATAL_FAILURE(Start(files));
  Camera(std::string("unreadable=1:") + kFolder + "/BAD.JPG");

  Download();
  EXPECT_EQ(core_->State().status, -1);
  EXPECT_EQ(told_.last.step, DownloadEvent::Step::kCardKept);
  EXPECT_NE(told_.last.reason.find("(BAD.JPG) was not saved"), std::string::npos)
      << told_.last.reason;
  EXPECT_EQ(FilesOnCard(), names.size());
  const std::map<std::string, std::string> first = Folder();
  EXPECT_EQ(first.size(), names.size() - 1);
  for (const auto& [name, bytes] : first) {
    EXPECT_NE(name.front(), '.') << name;
    EXPECT_NE(bytes.size(), 0u) << name;
  }
  EXPECT_EQ(first.count("BAD.JPG"), 0u);
  EXPECT_EQ(first.count("IMG_0009.JPG"), 1u);  // after the bad one
  std::set<std::string> sizes;                 // every picture once: each has a size of its own
  for (const auto& [name, bytes] : first) sizes.insert(std::to_string(bytes.size()));
  EXPECT_EQ(sizes.size(), first.size());

  Camera(std::string("unreadable=1:") + kFolder + "/BAD.JPG:OK");
  Download();
  EXPECT_EQ(core_->State().status, 0) << told_.last.reason;
  EXPECT_EQ(told_.last.step, DownloadEvent::Step::kErased);
  EXPECT_EQ(FilesOnCard(), 0u);
  std::map<std::string, std::string> second = Folder();
  EXPECT_EQ(second.size(), names.size());
  ASSERT_EQ(second.count("BAD.JPG"), 1u);
  second.erase("BAD.JPG");
  EXPECT_TRUE(second == first) << "a picture saved before was saved again, or changed";
  // Nothing was written outside the folder.
  for (const auto& entry : fs::recursive_directory_iterator(temp_.path())) {
    EXPECT_TRUE(entry.path().parent_path() == dir_ || entry.path() == dir_ ||
                entry.path().string().find("/spool") != std::string::npos)
        << entry.path();
  }
}

// A copy already in the folder with the picture's bytes counts as saved only once it is synced,
// before the card is cleared.
TEST_F(PtpIpDownloadTest, AnIdenticalCopyAlreadyThereIsSyncedBeforeTheCardIsCleared) {
  ASSERT_NO_FATAL_FAILURE(Start({"IMG_0001.JPG:70000", "IMG_0002.JPG:80000"}));
  const std::string path = (fs::path(temp_.path()) / "copy").string();
  Camera(std::string("save=1:") + kFolder + "/IMG_0001.JPG:" + path);
  fs::copy_file(path, dir_ / "IMG_0001.JPG");
  Download();
  EXPECT_EQ(core_->State().status, 0) << told_.last.reason;
  EXPECT_EQ(FilesOnCard(), 0u);
  EXPECT_EQ(Folder().size(), 2u);
  EXPECT_EQ(files_.synced.count("IMG_0001.JPG"), 1u) << "the copy that was there never synced";
}

// A full disk is told as a full disk, never as the camera's fault; the card and the pictures
// saved before stay.
TEST_F(PtpIpDownloadTest, AFullDiskSaysSoAndKeepsTheCardAndWhatWasSaved) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_NO_FATAL_FAILURE(
      Start({"IMG_0001.JPG:70000", "IMG_0002.JPG:3000000", "IMG_0003.JPG:40000"}));
  files_.full_from = 2;
  Download();
  EXPECT_EQ(core_->State().status, -1);
  EXPECT_EQ(told_.last.step, DownloadEvent::Step::kFailed);
  EXPECT_EQ(told_.last.picture, 2);
  EXPECT_EQ(told_.last.reason, "the disk is full (" + std::string(std::strerror(ENOSPC)) + ")");
  EXPECT_EQ(FilesOnCard(), 3u);
  const std::map<std::string, std::string> saved = Folder();
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved.count("IMG_0001.JPG"), 1u);
}

// With commands between pictures (--tether, --desktop), a "Take pic" queued during a download
// runs between two of its pictures; the picture it takes is never erased unsaved: the card is
// kept, and the next download saves it. A download queued meanwhile waits for the end, and so
// does every command behind it.
TEST_F(PtpIpDownloadTest, APictureTakenDuringADownloadIsTakenAtOnceAndNeverErasedUnsaved) {
  ASSERT_NO_FATAL_FAILURE(
      Start({"IMG_0001.JPG:70000", "IMG_0002.JPG:80000", "IMG_0003.JPG:90000"}));
  core_->SetCommandsBetweenPictures(true);
  struct Queuer : CameraObserver {
    void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
    void OnDownload(const DownloadEvent& event) override {
      if (event.step != DownloadEvent::Step::kSaving) return;
      if (event.picture == 1) {
        for (const std::string& command : commands) queue->Enqueue(command);
      }
      if (event.picture == 2) captures_at_picture_2 = camera->Send("count=InitiateCapture");
    }
    CameraQueue* queue = nullptr;
    ptpip::CameraProcess* camera = nullptr;
    std::vector<std::string> commands;
    std::optional<std::string> captures_at_picture_2;
  } queuer;
  queuer.queue = &core_->queue();
  queuer.camera = camera_.get();
  queuer.commands = {"TAKE"};
  core_->listeners().Add(&queuer);
  Download();
  EXPECT_EQ(queuer.captures_at_picture_2, std::optional<std::string>("1"));
  EXPECT_EQ(core_->State().status, -1);
  EXPECT_EQ(told_.last.step, DownloadEvent::Step::kCardKept);
  EXPECT_EQ(told_.last.reason,
            "a picture was taken during the download; the next download saves it");
  EXPECT_EQ(FilesOnCard(), 4u);
  EXPECT_EQ(Folder().size(), 3u);

  queuer.commands = {"FLUSH", "TAKE"};
  Download();
  EXPECT_EQ(queuer.captures_at_picture_2, std::optional<std::string>("1"));  // TAKE waited
  EXPECT_EQ(core_->State().status, 0) << told_.last.reason;
  EXPECT_EQ(FilesOnCard(), 0u);
  EXPECT_EQ(Folder().size(), 4u);
  EXPECT_EQ(core_->queue().QueuedCommands(), 2u);
  core_->listeners().Remove(&queuer);
}

}  // namespace
}  // namespace veltrop
