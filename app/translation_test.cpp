// A translation made from the real translation template (every text "[xx] " and its English,
// compiled by lrelease) changes what the program shows, in every context the template holds: a
// context the running program looks its texts up under another name would stay English.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "app/outcome_texts.h"
#include "app/remote_app.h"
#include "app/status_reporter.h"
#include "camera/camera.h"
#include "camsim/camsim.h"
#include "testing/com_ports.h"
#include "ui/about_dlg.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/keys_dlg.h"
#include "ui/main_dlg.h"
#include "ui/settings_boxes.h"
#include "ui/status_line.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/waiting_dlg.h"

namespace veltrop {
namespace {

constexpr char kMark[] = "[xx] ";

// Each context of the template with its sources, as the file writes them (XML entities undone).
std::map<std::string, std::vector<QString>> TemplateContexts() {
  QFile file(QStringLiteral(TRANSLATION_TEMPLATE));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << TRANSLATION_TEMPLATE;
  const QString ts = QString::fromUtf8(file.readAll());
  std::map<std::string, std::vector<QString>> contexts;
  static const QRegularExpression context(
      QStringLiteral("<context>\\s*<name>([^<]*)</name>(.*?)</context>"),
      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression source(QStringLiteral("<source>([^<]*)</source>"));
  for (const auto& c : context.globalMatch(ts)) {
    auto& sources = contexts[c.captured(1).toStdString()];
    for (const auto& s : source.globalMatch(c.captured(2))) {
      QString text = s.captured(1);
      text.replace(QLatin1String("&quot;"), QLatin1String("\""))
          .replace(QLatin1String("&apos;"), QLatin1String("'"))
          .replace(QLatin1String("&lt;"), QLatin1String("<"))
          .replace(QLatin1String("&gt;"), QLatin1String(">"))
          .replace(QLatin1String("&amp;"), QLatin1String("&"));
      sources.push_back(text);
    }
  }
  return contexts;
}

// Whether `shown` is (or, where --help wraps it, begins) the translation of `source`, its %1...
// filled in with anything.
bool IsTranslationOf(const QString& shown, const QString& source) {
  const qsizetype at = shown.indexOf(QLatin1String(kMark));
  if (at < 0) return false;
  qsizetype cut = source.indexOf(QLatin1Char('%'));
  if (cut < 0) cut = source.size();
  const QString literal = source.left(std::min<qsizetype>(cut, 24));
  if (literal.size() >= 6) return shown.mid(at).startsWith(QLatin1String(kMark) + literal);
  QString pattern = QRegularExpression::escape(QLatin1String(kMark) + source);
  pattern.replace(QRegularExpression(QStringLiteral("%\\d")), QStringLiteral(".*"));
  return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                            QRegularExpression::DotMatchesEverythingOption)
      .match(shown)
      .hasMatch();
}

// Every text a window shows or tells screen readers: captions, labels, buttons, rows, items,
// menu entries, names, descriptions and tooltips.
void Collect(QWidget& window, std::vector<QString>& shown) {
  std::vector<QWidget*> widgets = {&window};
  for (QWidget* w : window.findChildren<QWidget*>()) widgets.push_back(w);
  for (QWidget* w : widgets) {
    shown.insert(shown.end(),
                 {w->windowTitle(), w->accessibleName(), w->accessibleDescription(), w->toolTip()});
    if (auto* label = qobject_cast<QLabel*>(w)) shown.push_back(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) shown.push_back(button->text());
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < box->count(); ++i) shown.push_back(box->itemText(i));
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        shown.insert(shown.end(), {(*it)->text(0), (*it)->toolTip(0)});
      }
    }
    for (QAction* action : w->actions()) shown.push_back(action->text());
  }
}

TEST(TranslationTest, ATranslationMadeFromTheTemplateChangesTheTextsOfEveryContext) {
  ui::TestApplication();
  QTranslator translator;
  ASSERT_TRUE(translator.load(QStringLiteral(TEST_TRANSLATION))) << TEST_TRANSLATION;
  ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
  std::vector<QString> shown;

  // The main window with everything the options add, its menu, its status line, its dialogs.
  ui::FakeCameraLink camera_link;
  ui::FakeReceiverLink receiver_link;
  receiver_link.SetKeys({{"DAE1D69FADAC", "TAKE"}}, {{"DAE1D69FADAC", {"mceusb", "KEY_OK"}}});
  ui::CMainDlg window(camera_link, receiver_link, [](std::string) {},
                      {.status_line = true,
                       .edit_settings = true,
                       .forget_key = [](const std::string&) { return true; },
                       .menu_button = true});
  window.show();
  window.status_line()->ShowStopping();
  Collect(window, shown);
  for (QAction* item : window.system_menu().actions()) shown.push_back(item->text());
  ui::CAboutDlg about(&window);
  Collect(about, shown);
  ui::CWaitingDlg waiting(&window);
  Collect(waiting, shown);
  ui::CKeysDlg keys([&] { return receiver_link.BoundKeys(); }, [](const std::string&) {}, &window);
  Collect(keys, shown);
  // A settings box without a label is named by its setting.
  QDialog bare;
  auto* box = new QComboBox(&bare);
  box->setObjectName(ui::ControlName(ui::kIsoBoxId));
  ui::EnableSettingsEditing(bare, nullptr);
  Collect(bare, shown);

  // What the program tells on the window's status line: a command's outcome, a tethered
  // picture's.
  shown.push_back(
      QString::fromStdString(DescribeCommand("TAKE", 0, StateAfterCommand{13, 0, 0, 0})));
  CCamera camera;
  MainWindowRef window_ref;
  window_ref.Set(&window);
  CStatusReporter reporter(camera, window_ref, "/tmp", true);
  TetherEvent saved;
  saved.saved = true;
  saved.file = "IMG_0042.JPG";
  saved.size = 3100000;
  reporter.OnTethered(saved);
  QCoreApplication::processEvents();
  shown.push_back(window.status_line()->text());
  window_ref.Set(nullptr);

  // --help.
  shown.push_back(QString::fromStdString(
      ParseCommandLine({QStringLiteral("veltrop"), QStringLiteral("--help")}).text));

  // A start-up that cannot connect says so in its box.
  testkit::PointAllComPortsNowhere();
  camsim::Reset();
  camsim::SetPortAnswer(1);
  QTimer boxes;
  QObject::connect(&boxes, &QTimer::timeout, [&shown] {
    if (auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown.push_back(message->text());
      message->accept();
    }
  });
  boxes.start(10);
  {
    CRemoteApp app;
    EXPECT_FALSE(app.InitInstance());
  }
  boxes.stop();
  camsim::Reset();

  // The --help text is one string: each of its lines may be a translation.
  std::vector<QString> lines;
  for (const QString& text : shown) {
    lines.push_back(text);
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.trimmed());
  }
  const auto contexts = TemplateContexts();
  ASSERT_GE(contexts.size(), 10u);
  for (const auto& context_sources : contexts) {
    const std::string& context = context_sources.first;
    const std::vector<QString>& sources = context_sources.second;
    const bool changed = std::any_of(lines.begin(), lines.end(), [&](const QString& text) {
      return std::any_of(sources.begin(), sources.end(),
                         [&](const QString& source) { return IsTranslationOf(text, source); });
    });
    EXPECT_TRUE(changed) << "no text of context " << context << " was translated";
  }
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace veltrop
