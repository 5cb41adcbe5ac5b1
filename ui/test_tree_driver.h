// Driving the main window's command tree as a user does, for the window's tests and the tests of
// the window over the real receiver: tick "Prog", double-click an item, act while the waiting
// dialog is open, read the items' state images. Window thread only.
#ifndef VELTROP_UI_TEST_TREE_DRIVER_H_
#define VELTROP_UI_TEST_TREE_DRIVER_H_

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/command_tree.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/waiting_dlg.h"

namespace veltrop::ui {

// Ticks or clears the window's "Prog" box with a click, when it is not so already.
inline void SetProg(QWidget& window, bool ticked) {
  auto* prog = FindControl<QCheckBox>(window, kProgCheckId);
  if (prog->isChecked() != ticked) QTest::mouseClick(prog, Qt::LeftButton);
}

// Double-clicks `where` in the tree's viewport. Once the waiting dialog is open and `learning()`
// says the receiver learns, runs `in_dialog` once. Returns whether a waiting dialog opened; one
// that stays open is rejected after a while, and the test fails.
inline bool DoubleClickTreeAt(QTreeWidget& tree, QPoint where,
                              const std::function<bool()>& learning,
                              const std::function<void(CWaitingDlg&)>& in_dialog) {
  bool opened = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<CWaitingDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr || opened) return;
    if (!learning()) return;  // not yet learning
    opened = true;
    in_dialog(*dialog);
  });
  poll.start();
  // A waiting dialog that stays open would hang the test: give up on it after a while.
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [] {
    ADD_FAILURE() << "the waiting dialog stayed open";
    if (auto* d = qobject_cast<CWaitingDlg*>(QApplication::activeModalWidget())) d->reject();
  });
  give_up.start(20000);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, where);
  return opened;
}

// Makes `row` the current item and double-clicks it, as DoubleClickTreeAt.
inline bool DoubleClickTreeRow(QTreeWidget& tree, int row, const std::function<bool()>& learning,
                               const std::function<void(CWaitingDlg&)>& in_dialog) {
  QTreeWidgetItem* item = tree.topLevelItem(row);
  tree.setCurrentItem(item);
  tree.scrollToItem(item);
  return DoubleClickTreeAt(tree, tree.visualItemRect(item).center(), learning, in_dialog);
}

// Presses Tab in the focused widget (the window, when none is) until `target` has the focus, at
// most 60 times; whether it got it.
inline bool TabTo(QWidget& window, QWidget* target) {
  for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                    Qt::Key_Tab);
  }
  return QApplication::focusWidget() == target;
}

// The state image of every item, in order.
inline std::vector<int> StateImages(QTreeWidget& tree) {
  std::vector<int> images;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    images.push_back(StateImage(*tree.topLevelItem(i)));
  return images;
}

// The 48 items' images as they are at start (kStateAdded) but for the `rows` given, each a row
// and its image.
inline std::vector<int> StateImagesWith(std::initializer_list<std::pair<int, int>> rows) {
  std::vector<int> images(48, kStateAdded);
  for (auto [row, image] : rows) images[static_cast<size_t>(row)] = image;
  return images;
}

}  // namespace veltrop::ui

#endif  // VELTROP_UI_TEST_TREE_DRIVER_H_
