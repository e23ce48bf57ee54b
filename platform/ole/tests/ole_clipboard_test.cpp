// The OLE clipboard over the window system's clipboard, and the release of storage media.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/com/unknown_impl.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

// The id is only known once the name is registered, and one name gives the same id each time, so
// it is fetched once and shared by the tests. It comes as a UINT and is cast to CLIPFORMAT to go
// in a FORMATETC.
const UINT kTrevoData = RegisterClipboardFormatW(u"TrevoData");

// Copies exactly n bytes into a movable block, the kind the clipboard takes. The caller owns the
// block until a medium or the clipboard takes it over. An odd n is allowed, which lets a test cut
// a text in the middle of a unit.
HGLOBAL Block(const void *p, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  std::memcpy(GlobalLock(h), p, n);
  GlobalUnlock(h);
  return h;
}

// Counts the terminator and two bytes for each unit: "Hello" takes (5 + 1) * 2 = 12 bytes.
HGLOBAL WideBlock(const std::u16string &s) { return Block(s.c_str(), (s.size() + 1) * 2); }

// The text is measured up to its first zero unit, so the block must be terminated. It is copied
// before the unlock and the block stays the caller's.
std::u16string WideOf(HGLOBAL h) {
  auto *p = static_cast<const WCHAR *>(GlobalLock(h));
  std::u16string s(p, qv::StrLen(p));
  GlobalUnlock(h);
  return s;
}

// With no file name the metafile is kept in memory. The frame is in hundredths of a millimetre, so
// 1000 is 10 mm. Closing the device context gives a handle that the receiver must delete.
HENHMETAFILE SmallPicture() {
  RECT frame{0, 0, 1000, 1000};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  Rectangle(dc, 1, 1, 20, 20);
  return CloseEnhMetaFile(dc);
}

// The "Blocks_0" stream of a storage, as text.
std::string BlocksOf(IStorage *stg) {
  IStream *s = nullptr;
  // A failed open answers a marker text, so it shows up as a plain mismatch against "abc". The
  // storage stays the caller's; only the stream is released here.
  if (FAILED(stg->OpenStream(u"Blocks_0", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)))
    return "<none>";
  char buf[64] = {};
  ULONG got = 0;
  s->Read(buf, sizeof buf, &got);
  s->Release();
  // Built from the count read, since the stream holds no terminator.
  return std::string(buf, got);
}

// A storage in a compound file held in a global block, as the clipboard keeps it.
std::string BlocksOfBlock(HGLOBAL h) {
  ILockBytes *lb = nullptr;
  // FALSE keeps the block when the byte array is released. The handle passed in belongs to the
  // clipboard, so freeing it here would take the data away from its owner.
  CreateILockBytesOnHGlobal(h, FALSE, &lb);
  IStorage *stg = nullptr;
  std::string out = "<not a storage>";
  if (SUCCEEDED(StgOpenStorageOnILockBytes(lb, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                           0, &stg))) {
    out = BlocksOf(stg);
    stg->Release();
  }
  lb->Release();
  return out;
}

