// Veltrop: remote control of a digital still camera, driven by an infrared remote.
#include <QApplication>

#include "app/remote_app.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  veltrop::CRemoteApp app;
  app.InitInstance();  // start-up, the main window, and the end of the main phase
  return app.start_up_failed() ? 1 : 0;
}
