// File, item and generic composite monikers, their stream forms, and bind contexts.
//
// Stream forms (after the class id that OleSaveToStream writes), little-endian:
//   file:      u16 anti count, u32 ANSI length with NUL, the ANSI path and NUL, u16 0xFFFF,
//              u16 0xDEAD, 20 zero bytes, u32 size of the UTF-16 part (0 when the ANSI
//              path holds the whole path), then when present u32 its byte count, u16 3 and
//              the UTF-16 path without NUL;
//   item:      for the delimiter and then the item: u32 byte count, the ANSI text and NUL,
//              then (counted in the byte count) the UTF-16 text without NUL when the ANSI
//              text does not hold it;
//   composite: u32 count, then each component as class id and data.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/com_error.h"
#include "platform/com/enum_internal.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/oleidl.h"
#include "platform/com/stg_api.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/codepage.h"

using qv::com::detail::MakeCopyEnum;

namespace {

// Texts longer than this in a stream are refused (no path or item name comes near it).
constexpr DWORD kMaxStreamText = 0x10000;
// A file moniker's path, its "../" steps included, is no longer than this many characters.
constexpr size_t kMaxPath = 32767;
// Composites nest no deeper than this when read from a stream.
constexpr int kMaxNesting = 8;
// Counted after nested composites are flattened. Save and Load enforce it, while
// CreateGenericComposite does not, so a longer composite can exist but not be saved.
constexpr DWORD kMaxComponents = 1024;
// A composite's display name is no longer than this many characters.
constexpr size_t kMaxCompositeName = 0x10000;

// Carries an HRESULT out of helpers that return a value or nothing, such as Get, Put and SaveData.
// Save, Load and GetSizeMax run these inside qv::ComBoundary, so the exception does not cross the
// COM interface.
struct BadStream : qv::ComException {
  HRESULT code;
  explicit BadStream(HRESULT c) : code(c) {}
  HRESULT GetCode() const noexcept override { return code; }
};

HRESULT Write(IStream *s, const void *p, ULONG n) {
  ULONG done = 0;
  HRESULT hr = s->Write(p, n, &done);
  if (FAILED(hr)) return hr;
  // A stream may report success and still take fewer bytes; that counts as a full medium.
  return done == n ? S_OK : STG_E_MEDIUMFULL;
}

void MustWrite(IStream *s, const void *p, ULONG n) {
  HRESULT hr = Write(s, p, n);
  if (FAILED(hr)) throw BadStream(hr);
}
template <class T>
void Put(IStream *s, T v) {
  // Writes the value's own bytes, so T sets the field width. Callers name it: Put<WORD>(s, 3)
  // writes two bytes, where a deduced int would write four and shift everything after it.
  MustWrite(s, &v, sizeof v);
}

void MustRead(IStream *s, void *p, ULONG n) {
  ULONG done = 0;
  HRESULT hr = s->Read(p, n, &done);
  if (FAILED(hr)) throw BadStream(hr);
  // Read at the end of a stream can succeed with a short count, so truncation shows only here.
  if (done != n) throw BadStream(STG_E_READFAULT);
}
template <class T>
T Get(IStream *s) {
  T v{};
  MustRead(s, &v, sizeof v);
  return v;
}

std::u16string FromAnsi(const std::string &a) {
  if (a.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, a.data(), static_cast<int>(a.size()), nullptr, 0);
  // The first call only measures. A failed conversion gives 0 and thus an empty text.
  std::u16string w(static_cast<size_t>(std::max(n, 0)), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, a.data(), static_cast<int>(a.size()), w.data(), n);
  return w;
}

// The ANSI form of a text, and whether it holds the text exactly (it reads back the same).
std::string ToAnsi(const std::u16string &w, bool &exact) {
  // An empty text counts as exact, so writers store just the NUL and no UTF-16 part.
  exact = true;
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string a(static_cast<size_t>(std::max(n, 0)), '\0');
  // The second call must fill exactly the n bytes measured by the first. If either fails, the
  // result is one '?' for each UTF-16 unit and exact is false, which makes the writers add the
  // UTF-16 text.
  if (n <= 0 || WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), a.data(), n,
                                    nullptr, nullptr) != n) {
    exact = false;
    return std::string(w.size(), '?');
  }
  // A text with a NUL of its own cannot be told by its ANSI form.
  exact = FromAnsi(a) == w && a.find('\0') == std::string::npos;
  return a;
}

LPOLESTR TaskCopy(const std::u16string &s) {
  // One unit more for the NUL, which c_str supplies. The caller frees the copy with CoTaskMemFree,
  // as Describe does.
  size_t bytes = (s.size() + 1) * sizeof(WCHAR);
  auto *p = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, s.c_str(), bytes);
  return p;
}

class Composite;

