/*
 * Serves a report section through COM by wrapping its own virtual operations in out-parameters,
 * and copies a section into the start-up log through that same interface.
 */
#include "framework/settings/configsection.h"

#include <cstdio>

#include "framework/classobject.h"
#include "utility/text/stringstream.h"

STDMETHODIMP ConfigInfo::GetTitle(IZELString **title) {
  if (!title) return E_POINTER;
  Title().GetInterface(title);
  return S_OK;
}

STDMETHODIMP ConfigInfo::GetText(IZELString **text, DWORD format) {
  if (!text) return E_POINTER;
  ZEL::OStringStream out;
  WriteText(out, format);
  out.flush();
  std::u16string all = out.str().ToStdWString();
  size_t end = all.find(u'\0');
  if (end != std::u16string::npos) all.resize(end);
  ZEL::String::FromStdWString(all).GetInterface(text);
  return S_OK;
}

STDMETHODIMP ConfigInfo::GetOrder(DWORD *order) {
  if (!order) return E_POINTER;
  *order = Order();
  return S_OK;
}

STDMETHODIMP ConfigInfo::GetKey(IZELString **key) {
  if (!key) return E_POINTER;
  Key().GetInterface(key);
  return S_OK;
}

void WriteConfigInfoToBootLog(IVEKConfigInfo *section) {
  if (!section) return;
  ZEL::String title, text;
  section->GetTitle(title.Out());
  section->GetText(text.Out(), 1);
  // A null entry stands for a line that holds only its time stamp. The stamp is taken anew for
  // each line: 1234 ms elapsed gives "1.234: ", and a later line may show more.
  const ZEL::String *lines[] = {nullptr, &title, nullptr, &text};
  for (const ZEL::String *line : lines) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.3f: ", VEK::BootLogElapsedMs() / 1000.0);
    ZEL::String entry = ZEL::String::FromUtf8(stamp);
    if (line) entry += *line;
    VEK::BootLogLine(entry);
  }
}
