// The test camera driver under libgphoto2's camera driver interface (see testcam.h). Its card is
// a folder on disk; its settings are configuration widgets of the kinds real cameras have.
#include <dirent.h>
#include <fcntl.h>
#include <gphoto2/gphoto2-library.h>
#include <gphoto2/gphoto2-result.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gphoto/testcam/testcam.h"

namespace veltrop::testcam {
namespace {

using Scenario = std::map<std::string, std::string>;

// Reads the scenario file afresh on every call, so a test can change the camera's behaviour while
// it is connected. Without the variable, or with a file that cannot be read, the scenario is empty
// and every key takes its fallback.
Scenario ReadScenario() {
  Scenario scenario;
  const char* path = std::getenv(kScenarioVariable);
  if (path == nullptr) return scenario;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first '=', so "card=/tmp/a=b" gives the key "card" and the value "/tmp/a=b".
    // Nothing is trimmed, lines without '=' are ignored, and a later line with the same key wins.
    const size_t eq = line.find('=');
    if (eq != std::string::npos) scenario[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return scenario;
}

// The fallback stands in for a missing key only; a key written with nothing after '=' gives the
// empty string. The result is a copy, so passing a temporary scenario is fine.
std::string Get(const Scenario& s, const std::string& key, const std::string& fallback = "") {
  auto it = s.find(key);
  return it == s.end() ? fallback : it->second;
}

// Tells whether the scenario's "without" list names this widget. Both sides are wrapped in commas
// so that only whole names match: "without=beep,zoom" becomes ",beep,zoom,", which contains
// ",zoom," but not ",zoo,". A space after a comma would become part of the name.
bool Lacks(const Scenario& s, const std::string& widget) {
  // Built by appending: GCC 12 misreads `"literal" + std::string&&` at -O3 (-Wrestrict).
  std::string list(1, ',');
  list.append(Get(s, "without")).append(1, ',');
  std::string wanted(1, ',');
  wanted.append(widget).append(1, ',');
  return list.find(wanted) != std::string::npos;
}

// One connection's state. libgphoto2 loads the driver for each connection.
struct Widget {
  const char* section;
  const char* name;
  CameraWidgetType type;
  std::vector<std::string> choices;  // radio and menu
  std::string text;                  // radio, menu and text: the current value
  // Used by range widgets only: the bounds and the current value. The step is not kept here;
  // GetConfig gives 1.
  float low = 0, high = 0, value = 0;
  bool read_only = false;
};

// The settings as the camera holds them between calls. The table is empty until camera_init fills
// it through ResetWidgets, and callers get a reference, so what SetConfig changes is what
// GetConfig and Capture see next.
std::vector<Widget>& Widgets() {
  static std::vector<Widget> widgets;
  return widgets;
}

// Puts every setting back to its starting value, which ends the life of any pointer FindWidget
// gave out. The initialisers follow the field order of Widget: section, name, type, choices, text,
// then low, high, value and read_only. Names must stay unique, because FindWidget and SetConfig
// look widgets up by name alone.
void ResetWidgets() {
  Widgets() = {
      {"settings",
       "capturetarget",
       GP_WIDGET_RADIO,
       {"Internal RAM", "Memory card"},
       "Internal RAM"},
      {"settings", "artist", GP_WIDGET_TEXT, {}, "nobody"},
      {"status", "batterylevel", GP_WIDGET_TEXT, {}, "87%", 0, 0, 0, true},
      {"status", "manufacturer", GP_WIDGET_TEXT, {}, "Veltrop Optics", 0, 0, 0, true},
      {"status", "cameramodel", GP_WIDGET_TEXT, {}, "TC-1", 0, 0, 0, true},
      {"status", "serialnumber", GP_WIDGET_TEXT, {}, "VT0001234", 0, 0, 0, true},
      {"status", "deviceversion", GP_WIDGET_TEXT, {}, "1.0.7", 0, 0, 0, true},
      {"imgsettings", "iso", GP_WIDGET_RADIO, {"Auto", "100", "200", "400", "800"}, "100"},
      {"imgsettings",
       "whitebalance",
       GP_WIDGET_RADIO,
       {"Auto", "Daylight", "Cloudy", "Tungsten", "Fluorescent", "Flash", "Preset"},
       "Daylight"},
      {"imgsettings",
       "imagesize",
       GP_WIDGET_RADIO,
       {"640x480", "1024x768", "1600x1200", "2048x1536"},
       "1600x1200"},
      {"imgsettings", "imagequality", GP_WIDGET_RADIO, {"Normal", "Fine", "Superfine"}, "Fine"},
      {"capturesettings", "flashmode", GP_WIDGET_MENU, {"Auto", "On", "Off", "Red-eye"}, "Off"},
      {"capturesettings", "focusmode", GP_WIDGET_MENU, {"Macro", "Auto", "Infinity"}, "Auto"},
      {"capturesettings", "sharpness", GP_WIDGET_MENU, {"Normal", "Soft", "Hard"}, "Hard"},
      {"capturesettings", "beep", GP_WIDGET_RADIO, {"Off", "On"}, "On"},
      {"capturesettings", "zoom", GP_WIDGET_RANGE, {}, "", 24, 120, 50},
  };
}

Widget* FindWidget(const std::string& name) {
  for (Widget& w : Widgets()) {
    if (name == w.name) return &w;
  }
  return nullptr;
}

// Set by Deliver when the scenario cuts a transfer short, and cleared only by camera_init, so the
// caller has to connect again.
bool g_gone = false;        // unplugged: every operation fails from now on
std::string g_port_folder;  // the folder of the camera's disk: port
// What libgphoto2 has been told: the folders whose files it listed, and those files.
std::set<std::string> g_listed_folders, g_listed_files;
// Keyed by camera path with the leading slash, such as "/capt0001.jpg". All of them lie in the
// root folder, and code that needs the bare name drops the first character.
std::map<std::string, std::vector<char>> g_ram_files;  // captures kept in the camera's memory
std::vector<std::string> g_unannounced;  // files in memory still to be told of by an event
int g_ram_number = 0;                    // the last capture's number in memory
// Compared with the scenario's "button" value, which is a running total and not a number of new
// shots.
int g_button_shots = 0;                  // shots taken with the camera's button so far

// Each camera operation calls this first. "absent" is read anew each time, so removing it from the
// scenario brings the camera back, whereas g_gone lasts until the next camera_init.
int CheckPresent() { return g_gone || Get(ReadScenario(), "absent") == "1" ? GP_ERROR_IO : GP_OK; }

// The card: the scenario's folder, else the folder the camera's port names.
std::string Card(const Scenario& s) { return Get(s, "card", g_port_folder); }

// Where a camera folder lies on disk. `folder` brings its own leading slash: card "/tmp/c", folder
// "/DCIM" and file "A.JPG" give "/tmp/c/DCIM/A.JPG". For the root the result has a double slash,
// which the system reads as one, but which makes it unfit as a lookup key; CameraPath is for that.
std::string CardPath(const Scenario& s, const char* folder, const char* file = nullptr) {
  std::string path = Card(s) + folder;
  if (file != nullptr) path += std::string("/") + file;
  return path;
}

// Builds the one spelling of a camera path used as key in g_ram_files and g_listed_files and
// compared with scenario values. The slash is added only where it is missing, so "/" and "a.jpg"
// give "/a.jpg", and "/DCIM" and "a.jpg" give "/DCIM/a.jpg".
std::string CameraPath(const char* folder, const char* file) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path + file;
}

// Waits for the caller to cancel (gp_context_cancel), or sleeps 3 s regardless of it.
int Hang(const Scenario& s, GPContext* context) {
  if (Get(s, "hang_ignores_cancel") == "1") {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return GP_ERROR_TIMEOUT;
  }
  // Asks for cancellation every 50 ms, 200 times, so an uncancelled wait ends by itself after
  // about 10 seconds.
  for (int i = 0; i < 200; ++i) {
    if (gp_context_cancel(context) == GP_CONTEXT_FEEDBACK_CANCEL) return GP_ERROR_CANCEL;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return GP_ERROR_TIMEOUT;
}

// Lists either the files or the subfolders of a camera folder. File listings also leave a trace:
// the folder and its files are remembered, and WaitForEvent later announces only files that are
// not among them.
int ListEntries(const char* folder, CameraList* list, bool folders) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  // Captures in memory appear in the root folder beside the card's own files.
  if (!folders && std::strcmp(folder, "/") == 0) {
    for (const auto& [path, bytes] : g_ram_files) gp_list_append(list, path.c_str() + 1, nullptr);
  }
  DIR* dir = ::opendir(CardPath(s, folder).c_str());
  if (dir == nullptr) return GP_ERROR_DIRECTORY_NOT_FOUND;
  if (!folders) g_listed_folders.insert(folder);
  while (dirent* entry = ::readdir(dir)) {
    // Leaves out "." and ".." as well as hidden files such as ".serial", which GetConfig reads.
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    if (::stat(CardPath(s, folder, entry->d_name).c_str(), &st) != 0) continue;
    if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) {
      gp_list_append(list, entry->d_name, nullptr);
      if (!folders) g_listed_files.insert(CameraPath(folder, entry->d_name));
    }
  }
  ::closedir(dir);
  return GP_OK;
}

int FileList(CameraFilesystem*, const char* folder, CameraList* list, void*, GPContext*) {
  return ListEntries(folder, list, false);
}

int FolderList(CameraFilesystem*, const char* folder, CameraList* list, void*, GPContext*) {
  return ListEntries(folder, list, true);
}

int GetInfo(CameraFilesystem*, const char* folder, const char* file, CameraFileInfo* info, void*,
            GPContext*) {
  if (int r = CheckPresent(); r < 0) return r;
  std::memset(info, 0, sizeof *info);
  // Tells libgphoto2 which members of the structure are filled in; the rest stay zero.
  info->file.fields = static_cast<CameraFileInfoFields>(GP_FILE_INFO_SIZE | GP_FILE_INFO_TYPE);
  std::strcpy(info->file.type, GP_MIME_JPEG);
  // Memory is searched before the card, here as in GetFile and DeleteFile, so a capture in memory
  // hides a card file with the same path.
  auto ram = g_ram_files.find(CameraPath(folder, file));
  if (ram != g_ram_files.end()) {
    info->file.size = ram->second.size();
    return GP_OK;
  }
  struct stat st {};
  if (::stat(CardPath(ReadScenario(), folder, file).c_str(), &st) != 0) {
    return GP_ERROR_FILE_NOT_FOUND;
  }
  info->file.size = static_cast<uint64_t>(st.st_size);
  return GP_OK;
}

// Hands `size` bytes to the caller's file in pieces, as a driver reading from USB does; the
// camera goes away after gone_after bytes when the scenario says so.
int Deliver(const Scenario& s, CameraFile* file, const char* data, size_t size, size_t* sent) {
  const std::string gone_after = Get(s, "gone_after");
  const size_t limit = gone_after.empty() ? SIZE_MAX : std::stoul(gone_after);
  constexpr size_t kPiece = 64 * 1024;
  for (size_t at = 0; at < size;) {
    size_t n = std::min(kPiece, size - at);
    if (*sent + n > limit) {
      n = limit - *sent;
      if (n > 0) gp_file_append(file, data + at, n);
      g_gone = true;
      return GP_ERROR_IO;
    }
    if (int r = gp_file_append(file, data + at, n); r < 0) return r;
    at += n;
    *sent += n;
  }
  return GP_OK;
}

int GetFile(CameraFilesystem*, const char* folder, const char* name, CameraFileType type,
            CameraFile* file, void*, GPContext* context) {
  if (int r = CheckPresent(); r < 0) return r;
  // Only the full file is served; thumbnails and other variants are refused before the scenario is
  // even read.
  if (type != GP_FILE_TYPE_NORMAL) return GP_ERROR_NOT_SUPPORTED;
  const Scenario s = ReadScenario();
  const std::string path = CameraPath(folder, name);
  if (Get(s, "hang") == "get_file") return Hang(s, context);
  if (Get(s, "unreadable") == path) return GP_ERROR_IO_READ;
  size_t sent = 0;
  auto ram = g_ram_files.find(path);
  if (ram != g_ram_files.end()) {
    return Deliver(s, file, ram->second.data(), ram->second.size(), &sent);
  }
  const int fd = ::open(CardPath(s, folder, name).c_str(), O_RDONLY);
  if (fd < 0) return GP_ERROR_FILE_NOT_FOUND;
  std::vector<char> buffer(256 * 1024);
  int result = GP_OK;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read error replaces the result of the last block, while the end of the file (0) keeps it.
    // An empty file therefore succeeds without any data being appended.
    if (n < 0) result = GP_ERROR_IO_READ;
    if (n <= 0) break;
    result = Deliver(s, file, buffer.data(), static_cast<size_t>(n), &sent);
    if (result < 0) break;
  }
  ::close(fd);
  return result;
}

