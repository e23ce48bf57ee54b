// A live data object (what a bound link holds): it renders the document's own data over the
// selection's range and follows the document's events until the document closes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/selection_fixtures.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"
#include "platform/ole/ole2.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/stderr_capture.h"
#include "platform/testing/win_testing.h"
#include "platform/win/desktopclipboard.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/tests/recordings.h"
#include "printing/clipboard/tests/testapp.h"
#include "printing/clipboard/textwriter.h"

namespace {

using namespace cliptest;
using namespace TrevoLib;

// A subject that hands each event to the observers attached (not counted).
class Subject final : public qv::ImmortalObject<ISubject> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  STDMETHODIMP Notify(DWORD id, void *args) override {
    for (IObserver *o : std::vector<IObserver *>(observers)) o->OnObserverEvent(this, id, args);
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *o) override {
    observers.push_back(o);
    return S_OK;
  }
  STDMETHODIMP Detach(IObserver *o) override {
    observers.erase(std::remove(observers.begin(), observers.end(), o), observers.end());
    return S_OK;
  }
  STDMETHODIMP AttachForEvent(IObserver *o, DWORD, DWORD) override { return Attach(o); }
  std::vector<IObserver *> observers;
};

// A document with a subject and a current selection.
class LiveDocument final : public acttest::AutoDocStub {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_ISubject) return subject.QueryInterface(iid, out);
    if (iid != IID_IUnknown && iid != IID_IAutoTrevoDoc) return E_NOINTERFACE;
    *out = static_cast<IAutoTrevoDoc *>(this);
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    if (selection) selection->AddRef();
    return selection ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *, IRecordData **out) override {
    *out = data;
    if (data) data->AddRef();
    return data ? S_OK : E_FAIL;
  }
  // Each answer a new settings object, so that a refresh shows.
  STDMETHODIMP DisplaySettingsFace(IUnknown **face) override {
    ++settingsAsked;
    *face = new SettingsObject();
    (*face)->AddRef();
    return S_OK;
  }
  STDMETHODIMP RefreshRunningObject() override {
    ++registered;
    return S_OK;
  }
  STDMETHODIMP GetFileMoniker(IUnknown **out) override {
    *out = file;
    if (file) file->AddRef();
    return file ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    *format = timeFormat;
    return S_OK;
  }
  class SettingsObject final : public IUnknown {
   public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      *out = iid == IID_IUnknown ? this : nullptr;
      if (!*out) return E_NOINTERFACE;
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG n = --refs;
      if (n == 0) delete this;
      return n;
    }
    ULONG refs = 0;
  };
  Subject subject;
  CComPtr<IAutoTrevoSelection> selection;
  IRecordData *data = nullptr;
  CComPtr<IMoniker> file;  // none: untitled
  LONG timeFormat = 0;
  int settingsAsked = 0;
  int registered = 0;
};

class Sink final : public qv::ImmortalObject<IAdviseSink> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAdviseSink>(this, iid, out);
  }
  STDMETHODIMP_(void) OnDataChange(FORMATETC *, STGMEDIUM *) override { ++changes; }
  STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
  STDMETHODIMP_(void) OnRename(IMoniker *moniker) override { renames.push_back(moniker); }
  STDMETHODIMP_(void) OnSave() override {}
  STDMETHODIMP_(void) OnClose() override { ++closes; }
  int changes = 0;
  int closes = 0;
  std::vector<CComPtr<IMoniker>> renames;
};

std::u16string DisplayName(IMoniker *moniker) {
  CComPtr<IBindCtx> context;
  CreateBindCtx(0, &context.p);
  LPOLESTR name = nullptr;
  if (!moniker || FAILED(moniker->GetDisplayName(context, nullptr, &name)) || !name) return u"";
  std::u16string text(name);
  CoTaskMemFree(name);
  return text;
}

std::vector<ULONG> Bits(const ZEL::Bitset &set) {
  std::vector<ULONG> bits;
  const ULONG last = set.FindLast();
  for (ULONG i = 0; i < last && last != ZEL::Bitset::kNone; ++i)
    if (set.GetBit(i)) bits.push_back(i);
  return bits;
}

CComPtr<IMoniker> FileMoniker(const char16_t *path) {
  CComPtr<IMoniker> m;
  CreateFileMoniker(path, &m.p);
  return m;
}

// A range selection of one channel: ticks [from, to) of the record.
CComPtr<IAutoTrevoSelection> Selected(LONG channel, LONG record, LONG from, LONG to) {
  CComPtr<IAutoTrevoSelection> s;
  s.Attach(new seltest::Selection());
  const double band[2] = {100.0, -100.0};
  s->AssignChannelRangeAndSelect(channel, band, VARIANT_TRUE);
  const TickPosition a{from, record}, b{to, record};
  s->SetRange(&a, &b);
  return s;
}

