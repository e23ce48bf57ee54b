// Format enumerators, the data and OLE advise holders, and user type names.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/com_error.h"
#include "platform/com/enum_internal.h"
#include "platform/com/oleidl.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"

using qv::com::detail::CopyStatData;
using qv::com::detail::MakeCopyEnum;

namespace qv {
bool SameFormatEtc(const FORMATETC &a, const FORMATETC &b) {
  return a.cfFormat == b.cfFormat && a.dwAspect == b.dwAspect && a.lindex == b.lindex &&
         a.tymed == b.tymed;
}
}  // namespace qv

HRESULT CreateFormatEnumerator(UINT cfmtetc, FORMATETC *rgfmtetc, IEnumFORMATETC **ppenumfmtetc) {
  if (!ppenumfmtetc) return E_POINTER;
  *ppenumfmtetc = nullptr;
  if (cfmtetc == 0 || !rgfmtetc) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    std::vector<FORMATETC> v(rgfmtetc, rgfmtetc + cfmtetc);
    for (auto &f : v)
      if (f.ptd) return E_INVALIDARG;
    return MakeCopyEnum<IEnumFORMATETC, &IID_IEnumFORMATETC, FORMATETC, ATL::_Copy<FORMATETC>>(
        v, ppenumfmtetc);
  });
}

namespace {

// The connections of a holder: cookies from 1, in the order of advising. Sinks are called
// outside the lock, on a snapshot, so that a sink may unadvise itself.
class Connections {
 public:
  DWORD Add(const STATDATA &d) {
    std::lock_guard lock(m_mutex);
    STATDATA s = d;
    s.dwConnection = m_next++;
    if (s.pAdvSink) s.pAdvSink->AddRef();
    m_items.push_back(s);
    return s.dwConnection;
  }
  bool Remove(DWORD cookie) {
    IAdviseSink *sink = nullptr;
    {
      std::lock_guard lock(m_mutex);
      auto it = std::find_if(m_items.begin(), m_items.end(),
                             [&](const STATDATA &s) { return s.dwConnection == cookie; });
      if (it == m_items.end()) return false;
      sink = it->pAdvSink;
      m_items.erase(it);
    }
    if (sink) sink->Release();
    return true;
  }
  // A copy with each sink AddRef'd; Drop gives them back.
  std::vector<STATDATA> Snapshot() {
    std::lock_guard lock(m_mutex);
    std::vector<STATDATA> v = m_items;
    for (auto &s : v)
      if (s.pAdvSink) s.pAdvSink->AddRef();
    return v;
  }
  static void Drop(std::vector<STATDATA> &v) {
    for (auto &s : v)
      if (s.pAdvSink) s.pAdvSink->Release();
    v.clear();
  }
  HRESULT Enum(IEnumSTATDATA **pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::vector<STATDATA> v;
    {
      std::lock_guard lock(m_mutex);
      v = m_items;
    }
    return MakeCopyEnum<IEnumSTATDATA, &IID_IEnumSTATDATA, STATDATA, CopyStatData>(v, pp);
  }
  ~Connections() {
    for (auto &s : m_items)
      if (s.pAdvSink) s.pAdvSink->Release();
  }

 private:
  std::mutex m_mutex;
  std::vector<STATDATA> m_items;
  DWORD m_next = 1;
};

// Sends OnDataChange to one connection; the data, when asked for, is fetched and freed here.
void Notify(IDataObject *data, const STATDATA &s) {
  FORMATETC fmt = s.formatetc;
  STGMEDIUM medium{};
  medium.tymed = TYMED_NULL;
  bool got = false;
  if (!(s.advf & ADVF_NODATA) && data) got = SUCCEEDED(data->GetData(&fmt, &medium));
  s.pAdvSink->OnDataChange(&fmt, &medium);
  if (got) {
    // The medium goes back the way its kind asks; interfaces and task memory are all COM
    // frees. Other kinds need the layers above: with no owner they are released through
    // the process's release hook.
    qv::ReleaseMedium(&medium);
  }
}

class DataAdviseHolder final : public qv::UnknownImpl<IDataAdviseHolder> {
 public:
  STDMETHODIMP Advise(IDataObject *pDataObject, FORMATETC *pFetc, DWORD advf, IAdviseSink *pAdvise,
                      DWORD *pdwConnection) override {
    if (pdwConnection) *pdwConnection = 0;
    if (!pFetc || !pAdvise || !pdwConnection) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      STATDATA s{*pFetc, advf, pAdvise, 0};
      s.formatetc.ptd = nullptr;
      if ((advf & ADVF_PRIMEFIRST) && pDataObject) {
        Notify(pDataObject, s);
        if (advf & ADVF_ONLYONCE) return S_OK;
      }
      *pdwConnection = m_connections.Add(s);
      return S_OK;
    });
  }
  STDMETHODIMP Unadvise(DWORD dwConnection) override {
    return m_connections.Remove(dwConnection) ? S_OK : OLE_E_NOCONNECTION;
  }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA **ppenumAdvise) override {
    return qv::ComBoundary([&] { return m_connections.Enum(ppenumAdvise); });
  }
  STDMETHODIMP SendOnDataChange(IDataObject *pDataObject, DWORD, DWORD advf) override {
    return qv::ComBoundary([&] {
      auto v = m_connections.Snapshot();
      for (auto &s : v) {
        STATDATA sent = s;
        sent.advf |= advf & ADVF_DATAONSTOP;
        Notify(pDataObject, sent);
        if (s.advf & ADVF_ONLYONCE) m_connections.Remove(s.dwConnection);
      }
      Connections::Drop(v);
      return S_OK;
    });
  }

 private:
  Connections m_connections;
};

