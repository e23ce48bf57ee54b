// The running object table (in process) and the active objects kept in it.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/enum_internal.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"

using qv::com::detail::MakeCopyEnum;

namespace {

// An empty result stands for any failure to get a name, so callers test one case instead of an
// HRESULT. The text comes in task memory and is freed here once copied.
std::u16string DisplayName(IMoniker *m) {
  LPOLESTR text = nullptr;
  if (FAILED(m->GetDisplayName(nullptr, nullptr, &text)) || !text) return {};
  std::u16string s = text;
  CoTaskMemFree(text);
  return s;
}

// Entries are found by the moniker's display name. A keep-alive entry holds a reference
// on its object; any other holds none, and its object revokes it before it goes.
class RunningObjectTable final : public qv::ImmortalObject<IRunningObjectTable> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
    return qv::QueryInterfaceList<IRunningObjectTable>(this, riid, ppv);
  }

  STDMETHODIMP Register(DWORD grfFlags, IUnknown *punk, IMoniker *pmk,
                        DWORD *pdwRegister) override {
    if (pdwRegister) *pdwRegister = 0;
    if (!punk || !pmk || !pdwRegister) return E_INVALIDARG;
    if (grfFlags & ~(ROTFLAGS_REGISTRATIONKEEPSALIVE | ROTFLAGS_ALLOWANYCLIENT))
      return E_INVALIDARG;
    return qv::ComBoundary([&] {
      // The moniker's own code runs before the lock is taken, here and in the lookups below.
      // m_mutex is not recursive, so a moniker that called back into the table under the lock
      // would deadlock.
      std::u16string name = DisplayName(pmk);
      if (name.empty()) return E_INVALIDARG;
      Entry e;
      e.name = name;
      e.moniker = pmk;
      e.object = punk;
      e.strong = (grfFlags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
      CoFileTimeNow(&e.changed);
      std::lock_guard lock(m_mutex);
      // Looked up before the push_back, which would otherwise make the new entry find itself. A
      // repeated name is still added under its own cookie; MK_S_MONIKERALREADYREGISTERED is a
      // success code, and the caller must revoke that cookie too.
      bool again = Find(name) != m_entries.end();
      e.cookie = m_next++;
      // Zero is skipped on wrap-around, since *pdwRegister is 0 when registration fails: after
      // 0xFFFFFFFF comes 1.
      if (m_next == 0) m_next = 1;
      if (e.strong) punk->AddRef();
      m_entries.push_back(std::move(e));
      *pdwRegister = m_entries.back().cookie;
      return again ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    });
  }

  STDMETHODIMP Revoke(DWORD dwRegister) override {
    // The reference is carried out of the locked block and dropped after it. The last Release can
    // run the object's destructor, which may call the table again and would then wait on a mutex
    // its own thread holds.
    IUnknown *release = nullptr;
    {
      std::lock_guard lock(m_mutex);
      auto it = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry &e) { return e.cookie == dwRegister; });
      if (it == m_entries.end()) return E_INVALIDARG;
      if (it->strong) release = it->object;
      m_entries.erase(it);
    }
    if (release) release->Release();
    return S_OK;
  }

  STDMETHODIMP IsRunning(IMoniker *pmk) override {
    if (!pmk) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      std::u16string name = DisplayName(pmk);
      std::lock_guard lock(m_mutex);
      // A moniker without a name gives S_FALSE here, because Register refuses empty names and Find
      // can't match one.
      return Find(name) != m_entries.end() ? S_OK : S_FALSE;
    });
  }

  STDMETHODIMP GetObject(IMoniker *pmk, IUnknown **pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!pmk) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      std::u16string name = DisplayName(pmk);
      std::lock_guard lock(m_mutex);
      auto it = Find(name);
      if (it == m_entries.end()) return MK_E_UNAVAILABLE;
      // The caller's reference is added while the lock is still held, so a concurrent Revoke can't
      // remove the entry and drop the table's reference in between.
      it->object->AddRef();
      *pp = it->object;
      return S_OK;
    });
  }

  STDMETHODIMP NoteChangeTime(DWORD dwRegister, FILETIME *pft) override {
    if (!pft) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    for (auto &e : m_entries)
      if (e.cookie == dwRegister) {
        e.changed = *pft;
        return S_OK;
      }
    return E_INVALIDARG;
  }

  // Reads the entry that Find meets first, whereas NoteChangeTime picks its entry by cookie. With
  // two entries of one name, a time noted on the later one shows up here once the earlier is
  // revoked.
  STDMETHODIMP GetTimeOfLastChange(IMoniker *pmk, FILETIME *pft) override {
    if (!pmk || !pft) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      std::u16string name = DisplayName(pmk);
      std::lock_guard lock(m_mutex);
      auto it = Find(name);
      if (it == m_entries.end()) return MK_E_UNAVAILABLE;
      *pft = it->changed;
      return S_OK;
    });
  }

  STDMETHODIMP EnumRunning(IEnumMoniker **pp) override {
    return qv::ComBoundary([&] {
      // Holds a reference on each moniker after the lock is gone. The raw pointers in v would
      // otherwise dangle if another thread revoked an entry before MakeCopyEnum had copied them.
      std::vector<ATL::CComPtr<IMoniker>> keep;
      std::vector<IMoniker *> v;
      {
        std::lock_guard lock(m_mutex);
        for (auto &e : m_entries) {
          keep.push_back(e.moniker);
          v.push_back(e.moniker);
        }
      }
      return MakeCopyEnum<IEnumMoniker, &IID_IEnumMoniker, IMoniker *,
                          ATL::_CopyInterface<IMoniker>>(v, pp);
    });
  }

 private:
  struct Entry {
    DWORD cookie = 0;
    std::u16string name;
    ATL::CComPtr<IMoniker> moniker;
    // A raw pointer, counted by hand according to strong: Register adds the reference and Revoke
    // gives it back.
    IUnknown *object = nullptr;
    bool strong = false;
    FILETIME changed{};
  };

  // The caller must hold m_mutex, and the iterator is good until the vector next changes. Entries
  // are appended at the end, so among equal names the oldest one left wins.
  std::vector<Entry>::iterator Find(const std::u16string &name) {
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const Entry &e) { return e.name == name; });
  }

  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  DWORD m_next = 1;
};

