// The macro library and its storage.
#include "messages/macro/macrolibrary.h"

#include <string>

#include "data/settings/displaystorage.h"
#include "platform/base/hresult.h"
#include "platform/com/atlcom.h"
#include "platform/com/stg_api.h"
#include "storage/persist.h"
#include "storage/streambuffer.h"
#include "utility/diagnostics/trace.h"
#include "utility/xzel.h"

namespace {

using MacroEnum = ATL::CComObject<
    ATL::CComEnum<IEnumMacro, &IID_IEnumMacro, IMacro *, ATL::_CopyInterface<IMacro>>>;

// A private face that tells a MacroLibrary from any other IMacroLibrary.
QV_DEFINE_IID(IMacroLibrarySelf, "{8C1D2E53-7F40-4B6A-A1D9-3E5C7B20F684}");

// Structured storage requires streams to be opened share-exclusive.
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;

std::u16string StreamName(size_t index) {
  const std::string digits = std::to_string(index);
  return u"Macro" + std::u16string(digits.begin(), digits.end());
}

// Copies stream name of from into to as target, byte for byte.
HRESULT CopyStream(IStorage *from, const OLECHAR *name, IStorage *to, const OLECHAR *target) {
  CComPtr<IStream> in;
  HRESULT hr = from->OpenStream(name, nullptr, kRead, 0, &in.p);
  if (FAILED(hr)) return hr;
  STATSTG stat{};
  hr = in->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  CComPtr<IStream> out;
  hr = to->CreateStream(target, kCreate, 0, 0, &out.p);
  if (FAILED(hr)) return hr;
  return in->CopyTo(out, stat.cbSize, nullptr, nullptr);
}

utl::trace::TraceGroup &MacroTrace() {
  static utl::trace::TraceGroup group(u"Macros", true);
  return group;
}

// One macro from the stream; null when it cannot be read. *damaged tells a stream whose
// persistence header or object map does not fit its bytes (the reader's state 4: kept by
// nobody) from one that holds an object this system cannot make (kept raw).
CComPtr<IMacro> ReadMacro(IStream *stream, bool *damaged) {
  *damaged = false;
  CComPtr<IMacro> macro;
  try {
    StorageBinInStream in(stream);
    if (!in.Good()) {
      *damaged = in.State() & ZEL::BinStream::kBad;
      return nullptr;
    }
    const HRESULT hr = in.ReadObjectAs(IID_IMacro, reinterpret_cast<void **>(&macro.p));
    if (FAILED(hr) || !in.Good()) macro.Release();
    if (!macro) *damaged = in.State() & ZEL::BinStream::kBad;
  } catch (const XZEL &) {
    // *damaged is still false here, so Load keeps such a stream raw instead of leaving it out.
    macro.Release();
  }
  return macro;
}

}  // namespace

// Copies share the macro list and the raw storage until Own separates the list. The new object
// starts with its own reference count.
MacroLibrary::MacroLibrary(const MacroLibrary &other)
    : RefCounted(), m_macros(other.m_macros), m_raw(other.m_raw) {}

MacroLibrary &MacroLibrary::operator=(const MacroLibrary &other) {
  m_macros = other.m_macros;
  m_raw = other.m_raw;
  return *this;
}

// Append and DeleteByName get the list here before they change it. A missing list is created, and
// one that another library shares is cloned first, so copies and snapshots keep what they had. The
// clone holds the same macro objects: the list is separated, not the macros.
std::vector<Macro> &MacroLibrary::Own() {
  if (!m_macros)
    m_macros = std::make_shared<std::vector<Macro>>();
  else if (m_macros.use_count() > 1)
    m_macros = std::make_shared<std::vector<Macro>>(*m_macros);
  return *m_macros;
}

STDMETHODIMP MacroLibrary::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMacroLibrary, qv::As<IMacroLibrarySelf, IMacroLibrary>>(this, iid,
                                                                                          out);
}

STDMETHODIMP MacroLibrary::EnumMacros(IEnumMacro **macros) {
  if (!macros) return E_POINTER;
  *macros = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    std::vector<IMacro *> list;
    for (size_t i = 0; i < Count(); ++i) list.push_back(At(i).Get());
    MacroEnum *e = nullptr;
    HRESULT hr = MacroEnum::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    // AtlFlagCopy gives the enumerator its own references, so it does not depend on the local list
    // or on later changes to the library.
    hr = e->Init(list.data(), list.data() + list.size(), nullptr, ATL::AtlFlagCopy);
    if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IEnumMacro, reinterpret_cast<void **>(macros));
    // The object starts with no references and a successful QueryInterface gives the caller the
    // first one, so after a failure it is deleted directly.
    if (FAILED(hr)) delete e;
    return hr;
  });
}