class OleAdviseHolder final : public qv::UnknownImpl<IOleAdviseHolder> {
 public:
  STDMETHODIMP Advise(IAdviseSink *pAdvise, DWORD *pdwConnection) override {
    if (pdwConnection) *pdwConnection = 0;
    if (!pAdvise || !pdwConnection) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      STATDATA s{};
      s.formatetc.lindex = -1;
      s.pAdvSink = pAdvise;
      *pdwConnection = m_connections.Add(s);
      return S_OK;
    });
  }
  STDMETHODIMP Unadvise(DWORD dwConnection) override {
    return m_connections.Remove(dwConnection) ? S_OK : OLE_E_NOCONNECTION;
  }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA **ppenumAdvise) override {
    return qv::ComBoundary([&] { return m_connections.Enum(ppenumAdvise); });
  }
  STDMETHODIMP SendOnRename(IMoniker *pmk) override {
    return Each([&](IAdviseSink *s) { s->OnRename(pmk); });
  }
  STDMETHODIMP SendOnSave() override {
    return Each([](IAdviseSink *s) { s->OnSave(); });
  }
  STDMETHODIMP SendOnClose() override {
    return Each([](IAdviseSink *s) { s->OnClose(); });
  }

 private:
  template <class F>
  HRESULT Each(F f) {
    return qv::ComBoundary([&] {
      auto v = m_connections.Snapshot();
      for (auto &s : v) f(s.pAdvSink);
      Connections::Drop(v);
      return S_OK;
    });
  }
  Connections m_connections;
};

}  // namespace

HRESULT CreateDataAdviseHolder(LPDATAADVISEHOLDER *ppDAHolder) {
  if (!ppDAHolder) return E_POINTER;
  *ppDAHolder = new (std::nothrow) DataAdviseHolder;
  return *ppDAHolder ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateOleAdviseHolder(LPOLEADVISEHOLDER *ppOAHolder) {
  if (!ppOAHolder) return E_POINTER;
  *ppOAHolder = new (std::nothrow) OleAdviseHolder;
  return *ppOAHolder ? S_OK : E_OUTOFMEMORY;
}

namespace {

// A REG_SZ value as text; false when missing or of another type.
bool ReadText(HKEY root, const std::u16string &path, LPCWSTR name, std::u16string &out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
    std::u16string buf(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buf.data()), &size) ==
        ERROR_SUCCESS) {
      buf.resize(std::min<size_t>(buf.size(), size / sizeof(WCHAR)));
      auto nul = buf.find(u'\0');
      if (nul != std::u16string::npos) buf.resize(nul);
      out = buf;
      ok = !out.empty();
    }
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

HRESULT OleRegGetUserType(REFCLSID clsid, DWORD dwFormOfType, LPOLESTR *pszUserType) {
  if (!pszUserType) return E_INVALIDARG;
  *pszUserType = nullptr;
  if (dwFormOfType < USERCLASSTYPE_FULL || dwFormOfType > USERCLASSTYPE_APPNAME)
    return E_INVALIDARG;
  return qv::ComBoundary([&] {
    WCHAR guid[40];
    StringFromGUID2(clsid, guid, 40);
    std::u16string path = u"CLSID\\";
    path += guid;
    std::u16string name;
    bool found = false;
    if (dwFormOfType != USERCLASSTYPE_FULL) {
      std::u16string aux = path + u"\\AuxUserType\\" + (dwFormOfType == 2 ? u"2" : u"3");
      found = ReadText(HKEY_CLASSES_ROOT, aux, nullptr, name);
    }
    if (!found) found = ReadText(HKEY_CLASSES_ROOT, path, nullptr, name);
    if (!found) return REGDB_E_CLASSNOTREG;
    size_t bytes = (name.size() + 1) * sizeof(WCHAR);
    auto *out = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, name.c_str(), bytes);
    *pszUserType = out;
    return S_OK;
  });
}

namespace {
std::atomic<qv::GdiMediumReleaser> g_gdiReleaser{nullptr};
}  // namespace

namespace qv {

void SetGdiMediumReleaser(GdiMediumReleaser releaser) { g_gdiReleaser.store(releaser); }

void ReleaseMedium(STGMEDIUM *medium) {
  if (!medium) return;
  IUnknown *owner = medium->pUnkForRelease;
  switch (medium->tymed) {
    case TYMED_HGLOBAL:
      if (!owner && medium->hGlobal) GlobalFree(medium->hGlobal);
      break;
    case TYMED_FILE:
      if (medium->lpszFileName) {
        if (!owner) DeleteFileW(medium->lpszFileName);
        CoTaskMemFree(medium->lpszFileName);
      }
      break;
    case TYMED_ISTREAM:
      if (medium->pstm) medium->pstm->Release();
      break;
    case TYMED_ISTORAGE:
      if (medium->pstg) medium->pstg->Release();
      break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      if (!owner) {
        if (auto f = g_gdiReleaser.load()) f(medium);
      }
      break;
    default:
      break;
  }
  if (owner) owner->Release();
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

}  // namespace qv
