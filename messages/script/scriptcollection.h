// The collection of a document's user macros that scripts reach as Doc.Macros: an
// automation object whose method names are the names of the document's scripts.
//
// A script is addressed by the dispatch id 10000 + its position among all scripts (of any
// language); only VBScript scripts are found by name (ignoring case, the first in order
// wins). Ids below 10000 and other names go to IZELTrevoScripts' type information, which is
// taken by IID from the in-process registration (SetTypeInfo); until the type library
// registers it, they answer TYPE_E_ELEMENTNOTFOUND (names: DISP_E_UNKNOWNNAME). Invoking a
// position past the last script answers DISP_E_MEMBERNOTFOUND.
//
// The collection holds the document and its script component without references: the
// document keeps them alive and the collection must not outlive it. Threads: GUI thread.
#pragma once

#include "platform/com/atlbase.h"
#include "platform/com/oaidl.h"
#include "platform/com/objidl.h"
#include "platform/com/unknown_impl.h"
#include "utility/text/zelstring.h"

struct IZELString;

QV_DEFINE_IID(IScriptItem, "{29520247-9548-4C20-90D6-A801FBB4F2A7}");
struct IScriptItem : IUnknown {
  STDMETHOD(GetName)(DWORD reserved, IZELString **name) PURE;  // 3
  STDMETHOD(GetLanguage)(BSTR *language) PURE;                 // 4
  STDMETHOD(Run)(DWORD reserved1, DWORD reserved2) PURE;       // 5
};

// The kind of IScriptList::Enumerate that lists scripts.
inline constexpr DWORD kScriptListScripts = 3;

QV_DEFINE_IID(IScriptList, "{29520248-9548-4C20-90D6-A801FBB4F2A7}");
struct IScriptList : IUnknown {
  // The items of the kind, as IUnknown answering IScriptItem.
  STDMETHOD(Enumerate)(DWORD kind, IEnumUnknown **items) PURE;  // 3
};

struct IMessage;
struct IStorage;

// The document's script host (the component of the id space {FF44065D-...}): its scripts,
// macro playback, progress and services, as the document and its automation object use them.
QV_DEFINE_IID(IScriptManager, "{29520246-9548-4C20-90D6-A801FBB4F2A7}");
struct IScriptManager : IUnknown {
  // The child documents and macro library of a settings file appended to the document; the
  // host keeps what it wants of them.
  STDMETHOD(TakeOverMacros)(DWORD reserved, IStorage *childDocuments, IUnknown *macros) PURE;  // 3
  STDMETHOD(GetScripts)(IScriptList **list) PURE;                                 // 4
  STDMETHOD(PlayMacro)(BSTR name) PURE;                                           // 5
  STDMETHOD(Reserved6)() PURE;                                                    // 6
  STDMETHOD(MakeMessage)(DWORD reserved, BSTR hexText, IMessage **message) PURE;  // 7
  STDMETHOD(ShowProgress)(DWORD a, DWORD b, DWORD c, BSTR text) PURE;             // 8
  STDMETHOD(HideProgress)(DWORD a) PURE;                                          // 9
  STDMETHOD(IsStopRequested)() PURE;                                              // 10: S_OK: stop
  // A page's text, or its name and text pair, for the scripts (flags 1 from the HTML windows).
  STDMETHOD(TakeText)(BSTR text, DWORD flags) PURE;                               // 11
  STDMETHOD(TakeNamedText)(DWORD reserved, BSTR name, BSTR text, DWORD flags, DWORD) PURE;  // 12
  STDMETHOD(Reserved13)() PURE;                                                   // 13
  STDMETHOD(GetServices)(IUnknown **services) PURE;                               // 14
  STDMETHOD(IsBusy)() PURE;                                                       // 15: S_OK: busy
};

QV_DEFINE_IID(IZELTrevoScripts, "{1EFCD9EF-0E30-4176-9FDA-BB1C03A0B90D}");
struct IZELTrevoScripts : IDispatch {};

namespace ZEL {

class ScriptCollection final : public qv::UnknownImpl<IZELTrevoScripts, IDispatch> {
 public:
  static constexpr DISPID kFirstScriptId = 10000;

  // A new collection with one reference, over the document's script component (either may
  // be null).
  static IZELTrevoScripts *Create(IUnknown *document, IScriptManager *manager);

  // The type information of IZELTrevoScripts for every collection (a reference is held;
  // null forgets it).
  static void SetTypeInfo(ITypeInfo *info);

  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid,
                             DISPID *ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params,
                      VARIANT *result, EXCEPINFO *exception, UINT *argError) override;

 private:
  ScriptCollection(IUnknown *document, IScriptManager *manager);
  HRESULT Enumerate(IEnumUnknown **items) const;

  IUnknown *m_document;
  IScriptManager *m_manager;
  CComPtr<IScriptList> m_list;  // counted: the manager hands it out with a reference
  HRESULT m_listResult = E_FAIL;
};

}  // namespace ZEL