std::u16string Text(SelectedData *object) {
  FORMATETC f{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  if (object->GetData(&f, &m) != S_OK || !m.hGlobal) return u"(none)";
  std::u16string text(static_cast<const char16_t *>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return DataRows(text);
}

class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The document event ids come from the core library's id spaces.
    static const bool started = [] {
      VEK::LoadFramework();
      if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
      return true;
    }();
    (void)started;
    ASSERT_NE(VEKIds::Document_0(), VEKIds::Document_4());
    CoInitializeEx(nullptr, 0);
    data.Attach(MakeData({{{Ramp(6), Ramp(6, 10.0f)}}, {{Ramp(4, 50.0f), Ramp(4, 60.0f)}}}));
    document.data = data;
    document.selection = Selected(0, 0, 1, 3);
  }
  void TearDown() override { CoUninitialize(); }
  CComPtr<SelectedData> Live(bool linkToSelection, bool noOptionsDialog = true) {
    ChannelsDisplayInfo display;
    GatherChannelsDisplayInfo(data, nullptr, document.selection, display, nullptr, nullptr);
    CComPtr<SelectedData> object;
    object = new SelectedData(&document, data, document.selection, nullptr, display,
                              linkToSelection, noOptionsDialog);
    ClipboardDataCreator().AddRenderers(object);
    FORMATETC any{0, nullptr, DWORD(-1), -1, DWORD(-1)};
    DWORD cookie = 0;
    EXPECT_EQ(object->DAdvise(&any, ADVF_NODATA, &sink, &cookie), S_OK);
    return object;
  }
  ULONGLONG At(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }
  std::pair<ULONGLONG, ULONGLONG> Span(SelectedData *object) {
    ULONGLONG a = 0, b = 0;
    EXPECT_TRUE(object->GetSpan(&a, &b));
    return {a, b};
  }

  CComPtr<ZELData::TrevoMemData> data;
  LiveDocument document;
  Sink sink;
};

TEST_F(LiveTest, AnswersTheDataObjectFacesAndItsObserver) {
  CComPtr<SelectedData> object = Live(false);
  IVEKDataObject *face = object;
  void *observer = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IObserver, &observer), S_OK);
  static_cast<IUnknown *>(observer)->Release();
  qv::testing::ExpectFaces(face,
                           {QV_FACE(IUnknown, face), QV_FACE(IVEKDataObject, face),
                            QV_FACE(IDataObject, face),
                            QV_FACE(IOleObject, static_cast<IOleObject *>(object.p)),
                            QV_FACE(IObserver, observer)},
                           {&IID_IDocument});
}

