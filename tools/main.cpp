// veltrop-remote: a virtual UIR receiver with its remote, for running Veltrop without hardware.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/remote_window.h"
#include "tools/start_line.h"
#include "tools/virtual_receiver.h"

namespace {

// Returns 1, so main can report an error and leave with a failing exit status in a single return
// statement.
int Fail(const QString& message) {
  std::fprintf(stderr, "veltrop-remote: %s\n", qPrintable(message));
  return 1;
}

// The veltrop built beside this program, else the usual place in a build tree.
QString VeltropProgram() {
  // applicationDirPath() needs the application object, so main calls this only after constructing
  // QApplication.
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/veltrop");
  // The fallback is relative to the working directory and is returned without checking that it
  // exists.
  return QFileInfo(beside).isExecutable() ? beside : QStringLiteral("build/bin/veltrop");
}

// Written whole or not at all, so a script that waits for the file never reads half a path.
bool WritePathFile(const QString& file, const QString& path, QString* error) {
  QSaveFile out(file);
  // QSaveFile collects the text in a temporary file, and commit() moves it into place. A failed
  // open or write short-circuits before commit(), so a file already at that path keeps its old
  // content.
  if (!out.open(QIODevice::WriteOnly) || out.write((path + QLatin1Char('\n')).toUtf8()) < 0 ||
      !out.commit()) {
    *error = out.errorString();
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("veltrop-remote"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Plays a UIR-compatible infrared receiver and its remote on a pseudo-terminal.\n"
      "Start Veltrop with VELTROP_COM1 set to the device path this program serves."));
  parser.addHelpOption();
  const QCommandLineOption print_path(
      QStringLiteral("print-path"), QStringLiteral("Print the device path on stdout once ready."));
  const QCommandLineOption path_file(QStringLiteral("path-file"),
                                     QStringLiteral("Write the device path to <file> once ready."),
                                     QStringLiteral("file"));
  const QCommandLineOption print_command(
      QStringLiteral("print-command"),
      QStringLiteral("Print the command that starts Veltrop against this receiver on stdout once "
                     "ready."));
  parser.addOption(print_path);
  parser.addOption(path_file);
  parser.addOption(print_command);
  // process() ends the program itself for --help or an unknown option, so no pseudo-terminal is
  // opened in those cases.
  parser.process(app);

  std::string error;
  auto receiver = veltrop::tools::VirtualReceiver::Create(&error);
  if (!receiver) return Fail(QString::fromStdString(error));
  // Copied now because the receiver is moved into the window below and this pointer is null
  // afterwards.
  const QString device = QString::fromStdString(receiver->slave_path());

  const QString program = VeltropProgram();
  veltrop::tools::RemoteWindow window(std::move(receiver), program,
                                      veltrop::tools::CameraKindForStartLine(
                                          program, QStringLiteral(VELTROP_BIN_TO_CAMERA_LIBRARY)));
  // Serving starts before the path is written or printed, so a script that opens the device as
  // soon as it learns the path finds the greeting answered.
  if (!window.Start(&error)) return Fail(QString::fromStdString(error));

  if (parser.isSet(path_file)) {
    QString file_error;
    if (!WritePathFile(parser.value(path_file), device, &file_error)) {
      // Returning here destroys the window, whose destructor stops the worker that is already
      // running.
      return Fail(QStringLiteral("cannot write %1: %2").arg(parser.value(path_file), file_error));
    }
  }
  if (parser.isSet(print_path)) {
    std::printf("%s\n", qPrintable(device));
    // Stdout to a pipe is block-buffered and the event loop below keeps the process alive, so
    // without the flush a waiting reader might see nothing until exit.
    std::fflush(stdout);
  }
  if (parser.isSet(print_command)) {
    std::printf("%s\n", qPrintable(window.StartCommand()));
    std::fflush(stdout);
  }

  window.show();
  return app.exec();
}