// What every system moniker shares. Components are compared by kind and display name.
class MonikerBase : public qv::UnknownImpl<IMoniker, IPersistStream, IPersist> {
 public:
  // Together with Kind this is a moniker's whole identity: IsEqual and Hash use nothing else, and
  // GetDisplayName returns it.
  virtual std::u16string Name() const = 0;
  virtual DWORD Kind() const = 0;
  virtual CLSID Class() const = 0;
  // Writes only the data, not the class id, and throws on failure, so it is called inside
  // qv::ComBoundary.
  virtual void SaveData(IStream *s) const = 0;

  STDMETHODIMP GetClassID(CLSID *p) override {
    if (!p) return E_POINTER;
    *p = Class();
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Save(IStream *pStm, BOOL) override {
    if (!pStm) return E_POINTER;
    return qv::ComBoundary([&] {
      SaveData(pStm);
      return S_OK;
    });
  }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER *p) override {
    if (!p) return E_POINTER;
    return qv::ComBoundary([&] {
      // The size is found by really saving into a scratch memory stream and asking for its length.
      // The class id that OleSaveToStream puts in front of this moniker is not counted.
      IStream *s = SHCreateMemStream(nullptr, 0);
      if (!s) return E_OUTOFMEMORY;
      // This inner boundary turns an exception from SaveData into a code, so that the scratch
      // stream is still released below.
      HRESULT hr = qv::ComBoundary([&] {
        SaveData(s);
        return S_OK;
      });
      STATSTG st{};
      if (SUCCEEDED(hr)) hr = s->Stat(&st, STATFLAG_NONAME);
      s->Release();
      if (SUCCEEDED(hr)) p->QuadPart = st.cbSize.QuadPart;
      return hr;
    });
  }

  STDMETHODIMP BindToObject(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppv) override;
  STDMETHODIMP BindToStorage(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppv) override;
  STDMETHODIMP Reduce(IBindCtx *, DWORD, IMoniker **ppmkToLeft, IMoniker **ppmkReduced) override {
    if (!ppmkReduced) return E_POINTER;
    (void)ppmkToLeft;
    // The reference handed out through ppmkReduced.
    AddRef();
    *ppmkReduced = this;
    return MK_S_REDUCED_TO_SELF;
  }
  STDMETHODIMP ComposeWith(IMoniker *pmkRight, BOOL fOnlyIfNotGeneric,
                           IMoniker **ppmkComposite) override {
    if (!ppmkComposite) return E_POINTER;
    *ppmkComposite = nullptr;
    if (!pmkRight) {
      AddRef();
      *ppmkComposite = this;
      return S_OK;
    }
    // No class here has a composition of its own, not even two file monikers, so a caller that
    // rules out the generic composite gets a refusal.
    if (fOnlyIfNotGeneric) return MK_E_NEEDGENERIC;
    return CreateGenericComposite(this, pmkRight, ppmkComposite);
  }
  STDMETHODIMP Enum(BOOL, IEnumMoniker **pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // S_OK with a null enumerator means the moniker has no components; Composite::Append tests the
    // pointer for this reason.
    return S_OK;
  }
  STDMETHODIMP IsEqual(IMoniker *other) override;
  STDMETHODIMP Hash(DWORD *p) override {
    if (!p) return E_POINTER;
    // Mixes the UTF-16 units of the name one by one, wrapping at 32 bits, then the kind. As
    // IsEqual compares the same two things, equal monikers have equal hashes.
    DWORD h = 2166136261u;
    for (char16_t c : Name()) h = (h ^ c) * 16777619u;
    *p = h ^ Kind();
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx *, IMoniker *, IMoniker *pmkNewlyRunning) override {
    // A moniker just reported as running settles the question without a look at the table.
    if (pmkNewlyRunning && IsEqual(pmkNewlyRunning) == S_OK) return S_OK;
    IRunningObjectTable *rot = nullptr;
    GetRunningObjectTable(0, &rot);
    HRESULT hr = rot->IsRunning(this);
    rot->Release();
    return hr;
  }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx *, IMoniker *, FILETIME *p) override {
    if (!p) return E_POINTER;
    IRunningObjectTable *rot = nullptr;
    GetRunningObjectTable(0, &rot);
    // The time comes from the running object table, not from the file a path names.
    HRESULT hr = rot->GetTimeOfLastChange(this, p);
    rot->Release();
    return hr;
  }
  STDMETHODIMP Inverse(IMoniker **pp) override {
    if (pp) *pp = nullptr;
    return MK_E_NOINVERSE;
  }
  STDMETHODIMP CommonPrefixWith(IMoniker *, IMoniker **pp) override {
    if (pp) *pp = nullptr;
    return MK_E_NOPREFIX;
  }
  STDMETHODIMP RelativePathTo(IMoniker *, IMoniker **pp) override {
    if (pp) *pp = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDisplayName(IBindCtx *, IMoniker *, LPOLESTR *pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // Building the name and its copy can throw for lack of memory, hence the boundary.
    return qv::ComBoundary([&] {
      *pp = TaskCopy(Name());
      return S_OK;
    });
  }
  STDMETHODIMP ParseDisplayName(IBindCtx *, IMoniker *, LPOLESTR, ULONG *pchEaten,
                                IMoniker **pp) override {
    if (pchEaten) *pchEaten = 0;
    if (pp) *pp = nullptr;
    return MK_E_SYNTAX;
  }
  STDMETHODIMP IsSystemMoniker(DWORD *p) override {
    if (!p) return E_POINTER;
    *p = Kind();
    return S_OK;
  }
};

