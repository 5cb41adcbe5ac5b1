/*
 * Builds the snapshot the browser page is drawn from and turns camera events into JSON messages
 * tagged by a type field. State() is pulled: it combines cached camera values, the command table's
 * buttons and what the added sources return. The listener calls push texts to the server, and a
 * saved picture also passes through PictureSaved() to a pool that scales it and offers the JPEG.
 * Both directions meet in the last picture's name and thumbnail flag, guarded by lock_; the server
 * and source pointers have no lock, so they must be set before the workers start.
 */
#include "app/web_remote_link.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QString>

#include "app/outcome_texts.h"
#include "app/time_lapse_texts.h"
#include "ui/settings_boxes.h"
#include "vocabulary/commands.h"
#include "vocabulary/table.h"
#include "web/web_remote_server.h"

namespace veltrop {
namespace {

constexpr int kThumbnailSide = 640;

std::optional<int> Known(bool connected, int32_t value) {
  // A negative value is a failed read's result, not a number the camera told.
  if (!connected || value < 0) return std::nullopt;
  return value;
}

// The empty test has to come first, as back() needs a character. Both "/pics" and "/pics/" give
// "/pics/a.jpg" for "a.jpg".
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

QString Q(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

// A JPEG of at most kThumbnailSide pixels a side of the picture in `file`; empty when it does not
// decode.
QByteArray Thumbnail(const QString& file) {
  QImageReader reader(file);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // Only shrinks: 2048x1536 becomes 640x480, and a smaller picture keeps its size. The box is
  // square, so a picture that the auto-transform turns by 90 degrees still fits.
  if (size.isValid() && (size.width() > kThumbnailSide || size.height() > kThumbnailSide)) {
    // Decoded at about the size wanted (a JPEG decoder scales as it reads).
    reader.setScaledSize(size.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio));
  }
  const QImage image = reader.read();
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 80);
  return bytes;
}

}  // namespace

CWebRemoteLink::CWebRemoteLink(CCamera& camera, std::function<void(std::string)> post)
    : camera_(camera), post_(std::move(post)) {
  // With one thread the jobs run one after another, so an older picture's thumbnail cannot finish
  // after a newer one's and replace it.
  thumbnails_.setMaxThreadCount(1);
}

CWebRemoteLink::~CWebRemoteLink() { Finish(); }

void CWebRemoteLink::Finish() {
  // Waiting jobs are dropped and the running one awaited before server_ is cleared, because that
  // job reads it without a lock. A second call, from the destructor, finds nothing to wait for.
  thumbnails_.clear();
  thumbnails_.waitForDone();
  server_ = nullptr;
}

web::RemoteState CWebRemoteLink::State() const {
  const CameraState camera = camera_.State();
  web::RemoteState state;
  state.connected = camera.connected != 0;
  state.frames_taken = Known(state.connected, camera.picture_count);
  state.frames_left = Known(state.connected, camera.remaining_count);
  state.battery = Known(state.connected, camera.battery);
  if (state.connected) {
    state.camera_id = camera.id_text;
    state.maker = camera.maker_text;
    state.model = camera.cam_type_text;
    state.version = camera.version_text;
    state.serial = camera.serial_text;
  }
  state.buttons = TreeButtons();
  for (const web::SettingsSource* source : settings_) {
    for (web::SettingView& setting : source->Settings())
      state.settings.push_back(std::move(setting));
  }
  if (time_lapse_ != nullptr) state.time_lapse = time_lapse_->TimeLapse();
  state.live_view = live_view_;
  // Taken only now, so that no source, which may have a lock of its own, is asked while lock_ is
  // held.
  platform::MutexLock hold(lock_);
  state.last_picture = last_picture_;
  state.has_thumbnail = has_thumbnail_;
  return state;
}

void CWebRemoteLink::Post(const std::string& command) { post_(command); }

// The queued job may run after this call has returned, hence its copies of command and result. A
// missing result is sent as a JSON null.
void CWebRemoteLink::OnCommandDone(const std::string& command, std::optional<int32_t> result) {
  // Told once the camera's cache holds what the command left (as the status line tells it).
  camera_.queue().PushFollowUp([this, command, result] {
    StateAfterCommand after;
    after.picture_count = camera_.State().picture_count;
    after.focal_length = camera_.cache().FocalLength().words[0];
    after.color_mode = camera_.State().color_mode;
    after.count_result = camera_.calls().LastTake().counts;
    const std::string text = DescribeCommand(command, result, after);
    if (server_ == nullptr) return;
    server_->Tell(QJsonObject{{"type", "command"},
                              {"command", Q(command)},
                              {"result", result ? QJsonValue(*result) : QJsonValue()},
                              {"text", Q(text)}});
  });
}

