// The application's host for tests: a module, a main window and a run mode that the test
// sets; frame enabling is recorded.
#pragma once

#include <vector>

#include "config/vekapplication.h"

namespace config_testing {

class Host : public VEKApplicationHost {
 public:
  HINSTANCE Instance() override { return module; }
  HWND MainWindow() override { return main; }
  void SetMacroStatus(DWORD) override {}
  DWORD StartFlags() override { return 0; }
  void RequestDotNetHost() override {}
  int IsNormalRun() override { return runMode ? 0 : 1; }
  DWORD RunModeFlags() override { return runMode; }
  ITrevoAppPrintDialogData *PrintDialogData() override { return nullptr; }
  ModalFrameState *ModalState() override { return main ? &modal : nullptr; }
  void EnableFrameWindows(bool enable) override { frameWindows.push_back(enable); }

  HINSTANCE module = nullptr;
  HWND main = nullptr;
  DWORD runMode = 0;
  ModalFrameState modal;
  std::vector<bool> frameWindows;
};

}  // namespace config_testing
