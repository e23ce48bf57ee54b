// The "ZOrderStream" of the settings storage: its bytes, and what the reader makes of
// streams written elsewhere.
#include <sstream>

#include "framework/vekids.h"
#include "platform/com/objbase.h"
#include "trevo/document/zorder.h"
#include "trevo/testing/doc_fixtures.h"

namespace trevotest {
namespace {

using Trevo::ZOrderEntry;

// Gives a test an empty compound file held in memory, so streams are written and read back without
// a disk file. Entries go in through WriteZOrderStream and come back either as raw bytes from
// Bytes or as parsed entries from the readers.
class ZOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureFramework();
    CComPtr<ILockBytes> bytes;
    // TRUE frees the memory with the last reference to the lock bytes. The local pointer ends with
    // SetUp, and the storage's own reference keeps the bytes alive for the rest of the test.
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(
                  bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage.p),
              S_OK);
  }
  // Reads the whole stream in chunks of 512 bytes until a read brings nothing. Streams of a
  // compound file must be opened with exclusive sharing, so the local pointer also has to go
  // before the same stream is opened again.
  std::string Bytes() {
    CComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(Trevo::kZOrderStreamName, nullptr,
                                  STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p),
              S_OK);
    std::string all;
    char chunk[512];
    ULONG got = 0;
    // EXPECT_EQ does not leave the function when the open fails, so the null test is what keeps
    // the loop from calling through an empty pointer; the result is then an empty string.
    while (stream && SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0)
      all.append(chunk, got);
    return all;
  }
  // Goes past the storage and feeds the parser directly, so that a test can hand it versions,
  // counts and cuts that the writer would not produce.
  static std::vector<ZOrderEntry> Read(const std::string &bytes) {
    return Trevo::ReadZOrderEntries(new std::stringbuf(bytes));
  }
  CComPtr<IStorage> storage;
};

// Takes the first n bytes of the value as they lie in memory, which is low byte first on a
// little-endian machine: Le(11, 2) gives 0B 00. n must not exceed the four bytes of a DWORD.
std::string Le(DWORD v, int n = 4) { return std::string(reinterpret_cast<const char *>(&v), n); }
std::string GuidBytes(const GUID &g) { return std::string(reinterpret_cast<const char *>(&g), 16); }

TEST_F(ZOrderTest, NoViewsWriteVersionOneAndCountZeroAfterTheHeader) {
  ASSERT_EQ(Trevo::WriteZOrderStream(storage, {}), S_OK);
  const std::string bytes = Bytes();
  // 24 is the 16-byte header, the version and the count, four bytes each. It is an ASSERT because
  // substr throws when its start lies beyond the end of the string.
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(16, 8), Le(1) + Le(0));
  EXPECT_TRUE(Trevo::ReadZOrderStream(storage).empty());
}

TEST_F(ZOrderTest, TwoViewsWriteTheirSpaceGuidNumberInstanceAndVisibility) {
  const DWORD trace = VEKIds::Framework_2();
  const DWORD channel = VEKIds::Channel_11();
  // An instance of -1 and a hidden view are included so that the sign and the zero visibility word
  // are both checked.
  const std::vector<ZOrderEntry> views = {{trace, -1, true}, {channel, 3, false}};
  ASSERT_EQ(Trevo::WriteZOrderStream(storage, views), S_OK);
  const std::string bytes = Bytes();
  // An entry takes 26 bytes: 16 of space GUID, 2 of number, 4 of instance and 4 of visibility.
  // With version and count in front, two entries make 8 + 52 = 60 bytes.
  const std::string expected = Le(1) + Le(2) + GuidBytes(GUID_VEKFrameworkSpace) +
                               Le(trace & 0xFFFF, 2) + Le(DWORD(-1)) + Le(1) +
                               GuidBytes(GUID_VEKChannelSpace) + Le(11, 2) + Le(3) + Le(0);
  ASSERT_GE(bytes.size(), 16 + expected.size());
  EXPECT_EQ(bytes.substr(16, expected.size()), expected);
  EXPECT_EQ(Trevo::ReadZOrderStream(storage), views);
}

