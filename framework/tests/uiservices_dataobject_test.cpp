// The clipboard's data-object class: the aggregated inner object, its format enumerators and
// the clipboard at the application's close.
#include <cstring>

#include "framework/documents/dataobjectclass.h"
#include "framework/tests/uiservices_fixtures.h"
#include "platform/com/atlbase.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "platform/testing/com_faces.h"
#include "platform/win/clipboard.h"

namespace {

// The defaults describe the whole content held in global memory, with no target device. The record
// only borrows ptd, so a caller who passes a device still owns it and frees it.
FORMATETC Format(CLIPFORMAT cf, DWORD tymed = TYMED_HGLOBAL, DVTARGETDEVICE *ptd = nullptr) {
  return FORMATETC{cf, ptd, DVASPECT_CONTENT, -1, tymed};
}

// A data object of the program: it aggregates the inner object for its formats and offers
// Unicode text.
class ClipData final : public qv::HeapObject<IVEKDataObject> {
 public:
  ClipData(IVEKDataObjectClass *cls, bool keep) : keep(keep) {
    // This object is passed as the outer object, so inner receives the inner object's own
    // IUnknown, whose count is separate from this one.
    cls->CreateInner(static_cast<IVEKDataObject *>(this), &inner.p);
    inner->QueryInterface(IID_IVEKDataObjectInner, reinterpret_cast<void **>(&formats));
    // The query above adds one to this object's own count: 1 at creation, 2 after the query, 1
    // again here. Without this release the object would hold itself and never be deleted.
    Release();  // the inner face's reference counts on this object
    FORMATETC text = Format(CF_UNICODETEXT);
    formats->AddFormat(&text);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The format face lives in the inner object, so this one IID goes there. IUnknown must be
    // answered by the list below, which keeps one identity for the aggregate.
    if (iid == IID_IVEKDataObjectInner) return inner->QueryInterface(iid, out);
    return qv::QueryInterfaceList<IVEKDataObject, IDataObject>(this, iid, out);
  }
  STDMETHODIMP GetData(FORMATETC *f, STGMEDIUM *m) override {
    if (f->cfFormat != CF_UNICODETEXT || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    static const char16_t kText[] = u"Hello";
    m->tymed = TYMED_HGLOBAL;
    // The size includes the closing NUL: five letters and the NUL at two bytes each make 12 bytes.
    // A new block is made for each call, and with pUnkForRelease null the receiver frees it.
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof kText);
    std::memcpy(GlobalLock(m->hGlobal), kText, sizeof kText);
    GlobalUnlock(m->hGlobal);
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override {
    // The list of formats is kept by the inner object, so a format is announced here only after
    // AddFormat. GetData must be able to deliver what the constructor adds.
    return formats->EnumFormatEtc(direction, out);
  }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
  STDMETHODIMP KeepOnClipboard(VARIANT_BOOL *out) override {
    *out = keep ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  bool keep;
  CComPtr<IUnknown> inner;
  // It stays a raw pointer because its reference was given back in the constructor; releasing it
  // again would take a reference that belongs to someone else. The object behind it lives as long
  // as inner holds it.
  IVEKDataObjectInner *formats = nullptr;  // counted on this object
};

class DataObjects : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(VEK::CreateDataObjectClass(&cls.p), S_OK);
    ASSERT_EQ(cls->CreateInner(&outer, &inner.p), S_OK);
    // This reference counts on outer, not on the inner object. It has to be given back through
    // data, while inner alone keeps the object behind it alive.
    ASSERT_EQ(inner->QueryInterface(IID_IVEKDataObjectInner, reinterpret_cast<void **>(&data)),
              S_OK);
  }
  void TearDown() override {
    // A test that ends the inner object early sets data to null, and a SetUp that failed leaves it
    // null; both skip the release.
    if (data) data->Release();
  }
  // A stand-in outer object: counts, never deletes.
  class Outer final : public qv::ImmortalObject<IUnknown> {
   public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IUnknown>(this, iid, out);
    }
  } outer;
  CComPtr<IVEKDataObjectClass> cls;
  CComPtr<IUnknown> inner;
  IVEKDataObjectInner *data = nullptr;
};