TEST_F(LiveTest, BoundToTheSelectionItFollowsEachNewRangeAndItsChannels) {
  CComPtr<SelectedData> object = Live(true);
  EXPECT_TRUE(object->IsLive());
  ASSERT_EQ(document.subject.observers.size(), 1u);
  EXPECT_EQ(Span(object), std::make_pair(At(0, 1), At(0, 3)));
  EXPECT_EQ(Text(object), u"0\t0.0003125\n0.001\t0.000625\n");

  // The second channel over the second record: the rows, the display and the settings follow.
  document.selection = Selected(1, 1, 0, 2);
  IUnknown *settingsBefore = object->Settings();
  document.subject.Notify(VEKIds::Document_0(), nullptr);
  EXPECT_EQ(Span(object), std::make_pair(At(1, 0), At(1, 2)));
  EXPECT_NE(object->Settings(), settingsBefore);
  EXPECT_FALSE(object->DisplayInfo().Shown(0));
  EXPECT_TRUE(object->DisplayInfo().Shown(1));
  EXPECT_EQ(object->DisplayInfo().RangeOf(1), (ChannelsDisplayInfo::Range{100.0, -100.0}));
  EXPECT_EQ(sink.changes, 1);
  EXPECT_EQ(Text(object), u"0\t0.01875\n0.001\t0.0190625\n");

  // A single point is not followed.
  document.selection = Selected(0, 0, 4, 4);
  document.subject.Notify(VEKIds::Document_0(), nullptr);
  EXPECT_EQ(Span(object), std::make_pair(At(1, 0), At(1, 2)));
  EXPECT_EQ(sink.changes, 1);

  // Data and display-setting changes are announced.
  document.subject.Notify(VEKIds::Document_4(), nullptr);
  document.subject.Notify(VEKIds::Document_8(), nullptr);
  EXPECT_EQ(sink.changes, 3);
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

TEST_F(LiveTest, UnboundItKeepsItsRangeAndAfterTheDocumentClosesHearsNothing) {
  CComPtr<SelectedData> object = Live(false);
  document.selection = Selected(1, 1, 0, 2);
  document.subject.Notify(VEKIds::Document_0(), nullptr);
  EXPECT_EQ(Span(object), std::make_pair(At(0, 1), At(0, 3)));
  EXPECT_EQ(sink.changes, 0);

  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
  EXPECT_TRUE(document.subject.observers.empty());
  document.subject.Notify(VEKIds::Document_4(), nullptr);
  EXPECT_EQ(sink.changes, 0);
  // It still renders the data it was bound to; it has no copy to give as "TrevoData".
  EXPECT_EQ(Text(object), u"0\t0.0003125\n0.001\t0.000625\n");
  FORMATETC native{CLIPFORMAT(RegisterClipboardFormatW(ZELRenderer::kTrevoDataFormat)), nullptr,
                   DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM m{};
  ClipboardApp &app = TheApp();
  const int boxes = app.asked;
  EXPECT_EQ(object->GetData(&native, &m), E_FAIL);
  EXPECT_EQ(m.tymed, DWORD(TYMED_NULL));
  EXPECT_EQ(m.pstg, nullptr);
  // The user is told once the request has returned, by the next turn of the message loop.
  EXPECT_EQ(app.asked, boxes);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(app.asked, boxes + 1);
  EXPECT_EQ(app.text, u"Unable to render Quorvane Zarida data to IStorage") << "branded";
  EXPECT_EQ(app.style, UINT(MB_ICONEXCLAMATION));
  EXPECT_EQ(app.owner, HWND(0x4321)) << "the main window owns it";
}

// A comment at (record, tick) of the data; its list of one.
CComPtr<ITrevoComment> CommentAt(ZELData::TrevoMemData *data, DWORD record, LONG tick) {
  ULONGLONG at = ZELData::BlockPos(record, tick);
  return data->NewComment(ZEL::String(u"c"), 0, &at, 0,
                          CommentFlags::kOrdinary | CommentFlags::kNumbered);
}

// The live range is ticks [1, 3) of record 0: a comments event tells the sinks when one of
// its comments lies inside, or whatever it holds from 100 comments on; removals never.
TEST_F(LiveTest, ACommentsEventAnnouncesAChangeInsideTheRangeOrOfAHundredComments) {
  CComPtr<SelectedData> object = Live(false);
  CComPtr<ITrevoComment> inside = CommentAt(data, 0, 2), start = CommentAt(data, 0, 1),
                         end = CommentAt(data, 0, 3), later = CommentAt(data, 1, 2);
  ASSERT_TRUE(inside && start && end && later);
  const struct {
    size_t outside;             // copies of comments outside the range
    ITrevoComment *last;        // then this one, when given
    ULONG_PTR change;
    int announced;
  } cases[] = {
      {99, nullptr, 0, 0}, {100, nullptr, 0, 1},  {98, inside, 0, 1}, {98, inside, 2, 1},
      {98, inside, 1, 0},  {150, nullptr, 1, 0},  {0, start, 0, 1},   {0, end, 0, 0},
      {1, nullptr, 2, 0},
  };
  for (const auto &c : cases) {
    std::vector<ITrevoComment *> list;
    for (size_t i = 0; i < c.outside; ++i) list.push_back(i % 2 ? end.p : later.p);
    if (c.last) list.push_back(c.last);
    const ULONG_PTR args[3] = {ULONG_PTR(list.size()), ULONG_PTR(list.data()), c.change};
    sink.changes = 0;
    document.subject.Notify(VEKIds::Document_10(), const_cast<ULONG_PTR *>(args));
    EXPECT_EQ(sink.changes, c.announced) << list.size() << " change " << c.change;
  }
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

TEST_F(LiveTest, SettingsAndDataEventsRefreshTheSettingsAndAnnounceAChange) {
  // The second record starts later, so that the range's times name one place.
  RecordShape second{{Ramp(4, 50.0f), Ramp(4, 60.0f)}};
  second.startTime = 10;
  data.Attach(MakeData({{{Ramp(6), Ramp(6, 10.0f)}}, second}));
  document.data = data;
  CComPtr<SelectedData> object = Live(false);
  const int asked = document.settingsAsked;
  IUnknown *before = object->Settings();
  ASSERT_NE(before, nullptr);
  for (DWORD id : {VEKIds::Document_7(), VEKIds::Document_8(), VEKIds::Document_4()}) {
    sink.changes = 0;
    document.subject.Notify(id, nullptr);
    EXPECT_EQ(sink.changes, 1) << std::hex << id;
  }
  EXPECT_EQ(document.settingsAsked, asked + 3);
  EXPECT_NE(object->Settings(), before);
  // Unbound, the range is found again from its times: the same stretch of record 0.
  EXPECT_EQ(Span(object), std::make_pair(At(0, 1), At(0, 3)));
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
  EXPECT_EQ(object->Settings(), nullptr);
}

// A snapshot observes the document only for its closing and renaming; a renaming of either
// kind registers the document again and still fails for want of a moniker.
TEST_F(LiveTest, ASnapshotHearsOnlyTheClosingAndTheRenaming) {
  Sink copied;  // outlives the object that holds it
  CComPtr<SelectedData> snapshot;
  ASSERT_EQ(ClipboardDataCreator().Build(nullptr, &document, At(0, 1), At(0, 3), nullptr,
                                         nullptr, true, true, &snapshot.p),
            S_OK);
  CComPtr<SelectedData> live = Live(true);
  ASSERT_EQ(document.subject.observers.size(), 2u);
  EXPECT_TRUE(snapshot->IsObserving());
  const std::u16string rendered = Text(snapshot);
  EXPECT_EQ(rendered, u"0\t0.0003125\t0.0034375\n0.001\t0.000625\t0.00375\n");
  FORMATETC any{0, nullptr, DWORD(-1), -1, DWORD(-1)};
  DWORD cookie = 0;
  ASSERT_EQ(snapshot->DAdvise(&any, ADVF_NODATA, &copied, &cookie), S_OK);
  CComPtr<ITrevoComment> inside = CommentAt(data, 0, 2);
  ITrevoComment *list[1] = {inside};
  const ULONG_PTR comments[3] = {1, ULONG_PTR(list), 0};
  document.selection = Selected(1, 1, 0, 2);
  document.subject.Notify(VEKIds::Document_0(), nullptr);
  document.subject.Notify(VEKIds::Document_10(), const_cast<ULONG_PTR *>(comments));
  document.subject.Notify(VEKIds::Document_4(), nullptr);
  document.subject.Notify(VEKIds::Document_7(), nullptr);
  EXPECT_EQ(copied.changes, 0);
  EXPECT_EQ(sink.changes, 3);  // the live object heard the selection, data and settings

  document.subject.Notify(VEKIds::FrameworkDocumentEvent0, nullptr);
  document.subject.Notify(VEKIds::FrameworkDocumentEvent1, nullptr);
  EXPECT_EQ(document.registered, 4);  // two objects, two renamings

  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
  EXPECT_FALSE(snapshot->IsObserving());
  EXPECT_TRUE(document.subject.observers.empty());
  document.subject.Notify(VEKIds::FrameworkDocumentEvent0, nullptr);
  EXPECT_EQ(document.registered, 4);
  // Its copy still renders as it did.
  EXPECT_EQ(Text(snapshot), rendered);
}

TEST_F(LiveTest, TheObjectAnswersItsObserverFaceWithItsIdentity) {
  CComPtr<SelectedData> object = Live(true);
  CComPtr<IObserver> observer;
  ASSERT_EQ(object->QueryInterface(IID_IObserver, reinterpret_cast<void **>(&observer.p)), S_OK);
  CComPtr<IUnknown> a, b;
  observer->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a.p));
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b.p));
  EXPECT_EQ(a.p, b.p);
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

