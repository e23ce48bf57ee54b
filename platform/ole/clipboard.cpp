// The OLE clipboard over the window system's clipboard.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/com/unknown_impl.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/error.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "platform/win/win.h"

namespace {

constexpr WCHAR kWindowClass[] = u"QvOleClipboardWindow";

// The current data object and the formats it promised. Locked only around the fields; no
// clipboard or data-object call is made under the lock.
struct State {
  std::mutex mutex;
  HWND window = nullptr;
  // Holds one reference while it is not null. It is set and cleared together with offered, so a
  // listed format has an object to render it.
  IDataObject *source = nullptr;
  std::vector<FORMATETC> offered;
};

// Allocated once and never deleted, so a window message or call that comes during static
// destruction at exit still finds the state.
State &S() {
  static auto *s = new State;
  return *s;
}

// A format may name several media at once; one usable kind is enough. A format offered only as a
// file, for example, is left out of the promises.
bool Renderable(DWORD tymed) {
  return tymed &
         (TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE | TYMED_ENHMF | TYMED_MFPICT | TYMED_GDI);
}

// The medium kind a clipboard handle of the format is read as.
DWORD HandleKind(UINT cf) {
  switch (cf) {
    case CF_ENHMETAFILE:
      return TYMED_ENHMF;
    case CF_METAFILEPICT:
      return TYMED_MFPICT;
    case CF_BITMAP:
    case CF_PALETTE:
      return TYMED_GDI;
    default:
      return TYMED_HGLOBAL;
  }
}

HGLOBAL CopyBytes(const void *p, size_t n, size_t extra = 0) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n + extra);
  if (!h) return nullptr;
  if (auto *d = static_cast<BYTE *>(GlobalLock(h))) {
    if (n) std::memcpy(d, p, n);
    if (extra) std::memset(d + n, 0, extra);
    GlobalUnlock(h);
  }
  return h;
}

HGLOBAL CopyBlock(HGLOBAL src) {
  SIZE_T n = GlobalSize(src);
  const void *p = GlobalLock(src);
  if (!p) return nullptr;
  HGLOBAL h = CopyBytes(p, n);
  GlobalUnlock(src);
  return h;
}

// A copy of a METAFILEPICT block and its metafile; null when the block is too small.
HGLOBAL CopyPicture(HGLOBAL src) {
  if (GlobalSize(src) < sizeof(METAFILEPICT)) return nullptr;
  auto *pict = static_cast<const METAFILEPICT *>(GlobalLock(src));
  if (!pict) return nullptr;
  METAFILEPICT copy = *pict;
  GlobalUnlock(src);
  // Clearing the copied handle and rebuilding the metafile from its bits gives the new block a
  // metafile of its own. A plain byte copy would leave two blocks naming one metafile, and freeing
  // either would break the other.
  copy.hMF = nullptr;
  if (pict->hMF) {
    UINT n = GetMetaFileBitsEx(pict->hMF, 0, nullptr);
    std::vector<BYTE> bits(n);
    if (n == 0 || GetMetaFileBitsEx(pict->hMF, n, bits.data()) != n) return nullptr;
    copy.hMF = SetMetaFileBitsEx(n, bits.data());
    if (!copy.hMF) return nullptr;
  }
  HGLOBAL h = CopyBytes(&copy, sizeof copy);
  if (!h && copy.hMF) DeleteMetaFile(copy.hMF);
  return h;
}

// The whole of a stream from its start.
HGLOBAL StreamBytes(IStream *s) {
  STATSTG st{};
  if (FAILED(s->Stat(&st, STATFLAG_NONAME)) || st.cbSize.QuadPart > 0x7FFFFFFF) return nullptr;
  LARGE_INTEGER zero{};
  if (FAILED(s->Seek(zero, STREAM_SEEK_SET, nullptr))) return nullptr;
  auto n = static_cast<size_t>(st.cbSize.QuadPart);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  if (!h) return nullptr;
  ULONG got = 0;
  void *p = GlobalLock(h);
  HRESULT hr = s->Read(p, static_cast<ULONG>(n), &got);
  GlobalUnlock(h);
  if (FAILED(hr) || got != n) {
    GlobalFree(h);
    return nullptr;
  }
  return h;
}