// Reads from the enumerator's present position to its end, so records already taken are missing
// from the result. A null count pointer is allowed because one record is asked for at a time. The
// caller owns each ptd; freeing a null one does nothing.
std::vector<CLIPFORMAT> Drain(IEnumFORMATETC *e) {
  std::vector<CLIPFORMAT> seen;
  FORMATETC f;
  while (e->Next(1, &f, nullptr) == S_OK) {
    seen.push_back(f.cfFormat);
    CoTaskMemFree(f.ptd);
  }
  return seen;
}

TEST_F(DataObjects, InnerUnknownAnswersItselfAndTheFormatFaces) {
  qv::testing::ExpectFaces(inner,
                           {QV_FACE(IUnknown, inner.p), QV_MEMBER_FACE(IVEKDataObjectInner, data),
                            QV_MEMBER_FACE(IDataObject, static_cast<IDataObject *>(data))},
                           {&IID_IVEKDataObject, &IID_IEnumFORMATETC});
}

TEST_F(DataObjects, ClassObjectAndAggregation) {
  DWORD id = 0;
  cls->GetClassId(&id);
  EXPECT_EQ(id, 0x8000001Au);
  ZEL::String name;
  cls->GetName(name.Out());
  EXPECT_EQ(name.ToStdWString(), u"DataObjectBase");
  EXPECT_EQ(cls->IsOtherGuid(nullptr), S_OK);
  EXPECT_EQ(cls->IsOtherGuid(&IID_IDataObject), S_FALSE);

  // The faces count on the outer object; the inner IUnknown answers for itself.
  ULONG before = outer.RefCount();
  data->AddRef();
  EXPECT_EQ(outer.RefCount(), before + 1);
  data->Release();
  CComPtr<IUnknown> viaFace;
  data->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&viaFace.p));
  // COM identity: asking a face for IUnknown has to lead to the outer object, although the inner
  // object's own IUnknown answers with itself.
  EXPECT_EQ(viaFace.p, static_cast<IUnknown *>(&outer));
  EXPECT_EQ(cls->CreateInner(nullptr, &viaFace.p), E_INVALIDARG);

  FORMATETC f = Format(CF_UNICODETEXT);
  STGMEDIUM m{};
  // The inner object keeps formats but renders nothing, so the data has to come from the outer
  // object, as ClipData does in its GetData.
  EXPECT_EQ(data->GetData(&f, &m), DV_E_FORMATETC);
  EXPECT_EQ(data->QueryGetData(&f), E_NOTIMPL);

  // VEK::GetDataObjectClass finds the registered class and keeps it.
  ASSERT_NE(VEK::GetClassRegistry(), nullptr);
  ASSERT_EQ(VEK::GetClassRegistry()->RegisterClassObject(cls), S_OK);
  EXPECT_EQ(VEK::GetDataObjectClass(), cls.p);
  EXPECT_EQ(VEK::GetDataObjectClass(), cls.p);
}

TEST_F(DataObjects, EnumeratorsWalkACopyOfTheFormats) {
  // The pointer starts as a value other than null, so the check below proves that the failing call
  // wrote null to it. The 9 in got serves the same end further down.
  IEnumFORMATETC *none = reinterpret_cast<IEnumFORMATETC *>(1);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);

  // Without formats: the first Next gives S_FALSE and no record.
  CComPtr<IEnumFORMATETC> empty;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &empty.p), S_OK);
  FORMATETC f[2];
  ULONG got = 9;
  EXPECT_EQ(empty->Next(1, f, &got), S_FALSE);
  EXPECT_EQ(got, 0u);

  for (CLIPFORMAT cf : {CLIPFORMAT(CF_TEXT), CLIPFORMAT(CF_UNICODETEXT)}) {
    FORMATETC add = Format(cf);
    ASSERT_EQ(data->AddFormat(&add), S_OK);
  }
  CComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e.p), S_OK);
  // This takes the first of the two records. The clone made below copies that position too, which
  // is why both later drains give CF_UNICODETEXT alone.
  ASSERT_EQ(e->Next(1, f, nullptr), S_OK);
  EXPECT_EQ(f[0].cfFormat, CF_TEXT);
  // Formats added meanwhile are not seen; the end of the inner object harms nothing.
  FORMATETC later = Format(CF_ENHMETAFILE, TYMED_ENHMF);
  data->AddFormat(&later);
  CComPtr<IEnumFORMATETC> clone;
  ASSERT_EQ(e->Clone(&clone.p), S_OK);
  data->Release();
  // Cleared so that TearDown does not release the face a second time. The enumerators must then
  // live on their own copy, since the next line drops the inner object.
  data = nullptr;
  inner.Release();
  EXPECT_EQ(Drain(e), std::vector<CLIPFORMAT>{CF_UNICODETEXT});
  EXPECT_EQ(Drain(clone), std::vector<CLIPFORMAT>{CF_UNICODETEXT});
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(3), S_FALSE);
  e->Reset();
  // More than one record needs a count pointer. The refused call must not advance either: the next
  // one still gets both records.
  EXPECT_EQ(e->Next(2, f, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(2, f, &got), S_OK);
  EXPECT_EQ(got, 2u);
}

