// The macro library: the ordered macros of a document's settings, stored as the
// sub-storage "MacroStorage" with one object-persistence stream per macro ("Macro" + index;
// streams it cannot read are kept raw and written back first), found by name, deleted,
// enumerated and merged.
//
// Copies share the list until one of them changes it. Names compare exactly.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "messages/macro/macro.h"
#include "platform/com/objidl_storage.h"
#include "platform/com/refcount.h"
#include "storage/binstream.h"

QV_DEFINE_IID(IEnumMacro, "{4C11886F-1371-4FA7-BB08-B0C737B25345}");
struct IEnumMacro : IUnknown {
  STDMETHOD(Next)(ULONG count, IMacro **items, ULONG *fetched) PURE;  // 3
  STDMETHOD(Skip)(ULONG count) PURE;                                  // 4
  STDMETHOD(Reset)() PURE;                                            // 5
  STDMETHOD(Clone)(IEnumMacro **copy) PURE;                           // 6
};

QV_DEFINE_IID(IMacroMergeHandler, "{0E3F2B71-54C8-4A8D-9E27-61B0C4D8A5F3}");
struct IMacroMergeHandler : IUnknown {
  STDMETHOD(IsConflict)(IMacro *macro, VARIANT_BOOL *conflict) PURE;      // 3
  STDMETHOD(GetAction)(IMacro *macro, DWORD *action) PURE;                // 4
  STDMETHOD(GetNewMenuTexts)(BSTR oldPath, BSTR *path, BSTR *item) PURE;  // 5
  STDMETHOD(GetNewName)(BSTR oldName, BSTR *name) PURE;                   // 6
};

QV_DEFINE_IID(IMacroLibrary, "{F5791FB1-8350-11D2-B7D4-008048C36FE8}");
struct IMacroLibrary : IUnknown {
  STDMETHOD(EnumMacros)(IEnumMacro **macros) PURE;  // 3
  STDMETHOD(DeleteMacro)(IMacro *macro) PURE;       // 4
  // Answers the number of macros added.
  STDMETHOD(MergeMacros)(IMacroLibrary *source, IMacroMergeHandler *handler) PURE;  // 5
};

// The actions of IMacroMergeHandler::GetAction.
namespace MacroMerge {
inline constexpr DWORD kStop = 1;
inline constexpr DWORD kReplace = 16;
inline constexpr DWORD kSkip = 18;
inline constexpr DWORD kRename = 19;
}  // namespace MacroMerge

// The answers of the replace question: 6 yes, 7 no, 2 cancel, 1002 yes to all.
using MacroReplaceQuery =
    std::function<int(HWND parent, const Macro &existing, const Macro &incoming)>;

// Embedded in its owner: the COM face counts nothing (AddRef and Release answer 1).
class MacroLibrary
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IMacroLibrary> {
 public:
  MacroLibrary() = default;
  MacroLibrary(const MacroLibrary &other);
  MacroLibrary &operator=(const MacroLibrary &other);
  virtual ~MacroLibrary() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP EnumMacros(IEnumMacro **macros) override;
  STDMETHODIMP DeleteMacro(IMacro *macro) override;
  STDMETHODIMP MergeMacros(IMacroLibrary *source, IMacroMergeHandler *handler) override;

  size_t Count() const { return m_macros ? m_macros->size() : 0; }
  const Macro &At(size_t i) const { return (*m_macros)[i]; }
  void Append(const Macro &macro);
  // Drops the macros and the raw streams.
  void Clear();
  // The number of streams kept raw from loads.
  size_t RawCount() const;
  bool Empty() const { return Count() == 0 && RawCount() == 0; }

  // Every element of the sub-storage in enumeration order; true when the enumeration ran
  // to its end. A stream whose persistence header or object map does not fit its bytes is
  // left out (and traced); one of a class this system does not know is kept raw.
  bool Load(IStorage *macroStorage);
  // Raw entries, then the macros, as "Macro" + index; true when every stream was written.
  bool Save(IStorage *macroStorage) const;
  // The legacy "Macros" list after its version: u32 count, then the macros. A missing
  // macro sets the stream's state 4 and stops.
  ZEL::BinIStream &LoadLegacy(ZEL::BinIStream &in);
  // Adds the source's macros, asking query on name conflicts (unless replaceAll); the
  // number added.
  int ImportMacros(const MacroLibrary &source, HWND parent, bool replaceAll,
                   const MacroReplaceQuery &query);
  std::optional<Macro> FindByName(const ZEL::String &name) const;
  int IndexOfName(const ZEL::String &name) const;
  void DeleteByName(const ZEL::String &name);

 private:
  std::vector<Macro> &Own();

  std::shared_ptr<std::vector<Macro>> m_macros;
  // A temporary compound file holding the streams that could not be read.
  std::shared_ptr<CComPtr<IStorage>> m_raw;
};
