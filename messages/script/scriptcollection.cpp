#include "messages/script/scriptcollection.h"

#include <mutex>

#include "platform/com/dispatch_table.h"

namespace ZEL {

namespace {

std::mutex g_typeInfoLock;
ITypeInfo *g_typeInfo = nullptr;

CComPtr<ITypeInfo> TypeInfo() {
  std::lock_guard<std::mutex> lock(g_typeInfoLock);
  return CComPtr<ITypeInfo>(g_typeInfo);
}

std::u16string Lower(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

// The name and language of an enumerated item; false when it is not a script.
bool Describe(IUnknown *item, String *name, String *language) {
  CComPtr<IScriptItem> script;
  if (!item ||
      FAILED(item->QueryInterface(IID_IScriptItem, reinterpret_cast<void **>(&script.p))) ||
      !script)
    return false;
  IZELString *n = nullptr;
  script->GetName(0, &n);
  if (n) name->Attach(n);
  BSTR l = nullptr;
  script->GetLanguage(&l);
  *language = String::FromBSTR(&l);
  return true;
}

}  // namespace

IZELTrevoScripts *ScriptCollection::Create(IUnknown *document, IScriptManager *manager) {
  return new ScriptCollection(document, manager);
}

ScriptCollection::ScriptCollection(IUnknown *document, IScriptManager *manager)
    : m_document(document), m_manager(manager) {
  if (m_manager) m_listResult = m_manager->GetScripts(&m_list.p);
  if (SUCCEEDED(m_listResult) && !m_list) m_listResult = E_FAIL;
}

void ScriptCollection::SetTypeInfo(ITypeInfo *info) {
  if (info) info->AddRef();
  ITypeInfo *old = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_typeInfoLock);
    old = g_typeInfo;
    g_typeInfo = info;
  }
  if (old) old->Release();
}

HRESULT ScriptCollection::Enumerate(IEnumUnknown **items) const {
  *items = nullptr;
  if (!m_list) return m_listResult;
  const HRESULT hr = m_list->Enumerate(kScriptListScripts, items);
  if (SUCCEEDED(hr) && !*items) return E_FAIL;
  return hr;
}

STDMETHODIMP ScriptCollection::GetTypeInfoCount(UINT *count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP ScriptCollection::GetTypeInfo(UINT index, LCID, ITypeInfo **info) {
  if (index != 0) return DISP_E_BADINDEX;
  if (!info) return E_POINTER;
  *info = nullptr;
  CComPtr<ITypeInfo> ti = TypeInfo();
  if (!ti) return TYPE_E_ELEMENTNOTFOUND;
  *info = ti.Detach();
  return S_OK;
}

STDMETHODIMP ScriptCollection::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                             DISPID *ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  if (names[0]) {
    const std::u16string wanted = Lower(names[0]);
    CComPtr<IEnumUnknown> items;
    if (SUCCEEDED(Enumerate(&items.p)) && items) {
      for (DISPID n = 0;; ++n) {
        CComPtr<IUnknown> item;
        ULONG fetched = 0;
        if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1) break;
        String name, language;
        if (!Describe(item, &name, &language)) continue;
        if (language == u"VBScript" && Lower(name.ToStdWString()) == wanted) {
          ids[0] = kFirstScriptId + n;
          for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
          return S_OK;
        }
      }
    }
  }
  if (CComPtr<ITypeInfo> ti = TypeInfo()) return DispGetIDsOfNames(ti, names, count, ids);
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP ScriptCollection::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                      VARIANT *result, EXCEPINFO *exception, UINT *argError) {
  if (id < kFirstScriptId) {
    CComPtr<ITypeInfo> ti = TypeInfo();
    if (!ti) return TYPE_E_ELEMENTNOTFOUND;
    return DispInvoke(static_cast<IZELTrevoScripts *>(this), ti, id, flags, params, result,
                      exception, argError);
  }
  CComPtr<IEnumUnknown> items;
  HRESULT hr = Enumerate(&items.p);
  if (FAILED(hr) || !items) return FAILED(hr) ? hr : E_FAIL;
  hr = items->Skip(ULONG(id - kFirstScriptId));
  if (hr == S_FALSE) return DISP_E_MEMBERNOTFOUND;
  if (hr != S_OK) return hr;
  CComPtr<IUnknown> item;
  ULONG fetched = 0;
  if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1 || !item)
    return DISP_E_MEMBERNOTFOUND;
  CComPtr<IScriptItem> script;
  item->QueryInterface(IID_IScriptItem, reinterpret_cast<void **>(&script.p));
  if (!script) return DISP_E_MEMBERNOTFOUND;
  return script->Run(0, 0);
}

}  // namespace ZEL
