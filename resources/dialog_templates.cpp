/*
 * Holds the layouts of three dialogs as compile-time tables and hands them out by name or by id.
 * Each control array is wrapped in a DialogTemplate whose span points back at it, so nothing is
 * copied, and the pointers and references given to callers stay valid for the life of the program.
 * Texts are kept in their source language and only marked for translation, so the code that shows
 * them has to look the translation up.
 */
#include "resources/dialog_templates.h"

#include "resources/translatable.h"

namespace veltrop::resources {
namespace {

using K = ControlKind;
constexpr int kNone = kNoControlId;
constexpr const char* kFont = "MS Sans Serif";

// A label's own rectangle reaches from its position to just before the field it names.
constexpr ControlTemplate Label(const char* text, int x, int y, int field_x) {
  // Leaves a gap of two units before the field: a label at x 22 for a field at x 50 is 26 wide and
  // ends at 48. field_x must be more than x + 2, otherwise the width is zero or negative, which
  // the tests reject.
  return {kNone, K::kStaticText, text, {x, y, field_x - x - 2, 8}};
}

// The version text is joined from adjacent literals, so VELTROP_VERSION must itself be a string
// literal. It carries no translation mark.
constexpr ControlTemplate kAboutControls[] = {
    {kNone, K::kIcon, "", {11, 17, 20, 20}},
    {kNone, K::kStaticText, "Veltrop version " VELTROP_VERSION, {40, 10, 119, 8}},
    {kNone,
     K::kStaticText,
     QT_TRANSLATE_NOOP("DialogTemplate", "Remote control for cameras"),
     {40, 40, 119, 8}},
    {1, K::kDefPushButton, QT_TRANSLATE_NOOP("DialogTemplate", "OK"), {178, 7, 50, 14}},
};

// Array order is creation and tab order, so each label stands directly before its field and a new
// control belongs at its tab position. Ids must be unique within the array because FindControl
// stops at the first match. QT_TRANSLATE_NOOP yields its literal unchanged; a lookup at run time
// must use the same context, "DialogTemplate".
constexpr ControlTemplate kMainControls[] = {
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Id:"), 22, 11, 50),
    {1023, K::kReadOnlyEdit, "", {50, 5, 175, 13}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Maker:"), 17, 26, 50),
    {1052, K::kReadOnlyEdit, "", {50, 20, 175, 14}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Serial no:"), 5, 45, 50),
    {1050, K::kReadOnlyEdit, "", {50, 40, 78, 14}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Ver:"), 150, 40, 180),
    {1049, K::kReadOnlyEdit, "", {180, 40, 40, 14}, /*tab_stop=*/false},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Type:"), 20, 65, 50),
    {1048, K::kReadOnlyEdit, "", {50, 65, 48, 14}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Camera port"), 5, 85, 50),
    {1018, K::kComboBox, "", {50, 85, 60, 70}},
    {1042, K::kLed, "", {120, 85, 8, 10}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Digital zoom:"), 130, 95, 175),
    {1084, K::kNumberEdit, "", {175, 90, 45, 14}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Resolution:"), 5, 105, 50),
    {1077, K::kComboBox, "", {50, 105, 74, 167}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Compression:"), 130, 110, 175),
    {1096, K::kSortedComboBox, "", {175, 110, 48, 85}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Flash mode:"), 5, 130, 50),
    {1076, K::kComboBox, "", {50, 130, 67, 66}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Sharpness:"), 135, 130, 175),
    {1095, K::kComboBox, "", {175, 130, 48, 60}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Light source:"), 5, 150, 50),
    {1079, K::kComboBox, "", {50, 150, 79, 104}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Slow:"), 150, 150, 175),
    {1093, K::kSortedComboBox, "", {175, 150, 48, 65}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Color mode:"), 5, 170, 50),
    {1094, K::kComboBox, "", {50, 170, 48, 30}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Macro:"), 145, 170, 175),
    {1092, K::kComboBox, "", {175, 170, 48, 55}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "ISO:"), 25, 190, 50),
    {1071, K::kComboBox, "", {50, 190, 48, 55}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Beeper:"), 145, 190, 175),
    {1054, K::kComboBox, "", {175, 190, 48, 47}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Focal length:"), 5, 210, 50),
    {1083, K::kNumberEdit, "", {50, 210, 44, 14}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Audio:"), 145, 210, 175),
    {1097, K::kSortedComboBox, "", {175, 210, 48, 30}},
    {kNone, K::kGroupBox, "", {5, 225, 220, 110}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Frames taken:"), 10, 235, 60),
    {1025, K::kReadOnlyEdit, "", {60, 235, 30, 12}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Frames left:"), 95, 235, 135),
    {1026, K::kReadOnlyEdit, "", {135, 235, 25, 12}},
    {1075, K::kLed, "", {205, 235, 10, 10}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Memory left:"), 15, 255, 60),
    {1051, K::kReadOnlyEdit, "", {60, 250, 35, 14}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Battery:"), 100, 250, 135),
    {1030, K::kReadOnlyEdit, "", {135, 250, 40, 14}},
    {1047, K::kLed, "", {190, 250, 10, 10}},
    {1082, K::kLed, "", {205, 250, 10, 10}},
    {1064, K::kPushButton, QT_TRANSLATE_NOOP("DialogTemplate", "Take pic"), {10, 270, 128, 22}},
    {1065, K::kPushButton, QT_TRANSLATE_NOOP("DialogTemplate", "Take preview"), {145, 270, 70, 23}},
    Label(QT_TRANSLATE_NOOP("DialogTemplate", "Directory:"), 10, 295, 45),
    {1068, K::kDisabledEdit, "", {45, 295, 175, 12}},
    {1074,
     K::kPushButton,
     QT_TRANSLATE_NOOP("DialogTemplate", "Download all now"),
     {10, 310, 135, 20}},
    {1, K::kDefPushButton, QT_TRANSLATE_NOOP("DialogTemplate", "Exit"), {150, 310, 70, 20}},
    {kNone, K::kSunkenBlackFrame, "", {245, 0, 115, 85}},
    {kNone,
     K::kGroupBox,
     QT_TRANSLATE_NOOP("DialogTemplate", "IR receiver settings"),
     {230, 90, 130, 244}},
    {1019, K::kComboBox, "", {235, 100, 60, 75}},
    {1014, K::kCheckBox, QT_TRANSLATE_NOOP("DialogTemplate", "Prog"), {300, 100, 31, 10}},
    {1039, K::kLed, "", {335, 100, 15, 12}},
    {1010, K::kTree, "", {235, 115, 110, 215}},
};

// The prompt has no id, so FindControl can reach only the button here. A test insists that this
// dialog has no default button.
constexpr ControlTemplate kWaitingControls[] = {
    {kNone,
     K::kStaticText,
     QT_TRANSLATE_NOOP("DialogTemplate", "Press key on remote or Esc to reset"),
     {25, 10, 115, 10}},
    {2, K::kPushButton, QT_TRANSLATE_NOOP("DialogTemplate", "Cancel"), {45, 30, 55, 15}},
};

// The span stores only the address and length of the control array, so the array must live as long
// as the template; both are namespace-scope constants.
constexpr DialogTemplate kAbout{
    kAboutDialogId, QT_TRANSLATE_NOOP("DialogTemplate", "About Veltrop"), 235, 55, kFont, 8,
    kAboutControls};
// The client area must enclose every rectangle above. The rightmost controls end at 230 + 130 =
// 360 of 367, the lowest at 225 + 110 = 335 of 341.
constexpr DialogTemplate kMain{
    kMainDialogId, QT_TRANSLATE_NOOP("DialogTemplate", "Veltrop"), 367, 341, kFont, 8,
    kMainControls};
constexpr DialogTemplate kWaiting{
    kWaitingDialogId, QT_TRANSLATE_NOOP("DialogTemplate", "Waiting for key"), 162, 55, kFont, 8,
    kWaitingControls};

}  // namespace

const DialogTemplate& AboutDialogTemplate() { return kAbout; }
const DialogTemplate& MainDialogTemplate() { return kMain; }
const DialogTemplate& WaitingDialogTemplate() { return kWaiting; }

// Compares the id with each listed template in turn: 102 passes kAbout and stops at kMain, while
// 101 matches none. A new template must be added to this list too, or looking up its id gives
// nullptr.
const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate* t : {&kAbout, &kMain, &kWaiting}) {
    if (t->id == id) return t;
  }
  return nullptr;
}

const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
  // Many entries share kNoControlId. Without this check a search for it would return the first of
  // them, in the main dialog the "Id:" label.
  if (id == kNoControlId) return nullptr;
  for (const ControlTemplate& c : dialog.controls) {
    // Points at the array element itself, so the result depends on the lifetime of the array and
    // not on that of `dialog`.
    if (c.id == id) return &c;
  }
  return nullptr;
}

}  // namespace veltrop::resources
