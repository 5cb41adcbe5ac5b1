// Downloader: "FLUSH" (every picture saved into the download folder, then the card erased) and
// the saving of one picture on its own that tethering uses, under the same rules.
//
// Threads: the camera worker only; SetDownloadDirectory and SetDownloadSeams on the start-up
// thread before the camera worker starts. Each picture saved or failed is told to the listeners
// on the camera worker.
#ifndef VELTROP_CAMERA_DOWNLOADER_H_
#define VELTROP_CAMERA_DOWNLOADER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "camera/camera_calls.h"
#include "camera/camera_listeners.h"
#include "camera/camera_observer.h"
#include "camera/camera_queue.h"
#include "camera/library_binding.h"
#include "camera/name_pattern.h"
#include "camera/state_cache.h"
#include "platform/file.h"
#include "platform/sleep.h"

namespace veltrop {

class Downloader {
 public:
  static constexpr size_t kFileNameSize = CameraCalls::kFileNameSize;
  // The download syncs and names its pictures in batches of at most this many pictures or bytes
  // (the last picture may pass the bytes).
  static constexpr size_t kBatchPictures = 64;
  static constexpr int64_t kBatchBytes = int64_t{64} << 20;

  // A picture written and checked, waiting for its batch (downloader.cpp).
  struct WrittenPicture;
  // One picture saved on its own (SavePicture): the camera's name for it ("" when it gave none
  // usable), and once saved the name the file has in the folder and its size.
  struct SavedPicture {
    std::string name;
    std::string file;
    int64_t size = 0;
  };

  // All must outlive the downloader. `library` is asked only whether it needs pauses, `queue`
  // only whether the stop has come.
  Downloader(CameraCalls& calls, StateCache& cache, const CameraLibrary& library,
             const CameraQueue& queue, CameraListeners& listeners);
  Downloader(const Downloader&) = delete;
  Downloader& operator=(const Downloader&) = delete;

  // Saves every picture into the download directory under the camera's name, then erases the
  // card.
  //
  // Each picture is written into a new hidden partial file (PartialFileName) that the download
  // creates in the folder and checked (the camera's answer, the size it announced); its
  // write-back to the disk starts at once. The checked pictures wait in a batch, which is synced
  // in one go (each file) every few dozen pictures or megabytes and at the end; only then does
  // each get the camera's name, without replacing anything. So the listeners hear of a batch's
  // pictures saved after they heard of the later ones of the batch being saved. When that name
  // is taken, a regular file there with exactly the picture's bytes means the picture is saved
  // already (that file is synced first); anything else stays as it is and the picture gets the
  // first free name "NAME-n.EXT" beside it. No existing entry is written into, followed or
  // opened unless it is a regular file, so nothing outside the folder changes and no special
  // file blocks the download. A name's leading dots become "_": no picture is saved as a hidden
  // file, so the folder then holds pictures only.
  //
  // The card is counted once, before the first picture. A picture the camera does not give in
  // full (its name refused, its transfer failed or short) costs only itself: the others are
  // saved, and the card is then kept with status -1, kCardKept naming each picture not saved;
  // after three such pictures in a row the download gives up the rest (the camera has most
  // likely gone). A fault of the folder's or the disk's (no file can be created, the disk is
  // full, a sync or a name fails) ends the download there (kFailed). The card is erased only
  // when every picture was saved in full, the folder's entries were synced, no picture was taken
  // during the download and the camera then has no picture beyond the saved count (one taken
  // with its button, or one the count left out). Otherwise the status is -1, the card is kept
  // and the files saved so far stay; picture_count is the count the camera reported. A name
  // that is empty, ".", "..", contains "/" or "\", is not NUL-terminated in its 15 bytes or
  // repeats an earlier name of the same download is refused like a transfer that failed. Once
  // the stop is signalled it ends before the next picture, the card kept.
  //
  // Between its calls into the library the download pauses as a vendor's library needs (1, 0,
  // 0, 1, 1 and 1 ms a picture); with a library that says it needs none (PausesBetweenCalls),
  // it makes none.
  void DownloadAll();
  // Picture `index` written as DownloadAll writes it, then synced and named on its own in the
  // open folder `folder`; false with why in `problem` (and nothing left behind) when it was not
  // saved.
  bool SavePicture(int32_t index, int folder, SavedPicture& saved, std::string& problem);

