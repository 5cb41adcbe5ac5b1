// A leak of our own made through a Qt call: what scripts/lsan.supp must never hide. The
// sanitizer's report of it at the end is what the test that runs this program looks for.
#include <QByteArray>

namespace {
char* volatile g_copy = nullptr;
}

int main() {
  g_copy = qstrdup("a copy nobody frees");  // allocated inside libQt6Core
  g_copy = nullptr;
  return 0;
}