// The kind and display name of any moniker (system or not).
bool Describe(IMoniker *m, DWORD &kind, std::u16string &name) {
  kind = MKSYS_NONE;
  // A failed call may have left something in kind, so it is reset.
  if (FAILED(m->IsSystemMoniker(&kind))) kind = MKSYS_NONE;
  LPOLESTR text = nullptr;
  // Without a display name a moniker cannot be compared. IsEqual then says S_FALSE, and a
  // composite's name leaves the component out.
  if (FAILED(m->GetDisplayName(nullptr, nullptr, &text)) || !text) return false;
  name = text;
  CoTaskMemFree(text);
  return true;
}

STDMETHODIMP MonikerBase::IsEqual(IMoniker *other) {
  if (!other) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    DWORD kind;
    std::u16string name;
    if (!Describe(other, kind, name)) return S_FALSE;
    // The kind keeps a file moniker "a" apart from an item moniker "a". Case matters in the name.
    // Items compare by the joined text, so delimiter "!" with item "x" equals an empty delimiter
    // with item "!x".
    return kind == Kind() && name == Name() ? S_OK : S_FALSE;
  });
}

// Binding in process: an object the running object table holds for the moniker.
STDMETHODIMP MonikerBase::BindToObject(IBindCtx *, IMoniker *pmkToLeft, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The table is searched for this moniker alone, so one with something to its left cannot be
  // found here; ItemMoniker and Composite override this method.
  if (pmkToLeft) return MK_E_UNAVAILABLE;
  IRunningObjectTable *rot = nullptr;
  GetRunningObjectTable(0, &rot);
  IUnknown *obj = nullptr;
  HRESULT hr = rot->GetObject(this, &obj);
  rot->Release();
  // The table's own error is replaced by one that fits the moniker's kind.
  if (FAILED(hr)) return Kind() == MKSYS_FILEMONIKER ? MK_E_CANTOPENFILE : MK_E_NOOBJECT;
  hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}

STDMETHODIMP MonikerBase::BindToStorage(IBindCtx *, IMoniker *, REFIID, void **ppv) {
  if (ppv) *ppv = nullptr;
  return MK_E_NOSTORAGE;
}

class FileMoniker final : public MonikerBase {
 public:
  explicit FileMoniker(std::u16string path) : m_path(std::move(path)) {}
  std::u16string Name() const override { return m_path; }
  DWORD Kind() const override { return MKSYS_FILEMONIKER; }
  CLSID Class() const override { return CLSID_FileMoniker; }

  void SaveData(IStream *s) const override {
    // Leading "../" steps are kept as the anti count.
    if (m_path.size() > kMaxPath) throw BadStream(E_INVALIDARG);
    // For "../../a.doc" the loop ends with skip 6 and anti 2, and rest is "a.doc". Only forward
    // slashes count; a "..\" step stays in the path. skip never passes the end, because it moves
    // only after a match.
    size_t skip = 0;
    WORD anti = 0;
    while (m_path.compare(skip, 3, u"../") == 0 && anti < 0xFFFF) {
      skip += 3;
      ++anti;
    }
    std::u16string rest = m_path.substr(skip);
    bool exact;
    std::string ansi = ToAnsi(rest, exact);
    // Beside the UTF-16 path the ANSI one is only a hint, cut to what the reader takes.
    if (!exact) ansi.resize(std::min(std::strlen(ansi.c_str()), size_t{32766}));
    // An exact ANSI path has no UTF-16 copy to fall back on, so it is refused rather than cut.
    // Read accepts at most 32767 bytes with the NUL.
    if (ansi.size() + 1 > 32767) throw BadStream(E_INVALIDARG);
    Put<WORD>(s, anti);
    // The length includes the NUL: 6 for "a.doc".
    Put<DWORD>(s, static_cast<DWORD>(ansi.size() + 1));
    MustWrite(s, ansi.c_str(), static_cast<ULONG>(ansi.size() + 1));
    Put<WORD>(s, 0xFFFF);
    Put<WORD>(s, 0xDEAD);
    const BYTE zeros[20] = {};
    MustWrite(s, zeros, sizeof zeros);
    if (exact) {
      // Zero tells Read that the ANSI path is the whole path.
      Put<DWORD>(s, 0);
    } else {
      if (rest.size() * sizeof(WCHAR) + 6 > kMaxStreamText) throw BadStream(E_INVALIDARG);
      DWORD bytes = static_cast<DWORD>(rest.size() * sizeof(WCHAR));
      // The outer size also covers the u32 count and the u16 that follow it, 6 bytes in all. A
      // rest of 3 units gives 6 bytes of text and a size of 12.
      Put<DWORD>(s, bytes + 6);
      Put<DWORD>(s, bytes);
      Put<WORD>(s, 3);
      MustWrite(s, rest.data(), bytes);
    }
  }

