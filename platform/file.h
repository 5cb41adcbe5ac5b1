// The file operations of the download, as one interface: the download saves through
// DefaultFileSystem(); tests wrap it to record the order of the calls or to make one of them fail.
//
// Everything FileSystem does happens inside one folder, opened once, through names that are plain
// file names (no "/"). None of its operations follows a symbolic link at the last step, opens a
// FIFO or a device, replaces an existing entry or writes into an existing file, so nothing
// outside the folder is ever written and no call blocks on a special file. (The two path helpers
// below it make no such promise.) Descriptors are plain POSIX descriptors; every function may be
// called from any thread.
#ifndef VELTROP_PLATFORM_FILE_H_
#define VELTROP_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrop::platform {

class FileSystem {
 public:
  // RenameNoReplace's answer when the new name is taken.
  static constexpr int kNameTaken = 1;

  virtual ~FileSystem() = default;

  // Opens the folder `path` (links on the way to it are followed: the folder is the user's
  // choice). Returns its descriptor, or -1 when it is not a folder or cannot be opened.
  virtual int OpenFolder(const std::string& path);
  // Creates the new, empty regular file `name` in `folder`, open for reading and writing, with
  // the permissions the umask allows, and locked (flock) while that descriptor is open, so that
  // RemoveLeftovers in another program leaves it alone. Returns -1 when any entry of that name
  // exists (a file, a link, even a dangling one, a FIFO, ...) or when it cannot be created;
  // nothing is created then.
  virtual int CreateNewFile(int folder, const std::string& name);
  // Removes from `folder` what work that never finished left behind: each entry whose name
  // `ours` accepts and that is a regular file (not a link to one) of this process's user, and
  // not locked by a CreateNewFile descriptor still open. The names removed, in no set order.
  virtual std::vector<std::string> RemoveLeftovers(
      int folder, const std::function<bool(const std::string& name)>& ours);
  // Opens `name` in `folder` for reading when it is a regular file; -1 when it is absent, a
  // link, anything but a regular file, or cannot be opened. Never blocks on opening.
  virtual int OpenRegularFile(int folder, const std::string& name);
  // True when `folder` holds an entry of that name, of any kind (a dangling link counts).
  virtual bool Exists(int folder, const std::string& name);
  // Gives `from` in `folder` the name `to` without ever replacing an entry: 0 when done,
  // kNameTaken when `to` exists (nothing changed), -1 on another failure (nothing changed).
  virtual int RenameNoReplace(int folder, const std::string& from, const std::string& to);
  // Opens the sub-folder `name` of `folder`, making it first when it is missing (`made` then
  // true). Returns its descriptor, or -1 when `name` is not a plain name or the entry is anything
  // but a real folder (a link to one is not followed) or cannot be made or opened.
  virtual int OpenSubFolder(int folder, const std::string& name, bool& made);
  // RenameNoReplace from `folder` into the open folder `to_folder`; the same answers.
  virtual int MoveNoReplace(int folder, const std::string& from, int to_folder,
                            const std::string& to);
  // Removes the file `name` from `folder`. 0, or -1.
  virtual int RemoveFile(int folder, const std::string& name);
  // Writes the file's data, or the folder's entries, to the disk. 0, or -1.
  virtual int Sync(int fd);
  // Starts writing the file's data to the disk and returns without waiting, so that the disk
  // works while the caller goes on; a later Sync then waits for less. Makes nothing durable by
  // itself. 0, or -1 (a failure changes nothing; the Sync that follows tells what counts).
  virtual int StartWriteBack(int fd);
  // Closes the descriptor. 0, or -1 when closing failed (the descriptor is gone either way).
  virtual int Close(int fd);
  // The size in bytes of the open regular file, or -1 when it cannot be read or is not one.
  virtual int64_t FileSize(int fd);
  // Reads up to `size` bytes at `offset`. The number read (0 at the end), or -1.
  virtual int64_t ReadAt(int fd, void* buffer, size_t size, int64_t offset);
};

// The real file system.
FileSystem& DefaultFileSystem();

// Path helpers, not for the download (the camera library over libgphoto2 uses them). Creates the
// file, or empties it if it exists, as a normal file open for reading and writing.
// Returns its descriptor, or -1 when it cannot be created (nothing is created then).
int CreateFileForWriting(const std::string& path);
// Closes a descriptor. Returns 0, or -1 when closing failed (the descriptor is gone either way).
int CloseFile(int fd);

// True when the two open files hold the same bytes (each read to its end; -1 sizes or a
// failed read give false).
bool SameContents(FileSystem& files, int a, int b);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_FILE_H_