// The full moniker: the document's file moniker and the selection's item, with the clipboard
// options' channels and the link flag. A renaming tells the OLE sinks the new one; a closing
// tells them OnClose, after which no moniker can be made.
TEST_F(LiveTest, TheMonikerNamesTheSelectionUnderTheDocumentsFileAndFollowsRenamesAndTheClose) {
  Trevo::DataExportOptions &clipboard = Trevo::DataExportOptions::Clipboard();
  const Trevo::DataExportOptions saved = clipboard;
  clipboard = Trevo::DataExportOptions();
  clipboard.channels.SetBit(0, true);
  CComPtr<SelectedData> object = Live(true);
  CComPtr<IMoniker> moniker;
  EXPECT_EQ(object->GetMoniker(&moniker.p), E_FAIL) << "untitled: no moniker";
  EXPECT_EQ(moniker, nullptr);

  document.file = FileMoniker(u"/data/first.zeltvo");
  ASSERT_EQ(object->GetMoniker(&moniker.p), S_OK);
  const std::u16string item = u"!19700101T000000.001/19700101T000000.003C1R1ST1AS1SC1SS1CR0US0BS1";
  EXPECT_EQ(DisplayName(moniker), u"/data/first.zeltvo" + item);
  EXPECT_EQ(object->GetMoniker(nullptr), S_OK);

  DWORD cookie = 0;
  ASSERT_EQ(object->Advise(&sink, &cookie), S_OK);
  document.file = FileMoniker(u"/data/second.zeltvo");
  document.subject.Notify(VEKIds::FrameworkDocumentEvent1, nullptr);
  ASSERT_EQ(sink.renames.size(), 1u);
  EXPECT_EQ(DisplayName(sink.renames[0]), u"/data/second.zeltvo" + item);
  CComPtr<IMoniker> full;
  ASSERT_EQ(object->GetMoniker(0, OLEWHICHMK_OBJFULL, &full.p), S_OK);
  EXPECT_EQ(full.p, sink.renames[0].p);

  // Bound to the selection, a new selection is a new item.
  document.selection = Selected(1, 1, 0, 2);
  document.subject.Notify(VEKIds::Document_0(), nullptr);
  ASSERT_EQ(sink.renames.size(), 2u);
  EXPECT_EQ(DisplayName(sink.renames[1]),
            u"/data/second.zeltvo!19700101T000000/19700101T000000.002C2R1ST1AS1SC1SS1CR0US0BS1");
  EXPECT_EQ(Bits(clipboard.channels), (std::vector<ULONG>{1}));

  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
  EXPECT_EQ(sink.closes, 1);
  EXPECT_EQ(object->MakeMoniker(), E_FAIL);
  clipboard = saved;
}