// Offers "TrevoData" on a storage, Unicode text on global memory and a picture, counting
// how often each is asked for.
class TestData final : public qv::UnknownImpl<IDataObject> {
 public:
  // Reading this with [] adds a zero entry, so checks that a format was never asked for use
  // empty() or count().
  std::map<UINT, int> calls;
  UINT empty = 0;  // a format answered with a medium holding nothing
  // The order matters: the tests expect the clipboard to list these formats in the same order and
  // take formats[0] as the storage.
  std::vector<FORMATETC> formats{
      {static_cast<CLIPFORMAT>(kTrevoData), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE},
      {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
      {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF}};

  STDMETHODIMP GetData(FORMATETC *f, STGMEDIUM *m) override {
    // Cleared before the format check, so a refused request leaves TYMED_NULL and a null
    // pUnkForRelease, and a successful one leaves the release to the receiver.
    std::memset(m, 0, sizeof *m);
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    // Counted before the empty case, so a request answered with nothing still counts as a request.
    ++calls[f->cfFormat];
    m->tymed = f->tymed;
    // Success with the kind set but a null handle: the object claims to have rendered and hands
    // over nothing.
    if (f->cfFormat == empty) return S_OK;
    if (f->cfFormat == kTrevoData) {
      ILockBytes *lb = nullptr;
      // Null makes the byte array allocate its own block, and TRUE frees that block with the last
      // reference. The storage holds a reference, so the local one can go at once and the memory
      // lives as long as the storage.
      CreateILockBytesOnHGlobal(nullptr, TRUE, &lb);
      StgCreateDocfileOnILockBytes(lb, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   &m->pstg);
      lb->Release();
      IStream *s = nullptr;
      m->pstg->CreateStream(u"Blocks_0", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
      s->Write("abc", 3, nullptr);
      s->Release();
      m->pstg->Commit(STGC_DEFAULT);
    } else if (f->cfFormat == CF_UNICODETEXT) {
      m->hGlobal = WideBlock(u"Hello");
    } else {
      m->hEnhMetaFile = SmallPicture();
    }
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC *f) override {
    // GetData asks here too, so what is rendered and what is enumerated come from the same list.
    for (auto &o : formats)
      if (qv::SameFormatEtc(o, *f)) return S_OK;
    return DV_E_FORMATETC;
  }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC **pp) override {
    return CreateFormatEnumerator(static_cast<UINT>(formats.size()), formats.data(), pp);
  }
  STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// Gives each test an empty clipboard and a fresh data object whose first reference belongs to the
// fixture.
class OleClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetClipboard();
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    data = new TestData;
  }
  void TearDown() override {
    // Taken off the clipboard while OLE is still initialized and before the fixture drops its own
    // reference, so the last Release is the one below.
    OleSetClipboard(nullptr);
    qv::testing::ResetWindowSystem();
    qv::win::ResetClipboard();
    data->Release();
    OleUninitialize();
  }
  TestData *data = nullptr;
};

std::vector<UINT> ClipboardFormats() {
  std::vector<UINT> v;
  // Enumeration works only while the clipboard is open. An open that fails gives an empty list,
  // the same as an empty clipboard.
  if (!OpenClipboard(nullptr)) return v;
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) v.push_back(f);
  CloseClipboard();
  return v;
}

TEST_F(OleClipboardTest, OffersEachFormatInOrderAndRendersOnRequest) {
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  EXPECT_TRUE(data->calls.empty()) << "promised, not rendered";
  auto formats = ClipboardFormats();
  // At least three, not exactly three: the window system may list formats it can convert to, such
  // as CF_TEXT from Unicode text, after the offered ones.
  ASSERT_GE(formats.size(), 3u);
  EXPECT_EQ(formats[0], kTrevoData);
  EXPECT_EQ(formats[1], CF_UNICODETEXT);
  EXPECT_EQ(formats[2], CF_ENHMETAFILE);

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE text = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(WideOf(text), u"Hello");
  EXPECT_EQ(data->calls[CF_UNICODETEXT], 1);
  EXPECT_EQ(data->calls.count(kTrevoData), 0u);
  GetClipboardData(CF_UNICODETEXT);
  EXPECT_EQ(data->calls[CF_UNICODETEXT], 1) << "rendered once";

  HANDLE native = GetClipboardData(kTrevoData);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(BlocksOfBlock(native), "abc");
  auto pict = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
  ASSERT_NE(pict, nullptr);
  // A null buffer asks for the size alone; a size above zero shows that the handle is a real
  // metafile.
  EXPECT_GT(GetEnhMetaFileBits(pict, 0, nullptr), 0u);
  CloseClipboard();
}