  STDMETHODIMP Load(IStream *s) override {
    if (!s) return E_POINTER;
    return qv::ComBoundary([&] {
      // Read returns only a complete path, so a bad stream leaves the old one untouched.
      m_path = Read(s);
      return S_OK;
    });
  }

  static std::u16string Read(IStream *s) {
    WORD anti = Get<WORD>(s);
    DWORD ansiLen = Get<DWORD>(s);
    // The NUL makes 1 the smallest valid length, and back() below relies on that. The upper bound
    // limits what a stream can make us allocate.
    if (ansiLen == 0 || ansiLen > 32767) throw BadStream(E_INVALIDARG);
    std::string ansi(ansiLen, '\0');
    MustRead(s, ansi.data(), ansiLen);
    if (ansi.back() != '\0') throw BadStream(E_INVALIDARG);
    // The text ends at the first NUL, even if the stored length goes on.
    ansi.resize(std::strlen(ansi.c_str()));
    Get<WORD>(s);  // end of the server part
    if (Get<WORD>(s) != 0xDEAD) throw BadStream(E_INVALIDARG);
    BYTE reserved[20];
    MustRead(s, reserved, sizeof reserved);
    DWORD uniSize = Get<DWORD>(s);
    std::u16string path;
    if (uniSize == 0) {
      path = FromAnsi(ansi);
    } else {
      // At least 6, or the subtraction below would wrap.
      if (uniSize < 6 || uniSize > kMaxStreamText) throw BadStream(E_INVALIDARG);
      DWORD bytes = Get<DWORD>(s);
      // Both sizes have to agree, and the bytes must make whole UTF-16 units: 12 and 6 pass and
      // give 3 units.
      if (bytes != uniSize - 6 || bytes % 2) throw BadStream(E_INVALIDARG);
      if (Get<WORD>(s) != 3) throw BadStream(E_INVALIDARG);
      path.resize(bytes / 2);
      MustRead(s, path.data(), bytes);
    }
    // Two bytes of count can ask for up to 65535 steps, or 196605 characters, so the expanded
    // length is checked before anything is built.
    if (size_t{anti} * 3 + path.size() > kMaxPath) throw BadStream(E_INVALIDARG);
    std::u16string full;
    full.reserve(size_t{anti} * 3 + path.size());
    for (WORD i = 0; i < anti; ++i) full += u"../";
    return full + path;
  }

 private:
  std::u16string m_path;
};

class ItemMoniker final : public MonikerBase {
 public:
  // The two parts stay separate because a container is asked for the item alone, while the display
  // name joins them.
  ItemMoniker(std::u16string delim, std::u16string item)
      : m_delim(std::move(delim)), m_item(std::move(item)) {}
  std::u16string Name() const override { return m_delim + m_item; }
  DWORD Kind() const override { return MKSYS_ITEMMONIKER; }
  CLSID Class() const override { return CLSID_ItemMoniker; }
  const std::u16string &Item() const { return m_item; }

  void SaveData(IStream *s) const override {
    PutText(s, m_delim);
    PutText(s, m_item);
  }
  STDMETHODIMP Load(IStream *s) override {
    if (!s) return E_POINTER;
    return qv::ComBoundary([&] {
      // Both texts are read, delimiter first as SaveData wrote them, before either member changes.
      // A failure in the second thus leaves the moniker as it was.
      std::u16string d = GetText(s);
      std::u16string i = GetText(s);
      m_delim = std::move(d);
      m_item = std::move(i);
      return S_OK;
    });
  }

  // The item of the container the moniker to the left binds to.
  STDMETHODIMP BindToObject(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppv) override {
    return InContainer(pbc, pmkToLeft, ppv, [&](IOleItemContainer *c, LPOLESTR item) {
      return c->GetObject(item, BINDSPEED_INDEFINITE, pbc, riid, ppv);
    });
  }
  STDMETHODIMP BindToStorage(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppv) override {
    return InContainer(pbc, pmkToLeft, ppv, [&](IOleItemContainer *c, LPOLESTR item) {
      return c->GetObjectStorage(item, pbc, riid, ppv);
    });
  }

