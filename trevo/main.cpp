#include <cstdio>

#include "controls/ui/progress.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/documentagg.h"
#include "framework/vekcore.h"
#include "framework/viewclassagg.h"
#include "platform/qt/presenter.h"

int main() {
  // On a desktop the program's windows show there; tests and QV_HEADLESS stay in-process.
  if (qv::qt::DesktopAvailable()) qv::qt::InstallPresenter();

  // The component framework: loaded (a missing library ends the program here), started, and
  // its start-up class objects registered.
  VEK::LoadFramework();
  IVEKFrameworkCore *core = VEK::GetFrameworkCore();
  if (core) core->Start();
  VEK::RegisterClassObjects();
  VEK::RegisterDocumentAggregateClasses(VEK::GetApplication());
  VEK::RegisterViewClassAggregateClass();
  ZELControls::InstallProgressMaker();
  VEK::BootLogLine(u"Framework started");

  std::printf("Quorvane %s\n", QV_VERSION);
  std::fflush(stdout);

  if (core) core->Stop();
  VEK::BootLogLine(u"Framework stopped");
  return 0;
}