// Each record handed out has its own copy of the target device, freed by the caller.
TEST_F(DataObjects, TargetDevicesAreCopiedForEachRecord) {
  // The eight bytes behind the structure show that a copy follows tdSize and not the size of the
  // type: the last of them must still hold 0x5A in each copy.
  const size_t size = sizeof(DVTARGETDEVICE) + 8;
  auto *device = static_cast<DVTARGETDEVICE *>(CoTaskMemAlloc(size));
  std::memset(device, 0x5A, size);
  device->tdSize = DWORD(size);
  FORMATETC add = Format(CF_TEXT, TYMED_HGLOBAL, device);
  ASSERT_EQ(data->AddFormat(&add), S_OK);
  CoTaskMemFree(device);  // the inner object keeps its own copy

  DVTARGETDEVICE *seen[2] = {};
  for (DVTARGETDEVICE *&p : seen) {
    CComPtr<IEnumFORMATETC> e;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e.p), S_OK);
    FORMATETC f;
    ASSERT_EQ(e->Next(1, &f, nullptr), S_OK);
    ASSERT_NE(f.ptd, nullptr);
    EXPECT_EQ(f.ptd->tdSize, size);
    EXPECT_EQ(reinterpret_cast<const BYTE *>(f.ptd)[size - 1], 0x5A);
    p = f.ptd;
  }
  // Both copies are still allocated at this point. Freeing the first one earlier could let the
  // second reuse its address, and the comparison would prove nothing.
  EXPECT_NE(seen[0], seen[1]);
  for (DVTARGETDEVICE *p : seen) CoTaskMemFree(p);

  DVTARGETDEVICE shortDevice{};
  shortDevice.tdSize = 2;  // shorter than its own header
  FORMATETC bad = Format(CF_TEXT, TYMED_HGLOBAL, &shortDevice);
  EXPECT_EQ(data->AddFormat(&bad), E_INVALIDARG);
  EXPECT_EQ(data->AddFormat(nullptr), E_POINTER);
}

TEST_F(DataObjects, ReleaseClipboardAtClose) {
  struct Case {
    const char *what;
    bool keep;
    bool textAfter;
  } cases[] = {{"kept: flushed", true, true}, {"not kept: emptied", false, false}};
  for (const Case &c : cases) {
    CComPtr<ClipData> clip;
    // Attach takes over the reference from creation without adding one, so the clipboard's own
    // references are the only others.
    clip.Attach(new ClipData(cls, c.keep));
    ASSERT_EQ(cls->SetClipboard(clip), S_OK) << c.what;
    ASSERT_EQ(OleIsCurrentClipboard(clip), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(cls->ReleaseClipboard(), S_OK);
    EXPECT_EQ(OleIsCurrentClipboard(clip), S_FALSE) << c.what;
    EXPECT_EQ(bool(IsClipboardFormatAvailable(CF_UNICODETEXT)), c.textAfter) << c.what;
  }

  // Another owner took the clipboard: the object is only forgotten.
  CComPtr<ClipData> mine, other;
  mine.Attach(new ClipData(cls, false));
  other.Attach(new ClipData(cls, false));
  ASSERT_EQ(cls->SetClipboard(mine), S_OK);
  // This goes past the class, which still remembers mine. Both objects answer false to
  // KeepOnClipboard, so if ReleaseClipboard acted on the clipboard here, the text of other would
  // be gone.
  ASSERT_EQ(OleSetClipboard(other), S_OK);
  EXPECT_EQ(cls->ReleaseClipboard(), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(other), S_OK);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  // Takes other off the clipboard, so that the clipboard does not hold it beyond this test.
  OleSetClipboard(nullptr);
}

}  // namespace