RunningObjectTable &Table() {
  // Allocated once and not deleted, so the table can still be called while other static objects
  // are destroyed at exit.
  static auto *t = new RunningObjectTable;
  return *t;
}

// Registration and lookup both build the moniker here, so equal class ids yield equal display
// names. A GUID in braces takes 38 characters and a terminator, which fits the 40.
HRESULT ActiveMoniker(REFCLSID rclsid, IMoniker **pp) {
  WCHAR text[40];
  StringFromGUID2(rclsid, text, 40);
  return CreateItemMoniker(u"!", text, pp);
}

}  // namespace

HRESULT GetRunningObjectTable(DWORD reserved, LPRUNNINGOBJECTTABLE *pprot) {
  if (!pprot) return E_POINTER;
  *pprot = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  Table().AddRef();
  *pprot = &Table();
  return S_OK;
}

HRESULT RegisterActiveObject(IUnknown *punk, REFCLSID rclsid, DWORD dwFlags, DWORD *pdwRegister) {
  if (pdwRegister) *pdwRegister = 0;
  if (!punk || !pdwRegister || dwFlags > ACTIVEOBJECT_WEAK) return E_INVALIDARG;
  IMoniker *m = nullptr;
  HRESULT hr = ActiveMoniker(rclsid, &m);
  if (FAILED(hr)) return hr;
  // The flag's sense is turned round: ACTIVEOBJECT_WEAK passes 0, and the strong default passes
  // ROTFLAGS_REGISTRATIONKEEPSALIVE. The entry keeps its own reference on the moniker, so m can be
  // released whatever the result.
  hr = Table().Register(dwFlags == ACTIVEOBJECT_WEAK ? 0 : ROTFLAGS_REGISTRATIONKEEPSALIVE, punk, m,
                        pdwRegister);
  m->Release();
  return hr;
}

HRESULT RevokeActiveObject(DWORD dwRegister, void *) { return Table().Revoke(dwRegister); }

HRESULT GetActiveObject(REFCLSID rclsid, void *, IUnknown **ppunk) {
  if (!ppunk) return E_POINTER;
  *ppunk = nullptr;
  IMoniker *m = nullptr;
  HRESULT hr = ActiveMoniker(rclsid, &m);
  if (FAILED(hr)) return hr;
  hr = Table().GetObject(m, ppunk);
  m->Release();
  return hr;
}