// Universal time comes from bit 30 of the document's time format.
TEST_F(LiveTest, UniversalTimeFromTheDocumentsTimeFormat) {
  document.timeFormat = 0x40000003;
  CComPtr<SelectedData> object = Live(false);
  EXPECT_TRUE(object->UseUtc());
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
  document.timeFormat = 3;
  CComPtr<SelectedData> local = Live(false);
  EXPECT_FALSE(local->UseUtc());
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

TEST_F(LiveTest, TheLinkSourceFaceAnswersAsATable) {
  CComPtr<SelectedData> object = Live(false);
  // The faces in their order, each with the object's identity.
  CComPtr<IUnknown> identity;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p));
  for (REFIID iid : {IID_IDataObject, IID_IVEKDataObject, IID_IOleObject, IID_IObserver}) {
    CComPtr<IUnknown> face, back;
    ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void **>(&face.p)), S_OK);
    face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back.p));
    EXPECT_EQ(back.p, identity.p);
  }
  CComPtr<IOleObject> ole;
  ASSERT_EQ(object->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole.p)), S_OK);
  EXPECT_EQ(ole->SetClientSite(nullptr), E_NOTIMPL);
  EXPECT_EQ(ole->InitFromData(nullptr, FALSE, 0), E_NOTIMPL);
  EXPECT_EQ(ole->EnumVerbs(nullptr), E_NOTIMPL);
  EXPECT_EQ(ole->Update(), E_NOTIMPL);
  EXPECT_EQ(ole->EnumAdvise(nullptr), E_NOTIMPL);
  EXPECT_EQ(ole->DoVerb(0, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  DWORD status = 77;
  EXPECT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &status), OLE_S_USEREG);
  EXPECT_EQ(status, 77u);
  CLSID clsid{};
  EXPECT_EQ(ole->GetUserClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TrevoDocumentFile);
  EXPECT_EQ(ole->Unadvise(1), E_UNEXPECTED);
  CComPtr<IMoniker> none;
  EXPECT_EQ(ole->GetMoniker(0, OLEWHICHMK_CONTAINER, &none.p), E_FAIL);
  EXPECT_EQ(ole->GetMoniker(0, 9, &none.p), E_INVALIDARG);
  EXPECT_EQ(ole->SetMoniker(9, nullptr), E_INVALIDARG);

  // The container and relative monikers compose into the full one, told to the sinks.
  DWORD cookie = 0;
  ASSERT_EQ(ole->Advise(&sink, &cookie), S_OK);
  CComPtr<IMoniker> item;
  CreateItemMoniker(u"!", u"part", &item.p);
  EXPECT_EQ(ole->SetMoniker(OLEWHICHMK_OBJREL, item), S_OK);
  EXPECT_EQ(ole->GetMoniker(0, OLEWHICHMK_OBJFULL, &none.p), E_FAIL) << "no container yet";
  EXPECT_EQ(ole->SetMoniker(OLEWHICHMK_CONTAINER, FileMoniker(u"/data/c.zeltvo")), S_OK);
  CComPtr<IMoniker> full;
  ASSERT_EQ(ole->GetMoniker(0, OLEWHICHMK_OBJFULL, &full.p), S_OK);
  EXPECT_EQ(DisplayName(full), u"/data/c.zeltvo!part");
  ASSERT_EQ(sink.renames.size(), 2u);
  EXPECT_EQ(sink.renames[0], nullptr);
  EXPECT_EQ(sink.renames[1].p, full.p);
  EXPECT_EQ(ole->Close(0), S_OK);
  EXPECT_EQ(sink.closes, 1);
  EXPECT_EQ(ole->Unadvise(cookie), S_OK);
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

