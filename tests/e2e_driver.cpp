// A library that the end-to-end tests (and scripts/screenshot) preload into the real program,
// never installed and never linked into it.
//
// It does two things:
//
// - Start-up message boxes are modal and would block a process without a screen. The program
//   shows them with QMessageBox::warning; this library defines that function itself, so the
//   dynamic linker binds the program's call here: the text goes to stderr as
//   "veltrop-e2e: message box: <text>" and the box is "accepted" with Ok at once.
//
// - When VELTROP_E2E_COMMANDS names a file, the program is driven from outside: once the
//   application's event loop runs, the file is read every 20 ms, one command per line, and each
//   command's answer is appended to "<file>.replies" as "<line number> ok [value]" or
//   "<line number> error <why>". Commands run one at a time in file order; a "wait-" command
//   holds the ones after it until its condition holds. Actions that may open a modal dialog
//   (clicks, double-clicks, closing) are answered first and carried out just after, from the
//   event loop, so that the driver keeps reading commands while the dialog is open.
//
// Commands ("the window" is the main window; <id> is a control's resource id):
//   wait-window               the window is on screen
//   wait-dialog <title>       a window with this title is on screen
//   wait-no-dialog <title>    no window with this title is on screen
//   sleep <ms>                holds later commands for that long
//   click <id>                clicks the button (or check box)
//   checked <id>              1 when the check box is ticked, else 0
//   text <id>                 the text field's (or label's) content
//   current <id>              the drop-down box's selected label ("" without a selection)
//   dialog-text <title>       the text of the message box with this title that is on screen,
//                             its lines joined by spaces
//   items <id>                the number of top-level rows of the item view
//   select <id> <label>       makes the row showing <label> the view's current row
//   state <id> <label>        the state image number of the row showing <label>
//   double-click <id>         double-clicks the view's current row with the left button
//   current-row <id>          the label of the view's current row ("" without one)
//   key <name>                presses and releases a key (Tab, Space, Return, Enter, Down, Up,
//                             Home)
//                             in the widget that has the keyboard focus, the window activated
//                             first
//   focus                     the resource id of the control with the keyboard focus ("" none)
//   context-menu <id>         opens the control's context menu (at the current row of an item
//                             view; "window": the window's own menu)
//   choose <text>             chooses the item of the open menu that reads <text> ('&' left out)
//   table <title>             the rows of the table in the window with this title, each as its
//                             cells joined by " | ", rows joined by "; "
//   click-cell <row> <column> <title>  clicks the button in that cell of that table
//   close-dialog <title>      closes the dialog with this title as Esc does
//   grab <png path>           saves a picture of the window
//   close                     closes the window as its close box does
//   desktop-file-name         the desktop entry's id the program gave itself
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

QMessageBox::StandardButton QMessageBox::warning(QWidget* /*parent*/, const QString& /*title*/,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons /*buttons*/,
                                                 QMessageBox::StandardButton /*defaultButton*/) {
  std::fprintf(stderr, "veltrop-e2e: message box: %s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
  return QMessageBox::Ok;
}

namespace {

constexpr int kStateRole = Qt::UserRole + 1;

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == QStringLiteral("Veltrop") &&
        w->findChild<QWidget*>(QStringLiteral("1010")) != nullptr) {
      return w;
    }
  }
  return nullptr;
}

QWidget* WindowWithTitle(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == title) return w;
  }
  return nullptr;
}

bool WindowWithTitleShown(const QString& title) { return WindowWithTitle(title) != nullptr; }

QMenu* OpenMenu() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* menu = qobject_cast<QMenu*>(w); menu != nullptr && menu->isVisible()) return menu;
  }
  return nullptr;
}

// What a command came to: done (with a reply), or not yet (asked again on the next tick).
struct Outcome {
  bool done = true;
  bool ok = true;
  std::string value;
};

Outcome Ok(std::string value = {}) { return {true, true, std::move(value)}; }
Outcome Error(std::string why) { return {true, false, std::move(why)}; }
Outcome NotYet() { return {false, true, {}}; }

class Driver : public QObject {
 public:
  explicit Driver(std::string commands_path)
      : QObject(QCoreApplication::instance()),
        commands_path_(std::move(commands_path)),
        replies_path_(commands_path_ + ".replies") {
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start(20);
  }

 private:
  void Tick() {
    // One command per tick at most, so that queued actions run between two commands.
    if (!current_) {
      current_ = NextLine();
      if (!current_) return;
      started_.start();
    }
    const Outcome outcome = Run(*current_);
    if (!outcome.done) return;
    Reply(outcome);
    current_.reset();
  }