int DeleteFile(CameraFilesystem*, const char* folder, const char* name, void*, GPContext*) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  // The scenario names the file by its full camera path, and the refusal comes before either store
  // is touched.
  if (Get(s, "delete_refused") == CameraPath(folder, name)) return GP_ERROR_CAMERA_ERROR;
  if (g_ram_files.erase(CameraPath(folder, name)) == 1) return GP_OK;
  return ::unlink(CardPath(s, folder, name).c_str()) == 0 ? GP_OK : GP_ERROR_FILE_NOT_FOUND;
}

int StorageInfo(CameraFilesystem*, CameraStorageInformation** infos, int* count, void*,
                GPContext*) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  // Allocated with calloc because libgphoto2's convention is that the caller frees the array. It
  // has one element, the storage based at "/".
  auto* info = static_cast<CameraStorageInformation*>(std::calloc(1, sizeof **infos));
  if (info == nullptr) return GP_ERROR_NO_MEMORY;
  info->fields = static_cast<CameraStorageInfoFields>(
      GP_STORAGEINFO_BASE | GP_STORAGEINFO_FREESPACEKBYTES | GP_STORAGEINFO_FREESPACEIMAGES);
  std::strcpy(info->basedir, "/");
  info->freekbytes = std::stoull(Get(s, "free_kbytes", "2048"));
  info->freeimages = std::stoull(Get(s, "free_images", "31"));
  *infos = info;
  *count = 1;
  return GP_OK;
}