// The options step before text or a link: the channels offered are those with data in the
// selection, the dialog gets the branded caption and, for a link, the link flag; Cancel keeps
// the link setting and the remembered regional choice. A second request while the dialog is
// open shows none.
TEST_F(LiveTest, TheTextOptionsStepOffersTheSelectedChannelsAndKeepsTheChoiceOnOkOnly) {
  Trevo::DataExportOptions &clipboard = Trevo::DataExportOptions::Clipboard();
  const Trevo::DataExportOptions saved = clipboard;
  bool &remembered = Trevo::DataExportOptions::RememberedIgnoreRegionalSettings();
  remembered = false;
  CComPtr<SelectedData> object = Live(false, false);
  struct Seen {
    ZEL::String caption;
    std::vector<ULONG> channels;
    bool linkOffered = false;
    int calls = 0;
    bool nestedAnswer = false;
  } seen;
  int answer = IDOK;
  SetTextOptionsRunner([&](HWND, const ZEL::String &caption, const ChannelTitles &,
                           Trevo::DataExportOptions &options, bool *link) {
    ++seen.calls;
    seen.caption = caption;
    seen.channels = Bits(options.channels);
    seen.linkOffered = link != nullptr;
    seen.nestedAnswer = object->ShowTextOptions(nullptr, true);
    if (link) *link = true;
    options.ignoreRegionalSettings = true;
    return answer;
  });
  EXPECT_TRUE(object->ShowTextOptions(nullptr, true));
  EXPECT_EQ(seen.calls, 1) << "the nested request showed no dialog";
  EXPECT_TRUE(seen.nestedAnswer);
  EXPECT_EQ(seen.caption, u"Convert Quorvane Zarida Data to Text");
  EXPECT_EQ(seen.channels, (std::vector<ULONG>{0}));
  EXPECT_TRUE(seen.linkOffered);
  EXPECT_TRUE(object->LinkToSelection());
  EXPECT_TRUE(object->OptionsShown());
  EXPECT_TRUE(remembered);
  EXPECT_EQ(clipboard.channelLimit, 2);
  EXPECT_TRUE(object->DisplayInfo().Shown(0));
  EXPECT_FALSE(object->DisplayInfo().Shown(1));

  // Cancel, for text: no link flag; the link setting and the remembered choice stay.
  answer = IDCANCEL;
  remembered = false;
  EXPECT_FALSE(object->ShowTextOptions(nullptr, false));
  EXPECT_FALSE(seen.linkOffered);
  EXPECT_TRUE(object->LinkToSelection());
  EXPECT_FALSE(remembered);

  // A selection that names no channel (everything selected) offers every channel with data.
  answer = IDOK;
  CComPtr<SelectedData> all = Live(false, false);
  ASSERT_EQ(all->Selection()->DeselectChannel(0), S_OK);
  EXPECT_TRUE(all->ShowTextOptions(nullptr, false));
  EXPECT_EQ(seen.channels, (std::vector<ULONG>{0, 1}));

  // An object that shows no options never asks.
  CComPtr<SelectedData> quiet = Live(false, true);
  seen.calls = 0;
  EXPECT_TRUE(quiet->ShowTextOptions(nullptr, true));
  EXPECT_EQ(seen.calls, 0);
  EXPECT_TRUE(quiet->OptionsShown());
  SetTextOptionsRunner({});
  clipboard = saved;
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

// Text and link requests run the options step once per object, text without the link box and
// the link with it; a cancelled step renders an empty text or an empty link stream, else the
// stream holds the full moniker and the document's class.
TEST_F(LiveTest, TheRenderersRunTheOptionsStepOnceAndACancelRendersNothing) {
  Trevo::DataExportOptions &clipboard = Trevo::DataExportOptions::Clipboard();
  const Trevo::DataExportOptions saved = clipboard;
  document.file = FileMoniker(u"/data/first.zeltvo");
  std::vector<bool> asked;  // whether the link box was offered
  int answer = IDCANCEL;
  SetTextOptionsRunner([&](HWND, const ZEL::String &, const ChannelTitles &,
                           Trevo::DataExportOptions &, bool *link) {
    asked.push_back(link != nullptr);
    return answer;
  });
  auto text = [](SelectedData *object) {
    CComPtr<IVEKDataRenderer> renderer(new ZELRenderer::TrevoDataAsText(nullptr));
    STGMEDIUM medium{};
    renderer->Render(0, object, &medium);
    std::u16string out;
    if (medium.hGlobal) {
      out = static_cast<const char16_t *>(GlobalLock(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      GlobalFree(medium.hGlobal);
    }
    return out;
  };
  auto link = [](SelectedData *object) {
    CComPtr<IVEKDataRenderer> renderer(new ZELRenderer::TrevoDataAsLink(nullptr));
    STGMEDIUM medium{};
    renderer->Render(0, object, &medium);
    std::string bytes;
    if (!medium.pstm) return std::string("null");
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(medium.pstm, &memory);
    ULARGE_INTEGER size{};
    LARGE_INTEGER zero{};
    medium.pstm->Seek(zero, STREAM_SEEK_END, &size);
    bytes.assign(static_cast<const char *>(GlobalLock(memory)), size_t(size.QuadPart));
    GlobalUnlock(memory);
    medium.pstm->Release();
    return bytes;
  };

  CComPtr<SelectedData> copy = Live(false, false);
  EXPECT_EQ(text(copy), u"") << "cancelled";
  EXPECT_NE(text(copy), u"") << "asked once: the options stand";
  EXPECT_EQ(asked, (std::vector<bool>{false}));

  CComPtr<SelectedData> cancelled = Live(false, false);
  EXPECT_EQ(link(cancelled), "");
  answer = IDOK;
  CComPtr<SelectedData> linked = Live(false, false);
  const std::string bytes = link(linked);
  EXPECT_EQ(asked, (std::vector<bool>{false, true, true}));
  ASSERT_GT(bytes.size(), sizeof(CLSID));
  EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - sizeof(CLSID), &CLSID_TrevoDocumentFile,
                        sizeof(CLSID)),
            0);
  EXPECT_NE(bytes.find("first.zeltvo"), std::string::npos);
  {
    // The moniker reads back and is followed by exactly the class id.
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p), S_OK);
    ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CComPtr<IMoniker> back;
    ASSERT_EQ(OleLoadFromStream(stream, IID_IMoniker, reinterpret_cast<void **>(&back.p)), S_OK);
    ULARGE_INTEGER at{};
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    EXPECT_EQ(at.QuadPart + sizeof(CLSID), bytes.size());
    CComPtr<IMoniker> made;
    ASSERT_EQ(linked->GetMoniker(&made.p), S_OK);
    EXPECT_EQ(back->IsEqual(made), S_OK);
  }
  EXPECT_EQ(link(linked), bytes) << "no second step";
  EXPECT_EQ(asked.size(), 3u);
  SetTextOptionsRunner({});
  clipboard = saved;
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

