#include "trevo/startup/runmodes.h"

#include <cstdio>

#include "config/cmdline.h"
#include "platform/win/msgbox.h"
#include "trevo/startup/startup.h"
#include "utility/zelstring.h"

bool IsInteractiveRun(int argc, char16_t **argv) {
  if (argc < 2 || !argv || !argv[1]) return true;
  for (const char16_t *prefix : {u"/unit", u"/version", u"/conv"})
    if (IsSwitchWithPrefix(argv[1], prefix)) return false;
  return true;
}

int DefaultBoxAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

void InstallHeadlessMessageBoxes() {
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &box) {
    std::string line = "Message box: " + ZEL::String::FromStdWString(box.caption).ToUtf8() + ": " +
                       ZEL::String::FromStdWString(box.text).ToUtf8();
    std::fprintf(stderr, "%s\n", line.c_str());
    BootLogMilestone(line.c_str());
    return DefaultBoxAnswer(box.type);
  });
}
