// Loads the framework the way the program does, answering any message box by printing its
// caption and text ("box: <caption> | <text>"); "loaded" when the framework came up.
#include <cstdio>

#include "framework/vekcore.h"
#include "platform/win/msgbox.h"
#include "utility/text/zelstring.h"

int main() {
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &request) {
    std::string caption = ZEL::String::FromStdWString(request.caption).ToUtf8();
    std::string text = ZEL::String::FromStdWString(request.text).ToUtf8();
    std::printf("box: %s | %s\n", caption.c_str(), text.c_str());
    std::fflush(stdout);
    return 1;
  });
  VEK::LoadFramework();
  std::printf("loaded %s\n", VEK::GetClassRegistry() ? "registry" : "nothing");
  return 0;
}