 private:
  // Shared by both bind methods: binds the left moniker to IOleItemContainer, passes the container
  // and item name to ask, and releases the container whatever ask returns.
  template <class F>
  HRESULT InContainer(IBindCtx *pbc, IMoniker *pmkToLeft, void **ppv, F ask) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An item has meaning only inside a container. Unlike the base class, this does not look in
    // the running object table.
    if (!pmkToLeft) return E_INVALIDARG;
    IOleItemContainer *c = nullptr;
    HRESULT hr =
        pmkToLeft->BindToObject(pbc, nullptr, IID_IOleItemContainer, reinterpret_cast<void **>(&c));
    if (FAILED(hr)) return hr;
    // The container's methods take a writable string, so they get a copy and m_item cannot be
    // changed through it.
    std::u16string item = m_item;
    hr = ask(c, item.data());
    c->Release();
    return hr;
  }
  static void PutText(IStream *s, const std::u16string &w) {
    bool exact;
    std::string a = ToAnsi(w, exact);
    // Zero when the ANSI text is enough; GetText sees nothing after the NUL and uses the ANSI
    // part.
    size_t wide = exact ? 0 : w.size() * sizeof(WCHAR);
    if (a.size() + 1 + wide > kMaxStreamText) {
      // Beside the UTF-16 text the ANSI one is only a hint, cut to fit.
      if (exact || wide + 1 > kMaxStreamText) throw BadStream(E_INVALIDARG);
      // The UTF-16 text takes its space first and the ANSI text gets the rest. 25000 units need
      // 50000 bytes, which leaves 65536 - 1 - 50000 = 15535 for ANSI.
      a.resize(kMaxStreamText - 1 - wide);
    }
    // The reader takes the first NUL as the end of the ANSI part.
    if (!exact) a.resize(std::strlen(a.c_str()));
    // Computed anew, as the cuts above may have shortened the ANSI part. An exact "!" gives 2.
    size_t bytes = a.size() + 1 + wide;
    Put<DWORD>(s, static_cast<DWORD>(bytes));
    MustWrite(s, a.c_str(), static_cast<ULONG>(a.size() + 1));
    if (!exact) MustWrite(s, w.data(), static_cast<ULONG>(w.size() * sizeof(WCHAR)));
  }
  static std::u16string GetText(IStream *s) {
    DWORD bytes = Get<DWORD>(s);
    // Zero cannot be valid, since even an empty text has its NUL.
    if (bytes == 0 || bytes > kMaxStreamText) throw BadStream(E_INVALIDARG);
    std::string raw(bytes, '\0');
    MustRead(s, raw.data(), bytes);
    size_t nul = raw.find('\0');
    if (nul == std::string::npos) throw BadStream(E_INVALIDARG);
    // What follows the first NUL is UTF-16. From 9 bytes that begin with "ab" and a NUL, 6 remain,
    // which is 3 units.
    size_t wide = bytes - (nul + 1);
    if (wide == 0) return FromAnsi(raw.substr(0, nul));
    if (wide % 2) throw BadStream(E_INVALIDARG);
    std::u16string w(wide / 2, u'\0');
    // Copied as bytes because the UTF-16 part may start at an odd offset.
    std::memcpy(w.data(), raw.data() + nul + 1, wide);
    return w;
  }

  std::u16string m_delim;
  std::u16string m_item;
};

// Depth of LoadMoniker calls on this thread. IPersistStream::Load has no parameter for it, and
// being per thread it keeps parallel loads from counting against each other.
thread_local int t_nesting = 0;

HRESULT LoadMoniker(IStream *s, IMoniker **out);

// A sequence of monikers from left to right. Append expands composites as they are added, so the
// list is normally flat, and binding works from the last component back through those to its left.
class Composite final : public MonikerBase {
 public:
  // Leaves the list empty for Load to fill.
  Composite() = default;
  explicit Composite(std::vector<ATL::CComPtr<IMoniker>> parts) : m_parts(std::move(parts)) {}
  ~Composite() override = default;
  std::u16string Name() const override {
    std::u16string n;
    // Names are joined without a separator: a file "a.doc" and an item with delimiter "!" and name
    // "x" give "a.doc!x".
    for (auto &p : m_parts) {
      DWORD kind;
      std::u16string part;
      if (Describe(p, kind, part)) n += part;
    }
    return n;
  }
  DWORD Kind() const override { return MKSYS_GENERICCOMPOSITE; }
  CLSID Class() const override { return CLSID_CompositeMoniker; }
  const std::vector<ATL::CComPtr<IMoniker>> &Parts() const { return m_parts; }

