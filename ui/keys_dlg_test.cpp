// The keys one can see and forget: the "Keys..." dialog and "Forget key" in the tree's menu, on
// the window with a fake receiver whose key map the test sets as a key file would.
#include "ui/keys_dlg.h"

#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"

namespace veltrop::ui {
namespace {

const std::string kSerialKey = "4A0B0C0D0000";
// The codes lircd's keys get (receiver/lircd_source.h): "KEY_OK" of "mceusb", "KEY_POWER" of "tv".
const std::string kOkKey = "DAE1D69FADAC";
const std::string kPowerKey = "9ED0100E5572";

// Gives the first item with exactly this text, or nullptr when the tree has none.
QTreeWidgetItem* Item(CMainDlg& window, const QString& label) {
  QTreeWidget* tree = FindControl<QTreeWidget>(window, kCommandTreeId);
  const QList<QTreeWidgetItem*> found = tree->findItems(label, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.front();
}

// The label must be in the tree, as Item's result is used without a check.
int StateOf(CMainDlg& window, const QString& label) { return StateImage(*Item(window, label)); }

// The table's rows as "key | command".
std::vector<std::string> Rows(const CKeysDlg& dialog) {
  // Reads the key and command columns only; the third holds a button, not an item with text.
  std::vector<std::string> rows;
  for (int row = 0; row < dialog.table()->rowCount(); ++row) {
    rows.push_back(
        (dialog.table()->item(row, 0)->text() + " | " + dialog.table()->item(row, 1)->text())
            .toStdString());
  }
  return rows;
}

class KeysDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    receiver_.SetKeys({{kSerialKey, "FLASH 2"},
                       {kOkKey, "RES 37"},
                       {kPowerKey, "FLASH 2"},
                       {"4A0B0C0E0000", "ZOOM 40"}},      // no item of the tree
                      {{kOkKey, {"mceusb", "KEY_OK"}}});  // the power key's are unknown
  }
  // The window as --remember-keys makes it: forgetting goes through the receiver, as the
  // application's does.
  std::unique_ptr<CMainDlg> Window(bool key_list = true) {
    WindowOptions options;
    for (const auto& [key, command] : receiver_.Keys()) options.bound_commands.insert(command);
    if (key_list) {
      options.forget_key = [this](const std::string& code) {
        forgotten_.push_back(code);
        return receiver_.ForgetKey(code);
      };
    }
    auto window = std::make_unique<CMainDlg>(
        camera_, receiver_, [](std::string) {}, std::move(options));
    window->show();
    return window;
  }
  // Opens the dialog through the system menu and runs `inspect` on it, then closes it.
  void WithDialog(CMainDlg& window, const std::function<void(CKeysDlg&)>& inspect) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      CKeysDlg* dialog = window.key_list()->dialog();
      ASSERT_NE(dialog, nullptr);
      inspect(*dialog);
      seen = true;
      dialog->reject();
    });
    window.OnSysCommand(CMainDlg::kKeysCommand);
    EXPECT_TRUE(seen);
  }

  FakeCameraLink camera_;
  FakeReceiverLink receiver_;
  std::vector<std::string> forgotten_;
};

// Covers both settings: without the option there is no key list, no menu item and no context menu
// of the tree's own.
TEST_F(KeysDlgTest, TheSystemMenuOffersKeysBesideAboutOnlyWithTheOption) {
  auto plain = Window(false);
  EXPECT_EQ(plain->key_list(), nullptr);
  for (QAction* item : plain->system_menu().actions()) {
    EXPECT_NE(item->data().toInt(), CMainDlg::kKeysCommand) << item->text().toStdString();
  }
  EXPECT_EQ(FindControl<QTreeWidget>(*plain, kCommandTreeId)->contextMenuPolicy(),
            Qt::DefaultContextMenu);

  auto window = Window();
  const QList<QAction*> items = window->system_menu().actions();
  // Guards the index size() - 2 used next.
  ASSERT_GE(items.size(), 2);
  EXPECT_EQ(items[items.size() - 2]->data().toInt(), CMainDlg::kAboutBoxCommand);
  EXPECT_EQ(items.back()->text(), "&Keys...");
  EXPECT_EQ(items.back()->data().toInt(), CMainDlg::kKeysCommand);
}