// Goes by name, not by object: the first macro with the same name is removed, and S_OK comes back
// even when none has it.
STDMETHODIMP MacroLibrary::DeleteMacro(IMacro *macro) {
  if (!macro) return E_POINTER;
  BSTR name = nullptr;
  const HRESULT hr = macro->GetName(&name);
  if (FAILED(hr)) return hr;
  const ZEL::String text = name ? ZEL::String::FromBSTR(&name) : ZEL::String();
  return qv::ComBoundary([&] {
    DeleteByName(text);
    return S_OK;
  });
}

STDMETHODIMP MacroLibrary::MergeMacros(IMacroLibrary *source, IMacroMergeHandler *handler) {
  IMacroLibrary *self = nullptr;
  if (!source ||
      FAILED(source->QueryInterface(IID_IMacroLibrarySelf, reinterpret_cast<void **>(&self))))
    return 0;
  // A snapshot: merging a library into itself walks the list as it was.
  const MacroLibrary from(*static_cast<MacroLibrary *>(self));
  return qv::ComBoundary([&]() -> HRESULT {
    // The count of added macros is returned as a success code: 3 added gives 3. A stop returns the
    // count so far, and those macros stay.
    HRESULT added = 0;
    for (size_t i = 0; i < from.Count(); ++i) {
      const Macro &m = from.At(i);
      VARIANT_BOOL conflict = VARIANT_FALSE;
      // With no handler, or when IsConflict fails, the macro is appended even if its name is
      // already in use here.
      if (handler && SUCCEEDED(handler->IsConflict(m.Get(), &conflict)) && conflict) {
        DWORD action = MacroMerge::kReplace;
        handler->GetAction(m.Get(), &action);
        if (action == MacroMerge::kStop) return added;
        if (action == MacroMerge::kSkip) continue;
        if (action == MacroMerge::kReplace) DeleteByName(m.GetName());
        if (action == MacroMerge::kRename) {
          CComBSTR oldPath(m.GetMenuPlacementFirst().c_str());
          BSTR path = nullptr, item = nullptr;
          CComPtr<IMacroMenuItem> menu;
          m.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&menu.p));
          // The new name is asked for only after the menu texts were given. If the handler fails
          // either call, the macro is still appended, with the texts it has by then.
          if (SUCCEEDED(handler->GetNewMenuTexts(oldPath, &path, &item))) {
            if (menu) menu->SetPlacement(path ? path : u"", item ? item : u"");
            CComBSTR oldName(m.GetName().c_str());
            BSTR name = nullptr;
            if (SUCCEEDED(handler->GetNewName(oldName, &name)) && menu)
              menu->SetText(name ? name : u"");
            SysFreeString(name);
          }
          SysFreeString(path);
          SysFreeString(item);
        }
      }
      Append(m);
      ++added;
    }
    return added;
  });
}

void MacroLibrary::Append(const Macro &macro) { Own().push_back(macro); }

// Gives up only this library's share; copies keep their list and raw storage.
void MacroLibrary::Clear() {
  m_macros.reset();
  m_raw.reset();
}

size_t MacroLibrary::RawCount() const {
  if (!m_raw || !*m_raw) return 0;
  CComPtr<IEnumSTATSTG> e;
  if (FAILED((*m_raw)->EnumElements(0, nullptr, 0, &e.p)) || !e) return 0;
  size_t n = 0;
  STATSTG stat{};
  while (e->Next(1, &stat, nullptr) == S_OK) {
    CoTaskMemFree(stat.pwcsName);
    ++n;
  }
  return n;
}

// Adds to what the library already holds. Damaged streams are left out, streams that yield no
// macro are copied raw so that Save can write them back, repeats are skipped and the rest are
// appended. A stream that cannot be opened ends the load with false, and the macros read before it
// stay.
bool MacroLibrary::Load(IStorage *macroStorage) {
  if (!macroStorage) return false;
  CComPtr<IEnumSTATSTG> e;
  if (FAILED(macroStorage->EnumElements(0, nullptr, 0, &e.p)) || !e) return false;
  STATSTG stat{};
  while (e->Next(1, &stat, nullptr) == S_OK) {
    const ZEL::String name = ZEL::String::FromWide(stat.pwcsName ? stat.pwcsName : u"");
    CoTaskMemFree(stat.pwcsName);
    CComPtr<IStream> stream;
    if (FAILED(macroStorage->OpenStream(name.c_str(), nullptr, kRead, 0, &stream.p)) || !stream)
      return false;
    bool damaged = false;
    CComPtr<IMacro> macro = ReadMacro(stream, &damaged);
    stream.Release();  // opened share-exclusive: the copy below opens it again
    if (damaged) {
      UTL_TRACE(MacroTrace(), utl::trace::kLevelError,
                "damaged macro stream " << name.ToUtf8() << " left out");
      continue;
    }
    if (!macro) {
      if (!m_raw) m_raw = std::make_shared<CComPtr<IStorage>>();
      if (!*m_raw)
        StgCreateDocfile(nullptr,
                         STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                         0, &m_raw->p);
      if (*m_raw) CopyStream(macroStorage, name.c_str(), *m_raw, name.c_str());
      continue;
    }
    const Macro read(macro, 0);
    // Name and a nonzero id must both match. With "A" of id 5 loaded, a second "A" of id 5 is
    // skipped, while an "A" of id 6 or 0 is added beside it.
    if (const auto existing = FindByName(read.GetName());
        existing && read.GetCommandId() != 0 && existing->GetCommandId() == read.GetCommandId())
      continue;  // the same macro stored twice
    Append(read);
  }
  return true;
}