TEST_F(ZOrderTest, TheReaderTakesVersionOneAndNegativesAndStopsAtAShortEntry) {
  const DWORD trace = VEKIds::Framework_2();
  ASSERT_EQ(Trevo::WriteZOrderStream(storage, {{trace, 0, true}, {trace, 1, false}}), S_OK);
  const std::string written = Bytes();
  // Works on a copy of the written bytes and exchanges just the four version bytes behind the
  // header, so the count and entries stay valid and the version alone decides the result.
  auto withVersion = [&](LONG version) {
    std::string b = written;
    b.replace(16, 4, Le(DWORD(version)));
    return b;
  };
  // 2 and 0 are turned down as a whole, while -1 below reads like 1: the version is treated as a
  // signed number.
  EXPECT_TRUE(Read(withVersion(2)).empty());
  EXPECT_TRUE(Read(withVersion(0)).empty());
  EXPECT_EQ(Read(withVersion(-1)).size(), 2u);
  EXPECT_EQ(Read(withVersion(1)).size(), 2u);

  // Data without tables: the header's table offsets zero, then version, count and the
  // entries, the last one cut short.
  std::string header = written.substr(0, 16);
  header.replace(8, 8, std::string(8, '\0'));
  // The first entry starts at 24, after the 16-byte header, the version and the count, and runs
  // for its 26 bytes.
  const std::string entry = written.substr(24, 26);
  // The count promises three entries but the third has 25 of its 26 bytes. The reader must keep
  // the two complete ones and drop the fragment.
  const std::string cut = header + Le(1) + Le(3) + entry + entry + entry.substr(0, 25);
  const std::vector<ZOrderEntry> read = Read(cut);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], (ZOrderEntry{trace, 0, true}));

  // A huge count over a short stream reads what is there and no more.
  const std::vector<ZOrderEntry> huge = Read(header + Le(1) + Le(0x80000000u - 1) + entry);
  // The count is 0x7FFFFFFF, the largest positive signed value. A reader that reserved room for
  // that many entries before reading would fail here.
  EXPECT_EQ(huge.size(), 1u);
  // Not a persistence stream at all.
  EXPECT_TRUE(Read("garbage").empty());
}

}  // namespace
}  // namespace trevotest

// ---------------------------------------------------------------------------------------
// The document's save and restore over its views' frame windows

#include "platform/kernel/showcmd.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/views/extensionview.h"