  std::optional<std::string> NextLine() {
    std::ifstream in(commands_path_, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    // Only whole lines: a line still being written is read on a later tick.
    if (!std::getline(in, line) || in.eof()) return std::nullopt;
    offset_ += line.size() + 1;
    ++line_number_;
    return line;
  }

  void Reply(const Outcome& outcome) {
    std::ofstream out(replies_path_, std::ios::app | std::ios::binary);
    out << line_number_ << (outcome.ok ? " ok" : " error");
    if (!outcome.value.empty()) out << ' ' << outcome.value;
    out << '\n';
  }

  template <typename T>
  static T* Control(const std::string& id) {
    QWidget* window = MainWindow();
    return window ? window->findChild<T*>(QString::fromStdString(id)) : nullptr;
  }

  // Runs `action` from the event loop, after this command has been answered.
  void Later(std::function<void()> action) {
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
  }

  Outcome Run(const std::string& line) {
    std::istringstream words(line);
    std::string command, id;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    std::istringstream rest_words(rest);
    rest_words >> id;

    if (command.empty()) return Ok();
    if (command == "wait-window") return MainWindow() ? Ok() : NotYet();
    if (command == "wait-dialog") {
      return WindowWithTitleShown(QString::fromStdString(rest)) ? Ok() : NotYet();
    }
    if (command == "wait-no-dialog") {
      return WindowWithTitleShown(QString::fromStdString(rest)) ? NotYet() : Ok();
    }
    if (command == "sleep") return started_.elapsed() >= std::atoll(rest.c_str()) ? Ok() : NotYet();
    if (MainWindow() == nullptr) return Error("no main window");
    if (command == "desktop-file-name") return Ok(QGuiApplication::desktopFileName().toStdString());

    if (command == "close") {
      QPointer<QWidget> window = MainWindow();
      Later([window] {
        if (window) window->close();
      });
      return Ok();
    }
    if (command == "context-menu") {
      QPointer<QWidget> target = id == "window" ? MainWindow() : Control<QWidget>(id);
      if (!target) return Error("no control " + id);
      QPoint at = target->rect().center();
      if (auto* view = qobject_cast<QAbstractItemView*>(target.data())) {
        target = view->viewport();
        if (view->currentIndex().isValid()) at = view->visualRect(view->currentIndex()).center();
      }
      Later([target, at] {
        if (!target) return;
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
      });
      return Ok();
    }
    if (command == "choose") {
      QPointer<QMenu> menu = OpenMenu();
      if (!menu) return NotYet();
      for (QAction* action : menu->actions()) {
        if (action->text().remove(QLatin1Char('&')) != QString::fromStdString(rest)) continue;
        if (!action->isEnabled()) return Error("disabled: " + rest);
        // As the user does it: the menu emits its signals and closes.
        Later([menu, action] {
          if (!menu) return;
          menu->setActiveAction(action);
          QTest::keyClick(menu, Qt::Key_Return);
        });
        return Ok();
      }
      return Error("no menu item " + rest);
    }
    if (command == "table" || command == "click-cell" || command == "close-dialog") {
      std::string title = rest;
      int row = -1;
      int column = -1;
      if (command == "click-cell") {
        std::istringstream cell(rest);
        cell >> row >> column;
        std::getline(cell >> std::ws, title);
      }
      QPointer<QWidget> window = WindowWithTitle(QString::fromStdString(title));
      if (!window) return Error("no window " + title);
      if (command == "close-dialog") {
        Later([window] {
          if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
        });
        return Ok();
      }
      auto* table = window->findChild<QTableWidget*>();
      if (table == nullptr) return Error("no table in " + title);
      if (command == "click-cell") {
        QPointer<QAbstractButton> button =
            qobject_cast<QAbstractButton*>(table->cellWidget(row, column));
        if (!button) return Error("no button in that cell");
        Later([button] {
          if (button) button->click();
        });
        return Ok();
      }
      std::string rows;
      for (int r = 0; table->isVisible() && r < table->rowCount(); ++r) {
        if (r > 0) rows += "; ";
        for (int c = 0; c < table->columnCount(); ++c) {
          if (table->item(r, c) == nullptr) continue;
          if (c > 0) rows += " | ";
          rows += table->item(r, c)->text().toStdString();
        }
      }
      return Ok(rows);
    }
    if (command == "grab") {
      return MainWindow()->grab().save(QString::fromStdString(rest), "PNG")
                 ? Ok()
                 : Error("cannot save " + rest);
    }
    if (command == "click" || command == "checked") {
      QPointer<QAbstractButton> button = Control<QAbstractButton>(id);
      if (!button) return Error("no button " + id);
      if (command == "checked") return Ok(button->isChecked() ? "1" : "0");
      Later([button] {
        if (button) button->click();
      });
      return Ok();
    }
    if (command == "text") {
      if (QLabel* label = Control<QLabel>(id)) return Ok(label->text().toStdString());
      QLineEdit* field = Control<QLineEdit>(id);
      if (field == nullptr) return Error("no text field " + id);
      return Ok(field->text().toStdString());
    }
    if (command == "current") {
      QComboBox* box = Control<QComboBox>(id);
      if (box == nullptr) return Error("no drop-down box " + id);
      return Ok(box->currentText().toStdString());
    }
    if (command == "dialog-text") {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible() &&
            box->windowTitle() == QString::fromStdString(rest)) {
          // One reply is one line.
          return Ok(box->text().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString());
        }
      }
      return Error("no message box " + rest);
    }
    if (command == "focus") {
      QWidget* focus = QApplication::focusWidget();
      // A drop-down box's own edit field stands for the box.
      while (focus != nullptr && focus->objectName().isEmpty()) focus = focus->parentWidget();
      return Ok(focus != nullptr ? focus->objectName().toStdString() : std::string());
    }
    if (command == "key") {
      static const std::map<std::string, std::pair<Qt::Key, Qt::KeyboardModifiers>> kKeys = {
          {"Tab", {Qt::Key_Tab, Qt::NoModifier}},
          {"Space", {Qt::Key_Space, Qt::NoModifier}},
          {"Return", {Qt::Key_Return, Qt::NoModifier}},
          {"Enter", {Qt::Key_Enter, Qt::KeypadModifier}},
          {"Down", {Qt::Key_Down, Qt::NoModifier}},
          {"Up", {Qt::Key_Up, Qt::NoModifier}},
          {"Home", {Qt::Key_Home, Qt::NoModifier}},
      };
      const auto key = kKeys.find(id);
      if (key == kKeys.end()) return Error("unknown key " + id);
      QPointer<QWidget> window = MainWindow();
      // Pressed from the event loop: Return in the tree opens the modal waiting dialog.
      Later([window, key = key->second] {
        if (!window) return;
        if (!window->isActiveWindow()) window->activateWindow();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
        QTest::keyClick(target, key.first, key.second);
      });
      return Ok();
    }
    if (command == "items" || command == "select" || command == "state" ||
        command == "double-click" || command == "current-row") {
      QPointer<QAbstractItemView> view = Control<QAbstractItemView>(id);
      if (!view || view->model() == nullptr) return Error("no item view " + id);
      QAbstractItemModel& model = *view->model();
      if (command == "items") return Ok(std::to_string(model.rowCount()));
      if (command == "current-row") return Ok(view->currentIndex().data().toString().toStdString());
      if (command == "select" || command == "state") {
        std::string label;
        std::getline(rest_words >> std::ws, label);
        for (int row = 0; row < model.rowCount(); ++row) {
          const QModelIndex index = model.index(row, 0);
          if (model.data(index).toString() == QString::fromStdString(label)) {
            // The command tree keeps an item's state image number in this role.
            if (command == "state")
              return Ok(std::to_string(model.data(index, kStateRole).toInt()));
            view->setCurrentIndex(index);
            view->scrollTo(index);
            return Ok(std::to_string(row));
          }
        }
        return Error("no row " + label);
      }
      if (!view->currentIndex().isValid()) return Error("no current row");
      Later([view] {
        if (!view) return;
        const QPoint at = view->visualRect(view->currentIndex()).center();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      });
      return Ok();
    }
    return Error("unknown command " + command);
  }

  const std::string commands_path_;
  const std::string replies_path_;
  QTimer timer_;
  size_t offset_ = 0;
  int line_number_ = 0;
  std::optional<std::string> current_;
  QElapsedTimer started_;
};

void StartDriver() {
  const char* path = std::getenv("VELTROP_E2E_COMMANDS");
  if (path == nullptr || path[0] == '\0') return;
  // The application is still being built here: start once its event loop runs.
  const std::string commands(path);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [commands] { new Driver(commands); }, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