  void SaveData(IStream *s) const override {
    if (m_parts.size() > kMaxComponents || Name().size() > kMaxCompositeName)
      throw BadStream(E_INVALIDARG);
    Put<DWORD>(s, static_cast<DWORD>(m_parts.size()));
    for (auto &p : m_parts) {
      IPersistStream *ps = nullptr;
      // Components can be monikers of other classes; one without IPersistStream makes the whole
      // save fail.
      HRESULT hr = p->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&ps));
      if (FAILED(hr)) throw BadStream(hr);
      // Writes the component's class id before its data, which is the order LoadMoniker reads.
      hr = OleSaveToStream(ps, s);
      ps->Release();
      if (FAILED(hr)) throw BadStream(hr);
    }
  }
  STDMETHODIMP Load(IStream *s) override {
    if (!s) return E_POINTER;
    return qv::ComBoundary([&] {
      DWORD n = Get<DWORD>(s);
      if (n == 0 || n > kMaxComponents) return E_INVALIDARG;
      std::vector<ATL::CComPtr<IMoniker>> parts;
      size_t length = 0;
      for (DWORD i = 0; i < n; ++i) {
        ATL::CComPtr<IMoniker> m;
        HRESULT hr = LoadMoniker(s, &m);
        if (FAILED(hr)) return hr;
        // Append can add several components at once. Starting at first, the loop below measures
        // only the new ones, so length stays the running total of the names.
        size_t first = parts.size();
        Append(parts, m);
        // Nested composites come flat; the whole must read back as one composite.
        if (parts.size() > kMaxComponents) return E_INVALIDARG;
        // Short components can repeat long paths; the name grows no further than the limit.
        for (size_t k = first; k < parts.size(); ++k) {
          DWORD kind;
          std::u16string part;
          if (Describe(parts[k], kind, part)) length += part.size();
        }
        if (length > kMaxCompositeName) return E_INVALIDARG;
      }
      // The list is replaced only when every component has loaded; a failure on the way keeps the
      // old one.
      m_parts = std::move(parts);
      return S_OK;
    });
  }

  // The last component bound with the rest to its left, when the table has no object for
  // the whole.
  STDMETHODIMP BindToObject(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppv) override {
    HRESULT hr = MonikerBase::BindToObject(pbc, pmkToLeft, riid, ppv);
    // The table is asked for the whole composite first. That answer stands if it succeeded, if
    // there is a moniker to the left, or if there are no components to split.
    if (SUCCEEDED(hr) || pmkToLeft || m_parts.size() < 2) return hr;
    ATL::CComPtr<IMoniker> left;
    hr = qv::ComBoundary([&] {
      // All but the last. For "a.doc!x!y" the item "!y" is bound with "a.doc!x" to its left; that
      // composite is split in turn, until "a.doc" is bound by itself.
      std::vector<ATL::CComPtr<IMoniker>> rest(m_parts.begin(), m_parts.end() - 1);
      if (rest.size() == 1) {
        // A single remaining component is used directly, so that its own binding applies and no
        // one-part composite is made.
        left = rest.front();
      } else {
        auto *c = new Composite(std::move(rest));
        // Attach takes over the reference the new object starts with; plain assignment would add
        // another and leak it.
        left.Attach(c);
      }
      return S_OK;
    });
    if (FAILED(hr)) return hr;
    return m_parts.back()->BindToObject(pbc, left, riid, ppv);
  }
  STDMETHODIMP BindToStorage(IBindCtx *pbc, IMoniker *pmkToLeft, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Storage has no lookup in the table first: either there are components to split, or there is
    // none.
    if (pmkToLeft || m_parts.size() < 2) return MK_E_NOSTORAGE;
    ATL::CComPtr<IMoniker> left;
    if (m_parts.size() == 2) {
      left = m_parts.front();
    } else {
      HRESULT hr = qv::ComBoundary([&] {
        left.Attach(new Composite({m_parts.begin(), m_parts.end() - 1}));
        return S_OK;
      });
      if (FAILED(hr)) return hr;
    }
    return m_parts.back()->BindToStorage(pbc, left, riid, ppv);
  }
  STDMETHODIMP Enum(BOOL fForward, IEnumMoniker **pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    return qv::ComBoundary([&] {
      std::vector<IMoniker *> v;
      // These pointers are borrowed from m_parts. The enumerator copies them with
      // ATL::_CopyInterface, which adds its own references, so it can outlive this composite.
      for (auto &p : m_parts) v.push_back(p);
      if (!fForward) std::reverse(v.begin(), v.end());
      return MakeCopyEnum<IEnumMoniker, &IID_IEnumMoniker, IMoniker *,
                          ATL::_CopyInterface<IMoniker>>(v, pp);
    });
  }

  // Components of m appended flat.
  static void Append(std::vector<ATL::CComPtr<IMoniker>> &parts, IMoniker *m) {
    // Only a composite that gives an enumerator is taken apart. Appending one with parts a and b
    // and then c yields a, b, c.
    DWORD kind = MKSYS_NONE;
    if (SUCCEEDED(m->IsSystemMoniker(&kind)) && kind == MKSYS_GENERICCOMPOSITE) {
      IEnumMoniker *e = nullptr;
      if (SUCCEEDED(m->Enum(TRUE, &e)) && e) {
        IMoniker *part = nullptr;
        while (e->Next(1, &part, nullptr) == S_OK) {
          parts.emplace_back(part);
          // Next gave one reference and the CComPtr in the list added its own, so the first is
          // dropped.
          part->Release();
        }
        e->Release();
        return;
      }
    }
    // Reached by simple monikers, and by a composite without an enumerator, which is kept whole.
    parts.emplace_back(m);
  }

 private:
  std::vector<ATL::CComPtr<IMoniker>> m_parts;
};