bool MacroLibrary::Save(IStorage *macroStorage) const {
  if (!macroStorage) return false;
  // Raw streams are written first, under new names, and the macros continue the numbering: 2 raw
  // streams and 3 macros give Macro0 and Macro1, then Macro2 to Macro4.
  size_t index = 0;
  if (m_raw && *m_raw) {
    CComPtr<IEnumSTATSTG> e;
    if (FAILED((*m_raw)->EnumElements(0, nullptr, 0, &e.p)) || !e) return false;
    STATSTG stat{};
    while (e->Next(1, &stat, nullptr) == S_OK) {
      const ZEL::String name = ZEL::String::FromWide(stat.pwcsName ? stat.pwcsName : u"");
      CoTaskMemFree(stat.pwcsName);
      if (FAILED(CopyStream(*m_raw, name.c_str(), macroStorage, StreamName(index).c_str())))
        return false;
      ++index;
    }
  }
  for (size_t i = 0; i < Count(); ++i, ++index) {
    CComPtr<IPersistObject> persist;
    if (!At(i).Get() || FAILED(At(i).Get()->QueryInterface(IID_IPersistObject,
                                                           reinterpret_cast<void **>(&persist.p))))
      return false;
    if (!SettingsStorage::WriteStream(
            macroStorage, StreamName(index).c_str(),
            [&](ZEL::BinOStream &out) { return SUCCEEDED(out.WriteObject(persist)); }))
      return false;
  }
  return true;
}

ZEL::BinIStream &MacroLibrary::LoadLegacy(ZEL::BinIStream &in) {
  m_macros.reset();
  const DWORD count = in.GetLong();
  // Nothing is reserved from the count: the macros are appended as they are read.
  for (DWORD i = 0; i < count && in.Good(); ++i) {
    CComPtr<IMacro> macro;
    const HRESULT hr = in.ReadObjectAs(IID_IMacro, reinterpret_cast<void **>(&macro.p));
    if (FAILED(hr) || !macro) {
      // The state tells the caller that the list was cut short; the macros read before this one
      // stay in the library.
      in.SetState(4);
      break;
    }
    Append(Macro(macro, 0));
  }
  return in;
}

int MacroLibrary::ImportMacros(const MacroLibrary &source, HWND parent, bool replaceAll,
                               const MacroReplaceQuery &query) {
  constexpr int kYes = 6, kNo = 7, kYesToAll = 1002;
  int answer = replaceAll ? kYesToAll : 0;
  int added = 0;
  // Shares the old list, so m stays valid while DeleteByName and Append change this library, even
  // when source is this library itself.
  const MacroLibrary from(source);
  for (size_t i = 0; i < from.Count(); ++i) {
    const Macro &m = from.At(i);
    const auto existing = FindByName(m.GetName());
    if (existing) {
      if (m.GetCommandId() != 0 && m.GetCommandId() == existing->GetCommandId()) continue;
      // Yes to all holds for the rest of the loop, while a plain yes or no is asked again at the
      // next clash. Without a query the answer is 2, neither yes nor no, which ends the import;
      // macros added before it stay.
      if (answer != kYesToAll) answer = query ? query(parent, *existing, m) : 2;
      if (answer == kNo) continue;
      if (answer != kYes && answer != kYesToAll) break;
      DeleteByName(m.GetName());
    }
    Append(m);
    ++added;
  }
  return added;
}

std::optional<Macro> MacroLibrary::FindByName(const ZEL::String &name) const {
  const int i = IndexOfName(name);
  if (i < 0) return std::nullopt;
  // The caller gets a copy with its own reference, which stays usable when the library changes
  // afterwards.
  return At(size_t(i));
}

int MacroLibrary::IndexOfName(const ZEL::String &name) const {
  for (size_t i = 0; i < Count(); ++i)
    if (At(i).GetName() == name) return int(i);
  return -1;
}

void MacroLibrary::DeleteByName(const ZEL::String &name) {
  const int i = IndexOfName(name);
  if (i < 0 || size_t(i) >= Count()) return;
  // Own may put a cloned list in place, so the iterator has to come from its result. Later macros
  // with the same name stay.
  auto &list = Own();
  list.erase(list.begin() + i);
}
