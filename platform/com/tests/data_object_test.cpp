// Format enumerators, the data and OLE advise holders, and user type names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"
#include "platform/testing/kernel_env.h"

namespace {

// Records what it hears.
class Sink final : public qv::UnknownImpl<IAdviseSink> {
 public:
  // Notices of every kind in order of arrival, so tests can compare the whole sequence.
  std::vector<std::string> heard;
  // Has an entry for data notices only, so its indexes match those of heard only while no other
  // kind has arrived.
  std::vector<DWORD> tymeds;
  STDMETHODIMP_(void) OnDataChange(FORMATETC *, STGMEDIUM *m) override {
    heard.push_back("data");
    // Only the medium type is noted. The medium belongs to the sender and must not be kept or
    // freed here.
    tymeds.push_back(m->tymed);
  }
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { heard.push_back("view"); }
  STDMETHODIMP_(void) OnRename(IMoniker *m) override {
    heard.push_back(m ? "rename" : "rename(null)");
  }
  STDMETHODIMP_(void) OnSave() override { heard.push_back("save"); }
  STDMETHODIMP_(void) OnClose() override { heard.push_back("close"); }
};

// Offers Unicode text only; counts GetData.
class Text final : public qv::UnknownImpl<IDataObject> {
 public:
  // Counts successful renderings only; a refused format returns before the increment.
  int gets = 0;
  STDMETHODIMP GetData(FORMATETC *f, STGMEDIUM *m) override {
    // Clearing comes first, so a refusal leaves an empty medium. On success it also leaves
    // pUnkForRelease null, which makes the receiver responsible for freeing the memory handle.
    std::memset(m, 0, sizeof *m);
    // tymed is compared for equality, not as a bit mask, so a request that combines TYMED_HGLOBAL
    // with another medium is refused.
    if (f->cfFormat != 13 || f->tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
    ++gets;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC **) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
};

TEST(FormatEnumerator, CopiesTheListAndClones) {
  FORMATETC f[2] = {{13, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                    {14, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF}};
  IEnumFORMATETC *e = nullptr;
  // An empty list is refused even though the array pointer is valid.
  EXPECT_EQ(CreateFormatEnumerator(0, f, &e), E_INVALIDARG);
  ASSERT_EQ(CreateFormatEnumerator(2, f, &e), S_OK);
  // Changing the caller's array after creation shows that the enumerator has its own copy: the
  // first element read must still be 13.
  f[0].cfFormat = 99;
  FORMATETC got[3];
  ULONG n = 0;
  EXPECT_EQ(e->Next(1, got, &n), S_OK);
  EXPECT_EQ(got[0].cfFormat, 13);
  IEnumFORMATETC *c = nullptr;
  // Cloned after one element was read, so the clone stands at the second, whatever the original
  // does next.
  ASSERT_EQ(e->Clone(&c), S_OK);
  // Three are requested but one is left, hence S_FALSE with a count of 1.
  EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(got[0].tymed, TYMED_ENHMF);
  EXPECT_EQ(c->Next(1, got, &n), S_OK) << "the clone keeps its place";
  EXPECT_EQ(got[0].cfFormat, 14);
  c->Release();
  e->Release();
  EXPECT_TRUE(qv::SameFormatEtc(f[1], f[1]));
  FORMATETC other = f[1];
  other.tymed = TYMED_HGLOBAL;
  EXPECT_FALSE(qv::SameFormatEtc(f[1], other)) << "tymed included";
}

// One sink takes part in four connections that differ only in their flags, so the order and media
// of its notices show how each flag acts.
TEST(DataAdviseHolder, NotifiesWithDataOnceOrEveryTime) {
  IDataAdviseHolder *h = nullptr;
  ASSERT_EQ(CreateDataAdviseHolder(&h), S_OK);
  auto *sink = new Sink;
  auto *data = new Text;
  FORMATETC text{13, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  DWORD always = 0, once = 0, bare = 0, primed = 0;
  ASSERT_EQ(h->Advise(data, &text, 0, sink, &always), S_OK);
  ASSERT_EQ(h->Advise(data, &text, ADVF_ONLYONCE, sink, &once), S_OK);
  ASSERT_EQ(h->Advise(data, &text, ADVF_NODATA, sink, &bare), S_OK);
  EXPECT_EQ(always, 1u);
  EXPECT_NE(once, always);
  // Priming sends a notice inside Advise itself. As that uses up the single notice allowed, no
  // connection is stored and the cookie is 0.
  ASSERT_EQ(h->Advise(data, &text, ADVF_PRIMEFIRST | ADVF_ONLYONCE, sink, &primed), S_OK);
  EXPECT_EQ(primed, 0u) << "primed and done";
  EXPECT_EQ(sink->heard.size(), 1u);

  h->SendOnDataChange(data, 0, 0);
  h->SendOnDataChange(data, 0, 0);
  // prime, then 3 then 2 connections; NODATA gets an empty medium.
  EXPECT_EQ(sink->heard.size(), 6u);
  EXPECT_EQ(sink->tymeds, (std::vector<DWORD>{TYMED_HGLOBAL, TYMED_HGLOBAL, TYMED_HGLOBAL,
                                              TYMED_NULL, TYMED_HGLOBAL, TYMED_NULL}));
  // One rendering for the priming, two for the first change (always and once) and one for the
  // second (always). The NODATA connection never asks for data, and connections don't share a
  // rendering.
  EXPECT_EQ(data->gets, 4);

  IEnumSTATDATA *e = nullptr;
  ASSERT_EQ(h->EnumAdvise(&e), S_OK);
  STATDATA sd[4];
  ULONG n = 0;
  e->Next(4, sd, &n);
  // The connections always and bare remain; once was removed by the first change.
  EXPECT_EQ(n, 2u);
  // Each returned STATDATA carries its own reference to the sink, which the caller has to release.
  // Otherwise the count checked at the end would be too high.
  for (ULONG i = 0; i < n; ++i) sd[i].pAdvSink->Release();
  e->Release();
  EXPECT_EQ(h->Unadvise(always), S_OK);
  EXPECT_EQ(h->Unadvise(always), OLE_E_NOCONNECTION);
  EXPECT_EQ(h->Unadvise(once), OLE_E_NOCONNECTION) << "gone after its notice";
  h->Release();
  // The connection bare was never unadvised, so a count of 1 shows that the holder released its
  // sink when it was destroyed.
  EXPECT_EQ(sink->RefCount(), 1u);
  sink->Release();
  data->Release();
}

TEST(OleAdviseHolder, SendsRenameSaveAndClose) {
  IOleAdviseHolder *h = nullptr;
  ASSERT_EQ(CreateOleAdviseHolder(&h), S_OK);
  auto *a = new Sink;
  auto *b = new Sink;
  DWORD ca = 0, cb = 0;
  h->Advise(a, &ca);
  h->Advise(b, &cb);
  IMoniker *m = nullptr;
  CreateFileMoniker(u"/d.trv", &m);
  h->SendOnRename(m);
  h->SendOnSave();
  // Removed between the save and the close, so b must miss only the close notice.
  EXPECT_EQ(h->Unadvise(cb), S_OK);
  h->SendOnClose();
  EXPECT_EQ(a->heard, (std::vector<std::string>{"rename", "save", "close"}));
  EXPECT_EQ(b->heard, (std::vector<std::string>{"rename", "save"}));
  EXPECT_EQ(h->Unadvise(cb), OLE_E_NOCONNECTION);
  m->Release();
  h->Release();
  // The sink a was still connected when the holder went away; only the test's own reference may be
  // left.
  EXPECT_EQ(a->RefCount(), 1u);
  a->Release();
  b->Release();
}

TEST(OleRegGetUserType, ReadsTheClassKey) {
  qv::testing::ScopedKernelFolders folders;
  const CLSID cls = qv::MakeGuid("{84E2F6BA-3A5A-45E7-B5D4-9B365EC52C17}");
  LPOLESTR name = nullptr;
  // The class key doesn't exist yet, so the lookup fails and name must still be null.
  EXPECT_EQ(OleRegGetUserType(cls, USERCLASSTYPE_FULL, &name), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(name, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{84E2F6BA-3A5A-45E7-B5D4-9B365EC52C17}", &key),
      ERROR_SUCCESS);
  const char16_t full[] = u"Trevo Document";
  // A null value name writes the key's default value. The size is in bytes and includes the
  // terminating null: 15 characters of two bytes each make 30.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(full), sizeof full);
  RegCloseKey(key);
  ASSERT_EQ(OleRegGetUserType(cls, USERCLASSTYPE_FULL, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"Trevo Document");
  // Each successful call returns a newly allocated string that the caller frees, so this must
  // happen before name is reused.
  CoTaskMemFree(name);
  // Only the default value was written, so the request for the short name must yield the full one.
  ASSERT_EQ(OleRegGetUserType(cls, USERCLASSTYPE_SHORT, &name), S_OK) << "falls back";
  EXPECT_EQ(std::u16string(name), u"Trevo Document");
  CoTaskMemFree(name);
  // 7 is not one of the defined user type forms, so it is refused even though the class is
  // registered.
  EXPECT_EQ(OleRegGetUserType(cls, 7, &name), E_INVALIDARG);
}

}  // namespace