void CWebRemoteLink::OnDownload(const DownloadEvent& event) {
  if (server_ != nullptr) {
    const bool failed = event.step == DownloadEvent::Step::kFailed ||
                        event.step == DownloadEvent::Step::kCountFailed ||
                        event.step == DownloadEvent::Step::kEraseFailed;
    server_->Tell(QJsonObject{{"type", failed ? "error" : "download"},
                              {"text", Q(DescribeDownload(event, event.directory))}});
  }
  // Outside the server test, so the name is remembered even when no server is set.
  if (event.step == DownloadEvent::Step::kSaved) {
    PictureSaved(event.name, InFolder(event.directory, event.name));
  }
}

void CWebRemoteLink::OnTethered(const TetherEvent& event) {
  if (server_ != nullptr && event.gave_up) {
    server_->Tell(QJsonObject{{"type", "error"}, {"text", Q(event.name + ": " + event.reason)}});
  }
  if (event.saved) PictureSaved(event.name, InFolder(event.directory, event.file));
}

void CWebRemoteLink::OnTimeLapse(const TimeLapseEvent& event) {
  if (server_ == nullptr) return;
  const bool bad =
      event.step == TimeLapseEvent::Step::kRefused || event.step == TimeLapseEvent::Step::kFailed;
  server_->Tell(
      QJsonObject{{"type", bad ? "error" : "time_lapse"}, {"text", Q(DescribeTimeLapse(event))}});
}

void CWebRemoteLink::PictureSaved(const std::string& name, const std::string& file) {
  {
    // Released before Tell(), so a State() call on the server's thread does not wait for the
    // message to go out.
    platform::MutexLock hold(lock_);
    last_picture_ = name;
  }
  if (server_ == nullptr) return;
  server_->Tell(QJsonObject{{"type", "saved"}, {"name", Q(name)}});
  // Only the newest picture matters: one waiting is replaced.
  thumbnails_.clear();
  // If B and then C are saved while A is being scaled, B's job is dropped and C's runs after A's.
  thumbnails_.start([this, file = Q(file)] {
    QByteArray bytes = Thumbnail(file);
    {
      platform::MutexLock hold(lock_);
      // A picture that does not decode clears the flag, so the previous one's thumbnail is not
      // claimed for it.
      has_thumbnail_ = !bytes.isEmpty();
    }
    if (server_ != nullptr && !bytes.isEmpty()) server_->OfferPicture(std::move(bytes));
  });
}

std::vector<web::SettingView> CTableSettings::Settings() const {
  const CameraState state = camera_.State();
  const ui::SettingsValues values = ui::SettingsValuesOf(state);
  std::vector<web::SettingView> settings;
  for (const CommandEntry& entry : CommandTable()) {
    // A row whose command sets the chosen value; the colour mode only steps (its button).
    if (entry.action != Action::kCall || entry.choices == nullptr) continue;
    web::SettingView setting;
    setting.name = std::string(entry.keyword);
    setting.label = entry.box.name != nullptr
                        ? QCoreApplication::translate("veltrop::ui::SettingsBoxes", entry.box.name)
                              .toStdString()
                        : std::string(entry.keyword);
    const std::span<const SettingsRow> rows = ChoicesOf(entry);
    // One choice per row in the same order, since the index found below is used for both lists.
    for (const SettingsRow& row : rows) {
      setting.choices.push_back({QString::fromLatin1(row.label).trimmed().toStdString(),
                                 CommandLine(entry.command, row.value)});
    }
    const std::optional<int32_t> cached = ui::CachedValue(values, entry.reads);
    if (state.connected != 0 && cached && *cached >= 0) {
      // The cached word can hold more than this setting: with a shift of 4 and a mask of 15, a
      // cached 0x35 gives 3. That 3 then means the row whose value is 3 or, in a box not matched
      // by value, the fourth row. Without a match current stays unset.
      const int32_t selection = (*cached >> entry.box.shift) & entry.box.mask;
      for (size_t i = 0; i < rows.size(); ++i) {
        const bool match = entry.box.selection == Selection::kByValue
                               ? rows[i].value == selection
                               : static_cast<int32_t>(i) == selection;
        if (match) {
          setting.current = setting.choices[i].label;
          break;
        }
      }
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

std::vector<web::CommandButton> TreeButtons() {
  std::vector<web::CommandButton> buttons;
  for (const CommandEntry& entry : CommandTable()) {
    // A kCall row needs a value after its command, and a row without an item has no label, so
    // neither makes a button.
    if (entry.item.empty() || entry.action == Action::kCall) continue;
    buttons.push_back({std::string(entry.item), CommandLine(entry.command)});
  }
  return buttons;
}

}  // namespace veltrop
