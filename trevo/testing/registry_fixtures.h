// A class registry of the test's own: objects listed by category, handed out in order.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "platform/com/objidl.h"
#include "platform/com/unknown_impl.h"
#include "platform/vek/vek.h"

namespace regtest {

// Gives tests an in-memory class registry: a test fills the public map with objects under a
// category GUID, and EnumCategory hands back a new enumerator over a copy of that list. The
// enumerator stores plain pointers and adds a reference just for the caller of Next, so the listed
// objects must outlive it. Enumeration runs in list order, and the registry's creation and
// registration calls answer E_NOTIMPL.
class Items final : public qv::UnknownImpl<IEnumUnknown> {
 public:
  explicit Items(std::vector<IUnknown *> items) : m_items(std::move(items)) {}
  STDMETHODIMP Next(ULONG n, IUnknown **out, ULONG *fetched) override {
    ULONG given = 0;
    // Stops at the end of the list without failing: with three items, Next(2) gives two and S_OK,
    // and a second Next(2) gives one and S_FALSE.
    while (given < n && m_next < m_items.size()) {
      out[given] = m_items[m_next++];
      out[given++]->AddRef();
    }
    if (fetched) *fetched = given;
    return given == n ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG n) override {
    m_next += n;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    m_next = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumUnknown **) override { return E_NOTIMPL; }

 private:
  std::vector<IUnknown *> m_items;
  size_t m_next = 0;
};

class Registry final : public qv::ImmortalObject<IVEKClassRegistry> {
 public:
  // GUID has no operator<, so the map is given a bytewise order. It serves lookup alone and need
  // not match the GUID's printed order.
  std::map<GUID, std::vector<IUnknown *>, bool (*)(const GUID &, const GUID &)> categories{
      [](const GUID &a, const GUID &b) { return std::memcmp(&a, &b, sizeof a) < 0; }};

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKClassRegistry>(this, iid, out);
  }
  STDMETHODIMP EnumCategory(REFGUID category, IEnumUnknown **items) override {
    // A category nobody filled yields an empty enumerator rather than an error.
    auto it = categories.find(category);
    *items = new Items(it == categories.end() ? std::vector<IUnknown *>{} : it->second);
    return S_OK;  // made with its one reference
  }
  STDMETHODIMP CreateInstance(IUnknown *, DWORD, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP CreateAndLoad(DWORD, IBinInStream *, IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterClassObject(IVEKClassObject *) override { return E_NOTIMPL; }
  STDMETHODIMP Register(IVEKClassObject *, REFGUID, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP BeginExtension(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP EndExtension() override { return E_NOTIMPL; }
  STDMETHODIMP GetComponentIndex(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetComponentName(DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP RevokeExtension(IZELString *) override { return E_NOTIMPL; }
};

}  // namespace regtest
