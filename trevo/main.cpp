#include "platform/owl/owlmain.h"
#include "platform/qt/presenter.h"
#include "trevo/owlmain.h"

int OwlMain(int argc, owl::tchar *argv[]) {
  // On a desktop the program's windows show there; tests and QV_HEADLESS stay in-process.
  if (qv::qt::DesktopAvailable()) qv::qt::InstallPresenter();
  return RunOwlMain(argc, argv);
}
