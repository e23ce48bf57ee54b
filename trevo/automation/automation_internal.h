// What the automation objects share inside trevo/: the type-information cache of one type
// of the library and small helpers over the document manager and the message queue.
// Threads: GUI thread.
#pragma once

#include <mutex>
#include <string>

#include "platform/com/atlbase.h"
#include "trevo/automation/autotypelib.h"
#include "utility/zelstring.h"

class DTrevoDocument;
struct IDocManager;

namespace ZEL {

// The type information of one interface or coclass, loaded on first use and kept.
class TypeInfoCache {
 public:
  explicit TypeInfoCache(const GUID &guid) : m_guid(guid) {}
  HRESULT Get(LCID lcid, ITypeInfo **info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    std::lock_guard lock(m_mutex);
    if (!m_info) {
      const HRESULT hr = LoadTypeInfoOf(m_guid, lcid, &m_info.p);
      if (FAILED(hr)) return hr;
    }
    *info = m_info;
    m_info->AddRef();
    return S_OK;
  }

 private:
  GUID m_guid;
  CComPtr<ITypeInfo> m_info;
  std::mutex m_mutex;
};

namespace auto_detail {

// The application's document manager (not counted); null without one.
IDocManager *DocManager();
// The open document whose data object has this identity; null when none.
DTrevoDocument *FindDocument(IUnknown *face);
void PumpWaitingMessages();
bool MacroPlaying();
ZEL::String Text(BSTR text);
HRESULT GiveText(const std::u16string &text, BSTR *out);

}  // namespace auto_detail
}  // namespace ZEL