// A compound file in global memory holding a copy of the storage.
HGLOBAL StorageBytes(IStorage *src) {
  ILockBytes *lb = nullptr;
  // FALSE keeps the memory block alive when lb is released, which lets its handle pass to the
  // caller.
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, FALSE, &lb))) return nullptr;
  IStorage *dst = nullptr;
  HRESULT hr = StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                            0, &dst);
  if (SUCCEEDED(hr)) {
    hr = src->CopyTo(0, nullptr, nullptr, dst);
    if (SUCCEEDED(hr)) hr = dst->Commit(STGC_DEFAULT);
    dst->Release();
  }
  HGLOBAL h = nullptr;
  if (SUCCEEDED(hr)) GetHGlobalFromILockBytes(lb, &h);
  lb->Release();
  if (FAILED(hr) && h) {
    GlobalFree(h);
    h = nullptr;
  }
  return h;
}

// The clipboard handle of a medium the data object gave (the medium is left as it was).
HANDLE HandleOf(UINT cf, const STGMEDIUM &m) {
  // Chosen by the medium that arrived, not by the one the format asked for. The result is a
  // separate copy because the clipboard takes over the handle it is given, while RenderFormat
  // releases the medium.
  switch (m.tymed) {
    case TYMED_HGLOBAL:
      // CF_METAFILEPICT may arrive in plain global memory too; the block still holds a metafile
      // handle, so it needs the deeper copy.
      return m.hGlobal ? (cf == CF_METAFILEPICT ? CopyPicture(m.hGlobal) : CopyBlock(m.hGlobal))
                       : nullptr;
    case TYMED_ISTREAM:
      return m.pstm ? StreamBytes(m.pstm) : nullptr;
    case TYMED_ISTORAGE:
      return m.pstg ? StorageBytes(m.pstg) : nullptr;
    case TYMED_ENHMF:
      return m.hEnhMetaFile ? CopyEnhMetaFileW(m.hEnhMetaFile, nullptr) : nullptr;
    case TYMED_MFPICT:
      return m.hMetaFilePict ? CopyPicture(m.hMetaFilePict) : nullptr;
    default:
      return nullptr;
  }
}

// Renders one promised format into the clipboard (the clipboard is open or rendering).
void RenderFormat(UINT cf) {
  IDataObject *source = nullptr;
  FORMATETC fmt{};
  {
    // The object and the format are copied out under the lock, with a reference taken, so
    // DropSource on another thread cannot free the object before GetData runs. The lock is gone by
    // then, since GetData may call back into this code.
    std::lock_guard lock(S().mutex);
    auto it = std::find_if(S().offered.begin(), S().offered.end(),
                           [&](const FORMATETC &f) { return f.cfFormat == cf; });
    if (!S().source || it == S().offered.end()) return;
    source = S().source;
    source->AddRef();
    fmt = *it;
  }
  STGMEDIUM m{};
  if (SUCCEEDED(source->GetData(&fmt, &m))) {
    HANDLE h = HandleOf(cf, m);
    ReleaseStgMedium(&m);
    // On success the system owns h. On failure it is still ours, so it is wrapped in a medium of
    // the matching kind and ReleaseStgMedium picks the right way to free it.
    if (h && !SetClipboardData(cf, h)) {
      STGMEDIUM own{};
      own.tymed = HandleKind(cf);
      own.hGlobal = h;
      ReleaseStgMedium(&own);
    }
  }
  source->Release();
}

std::vector<UINT> OfferedFormats() {
  // A snapshot lets callers loop over GetClipboardData without the lock; that call can send
  // WM_RENDERFORMAT back here, and RenderFormat locks the same non-recursive mutex.
  std::lock_guard lock(S().mutex);
  std::vector<UINT> v;
  for (auto &f : S().offered) v.push_back(f.cfFormat);
  return v;
}

