// The least host a framework application object needs in these tests: no module, no main
// window, a normal run.
#pragma once

#include "config/vekapplication.h"

namespace configtest {

class MinimalHost : public VEKApplicationHost {
 public:
  HINSTANCE Instance() override { return nullptr; }
  HWND MainWindow() override { return nullptr; }
  void SetMacroStatus(DWORD) override {}
  DWORD StartFlags() override { return 0; }
  void RequestDotNetHost() override {}
  int IsNormalRun() override { return 1; }
  DWORD RunModeFlags() override { return 0; }
  ITrevoAppPrintDialogData *PrintDialogData() override { return nullptr; }
};

}  // namespace configtest