// Data whose float enumerators let a hook run as each is made: once per channel and record.
// Another program's read (a clipboard manager reads every copy at once) never stops to ask:
// it gets the rows of the channels offered under the options in force, and the options are
// still asked on the first request the user makes inside the program.
TEST_F(LiveTest, AnotherProgramsReadGetsTheTextWithoutAskingTheOptions) {
  Trevo::DataExportOptions &clipboard = Trevo::DataExportOptions::Clipboard();
  const Trevo::DataExportOptions saved = clipboard;
  int asked = 0;
  SetTextOptionsRunner([&](HWND, const ZEL::String &, const ChannelTitles &,
                           Trevo::DataExportOptions &, bool *) {
    ++asked;
    return IDOK;
  });
  CComPtr<SelectedData> quiet = Live(false, true);
  const std::u16string expected = Text(quiet);
  ASSERT_NE(expected, u"(none)");

  CComPtr<SelectedData> copy = Live(false, false);
  {
    qv::win::DesktopClipboardRead desktop;
    EXPECT_EQ(Text(copy), expected);
    CComPtr<IVEKDataRenderer> link(new ZELRenderer::TrevoDataAsLink(nullptr));
    STGMEDIUM medium{};
    EXPECT_EQ(link->Render(0, copy, &medium), S_OK);
    ReleaseStgMedium(&medium);
  }
  EXPECT_EQ(asked, 0);
  CComPtr<SelectedData> pasted = Live(false, false);
  EXPECT_EQ(Text(pasted), expected);
  EXPECT_EQ(asked, 1) << "a read inside the program asks";
  SetTextOptionsRunner({});
  clipboard = saved;
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

class HookedData final : public ZELData::TrevoMemData {
 public:
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override {
    if (onEnum) onEnum();
    return TrevoMemData::MakeFloatEnum(kind, channel, start, endTick, scaling, out);
  }
  std::function<void()> onEnum;
};

using qv::testing::CaptureStderr;

// A copy long enough for the progress dialog: a click on its Cancel button (mouse input
// through the queue) ends the text with nothing rendered and one boot-log line.
TEST_F(LiveTest, ACancelInTheProgressDialogRendersNothingAndLogsOnce) {
  qv::testing::FakeTime time;
  CComPtr<HookedData> slow;
  slow.Attach(new HookedData);
  std::vector<RecordShape> shapes(64, RecordShape{{Ramp(64)}});
  AddRecords(slow, shapes);
  data = static_cast<ZELData::TrevoMemData *>(slow.p);
  document.data = data;
  CComPtr<IAutoTrevoSelection> selection;
  selection.Attach(new seltest::Selection());
  const double band[2] = {100.0, -100.0};
  selection->AssignChannelRangeAndSelect(0, band, VARIANT_TRUE);
  const TickPosition a{0, 0}, b{64, 63};
  selection->SetRange(&a, &b);
  document.selection = selection;
  CComPtr<SelectedData> object = Live(false);
  // The dialog's owner: a main window of this process.
  HWND main = CreateWindowExW(0, u"STATIC", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                              600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  TheApp().mainWindow = main;

  // Each record takes a tenth of a second; once the dialog shows, its Cancel button is
  // clicked.
  HWND dialog = nullptr;
  int records = 0;
  slow->onEnum = [&] {
    ++records;
    time.Advance(100, false);
    if (dialog || !(dialog = FindWindowW(nullptr, u"Formatting Data As Text"))) return;
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    RECT r{};
    GetClientRect(cancel, &r);
    const POINT middle{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, cancel, middle);
    qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, cancel, middle);
  };
  ASSERT_NE(VEK::GetBootLog(), nullptr);
  std::u16string rendered;
  const std::string log = CaptureStderr([&] { rendered = Text(object); });
  EXPECT_TRUE(rendered == u"(none)") << rendered.size() << " characters rendered";
  ASSERT_NE(dialog, nullptr) << "the dialog showed";
  EXPECT_LT(records, 16) << "the copy stopped soon after the click";
  std::vector<std::string> lines;
  std::istringstream split(log);
  for (std::string line; std::getline(split, line);)
    if (line.find("TrevoDataAsText::Render exception :") != std::string::npos)
      lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u) << log;
  EXPECT_TRUE(
      std::regex_search(lines[0], std::regex(R"(\d+\.\d{3}: TrevoDataAsText::Render exception :)")))
      << lines[0];
  EXPECT_FALSE(IsWindow(dialog)) << "the dialog went with the copy";
  slow->onEnum = nullptr;
  TheApp().mainWindow = HWND(0x4321);
  DestroyWindow(main);
}