HRESULT LoadMoniker(IStream *s, IMoniker **out) {
  *out = nullptr;
  // Refuses the ninth level, because each nested composite recurses through Load and a stream
  // could otherwise exhaust the stack. Simple components count as a level too.
  if (t_nesting >= kMaxNesting) return E_INVALIDARG;
  CLSID clsid;
  HRESULT hr = ReadClassStm(s, &clsid);
  if (FAILED(hr)) return hr;
  MonikerBase *m = nullptr;
  if (clsid == CLSID_FileMoniker)
    m = new FileMoniker(u"");
  else if (clsid == CLSID_ItemMoniker)
    m = new ItemMoniker(u"", u"");
  else if (clsid == CLSID_CompositeMoniker)
    m = new Composite;
  else
    return REGDB_E_CLASSNOTREG;
  // Load in all three classes works inside qv::ComBoundary and reports by return code, so the
  // decrement is reached on failure too. A missed one would use up the thread's depth for good.
  ++t_nesting;
  hr = m->Load(s);
  --t_nesting;
  if (FAILED(hr)) {
    m->Release();
    return hr;
  }
  *out = m;
  return S_OK;
}

// ---- Bind contexts

class BindCtx final : public qv::UnknownImpl<IBindCtx> {
 public:
  ~BindCtx() override { ReleaseBoundObjects(); }
  STDMETHODIMP RegisterObjectBound(IUnknown *punk) override {
    if (!punk) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      std::lock_guard lock(m_mutex);
      // The same object may be registered more than once; each entry holds a reference and needs a
      // RevokeObjectBound of its own.
      m_bound.emplace_back(punk);
      return S_OK;
    });
  }
  STDMETHODIMP RevokeObjectBound(IUnknown *punk) override {
    std::lock_guard lock(m_mutex);
    // Matches by pointer value, without asking for the identity IUnknown, so the pointer must be
    // the one that was registered.
    auto it = std::find_if(m_bound.begin(), m_bound.end(),
                           [&](const ATL::CComPtr<IUnknown> &p) { return p.p == punk; });
    if (it == m_bound.end()) return MK_E_NOTBOUND;
    m_bound.erase(it);
    return S_OK;
  }
  STDMETHODIMP ReleaseBoundObjects() override {
    // Declared outside the locked block, so the objects are released after the mutex is free. A
    // destructor that calls back into this context would otherwise deadlock.
    std::vector<ATL::CComPtr<IUnknown>> old;
    {
      std::lock_guard lock(m_mutex);
      old.swap(m_bound);
    }
    return S_OK;
  }
  STDMETHODIMP SetBindOptions(BIND_OPTS *p) override {
    if (!p || p->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    m_opts = *p;
    // A caller's larger structure is accepted, but only the BIND_OPTS part is kept, and the stored
    // size says so.
    m_opts.cbStruct = sizeof(BIND_OPTS);
    return S_OK;
  }
  STDMETHODIMP GetBindOptions(BIND_OPTS *p) override {
    if (!p || p->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    // The caller's size is put back after the copy, since its structure may be larger than the
    // part filled here.
    DWORD size = p->cbStruct;
    *p = m_opts;
    p->cbStruct = size;
    return S_OK;
  }
  STDMETHODIMP GetRunningObjectTable(IRunningObjectTable **pp) override {
    return ::GetRunningObjectTable(0, pp);
  }
  STDMETHODIMP RegisterObjectParam(LPOLESTR key, IUnknown *punk) override {
    if (!key || !punk) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      // Declared before the lock and so destroyed after it: a replaced object is released with the
      // mutex free.
      ATL::CComPtr<IUnknown> old;
      std::lock_guard lock(m_mutex);
      // Creates an empty slot for a new key; an existing key has its object replaced.
      auto &slot = m_params[key];
      old = slot;
      slot = punk;
      return S_OK;
    });
  }
  STDMETHODIMP GetObjectParam(LPOLESTR key, IUnknown **pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!key) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    auto it = m_params.find(key);
    if (it == m_params.end()) return E_FAIL;
    // Gives the caller a reference of its own, so the object survives a later revoke.
    return it->second.CopyTo(pp);
  }
  STDMETHODIMP EnumObjectParam(IEnumString **pp) override {
    return qv::ComBoundary([&] {
      std::lock_guard lock(m_mutex);
      std::vector<LPOLESTR> keys;
      // Points into the map's keys, which hold still only under the lock; ATL::_Copy duplicates
      // the strings before it is released.
      for (auto &kv : m_params) keys.push_back(const_cast<LPOLESTR>(kv.first.c_str()));
      return MakeCopyEnum<IEnumString, &IID_IEnumString, LPOLESTR, ATL::_Copy<LPOLESTR>>(keys, pp);
    });
  }
  STDMETHODIMP RevokeObjectParam(LPOLESTR key) override {
    if (!key) return E_INVALIDARG;
    // Above the lock for the same reason as in RegisterObjectParam: the last release may run
    // foreign code.
    ATL::CComPtr<IUnknown> old;
    std::lock_guard lock(m_mutex);
    auto it = m_params.find(key);
    if (it == m_params.end()) return E_FAIL;
    old = it->second;
    m_params.erase(it);
    return S_OK;
  }

 private:
  std::mutex m_mutex;
  std::vector<ATL::CComPtr<IUnknown>> m_bound;
  std::map<std::u16string, ATL::CComPtr<IUnknown>> m_params;
  // Until SetBindOptions is called: no flags, read-write access and no deadline.
  BIND_OPTS m_opts{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
};

}  // namespace