// Filled by a lambda that runs once at load time. Callbacks not set here, such as those for
// uploading files or making folders, stay null.
CameraFilesystemFuncs g_filesystem = [] {
  CameraFilesystemFuncs funcs{};
  funcs.file_list_func = FileList;
  funcs.folder_list_func = FolderList;
  funcs.get_info_func = GetInfo;
  funcs.get_file_func = GetFile;
  funcs.del_file_func = DeleteFile;
  funcs.storage_info_func = StorageInfo;
  return funcs;
}();

// Takes a picture into memory or onto the card, depending on the "capturetarget" setting, and
// returns its place in `path`. The picture is the same built-in JPEG each time. The new file is
// also added to libgphoto2's view of the camera's files, so the caller can fetch it without
// listing the folder again.
int Capture(Camera* camera, CameraCaptureType type, CameraFilePath* path, GPContext* context) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  if (type != GP_CAPTURE_IMAGE) return GP_ERROR_NOT_SUPPORTED;
  if (Get(s, "hang") == "capture") return Hang(s, context);
  if (Get(s, "capture") == "refuse") return GP_ERROR_CAMERA_BUSY;
  const std::vector<char> jpeg(kJpeg, kJpeg + kJpegSize);
  // FindWidget cannot return null here, since camera_init fills the table and "capturetarget" is
  // part of it. A scenario that lists it under "without" hides it from GetConfig only.
  if (FindWidget("capturetarget")->text == "Internal RAM") {
    ++g_ram_number;
    if (Get(s, "rawjpeg") == "1") {  // the RAW comes first, told of by an event
      char raw[32];
      std::snprintf(raw, sizeof raw, "/capt%04d.raw", g_ram_number);
      std::vector<char> bytes;
      // The RAW is the JPEG's bytes reversed and repeated four times, so it is four times as
      // large. It shares the JPEG's number, as in "capt0001.raw" and "capt0001.jpg", but only the
      // JPEG's path is returned to the caller.
      for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), jpeg.rbegin(), jpeg.rend());
      g_ram_files[raw] = bytes;
      g_unannounced.push_back(raw);
    }
    std::snprintf(path->name, sizeof path->name, "capt%04d.jpg", g_ram_number);
    std::strcpy(path->folder, "/");
    g_ram_files[CameraPath("/", path->name)] = jpeg;
    return gp_filesystem_append(camera->fs, "/", path->name, context);
  }
  const std::string folder = Get(s, "capture_folder", "/DCIM/100TEST");
  for (int n = 1; n < 10000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "CAP_%04d.JPG", n);
    const std::string file = CardPath(s, folder.c_str(), name);
    // O_EXCL makes the first unused number win without overwriting a picture. Any other failure to
    // open also moves on to the next number, so a missing capture folder ends as GP_ERROR_NO_SPACE
    // after 9999 tries.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) continue;
    const bool written = ::write(fd, jpeg.data(), jpeg.size()) == ssize_t(jpeg.size());
    ::close(fd);
    if (!written) return GP_ERROR_NO_SPACE;
    std::strcpy(path->folder, folder.c_str());
    std::strcpy(path->name, name);
    return gp_filesystem_append(camera->fs, folder.c_str(), name, context);
  }
  return GP_ERROR_NO_SPACE;
}

