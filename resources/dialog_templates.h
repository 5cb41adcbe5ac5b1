// The program's dialog templates as plain data: caption, client size, font and every control with
// its id, kind, label and rectangle in dialog units. The window layer turns them into widgets;
// nothing here depends on a window toolkit.
//
// All data is constant and may be read from any thread.
#ifndef VELTROP_RESOURCES_DIALOG_TEMPLATES_H_
#define VELTROP_RESOURCES_DIALOG_TEMPLATES_H_

#include <span>

namespace veltrop::resources {

inline constexpr int kAboutDialogId = 100;
inline constexpr int kMainDialogId = 102;
inline constexpr int kWaitingDialogId = 131;

// Id of controls nobody refers to (labels, frames).
inline constexpr int kNoControlId = -1;

enum class ControlKind {
  kStaticText,       // one line of text
  kIcon,             // the application icon
  kReadOnlyEdit,     // single-line edit field with a border, shows text, cannot be edited
  kNumberEdit,       // single-line edit field that takes digits only; created disabled
  kDisabledEdit,     // single-line edit field; created disabled
  kComboBox,         // drop-down box with an edit field; created disabled
  kSortedComboBox,   // as kComboBox, its rows kept in case-insensitive label order
  kCheckBox,         // check box with its label to the right
  kPushButton,       // push button
  kDefPushButton,    // the dialog's default push button
  kTree,             // tree view
  kLed,              // LED indicator (a small frame-style static control)
  kGroupBox,         // group frame, with or without a caption
  kSunkenBlackFrame  // black frame with a sunken edge
};

// A rectangle in dialog units: one horizontal unit is a quarter of the dialog font's average
// character width, one vertical unit an eighth of its height.
struct DluRect {
  int x;
  int y;
  int width;
  int height;
};

struct ControlTemplate {
  int id;  // resource id, or kNoControlId
  ControlKind kind;
  const char* label;  // caption or text; "" when the control has none
  DluRect rect;       // for drop-down boxes the height is that of the open list
  bool tab_stop = true;
};

struct DialogTemplate {
  int id;
  const char* caption;
  int client_width;  // dialog units
  int client_height;
  const char* font_face;
  int font_points;
  std::span<const ControlTemplate> controls;  // in creation (and tab) order
};

const DialogTemplate& AboutDialogTemplate();    // 100
const DialogTemplate& MainDialogTemplate();     // 102
const DialogTemplate& WaitingDialogTemplate();  // 131

// The template with resource id `id`, or nullptr when there is none.
const DialogTemplate* FindDialogTemplate(int id);

// The control with resource id `id` in `dialog`, or nullptr (also for kNoControlId).
const ControlTemplate* FindControl(const DialogTemplate& dialog, int id);

}  // namespace veltrop::resources

#endif  // VELTROP_RESOURCES_DIALOG_TEMPLATES_H_