  // The hidden file a picture called `name` is written into until it is complete, and whether a
  // file name is one of those: "." NAME ".veltrop-" TAG ".part", where TAG is NAME's own, so
  // that the leftovers of a killed download are told from everything else in the folder (a
  // user's ".thesis.tex.part" stays).
  static std::string PartialFileName(const std::string& name);
  static bool IsPartialFileName(const std::string& file);

  // Called between two pictures of a download (never before the first or after the last): runs
  // the commands queued meanwhile, so that one need not wait for the whole download. A picture
  // taken meanwhile keeps the card (the next download saves it). None by default: commands wait
  // for the download's end. Call before any command runs.
  void SetBetweenPictures(std::function<void()> run) { between_pictures_ = std::move(run); }

  // For tests, the fuzzer and the benchmark: the file system the download saves through and the
  // pause it makes between its calls (by default the real ones). Call before any command runs;
  // `files` outlives the downloader.
  void SetDownloadSeams(platform::FileSystem& files, void (*pause)(uint32_t ms));
  platform::FileSystem& files() { return *files_; }
  // False when the bound library needs no pauses (CameraLibrary::NeedsPauses).
  bool PausesBetweenCalls() const { return library_.NeedsPauses(); }
  // The folder the pictures are saved into ("./" by default).
  void SetDownloadDirectory(std::string directory) { download_directory_ = std::move(directory); }
  // Each picture saved from now on is named by `pattern` (NamePattern) instead of the camera's
  // name; none: the camera's. The running number goes on after the highest in the folder,
  // looked for again at each download. Before the camera worker starts.
  void SetNamePattern(std::optional<NamePattern> pattern);
  const std::string& DownloadDirectory() const { return download_directory_; }

 private:
  // Writes picture `index` into a new hidden file in the open folder `folder` and checks it,
  // with the pauses; true with `written` filled and its file open, or false with why in
  // `problem` and nothing left behind. `written.name` is the camera's name for it ("" when it
  // gave none usable); a name among `names` is refused.
  bool WritePicture(int32_t index, int folder, char (&name_buffer)[kFileNameSize],
                    const std::set<std::string>& names, WrittenPicture& written,
                    std::string& problem);
  // The name the picture `name` (written into the open file `fd`) is to get in the folder.
  std::string TargetName(const std::string& name, int fd);
  // pause_(ms), unless the library needs no pauses.
  void Pause(uint32_t ms);
  // Tells the listeners of a download step.
  void TellDownload(DownloadEvent::Step step, int32_t picture, int32_t count, std::string name = {},
                    std::string reason = {}, int32_t result = 0);
  // True when the card holds no picture beyond the `saved` ones: one size call, no new count.
  bool CardHoldsOnly(int32_t saved);

  CameraCalls& calls_;
  StateCache& cache_;
  const CameraLibrary& library_;
  const CameraQueue& queue_;
  CameraListeners& listeners_;
  platform::FileSystem* files_ = &platform::DefaultFileSystem();
  void (*pause_)(uint32_t ms) = platform::SleepMs;
  std::string download_directory_ = "./";
  std::function<void()> between_pictures_;
  std::optional<NamePattern> pattern_;
  bool seq_known_ = false;  // next_seq_ was found for this download
  int64_t next_seq_ = 1;
  static constexpr size_t kExifBytes = 128 * 1024;  // where a picture's date is looked for
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_DOWNLOADER_H_