// A file that appeared on the card in a folder libgphoto2 has listed (a picture taken with the
// camera's own button) is announced as GP_EVENT_FILE_ADDED, one per call, as a PTP camera does.
int WaitForEvent(Camera* camera, int, CameraEventType* type, void** data, GPContext* context) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  *type = GP_EVENT_TIMEOUT;
  *data = nullptr;
  // Shots with the camera's button while it keeps captures in memory.
  const int shots = std::atoi(Get(s, "button", "0").c_str());
  // With "button=2" the first call takes two shots and later calls none; raising it to 3 adds one
  // more. The numbers continue those of Capture, so names in memory do not clash.
  for (; g_button_shots < shots; ++g_button_shots) {
    char name[32];
    std::snprintf(name, sizeof name, "/capt%04d.jpg", ++g_ram_number);
    g_ram_files[name] = std::vector<char>(kJpeg, kJpeg + kJpegSize);
    g_unannounced.push_back(name);
  }
  if (!g_unannounced.empty()) {
    // Oldest first. The leading slash is dropped, because the event carries folder and name apart.
    const std::string added = g_unannounced.front().substr(1);
    g_unannounced.erase(g_unannounced.begin());
    // The event's data passes to the caller, who frees it, so it has to come from the C allocator.
    auto* path = static_cast<CameraFilePath*>(std::calloc(1, sizeof(CameraFilePath)));
    if (path == nullptr) return GP_ERROR_NO_MEMORY;
    std::strcpy(path->folder, "/");
    std::snprintf(path->name, sizeof path->name, "%s", added.c_str());
    *type = GP_EVENT_FILE_ADDED;
    *data = path;
    return gp_filesystem_append(camera->fs, "/", added.c_str(), context);
  }
  for (const std::string& folder : g_listed_folders) {
    DIR* dir = ::opendir(CardPath(s, folder.c_str()).c_str());
    if (dir == nullptr) continue;
    std::string added;
    while (dirent* entry = ::readdir(dir)) {
      struct stat st {};
      const std::string path = CameraPath(folder.c_str(), entry->d_name);
      if (entry->d_name[0] != '.' && !g_listed_files.contains(path) &&
          ::stat(CardPath(s, folder.c_str(), entry->d_name).c_str(), &st) == 0 &&
          S_ISREG(st.st_mode)) {
        // Copied into a string, as the directory entry does not outlive the closing of the
        // directory.
        added = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
    if (added.empty()) continue;
    // Marks the file as known, so that the next call finds the next new file instead of announcing
    // this one again.
    g_listed_files.insert(CameraPath(folder.c_str(), added.c_str()));
    auto* path = static_cast<CameraFilePath*>(std::calloc(1, sizeof(CameraFilePath)));
    if (path == nullptr) return GP_ERROR_NO_MEMORY;
    std::snprintf(path->folder, sizeof path->folder, "%s", folder.c_str());
    std::snprintf(path->name, sizeof path->name, "%s", added.c_str());
    *type = GP_EVENT_FILE_ADDED;
    *data = path;
    return gp_filesystem_append(camera->fs, folder.c_str(), added.c_str(), context);
  }
  return GP_OK;
}

int CapturePreview(Camera*, CameraFile* file, GPContext*) {
  if (int r = CheckPresent(); r < 0) return r;
  const std::string preview = Get(ReadScenario(), "preview");
  if (preview == "none") return GP_ERROR_NOT_SUPPORTED;
  gp_file_set_mime_type(file, GP_MIME_JPEG);
  int r = gp_file_append(file, reinterpret_cast<const char*>(kJpeg), kJpegSize);
  // "padded" adds 100 zero bytes after the end of the JPEG, for testing callers that must cope
  // with trailing data in a preview frame.
  if (r >= GP_OK && preview == "padded")
    r = gp_file_append(file, std::string(100, '\0').data(), 100);
  return r;
}

// Builds a new widget tree from the table on each call, with the scenario's changes laid over it:
// widgets left out, another battery level, a fixed capture target. The table itself is not changed
// by this.
int GetConfig(Camera*, CameraWidget** window, GPContext* context) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  if (Get(s, "hang") == "config") return Hang(s, context);
  gp_widget_new(GP_WIDGET_WINDOW, "Camera and Driver Configuration", window);
  gp_widget_set_name(*window, "main");
  std::map<std::string, CameraWidget*> sections;
  for (const Widget& w : Widgets()) {
    if (Lacks(s, w.name)) continue;
    // A reference into the map, so the section made below is stored there for later widgets.
    // Sections appear with their first widget, and one whose widgets are all left out does not
    // appear at all.
    CameraWidget*& section = sections[w.section];
    if (section == nullptr) {
      gp_widget_new(GP_WIDGET_SECTION, w.section, &section);
      gp_widget_set_name(section, w.section);
      gp_widget_append(*window, section);
    }
    CameraWidget* child = nullptr;
    gp_widget_new(w.type, w.name, &child);
    gp_widget_set_name(child, w.name);
    if (w.type == GP_WIDGET_RANGE) {
      gp_widget_set_range(child, w.low, w.high, 1);
      // Range widgets take a pointer to a float, the other kinds used here a C string, hence the
      // two branches.
      gp_widget_set_value(child, &w.value);
    } else {
      for (const std::string& choice : w.choices) gp_widget_add_choice(child, choice.c_str());
      std::string value = w.text;
      if (w.name == std::string("batterylevel")) value = Get(s, "battery", w.text);
      if (w.name == std::string("serialnumber")) {
        // A card may name its camera's serial number in the file .serial.
        std::ifstream serial(Card(s) + "/.serial");
        std::getline(serial, value);
        // A missing file and an empty first line both leave `value` empty, and the table's own
        // number is used.
        if (value.empty()) value = w.text;
      }
      gp_widget_set_value(child, value.c_str());
    }
    gp_widget_set_readonly(child, w.read_only || (w.name == std::string("capturetarget") &&
                                                  Get(s, "capturetarget_fixed") == "1"));
    // Comes after the value is set, so that the widgets SetConfig finds marked as changed are
    // those the caller touched.
    gp_widget_set_changed(child, 0);
    gp_widget_append(section, child);
  }
  return GP_OK;
}