// Takes the data object off (the clipboard was emptied by somebody, or flushed).
void DropSource() {
  IDataObject *old;
  {
    std::lock_guard lock(S().mutex);
    old = S().source;
    S().source = nullptr;
    S().offered.clear();
  }
  // Released outside the lock because this may destroy the object, whose destructor could call
  // back into the clipboard functions.
  if (old) old->Release();
}

LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_RENDERFORMAT:
      RenderFormat(static_cast<UINT>(wParam));
      return 0;
    case WM_RENDERALLFORMATS:
      // Sent when the owner window is going away with promises left. Ownership is checked after
      // opening because another window may have taken the clipboard meanwhile. GetClipboardData on
      // a promised format makes the system send WM_RENDERFORMAT, which does the rendering.
      if (OpenClipboard(hwnd)) {
        if (GetClipboardOwner() == hwnd)
          for (UINT cf : OfferedFormats()) GetClipboardData(cf);
        CloseClipboard();
      }
      return 0;
    case WM_DESTROYCLIPBOARD:
      DropSource();
      return 0;
    case WM_DESTROY: {
      // Must come before the lock below, as DropSource takes the same mutex itself.
      DropSource();
      std::lock_guard lock(S().mutex);
      if (S().window == hwnd) S().window = nullptr;
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// The hidden window that owns the clipboard for OLE, made on first use.
HWND Window() {
  {
    std::lock_guard lock(S().mutex);
    if (S().window && IsWindow(S().window)) return S().window;
  }
  static const ATOM cls = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc);
  }();
  if (!cls) return nullptr;
  HWND h =
      CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  std::lock_guard lock(S().mutex);
  S().window = h;
  return h;
}

bool IsCurrent() {
  HWND w;
  {
    std::lock_guard lock(S().mutex);
    if (!S().source) return false;
    w = S().window;
  }
  return w && GetClipboardOwner() == w;
}

// ---- Reading the clipboard

bool IsTextFormat(UINT cf) { return cf == CF_TEXT || cf == CF_OEMTEXT || cf == CF_UNICODETEXT; }

// A medium of the kind asked for, made from a clipboard handle that anybody may have put
// there. Sizes are checked; a block of text that lacks its NUL gets one.
HRESULT MediumFromHandle(UINT cf, HANDLE h, DWORD tymed, STGMEDIUM *out) {
  // h stays the property of the clipboard, so a successful path hands out a copy. With
  // pUnkForRelease null, the receiver's ReleaseStgMedium frees that copy directly.
  DWORD kind = HandleKind(cf);
  out->pUnkForRelease = nullptr;
  if (kind == TYMED_ENHMF) {
    if (tymed != TYMED_ENHMF) return DV_E_TYMED;
    HENHMETAFILE copy = CopyEnhMetaFileW(static_cast<HENHMETAFILE>(h), nullptr);
    if (!copy) return CLIPBRD_E_BAD_DATA;
    out->tymed = TYMED_ENHMF;
    out->hEnhMetaFile = copy;
    return S_OK;
  }
  if (kind == TYMED_MFPICT) {
    if (tymed != TYMED_MFPICT) return DV_E_TYMED;
    HGLOBAL copy = CopyPicture(h);
    if (!copy) return CLIPBRD_E_BAD_DATA;
    out->tymed = TYMED_MFPICT;
    out->hMetaFilePict = copy;
    return S_OK;
  }
  if (kind != TYMED_HGLOBAL) return DV_E_FORMATETC;
  SIZE_T n = GlobalSize(h);
  const BYTE *p = static_cast<const BYTE *>(GlobalLock(h));
  if (!p) return CLIPBRD_E_BAD_DATA;
  size_t extra = 0;
  if (IsTextFormat(cf)) {
    size_t unit = cf == CF_UNICODETEXT ? 2 : 1;
    // The loop looks for a whole zero unit. Seven bytes of CF_UNICODETEXT without one give whole =
    // 6, so the odd byte is dropped and two zero bytes are added, making 8. Text that already has
    // a terminator keeps its full size, trailing bytes included.
    size_t whole = n / unit * unit;
    bool terminated = false;
    for (size_t i = 0; i + unit <= whole && !terminated; i += unit)
      terminated = p[i] == 0 && (unit == 1 || p[i + 1] == 0);
    if (!terminated) {
      n = whole;
      extra = unit;
    }
  }
  HGLOBAL copy = CopyBytes(p, n, extra);
  GlobalUnlock(h);
  if (!copy) return E_OUTOFMEMORY;
  if (tymed == TYMED_HGLOBAL) {
    out->tymed = TYMED_HGLOBAL;
    out->hGlobal = copy;
    return S_OK;
  }
  if (tymed == TYMED_ISTREAM) {
    IStream *s = nullptr;
    // TRUE makes the stream the owner of copy, freed with its last release; only if creation fails
    // must it be freed here.
    HRESULT hr = CreateStreamOnHGlobal(copy, TRUE, &s);
    if (FAILED(hr)) {
      GlobalFree(copy);
      return hr;
    }
    out->tymed = TYMED_ISTREAM;
    out->pstm = s;
    return S_OK;
  }
  if (tymed == TYMED_ISTORAGE) {
    ILockBytes *lb = nullptr;
    HRESULT hr = CreateILockBytesOnHGlobal(copy, TRUE, &lb);
    if (FAILED(hr)) {
      GlobalFree(copy);
      return hr;
    }
    IStorage *stg = nullptr;
    // Answers S_FALSE for bytes that are no compound file, which SUCCEEDED would let through,
    // hence the comparison with S_OK.
    hr = StgIsStorageILockBytes(lb);
    if (hr == S_OK)
      hr = StgOpenStorageOnILockBytes(lb, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr,
                                      0, &stg);
    else
      hr = CLIPBRD_E_BAD_DATA;
    // An opened storage keeps its own reference to lb. Otherwise this is the last one, and it
    // frees copy as well.
    lb->Release();
    if (FAILED(hr)) return hr;
    out->tymed = TYMED_ISTORAGE;
    out->pstg = stg;
    return S_OK;
  }
  GlobalFree(copy);
  return DV_E_TYMED;
}