TEST_F(KeysDlgTest, TheDialogListsEveryBoundKeyByItsNamesAndItsCommandAsTheTreeNamesIt) {
  auto window = Window();
  WithDialog(*window, [&](CKeysDlg& dialog) {
    // In key code order, whatever that makes of the lircd codes.
    std::vector<std::string> want;
    for (const auto& [code, command] : receiver_.Keys()) {
      if (code == kSerialKey) want.push_back("4A0B0C0D0000 | Flash Off");
      if (code == kOkKey) want.push_back("KEY_OK on mceusb | 2048x1536 TIFF");
      if (code == kPowerKey) want.push_back(kPowerKey + " | Flash Off");
      if (code == "4A0B0C0E0000") want.push_back("4A0B0C0E0000 | ZOOM 40");
    }
    EXPECT_EQ(Rows(dialog), want);
    for (int row = 0; row < dialog.table()->rowCount(); ++row) {
      auto* forget = qobject_cast<QPushButton*>(dialog.table()->cellWidget(row, 2));
      ASSERT_NE(forget, nullptr);
      EXPECT_EQ(forget->text(), "Forget");
    }
  });
}

// Tab goes from the list to each "Forget" and to "Close" and back, as in any dialog; each
// "Forget" is named for a screen reader by the key and the command it unbinds.
TEST_F(KeysDlgTest, TabLeavesTheListAndEveryForgetButtonIsNamed) {
  auto window = Window();
  WithDialog(*window, [&](CKeysDlg& dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.table()->setFocus();
    std::set<QWidget*> reached;
    for (int i = 0; i < 20 && QApplication::focusWidget() != nullptr; ++i) {
      reached.insert(QApplication::focusWidget());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QPushButton* close = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    EXPECT_TRUE(reached.contains(close)) << "Tab never left the list";
    std::set<std::string> names;
    for (int row = 0; row < dialog.table()->rowCount(); ++row) {
      auto* forget = qobject_cast<QPushButton*>(dialog.table()->cellWidget(row, 2));
      ASSERT_NE(forget, nullptr);
      EXPECT_TRUE(reached.contains(forget)) << "row " << row;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(forget);
      ASSERT_NE(face, nullptr);
      EXPECT_EQ(face->role(), QAccessible::Button);
      names.insert(face->text(QAccessible::Name).toStdString());
    }
    EXPECT_TRUE(names.contains("Forget KEY_OK on mceusb (2048x1536 TIFF)"));
    EXPECT_EQ(names.size(), static_cast<size_t>(dialog.table()->rowCount()));  // all told apart
  });
}

TEST_F(KeysDlgTest, ForgetInTheDialogUnbindsTheKeyAndTheTreeShowsACommandLeftWithoutKey) {
  auto window = Window();
  ASSERT_EQ(StateOf(*window, "Flash Off"), kStateLearnt);
  ASSERT_EQ(StateOf(*window, "2048x1536 TIFF"), kStateLearnt);
  const auto forget_row = [](CKeysDlg& dialog, const std::string& code) {
    for (size_t row = 0; row < dialog.codes().size(); ++row) {
      if (dialog.codes()[row] == code) {
        const size_t before = dialog.codes().size();
        qobject_cast<QPushButton*>(dialog.table()->cellWidget(static_cast<int>(row), 2))->click();
        ASSERT_TRUE(WaitUntil([&] { return dialog.codes().size() < before; }));
        return;
      }
    }
    FAIL() << code << " not listed";
  };
  WithDialog(*window, [&](CKeysDlg& dialog) {
    forget_row(dialog, kOkKey);
    EXPECT_EQ(dialog.codes().size(), 3u);
    EXPECT_EQ(std::count(dialog.codes().begin(), dialog.codes().end(), kOkKey), 0);
  });
  EXPECT_EQ(forgotten_, std::vector<std::string>{kOkKey});
  EXPECT_FALSE(receiver_.Keys().contains(kOkKey));
  EXPECT_EQ(StateOf(*window, "2048x1536 TIFF"), kStateAdded);

  // "Flash Off" keeps its image while another key still runs it.
  WithDialog(*window, [&](CKeysDlg& dialog) { forget_row(dialog, kSerialKey); });
  EXPECT_EQ(StateOf(*window, "Flash Off"), kStateLearnt);
  EXPECT_EQ(receiver_.Keys(), (std::map<std::string, std::string>{{kPowerKey, "FLASH 2"},
                                                                  {"4A0B0C0E0000", "ZOOM 40"}}));
}

TEST_F(KeysDlgTest, ForgetKeyInTheTreesMenuUnbindsEveryKeyOfTheSelectedCommand) {
  auto window = Window();
  CKeyList& keys = *window->key_list();
  const CCommandTree& tree = window->command_tree();
  QTreeWidgetItem* flash_off = Item(*window, "Flash Off");
  QTreeWidgetItem* take = Item(*window, "Take picture");

  // A command without a key: the item is there, but disabled.
  {
    QMenu menu;
    keys.FillTreeMenu(menu, tree.CommandFor(ItemId(*take)));
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().front()->text(), "&Forget key");
    EXPECT_FALSE(menu.actions().front()->isEnabled());
    // The window's own items follow.
    EXPECT_EQ(menu.actions().back()->text(), "&Keys...");
  }
  QMenu menu;
  keys.FillTreeMenu(menu, tree.CommandFor(ItemId(*flash_off)));
  QAction* forget = menu.actions().front();
  ASSERT_TRUE(forget->isEnabled());
  forget->trigger();
  EXPECT_EQ(forgotten_.size(), 2u);
  EXPECT_EQ(receiver_.Keys(),
            (std::map<std::string, std::string>{{kOkKey, "RES 37"}, {"4A0B0C0E0000", "ZOOM 40"}}));
  EXPECT_EQ(StateImage(*flash_off), kStateAdded);
  EXPECT_EQ(StateOf(*window, "2048x1536 TIFF"), kStateLearnt);  // untouched
}