namespace trevotest {
namespace {

// A host whose answer about the main client window can be switched during a test, which is the
// condition SaveZOrder checks before it writes.
class ClientWindow : public trevotest::FakeHost {
 public:
  bool HasMainClientWindow() override { return has; }
  bool has = true;
};

// Runs SaveZOrder and SetZOrder of a real document against real frame windows. The fixture owns
// the views and frames it makes, and the root storage stands for the document's file.
class DocZOrderTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    Trevo::Host::Set(&services);
    // Window classes are registered per process and registering the same name again fails, so the
    // static keeps the first result for the later tests of this fixture.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"QvZOrderFrame";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    CComPtr<ILockBytes> bytes;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p), S_OK);
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, kRW | STGM_CREATE, 0, &root.p), S_OK);
  }
  // The views go first because they were built on the document and on their frames; the frames
  // follow, and the base fixture is torn down last.
  void TearDown() override {
    for (TrevoExtensionView *v : views) delete v;
    for (HWND h : frames) DestroyWindow(h);
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  // Makes a visible popup frame and a view bound to it. Both are recorded for TearDown, so a test
  // must not delete the returned view itself.
  TrevoExtensionView *View(DWORD viewClass, LONG instance) {
    HWND frame = CreateWindowExW(0, u"QvZOrderFrame", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    frames.push_back(frame);
    views.push_back(new TrevoExtensionView(*doc, viewClass, instance, frame));
    return views.back();
  }
  // Saves entries as the document's settings and restores them.
  void Restore(const std::vector<ZOrderEntry> &entries) {
    CComPtr<IStorage> settings;
    // STGM_CREATE replaces settings left by an earlier call, which lets one test restore several
    // times.
    ASSERT_EQ(root->CreateStorage(u"Settings", kRW | STGM_CREATE, 0, 0, &settings.p), S_OK);
    ASSERT_EQ(Trevo::WriteZOrderStream(settings, entries), S_OK);
    // The storage was opened for exclusive use. It has to be closed here, or the document could
    // not open the same element when SetZOrder reads it.
    settings.Release();
    doc->DataInfo()->SetStorage(root, false);
    doc->SetZOrder();
  }
  static constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  ClientWindow services;
  CComPtr<IStorage> root;
  std::vector<HWND> frames;
  std::vector<TrevoExtensionView *> views;
};

TEST_F(DocZOrderTest, SaveListsTheViewsOfTheSitesLeastRecentlyActivatedFirst) {
  const DWORD a = VEKIds::Framework_2(), b = VEKIds::Channel_11(), c = VEKIds::Channel_17();
  TrevoExtensionView *floating = View(c, 4);
  TrevoExtensionView *later = View(a, -1);
  TrevoExtensionView *earlier = View(b, 2);
  // Hiding the frame is what makes this view's entry come out with visible set to false.
  ShowWindow(earlier->FrameWindow(), SW_HIDE);
  View(a, 7);  // in no site: not listed
  // Each registers at the front of its list, the most recently activated place.
  FakeFrame frameSite(floating->FrameWindow());
  frameSite.view = floating;
  FakeChild earlierSite(earlier->FrameWindow());
  earlierSite.view = earlier;
  FakeChild laterSite(later->FrameWindow());
  laterSite.view = later;
  CComPtr<IStorage> settings;
  ASSERT_EQ(root->CreateStorage(u"Settings", kRW | STGM_CREATE, 0, 0, &settings.p), S_OK);
  // A null storage counts as success with nothing to do.
  EXPECT_EQ(doc->SaveZOrder(nullptr), S_OK);
  ASSERT_EQ(doc->SaveZOrder(settings), S_OK);
  // Of the two child sites, the one registered first is least recent and leads. The floating
  // frame's view comes last although its site registered before both.
  EXPECT_EQ(Trevo::ReadZOrderStream(settings),
            (std::vector<ZOrderEntry>{{b, 2, false}, {a, -1, true}, {c, 4, true}}));
  // Without the main frame's client window nothing is written and the save goes on.
  services.has = false;
  CComPtr<IStorage> windowless;
  ASSERT_EQ(root->CreateStorage(u"Windowless", kRW | STGM_CREATE, 0, 0, &windowless.p), S_OK);
  // S_FALSE is still a success code, so a caller testing with SUCCEEDED continues. The open below
  // proves that not even an empty stream was made.
  EXPECT_EQ(doc->SaveZOrder(windowless), S_FALSE);
  CComPtr<IStream> none;
  EXPECT_EQ(windowless->OpenStream(u"ZOrderStream", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                   &none.p),
            STG_E_FILENOTFOUND);
}

TEST_F(DocZOrderTest, VisibleEntriesAreRaisedInOrderButNotAMinimisedView) {
  const DWORD a = VEKIds::Framework_2(), b = VEKIds::Channel_11();
  TrevoExtensionView *first = View(a, 0);
  TrevoExtensionView *second = View(b, 0);
  TrevoExtensionView *small = View(b, 1);
  ShowWindow(small->FrameWindow(), SW_MINIMIZE);
  // The minimised view's entry comes last; an entry with no view is passed over.
  Restore({{a, 0, true}, {b, 0, true}, {b, 1, true}, {a, 7, true}});
  // Raising runs in list order, so the second view ends above the first. Had the minimised view
  // been raised as the third entry, its frame would be on top instead.
  EXPECT_EQ(GetTopWindow(nullptr), second->FrameWindow());
  // A later entry of the same view decides.
  Restore({{a, 0, true}, {b, 0, true}, {a, 0, true}});
  // The first view is raised, covered by the second and raised again by its repeated entry, so it
  // ends on top.
  EXPECT_EQ(GetTopWindow(nullptr), first->FrameWindow());
}

// Both entries say hidden, but the hidden state flag is set on one view alone. The other must stay
// visible, which shows that the entry by itself does not hide a window.
TEST_F(DocZOrderTest, HiddenEntriesHideViewsWhoseStateSaysHidden) {
  const DWORD a = VEKIds::Framework_2();
  TrevoExtensionView *keeps = View(a, 0);
  TrevoExtensionView *hides = View(a, 1);
  hides->SetStateFlags(TrevoExtensionView::kStateHidden);
  Restore({{a, 0, false}, {a, 1, false}});
  EXPECT_FALSE(keeps->IsHidden());
  EXPECT_TRUE(IsWindowVisible(keeps->FrameWindow()));
  EXPECT_TRUE(hides->IsHidden());
  EXPECT_FALSE(IsWindowVisible(hides->FrameWindow()));
}

}  // namespace
}  // namespace trevotest