// Copies a medium into one the caller provides, never past its size.
HRESULT CopyInto(const STGMEDIUM &from, STGMEDIUM *to) {
  if (from.tymed != to->tymed) return DV_E_TYMED;
  switch (from.tymed) {
    case TYMED_HGLOBAL: {
      if (!to->hGlobal) return E_INVALIDARG;
      SIZE_T n = GlobalSize(from.hGlobal);
      // The caller's block is not resized: 100 bytes into a block of 80 gives STG_E_MEDIUMFULL
      // with nothing written.
      if (GlobalSize(to->hGlobal) < n) return STG_E_MEDIUMFULL;
      void *d = GlobalLock(to->hGlobal);
      const void *s = GlobalLock(from.hGlobal);
      if (d && s && n) std::memcpy(d, s, n);
      GlobalUnlock(from.hGlobal);
      GlobalUnlock(to->hGlobal);
      return d && s ? S_OK : E_FAIL;
    }
    case TYMED_ISTREAM: {
      if (!to->pstm) return E_INVALIDARG;
      LARGE_INTEGER zero{};
      from.pstm->Seek(zero, STREAM_SEEK_SET, nullptr);
      ULARGE_INTEGER all;
      all.QuadPart = ~0ULL;
      return from.pstm->CopyTo(to->pstm, all, nullptr, nullptr);
    }
    case TYMED_ISTORAGE:
      if (!to->pstg) return E_INVALIDARG;
      return from.pstg->CopyTo(0, nullptr, nullptr, to->pstg);
    default:
      return DV_E_TYMED;
  }
}