// The link's object descriptor: the header, the user type when the class has one, then the
// item text of the range and the selection's channels.
TEST_F(LiveTest, TheDescriptorHoldsTheUserTypeWhenRegisteredAndTheItemText) {
  qv::testing::ScopedKernelFolders folders;
  document.file = FileMoniker(u"/data/first.zeltvo");
  CComPtr<SelectedData> object = Live(false);
  ZEL::String item;
  ASSERT_EQ(object->GetItemText(item), S_OK);
  const std::u16string source = item.ToStdWString();
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(source.find(u"R"), std::u16string::npos) << "no options";
  EXPECT_EQ(source.find(u"BS"), std::u16string::npos) << "no link flag";
  EXPECT_NE(source.find(u"C1"), std::u16string::npos) << "the selection's channel 0";

  auto render = [&] {
    CComPtr<IVEKDataRenderer> renderer(new ZELRenderer::TrevoDataAsLinkSrcDescriptor());
    STGMEDIUM medium{};
    renderer->Render(0, object, &medium);
    std::string bytes;
    if (!medium.hGlobal) return bytes;
    bytes.assign(static_cast<const char *>(GlobalLock(medium.hGlobal)),
                 GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    GlobalFree(medium.hGlobal);
    return bytes;
  };
  auto text = [](const std::string &bytes, size_t offset) {
    std::u16string t;
    for (size_t i = offset; i + 1 < bytes.size(); i += 2) {
      const char16_t c = char16_t(BYTE(bytes[i]) | BYTE(bytes[i + 1]) << 8);
      if (!c) break;
      t += c;
    }
    return t;
  };
  const struct {
    const char16_t *userType;  // registered, or null
    DWORD typeOffset, sourceOffset;
  } cases[] = {{nullptr, 0, 54}, {u"Quorvane Document", 52, 52 + 2 * 18}};
  for (const auto &c : cases) {
    if (c.userType)
      ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT,
                                u"CLSID\\{1B2662FA-C9B5-431C-9EB2-C403DB27FD8D}", nullptr, REG_SZ,
                                c.userType,
                                DWORD((std::char_traits<char16_t>::length(c.userType) + 1) * 2)),
                ERROR_SUCCESS);
    const std::string bytes = render();
    ASSERT_GE(bytes.size(), sizeof(OBJECTDESCRIPTOR));
    OBJECTDESCRIPTOR header;
    std::memcpy(&header, bytes.data(), sizeof header);
    EXPECT_EQ(header.cbSize, c.sourceOffset + 2 * (source.size() + 1));
    EXPECT_GE(bytes.size(), header.cbSize);
    EXPECT_EQ(header.clsid, CLSID_TrevoDocumentFile);
    EXPECT_EQ(header.dwDrawAspect, DWORD(DVASPECT_CONTENT));
    EXPECT_EQ(header.sizel.cx, 0);
    EXPECT_EQ(header.pointl.y, 0);
    EXPECT_EQ(header.dwStatus, 0x40u);
    EXPECT_EQ(header.dwFullUserTypeName, c.typeOffset);
    EXPECT_EQ(header.dwSrcOfCopy, c.sourceOffset);
    if (c.userType) EXPECT_EQ(text(bytes, 52), c.userType);
    EXPECT_EQ(text(bytes, c.sourceOffset), source);
  }
  document.subject.Notify(VEKIds::FrameworkDocumentEvent8, nullptr);
}

}  // namespace