// The Menu key in the tree opens the tree's menu for its current item, as a right-click does.
TEST_F(KeysDlgTest, TheMenuKeyInTheTreeOpensItsMenuForTheCurrentItem) {
  auto window = Window();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTreeWidget* tree = FindControl<QTreeWidget>(*window, kCommandTreeId);
  tree->setCurrentItem(Item(*window, "Flash Off"));
  tree->setFocus();
  bool forget_enabled = false;
  bool opened = false;
  QTimer::singleShot(0, [&] {
    opened = WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
    if (!opened) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    forget_enabled =
        menu->actions().front()->text() == "&Forget key" && menu->actions().front()->isEnabled();
    menu->close();
  });
  QTest::keyClick(tree, Qt::Key_Menu);
  ASSERT_TRUE(WaitUntil([&] { return opened; })) << "the Menu key opened no menu";
  EXPECT_TRUE(forget_enabled) << "not the tree's menu for Flash Off";
  EXPECT_EQ(tree->currentItem(), Item(*window, "Flash Off"));
}

TEST_F(KeysDlgTest, AFailedForgetChangesNothingInTheTree) {
  auto window = std::make_unique<CMainDlg>(
      camera_, receiver_, [](std::string) {},
      WindowOptions{.bound_commands = {"RES 37"},
                    .forget_key = [](const std::string&) { return false; }});
  window->show();
  window->key_list()->Forget(kOkKey);
  EXPECT_EQ(StateOf(*window, "2048x1536 TIFF"), kStateLearnt);
  EXPECT_TRUE(receiver_.Keys().contains(kOkKey));
}

TEST(KeyTextTest, AKeyReadsAsItsNamesOrItsCodeAndACommandAsTheTreeNamesIt) {
  TestApplication();
  // No names are given, so the code is the text; the command "TAKE" plays no part in it.
  EXPECT_EQ(KeyText({"4A0B0C0D0000", "TAKE", {}}), "4A0B0C0D0000");
  EXPECT_EQ(KeyText({kOkKey, "TAKE", {"mceusb", "KEY_OK"}}), "KEY_OK on mceusb");
  EXPECT_EQ(CommandText("TAKE"), "Take picture");
  EXPECT_EQ(CommandText("CMODE 1"), "Black&White");  // the tree's leading space left out
  EXPECT_EQ(CommandText("ISO 7"), "ISO 7");          // no item: the command itself
}

}  // namespace
}  // namespace veltrop::ui