// What OleGetClipboard answers: the formats of the clipboard at each call.
class ClipboardData final : public qv::UnknownImpl<IDataObject> {
 public:
  STDMETHODIMP GetData(FORMATETC *fmt, STGMEDIUM *m) override {
    if (!fmt || !m) return E_INVALIDARG;
    std::memset(m, 0, sizeof *m);
    return qv::ComBoundary([&] {
      // While our own object is on the clipboard it answers directly, with no copying through the
      // clipboard and no limit to the media listed in Accepts.
      if (IDataObject *src = Current()) {
        HRESULT hr = src->GetData(fmt, m);
        src->Release();
        return hr;
      }
      return ReadClipboard(fmt, m);
    });
  }
  STDMETHODIMP GetDataHere(FORMATETC *fmt, STGMEDIUM *m) override {
    if (!fmt || !m) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      // The caller has filled in the destination, so its kind must agree with the request. The
      // data then goes through a temporary medium, which is released whether or not the copy
      // succeeds.
      if (m->tymed != fmt->tymed) return DV_E_TYMED;
      STGMEDIUM got{};
      HRESULT hr = GetData(fmt, &got);
      if (FAILED(hr)) return hr;
      hr = CopyInto(got, m);
      ReleaseStgMedium(&got);
      return hr;
    });
  }
  STDMETHODIMP QueryGetData(FORMATETC *fmt) override {
    if (!fmt) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      if (IDataObject *src = Current()) {
        HRESULT hr = src->QueryGetData(fmt);
        src->Release();
        return hr;
      }
      if (fmt->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
      if (!IsClipboardFormatAvailable(fmt->cfFormat)) return DV_E_FORMATETC;
      return Accepts(fmt->cfFormat, fmt->tymed) ? S_OK : DV_E_TYMED;
    });
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override {
    if (!in || !out) return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD dir, IEnumFORMATETC **pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (dir != DATADIR_GET) return E_NOTIMPL;
    return qv::ComBoundary([&] {
      if (IDataObject *src = Current()) {
        HRESULT hr = src->EnumFormatEtc(dir, pp);
        src->Release();
        return hr;
      }
      if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
      std::vector<FORMATETC> v;
      // Zero starts the listing and a zero result ends it. The formats are collected before
      // closing because enumeration needs the clipboard open.
      for (UINT cf = EnumClipboardFormats(0); cf; cf = EnumClipboardFormats(cf))
        v.push_back(
            FORMATETC{static_cast<CLIPFORMAT>(cf), nullptr, DVASPECT_CONTENT, -1, HandleKind(cf)});
      CloseClipboard();
      if (v.empty()) return EmptyEnum(pp);
      return CreateFormatEnumerator(static_cast<UINT>(v.size()), v.data(), pp);
    });
  }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *pdw) override {
    if (pdw) *pdw = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **pp) override {
    if (pp) *pp = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  static IDataObject *Current() {
    // The result carries a reference the caller must release. source is read again under the lock
    // because it may have been dropped since IsCurrent looked; null is then returned.
    if (!IsCurrent()) return nullptr;
    std::lock_guard lock(S().mutex);
    if (S().source) S().source->AddRef();
    return S().source;
  }
  // tymed must name a single kind. Global memory can also be wrapped as a stream or a storage;
  // other handles are given only as what they are.
  static bool Accepts(UINT cf, DWORD tymed) {
    DWORD kind = HandleKind(cf);
    if (kind == TYMED_HGLOBAL)
      return tymed == TYMED_HGLOBAL || tymed == TYMED_ISTREAM || tymed == TYMED_ISTORAGE;
    return tymed == kind;
  }
  static HRESULT EmptyEnum(IEnumFORMATETC **pp) {
    // An enumerator with nothing in it: one entry skipped at once.
    FORMATETC one{0, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    HRESULT hr = CreateFormatEnumerator(1, &one, pp);
    if (SUCCEEDED(hr)) (*pp)->Skip(1);
    return hr;
  }
  static HRESULT ReadClipboard(FORMATETC *fmt, STGMEDIUM *m) {
    if (fmt->dwAspect != DVASPECT_CONTENT || fmt->lindex != -1) return DV_E_FORMATETC;
    if (!Accepts(fmt->cfFormat, fmt->tymed)) return DV_E_FORMATETC;
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    HRESULT hr = DV_E_FORMATETC;
    // The handle is valid only while the clipboard is open, so the copy is made before
    // CloseClipboard.
    if (HANDLE h = GetClipboardData(fmt->cfFormat))
      hr = MediumFromHandle(fmt->cfFormat, h, fmt->tymed, m);
    CloseClipboard();
    if (FAILED(hr)) std::memset(m, 0, sizeof *m);
    return hr;
  }
};

}  // namespace

