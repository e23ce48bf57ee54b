#include <cstdio>

#include "platform/qt/presenter.h"

int main() {
  // On a desktop the program's windows show there; tests and QV_HEADLESS stay in-process.
  if (qv::qt::DesktopAvailable()) qv::qt::InstallPresenter();
  std::printf("Quorvane %s\n", QV_VERSION);
  return 0;
}