// Takes over the changed widgets one at a time in table order. The first one refused ends the
// call, and the changes made before it stay in force.
int SetConfig(Camera*, CameraWidget* window, GPContext*) {
  if (int r = CheckPresent(); r < 0) return r;
  const Scenario s = ReadScenario();
  for (Widget& w : Widgets()) {
    CameraWidget* child = nullptr;
    // A widget that GetConfig left out is not in the tree and is passed over like an unchanged
    // one.
    if (gp_widget_get_child_by_name(window, w.name, &child) < GP_OK || !gp_widget_changed(child)) {
      continue;
    }
    int read_only = 0;
    gp_widget_get_readonly(child, &read_only);
    if (read_only) return GP_ERROR_NOT_SUPPORTED;
    if (w.type == GP_WIDGET_RANGE) {
      gp_widget_get_value(child, &w.value);
      continue;
    }
    const char* text = nullptr;
    gp_widget_get_value(child, &text);
    if (text == nullptr) return GP_ERROR_BAD_PARAMETERS;
    // Text widgets accept any string; radio and menu widgets only one of their choices, letter for
    // letter. For "iso", "200" is taken and "150" gives GP_ERROR_BAD_PARAMETERS.
    bool known = w.type == GP_WIDGET_TEXT;
    for (const std::string& choice : w.choices) known = known || choice == text;
    if (!known) return GP_ERROR_BAD_PARAMETERS;
    w.text = text;
  }
  return GP_OK;
}

