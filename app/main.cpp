// Veltrop: remote control of a digital still camera, driven by an infrared remote.
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

#include "app/log.h"
#include "app/options.h"
#include "app/remote_app.h"
#include "ui/app_icon.h"

int main(int argc, char* argv[]) {
  // The command line is settled before the window system is touched, so that --help and a
  // mistake are told even without a display, and before any port is opened.
  QCoreApplication::setApplicationName(QStringLiteral("veltrop"));
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const veltrop::CommandLine command_line = veltrop::ParseCommandLine(arguments);
  if (!command_line.run) {
    std::fputs(command_line.text.c_str(), command_line.text_to_stderr ? stderr : stdout);
    return command_line.exit_code;
  }
  const veltrop::Options& options = command_line.options;
  // --desktop's own folder waits for the camera (CRemoteApp), so that a start that fails
  // leaves nothing behind; a folder the user named is checked before any port opens.
  const std::string problem =
      options.download_dir_after_connect ? std::string() : veltrop::PrepareOptions(options);
  if (!problem.empty()) {
    std::fprintf(stderr, "veltrop: %s\n", problem.c_str());
    // Started from the desktop menu, nobody reads stderr: the start-up's message box says it
    // too, where there is a screen for one.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      QApplication application(argc, argv);
      QMessageBox::warning(nullptr, QStringLiteral("Veltrop"),
                           QString::fromLocal8Bit(problem.c_str()), QMessageBox::Ok);
    }
    return 1;
  }
  if (options.verbose) veltrop::EnableVerboseLog();
  veltrop::ForwardCameraLibraryLog();

  QApplication application(argc, argv);
  veltrop::ui::SetApplicationIdentity();
  // A translation for the user's language, where one is installed beside the program's data
  // (veltrop_<language>.qm); without one every text is the program's own English.
  QTranslator translator;
  if (translator.load(QLocale(), QStringLiteral("veltrop"), QStringLiteral("_"),
                      QCoreApplication::applicationDirPath() +
                          QStringLiteral("/../share/veltrop/translations"))) {
    QCoreApplication::installTranslator(&translator);
  }
  veltrop::CRemoteApp app;
  app.SetOptions(options);
  app.InitInstance();  // start-up, the main window, and the end of the main phase
  return app.start_up_failed() ? 1 : 0;
}