namespace trevotest {
namespace {

// A stream that takes a number of bytes and then reports the disk full.
class FullStream final : public qv::ImmortalObject<IStream> {
 public:
  explicit FullStream(IStream *inner, ULONG room) : inner(inner), room(room) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IStream>(this, iid, out);
  }
  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *got) override { return inner->Read(pv, cb, got); }
  // Passes on what still fits and fails once something is cut off. With room for 10, a write of 16
  // stores 10 bytes, reports 10 and returns STG_E_MEDIUMFULL; room is then 0 and each later
  // non-empty write fails too.
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *put) override {
    const ULONG n = cb < room ? cb : room;
    room -= n;
    ULONG done = 0;
    if (n) inner->Write(pv, n, &done);
    if (put) *put = done;
    return n == cb ? S_OK : STG_E_MEDIUMFULL;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *at) override {
    return inner->Seek(move, origin, at);
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return inner->SetSize(size); }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD flags) override { return inner->Commit(flags); }
  STDMETHODIMP Revert() override { return inner->Revert(); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
  STDMETHODIMP Stat(STATSTG *st, DWORD flags) override { return inner->Stat(st, flags); }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }
  CComPtr<IStream> inner;
  ULONG room;
};

// A storage whose new streams are full streams; everything else goes to the real one.
class FullDiskStorage final : public qv::ImmortalObject<IStorage> {
 public:
  explicit FullDiskStorage(IStorage *inner, ULONG room) : inner(inner), room(room) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IStorage>(this, iid, out);
  }
  STDMETHODIMP CreateStream(const OLECHAR *name, DWORD mode, DWORD r1, DWORD r2,
                            IStream **out) override {
    CComPtr<IStream> real;
    // The real stream is created first, so an error of the real storage reaches the caller
    // unchanged and no wrapper is made.
    const HRESULT hr = inner->CreateStream(name, mode, r1, r2, &real.p);
    if (FAILED(hr)) return hr;
    // The storage owns the wrapper and the caller gets a plain pointer to it, so the storage must
    // outlive the stream's use. Another CreateStream call destroys the previous wrapper.
    stream = std::make_unique<FullStream>(real, room);
    *out = stream.get();
    return S_OK;
  }
  STDMETHODIMP OpenStream(const OLECHAR *name, void *r1, DWORD mode, DWORD r2,
                          IStream **out) override {
    return inner->OpenStream(name, r1, mode, r2, out);
  }
  STDMETHODIMP CreateStorage(const OLECHAR *n, DWORD m, DWORD a, DWORD b, IStorage **o) override {
    return inner->CreateStorage(n, m, a, b, o);
  }
  STDMETHODIMP OpenStorage(const OLECHAR *n, IStorage *p, DWORD m, SNB x, DWORD r,
                           IStorage **o) override {
    return inner->OpenStorage(n, p, m, x, r, o);
  }
  STDMETHODIMP CopyTo(DWORD, const IID *, SNB, IStorage *) override { return E_NOTIMPL; }
  STDMETHODIMP MoveElementTo(const OLECHAR *, IStorage *, const OLECHAR *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD flags) override { return inner->Commit(flags); }
  STDMETHODIMP Revert() override { return inner->Revert(); }
  STDMETHODIMP EnumElements(DWORD, void *, DWORD, IEnumSTATSTG **) override { return E_NOTIMPL; }
  STDMETHODIMP DestroyElement(const OLECHAR *name) override { return inner->DestroyElement(name); }
  STDMETHODIMP RenameElement(const OLECHAR *, const OLECHAR *) override { return E_NOTIMPL; }
  STDMETHODIMP SetElementTimes(const OLECHAR *, const FILETIME *, const FILETIME *,
                               const FILETIME *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetClass(REFCLSID) override { return E_NOTIMPL; }
  STDMETHODIMP SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *st, DWORD flags) override { return inner->Stat(st, flags); }
  CComPtr<IStorage> inner;
  ULONG room;
  std::unique_ptr<FullStream> stream;
};

TEST(ZOrderWrite, AWriteThatCannotFinishFailsWhole) {
  EnsureFramework();
  CComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p), S_OK);
  CComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                         0, &root.p),
            S_OK);
  // A hundred entries of 26 bytes with 24 bytes in front need at least 2624 bytes.
  const std::vector<ZOrderEntry> views(100, ZOrderEntry{VEKIds::Framework_2(), 1, true});
  // Room for the header and part of the entries; then room for everything.
  for (const auto [room, expected] : {std::pair<ULONG, HRESULT>{16 + 8 + 26 * 40, E_FAIL},
                                      std::pair<ULONG, HRESULT>{1u << 20, S_OK}}) {
    FullDiskStorage disk(root, room);
    // The stream reports STG_E_MEDIUMFULL, but the writer answers with its own E_FAIL. The room is
    // printed to tell which round failed.
    EXPECT_EQ(Trevo::WriteZOrderStream(&disk, views), expected) << room;
  }
}

}  // namespace
}  // namespace trevotest