HRESULT OleSetClipboard(LPDATAOBJECT pDataObj) {
  return qv::ComBoundary([&] {
    HWND w = Window();
    if (!w) return CLIPBRD_E_CANT_OPEN;
    // The formats are gathered before the clipboard is opened, so an object that fails to list
    // them leaves the present contents alone. A null object skips this and just empties the
    // clipboard.
    std::vector<FORMATETC> offered;
    if (pDataObj) {
      IEnumFORMATETC *e = nullptr;
      HRESULT hr = pDataObj->EnumFormatEtc(DATADIR_GET, &e);
      if (FAILED(hr)) return hr;
      if (e) {
        FORMATETC f;
        while (e->Next(1, &f, nullptr) == S_OK) {
          bool seen = std::any_of(offered.begin(), offered.end(),
                                  [&](const FORMATETC &o) { return o.cfFormat == f.cfFormat; });
          // The enumerator allocated ptd for the receiver. It is freed for skipped formats too,
          // and nulled so that offered holds no dangling pointer.
          if (f.ptd) CoTaskMemFree(f.ptd);
          f.ptd = nullptr;
          if (!seen && f.cfFormat && Renderable(f.tymed)) offered.push_back(f);
        }
        e->Release();
      }
    }
    // Opening with w makes that window the owner once the clipboard is emptied, and so the one
    // asked to render.
    if (!OpenClipboard(w)) return CLIPBRD_E_CANT_OPEN;
    // Emptying tells the old owner (this window too) to let its data go.
    if (!EmptyClipboard()) {
      CloseClipboard();
      return CLIPBRD_E_CANT_EMPTY;
    }
    // Must follow EmptyClipboard: if this window was the owner, that call sends it
    // WM_DESTROYCLIPBOARD, and DropSource would release the new object along with its promises.
    if (pDataObj) {
      pDataObj->AddRef();
      std::lock_guard lock(S().mutex);
      S().source = pDataObj;
      S().offered = offered;
    }
    HRESULT hr = S_OK;
    // A promise answers a null handle; only the error code tells a failure.
    for (auto &f : offered) {
      // Cleared so that an error left by an earlier call is not taken for this one. One failed
      // format does not stop the rest from being promised.
      SetLastError(ERROR_SUCCESS);
      SetClipboardData(f.cfFormat, nullptr);
      if (GetLastError() != ERROR_SUCCESS) hr = CLIPBRD_E_CANT_SET;
    }
    if (!CloseClipboard()) hr = CLIPBRD_E_CANT_CLOSE;
    return hr;
  });
}

HRESULT OleGetClipboard(LPDATAOBJECT *ppDataObj) {
  if (!ppDataObj) return E_INVALIDARG;
  *ppDataObj = nullptr;
  return qv::ComBoundary([&] {
    *ppDataObj = new ClipboardData;
    return S_OK;
  });
}

HRESULT OleIsCurrentClipboard(LPDATAOBJECT pDataObj) {
  // IsCurrent locks the mutex itself, so it has to finish before the lock below is taken.
  if (!pDataObj || !IsCurrent()) return S_FALSE;
  std::lock_guard lock(S().mutex);
  return S().source == pDataObj ? S_OK : S_FALSE;
}

HRESULT OleFlushClipboard() {
  return qv::ComBoundary([&] {
    if (!IsCurrent()) return S_OK;
    HWND w;
    {
      std::lock_guard lock(S().mutex);
      w = S().window;
    }
    if (!OpenClipboard(w)) return CLIPBRD_E_CANT_OPEN;
    // Asking for a promised format makes the system send WM_RENDERFORMAT to w, and RenderFormat
    // puts real data in its place. source must still be set for that, so DropSource comes after
    // the loop.
    for (UINT cf : OfferedFormats()) GetClipboardData(cf);
    DropSource();
    const HRESULT hr = CloseClipboard() ? S_OK : CLIPBRD_E_CANT_CLOSE;
    // What the data object could not render is not listed with nothing behind it.
    qv::win::DropUnkeptClipboardPromises(w);
    return hr;
  });
}