TEST_F(OleClipboardTest, OleGetClipboardReadsTheCurrentObject) {
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  IDataObject *clip = nullptr;
  ASSERT_EQ(OleGetClipboard(&clip), S_OK);
  IEnumFORMATETC *e = nullptr;
  ASSERT_EQ(clip->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  // Room for one more than is offered, so a surplus format would show as n == 4. Next then comes
  // up short of the four asked for, which is why the count is checked and not its result.
  FORMATETC got[4];
  ULONG n = 0;
  e->Next(4, got, &n);
  e->Release();
  ASSERT_EQ(n, 3u);
  // The storage kind shows that the list came from the object itself; read from the window system,
  // the same format is listed on global memory, as ForeignDataIsCheckedBeforeUse expects.
  EXPECT_EQ(got[0].tymed, TYMED_ISTORAGE);

  FORMATETC f = data->formats[0];
  STGMEDIUM m{};
  ASSERT_EQ(clip->GetData(&f, &m), S_OK);
  ASSERT_EQ(m.tymed, TYMED_ISTORAGE);
  EXPECT_EQ(BlocksOf(m.pstg), "abc");
  ReleaseStgMedium(&m);

  FORMATETC wrong{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  // A stale value, so the checks below pass only if the failing call resets the medium itself.
  m.tymed = 0xDEAD;
  EXPECT_EQ(clip->GetData(&wrong, &m), DV_E_FORMATETC);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  EXPECT_EQ(m.pUnkForRelease, nullptr);
  clip->Release();
}

TEST_F(OleClipboardTest, FlushLeavesRenderedCopiesAndLetsTheObjectGo) {
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  // Includes the clipboard's reference, so the flush must lower it by exactly one.
  ULONG before = data->RefCount();
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(data->calls[kTrevoData], 1);
  EXPECT_EQ(data->calls[CF_UNICODETEXT], 1);
  EXPECT_EQ(data->calls[CF_ENHMETAFILE], 1);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  EXPECT_EQ(data->RefCount(), before - 1);

  // The copies are read from the window system's clipboard now.
  IDataObject *clip = nullptr;
  ASSERT_EQ(OleGetClipboard(&clip), S_OK);
  for (auto f : data->formats) {
    STGMEDIUM m{};
    // The storage format is asked for as a storage again, although the flushed copy is a global
    // block: the clipboard object has to open the block to answer.
    ASSERT_EQ(clip->GetData(&f, &m), S_OK) << f.cfFormat;
    EXPECT_EQ(m.tymed, f.tymed);
    if (f.tymed == TYMED_ISTORAGE) {
      EXPECT_EQ(BlocksOf(m.pstg), "abc");
    } else if (f.tymed == TYMED_HGLOBAL) {
      EXPECT_EQ(WideOf(m.hGlobal), u"Hello");
    }
    ReleaseStgMedium(&m);
  }
  clip->Release();
  // Still one after the reads above, so they were served from the copies and not by the object.
  EXPECT_EQ(data->calls[CF_UNICODETEXT], 1);
}

// A format the object could not render is not left listed with nothing behind it.
TEST_F(OleClipboardTest, FlushListsOnlyTheFormatsThatRendered) {
  // One case drops the last format offered and the other the first, so removal is tried at both
  // ends of the list.
  for (UINT missing : {UINT(CF_ENHMETAFILE), kTrevoData}) {
    data->empty = missing;
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    // The number must change with the flush, since programs that watch it learn of a changed
    // clipboard that way.
    const DWORD before = GetClipboardSequenceNumber();
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    const std::vector<UINT> listed = ClipboardFormats();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), missing), 0) << missing;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), UINT(CF_UNICODETEXT)), 1) << missing;
    EXPECT_NE(GetClipboardSequenceNumber(), before);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_NE(GetClipboardData(CF_UNICODETEXT), nullptr);
    CloseClipboard();
  }
  // Everything rendered: the list stays as it was offered.
  data->empty = 0;
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  const std::vector<UINT> offered = ClipboardFormats();
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  // Compares whole lists, so a change of order or a format listed twice fails too.
  EXPECT_EQ(ClipboardFormats(), offered);
}

