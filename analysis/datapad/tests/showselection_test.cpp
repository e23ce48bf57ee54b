// What a view is asked to show of a changed selection, and the walk over a document's views
// and sub-documents.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/datapad/multipleadd.h"
#include "analysis/datapad/showselection.h"
#include "data/testing/recording_builder.h"
#include "framework/testing/documentstub.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"

namespace {

// The record sits in the upper half, so comparing two packed values compares records before ticks:
// At(1, 0) is 0x100000000, which is greater than At(0, 99).
constexpr ULONGLONG At(DWORD record, DWORD tick) { return (ULONGLONG(record) << 32) | tick; }

// A view whose display face shows [first, last] and records what it is asked to show.
class FakeView final : public IDocView, public IDataDisplay {
 public:
  FakeView(ULONGLONG first, ULONGLONG last, bool display = true)
      : first(first), last(last), display(display) {}
  // Both bases bring their own IUnknown, so identity requests go to the IDocView side and the
  // display face needs its own cast. With display false the view refuses IID_IDataDisplay, which
  // stands for a view that cannot show data.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDocView || iid == IID_IView)
      *out = static_cast<IDocView *>(this);
    else if (iid == IID_IDataDisplay && display)
      *out = static_cast<IDataDisplay *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The counts are bookkeeping for the tests and delete nothing, because the views live on the
  // stack. refs starts at 1, so a caller that gives back what it took leaves it at 1.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  STDMETHODIMP GetTitle(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP CanClose(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP Close() override { return E_NOTIMPL; }
  STDMETHODIMP SetViewNumber(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewNumber(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewId(ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Activate() override { return E_NOTIMPL; }
  STDMETHODIMP GetViewClass(IViewClass **) override { return E_NOTIMPL; }
  STDMETHODIMP GetDocument(IDocument **) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12(IUnknown **) override { return E_NOTIMPL; }

  STDMETHODIMP GetNumChannels(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetShownRange(ULONGLONG *f, ULONGLONG *l) override {
    *f = first;
    *l = last;
    return S_OK;
  }
  // One call adds one element to each of the three lists, so equal indexes describe the same call.
  STDMETHODIMP ShowPosition(ULONGLONG position, const DataKindRecord *key, LONG flag) override {
    shown.push_back(position);
    keys.push_back(*key);
    flags.push_back(flag);
    return S_OK;
  }
  STDMETHODIMP ScrollToPosition(ULONGLONG, const DataKindRecord *, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetChannelLayout(DWORD, LONG, ChannelLayoutRecord *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Print(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(DWORD, LONG *) override { return E_NOTIMPL; }

  ULONGLONG first, last;
  bool display;
  int refs = 1;
  std::vector<ULONGLONG> shown;
  std::vector<DataKindRecord> keys;
  std::vector<LONG> flags;
};

// A one-pass enumerator over borrowed items.
template <class E, class I>
class ListEnum final : public E {
 public:
  // The items get no reference here, so they must outlive the enumerator.
  explicit ListEnum(std::vector<I *> items) : m_items(std::move(items)) {}
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  // FakeDocument makes these with new, so the object frees itself when the reference that m_refs
  // starts with is released.
  STDMETHODIMP_(ULONG) Release() override {
    if (--m_refs == 0) {
      delete this;
      return 0;
    }
    return ULONG(m_refs);
  }
  // Hands out one item a call, however many are asked for, with a reference the caller must
  // release. The end is S_FALSE with a count of 0; fetched may be null.
  STDMETHODIMP Next(ULONG, I **items, ULONG *fetched) override {
    if (m_next >= m_items.size()) {
      if (fetched) *fetched = 0;
      return S_FALSE;
    }
    items[0] = m_items[m_next++];
    items[0]->AddRef();
    if (fetched) *fetched = 1;
    return S_OK;
  }
  STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP Reset() override { return E_NOTIMPL; }
  STDMETHODIMP Clone(E **) override { return E_NOTIMPL; }

 private:
  std::vector<I *> m_items;
  size_t m_next = 0;
  int m_refs = 1;
};

// A document whose views and children a test fills in by hand. Each Enum call copies the list as
// it is then into a new enumerator, so repeated walks start from the first item.
class FakeDocument final : public fwtest::DocumentStubOf<> {
 public:
  std::vector<IDocView *> views;
  std::vector<IDocument *> children;
  STDMETHODIMP EnumViews(IEnumViews **out) override {
    *out = new ListEnum<IEnumViews, IDocView>(views);
    return S_OK;
  }
  STDMETHODIMP EnumDocuments(IEnumDocuments **out) override {
    *out = new ListEnum<IEnumDocuments, IDocument>(children);
    return S_OK;
  }
};

class ShowSelection : public ::testing::Test {
 protected:
  // Record 0 gets 100 ticks and record 1 gets 50, so tick 105 counted over the data falls on tick
  // 5 of record 1.
  void SetUp() override {
    datatesting::RecordingBuilder builder;
    datatesting::RecordShape first, second;
    first.channels = {{datatesting::Ramp(100)}};
    second.channels = {{datatesting::Ramp(50)}};
    builder.Add(first).Add(second);
    data.Attach(builder.Make());
  }
  // The flag and the key carry distinct values so that the checks can tell what reaches the view.
  // ShowSelectionInViews gives back one reference to data, so the tests that call it add one
  // beforehand.
  SelectionShowRequest Request(bool startChanged, bool endChanged, ULONGLONG start, ULONGLONG end) {
    SelectionShowRequest r;
    r.startChanged = startChanged;
    r.endChanged = endChanged;
    r.start = start;
    r.end = end;
    r.flag = 1;
    r.key = DataSpaceId{VEKIds::DataSpaceRecords, 7, 9};
    r.data = data.p;
    return r;
  }
  CComPtr<ZELData::TrevoMemData> data;
};

// With one end changed, that end is shown if it lies outside the range. With both changed the
// middle is shown, but not when an end is in sight: 2 to 10 against 20 to 80 gives (2 + 10) / 2 =
// 6, while 2 to 30 asks for nothing because 30 is visible. With neither changed nothing is asked.
TEST_F(ShowSelection, ChoosesTheChangedEndOrTheMiddleOfASelectionOutOfSight) {
  struct Case {
    const char *name;
    bool startChanged, endChanged;
    ULONGLONG start, end;
    ULONGLONG first, last;  // shown range
    std::vector<ULONGLONG> shown;
  };
  const std::vector<Case> cases = {
      {"start changed, out of sight",
       true,
       false,
       At(0, 5),
       At(0, 60),
       At(0, 20),
       At(0, 80),
       {At(0, 5)}},
      {"start changed, visible", true, false, At(0, 30), At(0, 90), At(0, 20), At(0, 80), {}},
      {"end changed, out of sight",
       false,
       true,
       At(0, 30),
       At(0, 90),
       At(0, 20),
       At(0, 80),
       {At(0, 90)}},
      {"end changed, visible", false, true, At(0, 5), At(0, 60), At(0, 20), At(0, 80), {}},
      {"both changed, apart", true, true, At(0, 2), At(0, 10), At(0, 20), At(0, 80), {At(0, 6)}},
      {"neither changed, covering", false, false, At(0, 2), At(0, 90), At(0, 20), At(0, 80), {}},
      {"both changed, one end in sight", true, true, At(0, 2), At(0, 30), At(0, 20), At(0, 80), {}},
      // Ticks 90 and 120 of the data: the middle, tick 105, is tick 5 of record 1.
      {"middle across records", true, true, At(0, 90), At(1, 20), At(0, 0), At(0, 10), {At(1, 5)}},
      // Records compare before ticks: (1, 0) lies after (0, 99).
      {"later record is after", true, false, At(1, 0), At(1, 4), At(0, 0), At(0, 99), {At(1, 0)}},
  };
  for (const Case &c : cases) {
    FakeView view(c.first, c.last);
    ShowSelectionInView(Request(c.startChanged, c.endChanged, c.start, c.end),
                        static_cast<IDocView *>(&view));
    // Comparing the whole list also catches a second request for the same position.
    EXPECT_EQ(view.shown, c.shown) << c.name;
    if (!view.shown.empty()) {
      EXPECT_EQ(view.keys[0], (DataKindRecord{VEKIds::DataSpaceRecords, 7})) << c.name;
      EXPECT_EQ(view.flags[0], 1) << c.name;
    }
  }
}

// Both halves use a start at tick 5 outside a shown range of 20 to 30, which would otherwise be
// shown, so the silence must come from the missing display face or the null data.
TEST_F(ShowSelection, NothingWithoutADisplayFaceOrRecordData) {
  FakeView plain(At(0, 20), At(0, 30), false);
  ShowSelectionInView(Request(true, false, At(0, 5), At(0, 6)), static_cast<IDocView *>(&plain));
  EXPECT_TRUE(plain.shown.empty());
  FakeView view(At(0, 20), At(0, 30));
  SelectionShowRequest none = Request(true, false, At(0, 5), At(0, 6));
  none.data = nullptr;
  ShowSelectionInView(none, static_cast<IDocView *>(&view));
  EXPECT_TRUE(view.shown.empty());
}

// Views hang on three levels: top and plain on the document, inner on its child, deep on the
// grandchild. The start at tick 10 is outside top's 50 to 60 and inner's 0 to 3 but inside deep's
// 0 to 99, so the range check must be made per view.
TEST_F(ShowSelection, WalksEveryViewOfEverySubDocumentAndReleasesTheData) {
  FakeView top(At(0, 50), At(0, 60)), plain(At(0, 0), At(0, 1), false), inner(At(0, 0), At(0, 3)),
      deep(At(0, 0), At(0, 99));
  FakeDocument document, child, grandchild;
  document.views = {&top, &plain};
  document.children = {&child};
  child.views = {&inner};
  child.children = {&grandchild};
  grandchild.views = {&deep};

  IRecordData *recordData = data.p;
  // This extra reference is the one ShowSelectionInViews will consume; without it the fixture's
  // own would be taken and the data released once too often.
  recordData->AddRef();
  // AddRef returns the new count, so subtracting 1 gives the count before the probe, and the
  // Release after it undoes the probe.
  const ULONG before = recordData->AddRef() - 1;
  recordData->Release();
  SelectionShowRequest request = Request(true, false, At(0, 10), At(0, 12));
  ShowSelectionInViews(&document, request);
  EXPECT_EQ(top.shown, std::vector<ULONGLONG>{At(0, 10)});
  EXPECT_TRUE(plain.shown.empty());
  EXPECT_EQ(inner.shown, std::vector<ULONGLONG>{At(0, 10)});
  EXPECT_TRUE(deep.shown.empty());  // the start is in sight there
  // The request's reference was consumed, and every copy's reference given back.
  const ULONG after = recordData->AddRef() - 1;
  recordData->Release();
  EXPECT_EQ(after, before - 1);
  // Every view and enumerator reference was given back.
  EXPECT_EQ(top.refs, 1);
  EXPECT_EQ(plain.refs, 1);
  EXPECT_EQ(deep.refs, 1);
}

// The reference travels with the request, so it must be given back even when there is no document
// to walk, or the data would leak.
TEST_F(ShowSelection, NoDocumentStillReleasesTheData) {
  IRecordData *recordData = data.p;
  recordData->AddRef();
  const ULONG before = recordData->AddRef() - 1;
  recordData->Release();
  ShowSelectionInViews(nullptr, Request(true, true, At(0, 1), At(0, 2)));
  const ULONG after = recordData->AddRef() - 1;
  recordData->Release();
  EXPECT_EQ(after, before - 1);
}

}  // namespace

// Uses a page-space key with flags 3 and expects both to arrive unchanged, with a ShowPosition
// flag of 0 where the selection requests above pass 1.
TEST_F(ShowSelection, APositionIsShownInEveryViewOfEverySubDocument) {
  FakeView top(At(0, 50), At(0, 60)), plain(At(0, 0), At(0, 1), false), inner(At(0, 0), At(0, 3)),
      deep(At(0, 10), At(0, 99));
  FakeDocument document, child, grandchild;
  document.views = {&top, &plain};
  document.children = {&child};
  child.views = {&inner};
  child.children = {&grandchild};
  grandchild.views = {&deep};
  Trevo::PositionShowRequest request;
  request.position = At(1, 10);
  request.key = DataSpaceId{VEKIds::DataSpacePages, 3, 0};
  Trevo::ShowPositionInViews(&document, request);
  // Every view with a display face is asked, whatever it shows already.
  for (FakeView *view : {&top, &inner, &deep}) {
    EXPECT_EQ(view->shown, std::vector<ULONGLONG>{At(1, 10)});
    ASSERT_EQ(view->keys.size(), 1u);
    EXPECT_EQ(view->keys[0].id, VEKIds::DataSpacePages);
    EXPECT_EQ(view->keys[0].flags, 3u);
    EXPECT_EQ(view->flags, std::vector<LONG>{0});
    EXPECT_EQ(view->refs, 1);
  }
  EXPECT_TRUE(plain.shown.empty());
  EXPECT_EQ(plain.refs, 1);
  Trevo::ShowPositionInViews(nullptr, request);  // nothing to walk
}

namespace {

// The document data of a multiple add's refresh: its selection, subject and document.
class RefreshedDocument final : public acttest::AutoDocStub, public ISubject {
 public:
  // IDocument is answered by the separate document member, which holds the views to walk. ISubject
  // is handed out without AddRef, which changes nothing because the count is fixed.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IDocument) return document.QueryInterface(iid, out);
    if (iid == IID_ISubject) {
      *out = static_cast<ISubject *>(this);
      return S_OK;
    }
    return qv::QueryInterfaceList<IAutoTrevoDoc>(static_cast<IAutoTrevoDoc *>(this), iid, out);
  }
  // Fixed counts: the object lives on the test's stack and must not delete itself.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // The raw pointer copied out of the CComPtr carries no reference, so one is added for the
  // caller. Without a selection the result is null and E_FAIL.
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    if (selection) selection->AddRef();
    return selection ? S_OK : E_FAIL;
  }
  // args is read as a DWORD; a null pointer is recorded as 0xFFFFFFFF so that it differs from a
  // real argument of 0.
  STDMETHODIMP Notify(DWORD id, void *args) override {
    events.push_back(id);
    arguments.push_back(args ? *static_cast<DWORD *>(args) : 0xFFFFFFFF);
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP Detach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return E_NOTIMPL; }
  FakeDocument document;
  CComPtr<COMTrevoSelection> selection;
  std::vector<DWORD> events, arguments;
};

}  // namespace

TEST_F(ShowSelection, ARefreshTellsTheObserversAndShowsTheSelectionsStartInEveryView) {
  FakeView view(At(0, 0), At(0, 5)), inner(At(1, 0), At(1, 9));
  RefreshedDocument doc;
  FakeDocument child;
  doc.document.views = {&view};
  doc.document.children = {&child};
  child.views = {&inner};
  Trevo::MultipleAddToDataPad runner(&doc);

  runner.Refresh();  // no selection: the event alone
  EXPECT_EQ(doc.events, std::vector<DWORD>{Trevo::kDataPadRefreshEvent});
  EXPECT_EQ(doc.arguments, std::vector<DWORD>{0});
  EXPECT_TRUE(view.shown.empty());

  doc.selection = new COMTrevoSelection();
  doc.selection->SetSelectionRange(1, 20, 1, 30);
  runner.Refresh();
  EXPECT_EQ(doc.events.size(), 2u);
  EXPECT_EQ(view.shown, std::vector<ULONGLONG>{At(1, 20)});  // the start, not the end
  EXPECT_EQ(inner.shown, std::vector<ULONGLONG>{At(1, 20)});
  ASSERT_EQ(view.keys.size(), 1u);
  EXPECT_EQ(view.keys[0].id, VEKIds::DataSpaceRecords);
  EXPECT_EQ(view.flags, std::vector<LONG>{0});
}