HRESULT CreateFileMoniker(LPCOLESTR lpszPathName, LPMONIKER *ppmk) {
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  if (!lpszPathName) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    *ppmk = new FileMoniker(lpszPathName);
    return S_OK;
  });
}

HRESULT CreateItemMoniker(LPCOLESTR lpszDelim, LPCOLESTR lpszItem, LPMONIKER *ppmk) {
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  // A null delimiter or item becomes an empty text, whereas CreateFileMoniker refuses a null path.
  return qv::ComBoundary([&] {
    *ppmk = new ItemMoniker(lpszDelim ? lpszDelim : u"", lpszItem ? lpszItem : u"");
    return S_OK;
  });
}

HRESULT CreateGenericComposite(LPMONIKER pmkFirst, LPMONIKER pmkRest, LPMONIKER *ppmkComposite) {
  if (!ppmkComposite) return E_POINTER;
  *ppmkComposite = nullptr;
  if (!pmkFirst || !pmkRest) {
    // With only one moniker given, that same object is returned with a new reference, not wrapped
    // in a composite.
    IMoniker *one = pmkFirst ? pmkFirst : pmkRest;
    if (!one) return E_INVALIDARG;
    one->AddRef();
    *ppmkComposite = one;
    return S_OK;
  }
  return qv::ComBoundary([&] {
    std::vector<ATL::CComPtr<IMoniker>> parts;
    // Both sides are flattened in order, so joining a with b and then c gives the same list as a
    // with the composite of b and c, and the results compare equal.
    Composite::Append(parts, pmkFirst);
    Composite::Append(parts, pmkRest);
    *ppmkComposite = new Composite(std::move(parts));
    return S_OK;
  });
}

HRESULT CreateBindCtx(DWORD reserved, LPBC *ppbc) {
  if (!ppbc) return E_POINTER;
  *ppbc = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    *ppbc = new BindCtx;
    return S_OK;
  });
}

HRESULT OleSaveToStream(IPersistStream *pPStm, IStream *pStm) {
  if (!pStm) return E_INVALIDARG;
  // A null object is stored as CLSID_NULL alone. LoadMoniker knows no such class, so reading it
  // back gives REGDB_E_CLASSNOTREG.
  if (!pPStm) return WriteClassStm(pStm, CLSID_NULL);
  CLSID clsid;
  HRESULT hr = pPStm->GetClassID(&clsid);
  if (FAILED(hr)) return hr;
  // The class id must come first, because LoadMoniker picks the class to create from it before
  // reading data.
  hr = WriteClassStm(pStm, clsid);
  if (FAILED(hr)) return hr;
  return pPStm->Save(pStm, TRUE);
}

HRESULT OleLoadFromStream(IStream *pStm, REFIID iidInterface, void **ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (!pStm) return E_INVALIDARG;
  IMoniker *m = nullptr;
  // Only file, item and composite monikers can be loaded. The boundary is for exceptions such as a
  // failed new inside LoadMoniker.
  HRESULT hr = qv::ComBoundary([&] { return LoadMoniker(pStm, &m); });
  if (FAILED(hr)) return hr;
  hr = m->QueryInterface(iidInterface, ppvObj);
  // Drops the creating reference. If the interface was not available, this also destroys the
  // moniker.
  m->Release();
  return hr;
}