TEST_F(OleClipboardTest, NullOrAnotherOwnerTakesTheObjectOff) {
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  // The count with the clipboard's reference in it. Both halves of the test start from this count,
  // so both expect held - 1 afterwards.
  ULONG held = data->RefCount();
  ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
  EXPECT_EQ(data->RefCount(), held - 1);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  EXPECT_TRUE(ClipboardFormats().empty());

  ASSERT_EQ(OleSetClipboard(data), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Emptying makes the window system tell the old owner that its contents are gone; that is where
  // the object is let go, without a call to OleSetClipboard.
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, WideBlock(u"other"));
  CloseClipboard();
  EXPECT_EQ(data->RefCount(), held - 1);
  EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
  EXPECT_EQ(data->calls.count(CF_UNICODETEXT), 0u) << "never rendered";
}

TEST_F(OleClipboardTest, ForeignDataIsCheckedBeforeUse) {
  // Six bytes, of which five are put on the clipboard: a, b and half of c, with no terminator.
  const char16_t unterminated[] = {u'a', u'b', u'c'};
  const char garbage[] = "not a compound file at all";
  // Put on the clipboard four bytes short, so a reader that trusts the format and not the size
  // would read past the end.
  METAFILEPICT half{};
  qv::win::ReplaceClipboardContents({{CF_UNICODETEXT, Block(unterminated, 5)},
                                     {kTrevoData, Block(garbage, sizeof garbage)},
                                     {CF_METAFILEPICT, Block(&half, sizeof half - 4)}});
  IDataObject *clip = nullptr;
  ASSERT_EQ(OleGetClipboard(&clip), S_OK);
  IEnumFORMATETC *e = nullptr;
  ASSERT_EQ(clip->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  std::vector<std::pair<UINT, DWORD>> listed;
  FORMATETC one;
  while (e->Next(1, &one, nullptr) == S_OK) listed.emplace_back(one.cfFormat, one.tymed);
  e->Release();
  ASSERT_GE(listed.size(), 3u);
  EXPECT_EQ(listed[0], std::make_pair(CF_UNICODETEXT, TYMED_HGLOBAL));
  EXPECT_EQ(listed[1], std::make_pair(kTrevoData, TYMED_HGLOBAL));
  EXPECT_EQ(listed[2], std::make_pair(CF_METAFILEPICT, TYMED_MFPICT));

  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(clip->GetData(&text, &m), S_OK);
  // Five bytes hold 5 / 2 = 2 whole units, hence "ab" with a terminator added.
  EXPECT_EQ(WideOf(m.hGlobal), u"ab") << "cut at the whole units and terminated";
  ReleaseStgMedium(&m);

  // The first two formats are present but their bytes do not pass as that kind, which gives
  // CLIPBRD_E_BAD_DATA. The last two ask for a format or an aspect that is not there, which gives
  // DV_E_FORMATETC.
  struct Case {
    FORMATETC f;
    HRESULT want;
  } cases[] = {
      {{static_cast<CLIPFORMAT>(kTrevoData), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE},
       CLIPBRD_E_BAD_DATA},
      {{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT}, CLIPBRD_E_BAD_DATA},
      {{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF}, DV_E_FORMATETC},
      {{CF_UNICODETEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
  };
  for (auto &c : cases) {
    STGMEDIUM out;
    // Filled with a non-zero pattern so that the null checks can hold only if GetData wrote the
    // fields.
    std::memset(&out, 0xCC, sizeof out);
    EXPECT_EQ(clip->GetData(&c.f, &out), c.want) << c.f.cfFormat;
    EXPECT_EQ(out.tymed, TYMED_NULL);
    EXPECT_EQ(out.pUnkForRelease, nullptr);
  }

  // GetDataHere fills the caller's block only when it is large enough.
  STGMEDIUM here{};
  here.tymed = TYMED_HGLOBAL;
  // "ab" and its terminator need 6 bytes, so 4 are too few and the 64 below are enough. After the
  // refusal the block is still the caller's to free.
  here.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
  EXPECT_EQ(clip->GetDataHere(&text, &here), STG_E_MEDIUMFULL);
  GlobalFree(here.hGlobal);
  here.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 64);
  EXPECT_EQ(clip->GetDataHere(&text, &here), S_OK);
  EXPECT_EQ(WideOf(here.hGlobal), u"ab");
  ReleaseStgMedium(&here);
  clip->Release();
}

// Counts its Release calls, as a medium's owner.
class Owner final : public qv::UnknownImpl<IUnknown> {};

TEST(ReleaseStgMedium, FreesEachKindOrLeavesItToTheOwner) {
  // The process id keeps test runs going on at the same time from sharing the file.
  std::string path = "/tmp/qv_medium_" + std::to_string(getpid());
  std::ofstream(path) << "x";
  std::u16string wpath(path.begin(), path.end());
  // The name is allocated with the COM task allocator because releasing a TYMED_FILE medium frees
  // it with that allocator.
  auto name = static_cast<LPOLESTR>(CoTaskMemAlloc((wpath.size() + 1) * 2));
  std::memcpy(name, wpath.c_str(), (wpath.size() + 1) * 2);

  IStream *stream = SHCreateMemStream(nullptr, 0);
  IStorage *storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(
                nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE,
                0, &storage),
            S_OK);
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
  HENHMETAFILE emf = SmallPicture();
  // The smallest metafile: its header and the end record.
  const WORD wmfBits[12] = {1, 9, 0x300, 12, 0, 0, 3, 0, 0, 3, 0, 0};
  HMETAFILE wmf = SetMetaFileBitsEx(sizeof wmfBits, reinterpret_cast<const BYTE *>(wmfBits));
  ASSERT_NE(wmf, nullptr);
  // The block holds a handle to the metafile, so this kind has two things to free: the metafile
  // and then the block around it.
  METAFILEPICT pict{MM_ANISOTROPIC, 100, 100, wmf};

  STGMEDIUM media[7] = {};
  media[0].tymed = TYMED_HGLOBAL;
  media[0].hGlobal = WideBlock(u"x");
  media[1].tymed = TYMED_FILE;
  media[1].lpszFileName = name;
  media[2].tymed = TYMED_ISTREAM;
  media[2].pstm = stream;
  media[3].tymed = TYMED_ISTORAGE;
  media[3].pstg = storage;
  media[4].tymed = TYMED_GDI;
  media[4].hBitmap = bitmap;
  media[5].tymed = TYMED_ENHMF;
  media[5].hEnhMetaFile = emf;
  media[6].tymed = TYMED_MFPICT;
  media[6].hMetaFilePict = Block(&pict, sizeof pict);
  for (auto &m : media) {
    ReleaseStgMedium(&m);
    EXPECT_EQ(m.tymed, TYMED_NULL);
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "the file is deleted";
  // GetObjectType answers 0 for a handle that no longer names an object, which shows that it was
  // deleted.
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  EXPECT_EQ(GetObjectType(emf), 0u);

  // With an owner only the owner is released; the block stays the owner's.
  auto *owner = new Owner;
  // A second reference, since the release below uses up the medium's. The count goes from 2 to 1
  // and the owner stays alive to be checked.
  owner->AddRef();
  STGMEDIUM owned{};
  owned.tymed = TYMED_HGLOBAL;
  owned.hGlobal = WideBlock(u"kept");
  owned.pUnkForRelease = owner;
  HGLOBAL block = owned.hGlobal;
  ReleaseStgMedium(&owned);
  EXPECT_EQ(owner->RefCount(), 1u);
  EXPECT_EQ(WideOf(block), u"kept");
  GlobalFree(block);
  owner->Release();
  ReleaseStgMedium(nullptr);
}

}  // namespace