int Summary(Camera*, CameraText* text, GPContext*) {
  if (int r = CheckPresent(); r < 0) return r;
  std::strcpy(text->text, "Veltrop test camera");
  return GP_OK;
}

}  // namespace
}  // namespace veltrop::testcam

using namespace veltrop::testcam;

extern "C" {

// libgphoto2 looks up this function, camera_abilities and camera_init by name in the loaded
// library, so they need C linkage and must stay exported.
__attribute__((visibility("default"))) int camera_id(CameraText* id) {
  std::strcpy(id->text, "veltrop-testcam");
  return GP_OK;
}

__attribute__((visibility("default"))) int camera_abilities(CameraAbilitiesList* list) {
  CameraAbilities a;
  // Members not set below, such as the USB identifiers, must read as zero and not as leftover
  // stack content.
  std::memset(&a, 0, sizeof a);
  std::strcpy(a.model, kModel);
  a.status = GP_DRIVER_STATUS_TESTING;
  a.port = static_cast<GPPortType>(GP_PORT_DISK | GP_PORT_SERIAL);
  a.operations = static_cast<CameraOperation>(GP_OPERATION_CAPTURE_IMAGE |
                                              GP_OPERATION_CAPTURE_PREVIEW | GP_OPERATION_CONFIG);
  a.file_operations = GP_FILE_OPERATION_DELETE;
  a.folder_operations = GP_FOLDER_OPERATION_NONE;
  return gp_abilities_list_append(list, a);
}

// Starts a connection: finds the card folder, clears all state of an earlier connection and
// installs the callbacks. It reads "absent" itself instead of calling CheckPresent, because g_gone
// may still be set from before and is only cleared further down.
__attribute__((visibility("default"))) int camera_init(Camera* camera, GPContext*) {
  if (Get(ReadScenario(), "absent") == "1") return GP_ERROR_IO;
  GPPortInfo port;
  char* path = nullptr;
  if (gp_port_get_info(camera->port, &port) >= GP_OK &&
      gp_port_info_get_path(port, &path) >= GP_OK && std::strncmp(path, "disk:", 5) == 0) {
    // A port path "disk:/tmp/card" gives "/tmp/card". Card() uses it only when the scenario has no
    // "card" key.
    g_port_folder = path + 5;
  }
  g_gone = false;
  g_ram_files.clear();
  g_unannounced.clear();
  g_ram_number = 0;
  g_button_shots = 0;
  g_listed_folders.clear();
  g_listed_files.clear();
  ResetWidgets();
  camera->functions->capture = Capture;
  camera->functions->capture_preview = CapturePreview;
  camera->functions->get_config = GetConfig;
  camera->functions->set_config = SetConfig;
  camera->functions->summary = Summary;
  camera->functions->wait_for_event = WaitForEvent;
  // The camera is passed as the callbacks' user data, which none of them uses; they work on the
  // state above.
  return gp_filesystem_set_funcs(camera->fs, &g_filesystem, camera);
}

}  // extern "C"
