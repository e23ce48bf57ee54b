#include <cstdio>

#include "framework/classobject.h"
#include "framework/vekcore.h"

int main() {
  // The component framework: loaded (a missing library ends the program here), started, and
  // its start-up class objects registered.
  VEK::LoadFramework();
  IVEKFrameworkCore *core = VEK::GetFrameworkCore();
  if (core) core->Start();
  VEK::RegisterClassObjects();
  VEK::BootLogLine(u"Framework started");

  std::printf("Quorvane %s\n", QV_VERSION);
  std::fflush(stdout);

  if (core) core->Stop();
  VEK::BootLogLine(u"Framework stopped");
  return 0;
}
