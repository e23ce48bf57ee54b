// An installer library for the path services' tests: "GetUserDataPath" answers the text of
// QV_FAKE_INSTALLER_ANSWER and "GetUserSettingsPath" fails; each call counts itself in
// QV_FAKE_INSTALLER_CALLS, which outlives the library being freed between calls.
#include <cstdlib>
#include <string>

#include "platform/base/base.h"

namespace {
void Count() {
  const char *calls = std::getenv("QV_FAKE_INSTALLER_CALLS");
  setenv("QV_FAKE_INSTALLER_CALLS", std::to_string((calls ? std::atoi(calls) : 0) + 1).c_str(), 1);
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT GetUserDataPath(WCHAR *buffer, DWORD *size) {
  Count();
  const char *answer = std::getenv("QV_FAKE_INSTALLER_ANSWER");
  DWORD i = 0;
  for (; answer && answer[i] && i + 1 < *size; ++i) buffer[i] = char16_t(answer[i]);
  buffer[i] = 0;
  *size = i;
  return S_OK;
}

__attribute__((visibility("default"))) HRESULT GetUserSettingsPath(WCHAR *buffer, DWORD *) {
  Count();
  buffer[0] = u'/';
  buffer[1] = 0;
  return E_FAIL;
}
}
