// The data object as one COM object: its faces and their identity, construction, the last
// release, the operation interface's slots and the undo history's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "controls/edits/channeltitles.h"
#include "data/comments/commentiter.h"
#include "data/recording/channelnames.h"
#include "data/testing/recording_builder.h"
#include "data/units/unitname.h"
#include "framework/documents/documentagg.h"
#include "framework/views/placement.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/findmessage.h"
#include "messages/selection/selectionmessage.h"
#include "platform/testing/com_faces.h"
#include "platform/testing/com_stubs.h"
#include "trevo/document/commentlimits.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/document/devicefaces.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/selectionhistory.h"
#include "trevo/testing/docman_fixtures.h"
#include "trevo/testing/frame_fixtures.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/testing/records_fixture.h"
#include "trevodoccore/messagekeys.h"
#include "trevodoccore/testing/sampling_stub.h"

namespace {

using trevotest::Event;


// Looks up the document space by its GUID at each call, so the tests compose an expected id at run
// time instead of writing it as a constant. DocEvent(4) is the event that the comments here call
// Document+4.
DWORD DocEvent(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), n); }

// Pairs an interface id with a printable name, so that a failed check inside the nested loops says
// which face it came from.
struct Face {
  const char *name;
  IID iid;
};
// Stringizes and pastes the same token: DATA_FACE(IDocument) gives the name "IDocument" beside
// IID_IDocument, so a name cannot drift from its id. The macro is undefined right after the table.
#define DATA_FACE(I) \
  Face { #I, IID_##I }
// The identity test walks this table in pairs, so its 32 entries make 32 × 32 = 1024 comparisons.
// A face added to the data object is covered from and to the others once it has a line here.
const Face kFaces[] = {
    DATA_FACE(ITrevoData2),
    DATA_FACE(IRecordData),
    DATA_FACE(ICommentContainer),
    DATA_FACE(IRecordDataServices),
    DATA_FACE(ISetVirtualChans),
    DATA_FACE(IZELCalcVariablesAccess),
    DATA_FACE(IZELChannelInfo),
    DATA_FACE(ITrevoDataSink),
    DATA_FACE(ITrevoSetCalcData),
    DATA_FACE(ITrevoDataObservers),
    DATA_FACE(IEventCommentContainer),
    DATA_FACE(ISetTrevoData),
    DATA_FACE(IVimbeTriggerSettingsSink),
    DATA_FACE(IZELData),
    DATA_FACE(IZELDataSink),
    DATA_FACE(IAutoTrevoDoc),
    DATA_FACE(IFileDocumentInfo),
    DATA_FACE(IDataMarker2),
    DATA_FACE(IMessageInterceptor),
    DATA_FACE(IDocFormatInfo),
    DATA_FACE(IVEKCommandHandler),
    DATA_FACE(ILegacyDocAccess),
    DATA_FACE(IChannelTitleSource),
    DATA_FACE(IUndoHistory),
    DATA_FACE(IPersistStorageDocument),
    DATA_FACE(IDocument),
    DATA_FACE(IMessageHandler),
    DATA_FACE(IFileDocument),
    DATA_FACE(ICustomDocument),
    DATA_FACE(ICustomDocument2),
    DATA_FACE(IObserver),
    DATA_FACE(ISelectionHistory),
};
#undef DATA_FACE

// Answers a bare pointer and keeps no reference: the one QueryInterface added is dropped before
// returning. The result is therefore good for comparing, or for calling while something else holds
// the object. Because the count ends where it began, tests can check RefCount after many calls.
void *Ask(IUnknown *from, const IID &iid, HRESULT *hr = nullptr) {
  // Seeded with 1 rather than null, so that a refusal which leaves the out slot unwritten comes
  // back as 1 and fails the comparisons with nullptr.
  void *out = reinterpret_cast<void *>(1);
  const HRESULT r = from->QueryInterface(iid, &out);
  if (hr) *hr = r;
  if (SUCCEEDED(r)) static_cast<IUnknown *>(out)->Release();
  return out;
}

// Stands in as the application's subject and keeps the notifications it gets. The argument is
// stored as a number and is not followed, because for the "object gone" event it is the address of
// an object that no longer exists.
class Recorder : public fwtest::SubjectStub {
 public:
  STDMETHODIMP Notify(DWORD id, void *args) override {
    // Runs before the event is recorded, so a test can look at the state of other objects at the
    // very moment the notification arrives.
    if (onNotify) onNotify();
    events.push_back({id, {ULONG_PTR(args)}});
    return S_OK;
  }
  std::vector<Event> events;
  std::function<void()> onNotify;
};

class DataObjectTest : public ::testing::Test {
 protected:
  // Framework setup comes before any data object is made; fixtures derived from this one that
  // override SetUp have to call it first, as HistoryTest does.
  void SetUp() override { trevotest::EnsureFramework(); }
};

// Checks the COM identity rules on the whole set of faces: IUnknown asked of whichever face gives
// one pointer, and a face reached through another is the same pointer as when asked of the
// identity directly.
TEST_F(DataObjectTest, EveryFaceAnswersTheSameFacesAndIdentity) {
  DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
  // A new object starts with no reference, so the AddRef below has to come before the first query.
  // Ask adds one reference and drops it again; starting from 0 that would be the last release and
  // would delete the object.
  EXPECT_EQ(data->RefCount(), 0u);
  data->AddRef();
  IUnknown *identity = static_cast<IUnknown *>(Ask(data->Identity(), IID_IUnknown));
  // The class has many COM bases, each with its own IUnknown part, so the cast must name the base
  // it goes through. The object's identity is the one inside ITrevoData2.
  EXPECT_EQ(identity, static_cast<IUnknown *>(static_cast<ITrevoData2 *>(data)));
  EXPECT_EQ(Ask(identity, IID_ITrevoData2), identity);
  // Aliases: the dispatch face is IAutoTrevoDoc, the services the calculation face, the two
  // marker faces one.
  EXPECT_EQ(Ask(identity, IID_IDispatch), Ask(identity, IID_IAutoTrevoDoc));
  EXPECT_EQ(Ask(identity, IID_ITrevoDataServices), Ask(identity, IID_ITrevoSetCalcData));
  EXPECT_EQ(Ask(identity, IID_IDataMarker), Ask(identity, IID_IDataMarker2));
  EXPECT_EQ(Ask(identity, IID_IPersistStorageDocument),
            static_cast<void *>(static_cast<IPersistStorageDocument *>(data)));
  EXPECT_EQ(Ask(identity, IID_IAutoTrevoDoc), static_cast<void *>(data->AutoInterface()));
  for (const Face &from : kFaces) {
    HRESULT hr = E_FAIL;
    IUnknown *face = static_cast<IUnknown *>(Ask(identity, from.iid, &hr));
    ASSERT_EQ(hr, S_OK) << from.name;
    EXPECT_EQ(Ask(face, IID_IUnknown), identity) << from.name;
    for (const Face &to : kFaces)
      EXPECT_EQ(Ask(face, to.iid), Ask(identity, to.iid)) << from.name << " -> " << to.name;
    HRESULT missing = S_OK;
    // An id the object does not know has to give both E_NOINTERFACE and a null out pointer; Ask's
    // seed of 1 shows up here if the pointer is not cleared.
    EXPECT_EQ(Ask(face, qv::MakeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), &missing), nullptr);
    EXPECT_EQ(missing, E_NOINTERFACE) << from.name;
  }
  // Back at the test's own single reference: the queries above were balanced and none of the faces
  // kept or lost a count.
  EXPECT_EQ(data->RefCount(), 1u);
  data->Release();
}

// Uses the constructor that takes a flag word, which makes an object without a framework
// aggregate. The document face still has to work: it reports the failed forwarding, raises its
// events and can be closed.
TEST_F(DataObjectTest, DocumentFaceWithoutAnAggregate) {
  DocDataInfo *data = new DocDataInfo(0u);
  data->AddRef();
  std::vector<Event> heard;
  // The listener writes into a local vector by reference, which is why it is taken off again
  // before the object is released.
  data->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
    heard.push_back({id, args});
  });
  IDocument *doc = data->DocumentInterface();
  // No aggregate: the forwarded half fails, the event is still raised.
  EXPECT_EQ(doc->Activate(), E_FAIL);
  EXPECT_EQ(doc->SetActiveView(nullptr, 1, 2), E_FAIL);
  EXPECT_EQ(heard, (std::vector<Event>{{kEventDocumentActivated, {ULONG_PTR(doc)}},
                                       {kEventDocumentActivated, {ULONG_PTR(doc)}}}));
  HRESULT hr = S_OK;
  // ISubject is a face of the aggregate, so without one the object has to refuse it. The test
  // after next gets the same face from an object that has an aggregate.
  EXPECT_EQ(Ask(data->Identity(), IID_ISubject, &hr), nullptr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  // A class-made object has no application.
  IVEKApplication *app = reinterpret_cast<IVEKApplication *>(1);
  EXPECT_EQ(doc->GetApplication(&app), S_OK);
  EXPECT_EQ(app, nullptr);
  // The close through the face forgets the owner.
  ASSERT_NE(data->Document(), nullptr);
  // Closing does not delete the data object, since the test still holds its reference. It cuts the
  // link to the owning document, so code that calls Document() after a close must expect null.
  doc->Close();
  EXPECT_EQ(data->Document(), nullptr);
  data->SetEventListener(nullptr);
  data->Release();
}

// An observer of a subject through the framework's observer registry.
class EventLog : public fwtest::ObserverRecorder {
 public:
  // Reads the first word behind the argument pointer, unlike Recorder, which keeps the pointer
  // itself. An event raised without arguments is logged with 0, so the log cannot tell "no
  // argument" from "first argument 0".
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
    events.push_back({id, {args ? *static_cast<const ULONG_PTR *>(args) : 0}});
    return S_OK;
  }
  std::vector<Event> events;
};

// Follows an event along its two ways out of the object: to the listener set on the data object
// and, through the aggregate's subject, to an attached observer. Both have to hear the same events
// in the same order.
TEST_F(DataObjectTest, FrameworkAggregateAnswersItsFacesAndCarriesTheEvents) {
  // Documents of later tests are made as they would be without this registration.
  trevotest::AggregateRegistration restored;
  // Registered before the data object is built. The object made next then answers ISubject and
  // IDocumentSite, which belong to the aggregate and not to the object itself.
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(nullptr), S_OK);
  dmtest::App app;
  DocDataInfo *data = new DocDataInfo(nullptr, &app);
  data->AddRef();
  IUnknown *identity = data->Identity();
  // The aggregate's faces: their identity is the object's; its storage face is refused in
  // favour of the object's own.
  HRESULT hr = E_FAIL;
  auto *subject = static_cast<ISubject *>(Ask(identity, IID_ISubject, &hr));
  ASSERT_EQ(hr, S_OK);
  // A face that lives in another C++ object must still lead back to the outer identity, as COM
  // aggregation demands; otherwise two pointers to one document would compare as different
  // objects.
  EXPECT_EQ(Ask(subject, IID_IUnknown), identity);
  EXPECT_EQ(Ask(subject, IID_IPersistStorageDocument),
            static_cast<void *>(static_cast<IPersistStorageDocument *>(data)));
  EXPECT_EQ(Ask(subject, IID_ISelectionHistory), Ask(identity, IID_ISelectionHistory));
  EXPECT_EQ(Ask(identity, IID_IDocumentSite, &hr) != nullptr && hr == S_OK, true);

  EventLog log;
  ASSERT_EQ(subject->Attach(&log), S_OK);
  std::vector<Event> heard;
  data->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
    heard.push_back({id, args});
  });
  IDocument *doc = data->DocumentInterface();
  const ULONG_PTR face = ULONG_PTR(doc);
  doc->Activate();
  // The aggregate activates a top document whose active view is set, through the
  // document's own face: that activation raises the event too, before the setter's own.
  doc->SetActiveView(nullptr, 0, 0);
  // Three equal events: one from Activate and two from SetActiveView, the first of those being the
  // activation the aggregate starts and the second the setter's own.
  const std::vector<Event> activated(3, Event{kEventDocumentActivated, {face}});
  EXPECT_EQ(heard, activated);
  EXPECT_EQ(log.events, activated);
  // Any event of the object reaches the aggregate's subject.
  data->Fire(DocEvent(4));
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.events.back().id, DocEvent(4));
  // The observer is a local of this test, so it leaves the subject before the scope ends and
  // before the release of the object can raise further events.
  subject->Detach(&log);

  CComPtr<IVEKApplication> given;
  EXPECT_EQ(doc->GetApplication(&given.p), S_OK);
  EXPECT_EQ(given.p, static_cast<IVEKApplication *>(&app));
  // A null out pointer is accepted with S_OK here, whereas several getters of the operation
  // interface answer E_POINTER or E_INVALIDARG to the same thing.
  EXPECT_EQ(doc->GetApplication(nullptr), S_OK);
  given.Release();
  data->SetEventListener(nullptr);
  data->Release();
}

// An object made from the flag word has an owner document but no selection and no selection
// history. Slots that need them have to cope with that: the getter succeeds with nothing and the
// apply slot fails.
TEST_F(DataObjectTest, ClassMadeObjectIsBareAndGoesQuietly) {
  DocDataInfo *data = new DocDataInfo(0x40u);
  data->AddRef();
  EXPECT_TRUE(data->IsClassMade());
  EXPECT_NE(data->Document(), nullptr);
  HRESULT hr = S_OK;
  EXPECT_EQ(Ask(data->Identity(), IID_ISelectionHistory, &hr), nullptr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  CComPtr<IAutoTrevoSelection> selection;
  // S_OK comes together with a null pointer, so a caller has to test the pointer as well as the
  // result.
  EXPECT_EQ(data->AutoInterface()->GetSelection(&selection.p), S_OK);
  EXPECT_EQ(selection, nullptr);
  EXPECT_EQ(data->AutoInterface()->ApplySelectionMessage(nullptr), E_FAIL);
  CComPtr<IZELString> path;
  CComPtr<IFileDocumentInfo> info;
  data->QueryInterface(IID_IFileDocumentInfo, reinterpret_cast<void **>(&info.p));
  ASSERT_EQ(info->GetCreationPath(&path.p), S_OK);
  EXPECT_TRUE(ZEL::String::FromInterface(path).IsEmpty());
  // This pointer holds a reference on the data object, so it is let go first. Only then is the
  // test's reference the last one, and the Release below can answer 0.
  info.Release();
  EXPECT_EQ(data->Release(), 0u);
}

// The comments filter and the permission to change are reached by a C++ cross-cast from the
// identity, not by QueryInterface. That works as long as the object derives from
// CommentsViewDocument; no interface id stands behind it.
TEST_F(DataObjectTest, CommentsViewsFindTheFilterAndThePermissionInTheDocumentData) {
  DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
  data->AddRef();
  // The views reach it by a cast of the document data they are given.
  auto *doc = dynamic_cast<CommentsViewDocument *>(data->Identity());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->CommentsFilterText().IsEmpty());
  doc->SetCommentsFilterText(ZEL::String(u"drug"));
  EXPECT_EQ(std::u16string(doc->CommentsFilterText().c_str()), u"drug");
  EXPECT_TRUE(doc->PermitsChange());  // no controller: nothing samples
  trevotest::FakeController sampling;
  // PermitsChange follows the controller that is set: with the stub in its initial state changes
  // are allowed, and once its idle field is 0 they are not.
  data->SetSamplingController(&sampling);
  EXPECT_TRUE(doc->PermitsChange());
  sampling.idle = 0;
  EXPECT_FALSE(doc->PermitsChange());
  // The stub controller is a local, so it is taken out before the last release and the object's
  // destruction does not meet it.
  data->SetSamplingController(nullptr);
  data->Release();
}

// Pins the order of the final release: the object is destroyed first and the application is told
// afterwards. Whoever listens may use the address it gets as a token to compare, but may not call
// through it.
TEST_F(DataObjectTest, LastReleaseDeletesThenTellsTheApplicationWithTheFormerDocumentFace) {
  Recorder subject;
  dmtest::App app;
  app.subject = &subject;
  DocDataInfo *data = new DocDataInfo(nullptr, &app);
  data->AddRef();
  // Taken as a number while the object is alive, because after the last release there is no object
  // left to ask for its document face.
  const ULONG_PTR token = ULONG_PTR(data->DocumentInterface());
  CComPtr<IUnknown> marker;
  data->AutoInterface()->GetAspectMarker(&marker.p);
  ASSERT_TRUE(marker);
  // An extra reference is added and dropped first, to show that a release which is not the last
  // one sends no event.
  data->AddRef();
  EXPECT_EQ(data->Release(), 1u);
  EXPECT_TRUE(subject.events.empty());
  // The object is gone when the event comes: the marker holds only the test's reference.
  ULONG markerRefs = 0;
  // AddRef answers the new count. With the object gone, the marker has the test's reference plus
  // this one, so 2; if the data object still held its marker during the notification, the count
  // would be at least 3.
  subject.onNotify = [&] {
    markerRefs = marker->AddRef();
    marker->Release();
  };
  EXPECT_EQ(data->Release(), 0u);
  EXPECT_EQ(subject.events, (std::vector<Event>{{kEventDataObjectGone, {token}}}));
  EXPECT_EQ(markerRefs, 2u);
}

// The program's face handing out a unit library.
class UnitsApp final : public qv::ImmortalObject<ITrevoApplication> {
 public:
  // The library starts without a reference. Attach takes the pointer without counting it, and the
  // AddRef that follows gives the smart pointer the one reference it will release.
  UnitsApp() {
    library.Attach(new UnitLibrary(std::vector<IUnitName *>{}));
    library->AddRef();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ITrevoApplication>(this, iid, out);
  }
  // Hands out a counted reference, so the caller has to release the library it gets; the member
  // keeps its own.
  STDMETHODIMP GetUnitLibrary(DWORD, IUnitLibrary **out) override {
    *out = library;
    library->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **) override { return E_NOTIMPL; }
  STDMETHODIMP RunUnitsConversionDialog(HWND, UnitsConversionRequest *, IMessageHandler *,
                                         IUnknown *) override {
    return E_NOTIMPL;
  }
  CComPtr<IUnitLibrary> library;
};

// Drives ModifyUserUnits with adding and removing messages and counts what lands in the
// application's library. The answer is 1 in all the calls below, whether or not a unit changed, so
// the library has to be looked at to see the effect.
TEST_F(DataObjectTest, UserUnitRowsAddToAndRemoveFromTheApplicationsUnitLibrary) {
  UnitsApp units;
  dmtest::App app;
  DocDataInfo *data = new DocDataInfo(nullptr, &app);
  data->AddRef();
  // Makes a new message object at each call. Adding and removing mmHg thus use two different
  // objects with equal values, which is what makes the removal a comparison by value.
  const auto message = [](const char16_t *name, DWORD flag, DWORD prefix) {
    CComPtr<ModifyUnitsLibraryMsg> m;
    m.Attach(new ModifyUnitsLibraryMsg(0x1234, 0));
    m->AddRef();
    m->name = ZEL::String(name);
    m->unitFlag = flag;
    m->prefixIndex = prefix;
    return m;
  };
  // Starts from -1, so a GetCount that fails or writes nothing cannot pass for an empty library.
  const auto count = [&] {
    INT32 n = -1;
    units.library->GetCount(&n);
    return n;
  };
  // Without the program's face on the application nothing happens; the row is still taken.
  EXPECT_EQ(data->ModifyUserUnits(message(u"mmHg", 0, 8), true), 1);
  EXPECT_EQ(count(), 0);
  app.trevo = &units;
  EXPECT_EQ(data->ModifyUserUnits(message(u"mmHg", 0, 8), true), 1);
  EXPECT_EQ(data->ModifyUserUnits(message(u"V", 1, 8), true), 1);
  ASSERT_EQ(count(), 2);
  // Removing names the unit by its values, not by the object that was added.
  EXPECT_EQ(data->ModifyUserUnits(message(u"mmHg", 0, 8), false), 1);
  ASSERT_EQ(count(), 1);
  CComPtr<IUnitName> left;
  ASSERT_EQ(units.library->GetUnit(0, &left.p), S_OK);
  CComPtr<IZELString> text;
  left->GetText(false, &text.p);
  EXPECT_EQ(ZEL::String::FromInterface(text).ToUtf8(), "V");
  // Another message class is left alone.
  CComPtr<IMessage> other = trevotest::Make(VEKIds::FileSaveAsDialog);
  EXPECT_EQ(data->ModifyUserUnits(other, true), 1);
  EXPECT_EQ(count(), 1);
  data->Release();
}

// Hooks are asked in the order they were added, and the first one that answers nonzero stops the
// message. A hook is kept once: adding it again fails and leaves the count alone, as does removing
// one that is not in the list.
TEST_F(DataObjectTest, MessageHooksAreKeptOnceAndStopMessages) {
  class Hook : public qv::ImmortalObject<IMessageHook> {
   public:
    explicit Hook(BYTE answer) : answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IMessageHook>(this, iid, out);
    }
    STDMETHODIMP_(BYTE) StopsMessage(IMessage *) override {
      ++asked;
      return answer;
    }
    BYTE answer;
    int asked = 0;
  };
  DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
  data->AddRef();
  Hook pass(0), stop(1), later(0);
  IMessageInterceptor *hooks = data->InterceptorInterface();
  // Without hooks a message passes. The null message is enough here because the Hook class does
  // not look at what it is given.
  EXPECT_EQ(data->MessageMayPass(nullptr), 1);
  EXPECT_EQ(hooks->AddMessageHook(&pass), S_OK);
  EXPECT_EQ(hooks->AddMessageHook(&pass), E_FAIL);
  EXPECT_EQ(data->MessageHookCount(), 1u);
  EXPECT_EQ(data->MessageMayPass(nullptr), 1);
  // The list is now pass, stop, later. The scan asks pass, gets 1 from stop and ends, so later
  // stays at 0 calls; with stop removed the other two let the message through.
  hooks->AddMessageHook(&stop);
  hooks->AddMessageHook(&later);
  EXPECT_EQ(data->MessageMayPass(nullptr), 0);
  EXPECT_EQ(later.asked, 0);  // the scan ends at the first hook that stops
  EXPECT_EQ(hooks->RemoveMessageHook(&stop), S_OK);
  EXPECT_EQ(hooks->RemoveMessageHook(&stop), E_FAIL);
  EXPECT_EQ(data->MessageMayPass(nullptr), 1);
  EXPECT_EQ(data->MessageHookCount(), 2u);
  data->Release();
}

// ---------------------------------------------------------------------------------------
// The operation interface

class Scripted final : public Action {
 public:
  // The result and the "changed the data" flag are set separately, so a test can combine them
  // freely. The work is optional and stands for what the action does to the document.
  Scripted(HRESULT result, bool changes, std::function<void()> work = {})
      : result(result), changes(changes), work(std::move(work)) {}
  // Overrides Do itself rather than DoImpl, so the result and flag go out exactly as scripted. The
  // work runs before the flag is written, as an edit would happen before it is reported.
  STDMETHODIMP Do(VARIANT_BOOL *modified) override {
    if (work) work();
    if (modified) *modified = changes ? VARIANT_TRUE : VARIANT_FALSE;
    return result;
  }
  STDMETHODIMP Undo(VARIANT_BOOL *) override { return S_OK; }
  // The remaining overrides just fill in the base class's hooks. Do and Undo above do not call
  // DoImpl or UndoImpl.
  bool DoImpl(bool &) override { return true; }
  bool UndoImpl(bool &) override { return true; }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return {}; }
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 0;
    return S_OK;
  }
  HRESULT result;
  bool changes;
  std::function<void()> work;
};

// Records each display channel count it makes an action for; the actions do nothing.
class CountServices : public trevotest::FakeHost {
 public:
  // The count is recorded when the action is done, not when it is made, so an entry in the list
  // proves that the caller really executed the action. The action captures this host and must not
  // outlive it. The action is returned with a reference for the caller.
  HRESULT MakeSetNumDisplayChannels(DocDataInfo &, LONG count, IAction **action) override {
    *action = new Scripted(S_OK, false, [this, count] { done.push_back(count); });
    (*action)->AddRef();
    return S_OK;
  }
  std::vector<LONG> done;
};

// Gives the tests a document made by DocTest, its data object and the operation interface, with
// CountServices installed as the host so that display channel counts become recorded actions.
class AutoFaceTest : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // Installed after the base SetUp has made the document, so what happens while the document is
    // built does not go through this host.
    Trevo::Host::Set(&services);
    data = doc->DataInfo();
    face = data->AutoInterface();
  }
  void TearDown() override {
    // The usual host comes back before the document is taken down, so the teardown does not run
    // against the fixture's counting host.
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  CountServices services;
  DocDataInfo *data = nullptr;
  IAutoTrevoDoc *face = nullptr;
};

TEST_F(AutoFaceTest, DisplayChannelCountIsClampedAndRunAsAnAction) {
  // Values below 1 are raised to 1 and values above 64 lowered to 64: 0 and -5 give 1, 64 stays,
  // 65 gives 64, and 12 passes unchanged. The caller gets S_OK even when its number was altered.
  for (LONG asked : {0L, -5L, 64L, 65L, 12L}) EXPECT_EQ(face->SetNumDisplayChannels(asked), S_OK);
  EXPECT_EQ(services.done, (std::vector<LONG>{1, 1, 64, 64, 12}));
  EXPECT_TRUE(data->SettingsModified());
  services.done.clear();
  // Bit 30 sets the settings' count directly; without it the count runs as the action.
  EXPECT_EQ(face->SetNumChannels(0, 70), S_OK);
  EXPECT_EQ(services.done, (std::vector<LONG>{64}));
  // 0x60000000 has bits 29 and 30 set, so the count goes straight into the settings: they read 20
  // while the list of executed actions still has the one entry from the call before.
  EXPECT_EQ(face->SetNumChannels(0x60000000, 20), S_OK);
  EXPECT_EQ(data->NumDisplayChannels(), 20);
  EXPECT_EQ(services.done.size(), 1u);
}

// With no device to start, the exact result is left open. What counts is that the slot is
// implemented and that a failed start leaves no empty block behind in the recording.
TEST_F(AutoFaceTest, StartSamplingRunsTheSamplingActionAndWithoutADeviceAddsNothing) {
  const auto blocks = data->BlockCount();
  const HRESULT hr = face->StartSampling(2, 0);
  EXPECT_NE(hr, E_NOTIMPL);
  EXPECT_EQ(data->BlockCount(), blocks);
}

// The core's slots answer through the data object's face as through the core's own.
TEST_F(AutoFaceTest, TheCoreDocumentsSlotsAnswerThroughTheFace) {
  // The core document has an operation interface of its own, a different pointer from the data
  // object's. The test checks that both give the same answers and that the two lead to one COM
  // identity.
  IAutoTrevoDoc *core = data->CoreAutomationInterface();
  ASSERT_NE(core, face);
  CComPtr<IZELString> number, coreNumber;
  ASSERT_EQ(face->GetDocumentNumberText(&number.p), S_OK);
  ASSERT_EQ(core->GetDocumentNumberText(&coreNumber.p), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(number).ToUtf8(), std::to_string(data->DocumentNumber()));
  EXPECT_EQ(ZEL::String::FromInterface(number), ZEL::String::FromInterface(coreNumber));
  // No device and no hardware: the settings cannot go.
  EXPECT_EQ(face->SendSettingsToHardware(0, 0), TrevoDocCore::kErrNoHardware);
  // After the refused send the state still carries the "not sent" bit, so the settings remain
  // marked as something the hardware has not received.
  EXPECT_NE(data->HardwareState() & TrevoDocCore::kHardwareNotSent, 0u);
  // The core's face leads back to the data object's identity and face.
  CComPtr<IUnknown> identity;
  ASSERT_EQ(core->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p)), S_OK);
  CComPtr<IUnknown> own;
  ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&own.p)), S_OK);
  // Interface pointers of one object may differ, so sameness is judged by comparing the IUnknown
  // pointers, as COM prescribes.
  EXPECT_EQ(identity.p, own.p);
}

// Data and settings each have a channel count. This document has no records, so the data say 0;
// after the settings are given 17, the maximum slot answers the larger of the two.
TEST_F(AutoFaceTest, ChannelCountsTakeTheLargestSource) {
  LONG n = -1;
  EXPECT_EQ(face->GetNumDataChannels(&n), S_OK);
  EXPECT_EQ(n, 0);
  data->SetNumDisplayChannels(17);  // only the settings know the channels
  EXPECT_EQ(face->GetNumChannelsMax(&n), S_OK);
  EXPECT_EQ(n, 17);
  EXPECT_EQ(face->GetNumDisplayChannels(&n), S_OK);
  EXPECT_EQ(n, 17);
  EXPECT_EQ(face->GetNumChannelsMax(nullptr), E_POINTER);
  // The channel-title face answers the data's count and the data itself.
  CComPtr<IChannelTitleSource> titles;
  data->QueryInterface(IID_IChannelTitleSource, reinterpret_cast<void **>(&titles.p));
  ASSERT_TRUE(titles);
  // The title face reports the data's count, which is still 0, not the 17 of the settings. Code
  // that lists channel titles through it sees no channels until there are records.
  EXPECT_EQ(titles->GetChannelCount(&n), S_OK);
  EXPECT_EQ(n, 0);
  CComPtr<ITrevoData2> trevoData;
  EXPECT_EQ(titles->GetData(&trevoData.p), S_OK);
  EXPECT_EQ(static_cast<IUnknown *>(trevoData.p), data->Identity());
}

// One marker lies behind the operation interface, the data object's marker face and the marker
// message. The test places it through one and reads it through another.
TEST_F(AutoFaceTest, MarkerSlotsShareTheAspectMarker) {
  LONG channel = 5;
  ULONGLONG position = 9;
  // For an unplaced marker this slot succeeds and writes channel -1 and position 0. The marker
  // face below answers E_FAIL in the same state, so the two have to be checked in different ways.
  EXPECT_EQ(face->GetMarkerPosition(&channel, &position), S_OK);
  EXPECT_EQ(channel, -1);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(face->GetMarkerPosition(nullptr, &position), E_INVALIDARG);
  EXPECT_EQ(face->GetMarkerPosition(&channel, nullptr), E_INVALIDARG);

  IDataMarker2 *marker = data->MarkerInterface();
  ULONGLONG at = 0;
  LONG on = 0;
  EXPECT_EQ(marker->GetPosition(&at, &on), E_FAIL);
  DataKindRecord kind{1, 2};
  EXPECT_EQ(marker->GetDataReference(&kind), S_OK);
  EXPECT_EQ(kind, kMainDataKind);

  const DataKindRecord pages{VEKIds::DataSpacePages, 0};
  // SetMarker takes channel 3 although this document holds no data; the check against the data
  // belongs to SetMarkerRecord further down. The two halves of the position differ (2 and 0x10),
  // so a value cut to 32 bits or with its halves swapped would not compare equal.
  EXPECT_EQ(face->SetMarker(3, 0x0000000200000010ull, &pages), S_OK);
  TMarkerInfo record{};
  EXPECT_EQ(face->GetMarkerRecord(&record), S_OK);
  EXPECT_EQ(record.channel, 3);
  EXPECT_EQ(record.position, 0x0000000200000010ull);
  EXPECT_NE(record.valid, 0);
  EXPECT_EQ(record.kind, pages);
  EXPECT_EQ(marker->GetPosition(&at, &on), S_OK);
  EXPECT_EQ(at, 0x0000000200000010ull);
  EXPECT_EQ(on, 3);
  // A null kind means the main data kind. It also replaces the page kind of the earlier call,
  // which does not linger in the record.
  EXPECT_EQ(face->SetMarker(4, 7, nullptr), S_OK);
  face->GetMarkerRecord(&record);
  EXPECT_EQ(record.kind, kMainDataKind);

  // The record is copied, then sent as a marker message, which the document checks against
  // its data: channel 11 has none there, so the marker is taken back.
  record.channel = 11;
  ASSERT_NE(record.valid, 0);
  // S_FALSE tells that the record was taken but the marker did not stay placed. The channel
  // remains 11 in the record with valid at 0, so a reader has to look at valid before using the
  // channel or the position.
  EXPECT_EQ(face->SetMarkerRecord(&record), S_FALSE);
  face->GetMarkerRecord(&record);
  EXPECT_EQ(record.channel, 11);
  EXPECT_EQ(record.valid, 0);
  EXPECT_EQ(marker->GetPosition(&at, &on), E_FAIL);
  EXPECT_EQ(face->SetMarkerRecord(nullptr), E_INVALIDARG);
  EXPECT_EQ(face->GetMarkerRecord(nullptr), E_INVALIDARG);
}

TEST_F(AutoFaceTest, TheAspectMarkerAnswersBothMarkerFacesWithItself) {
  CComPtr<IUnknown> object;
  ASSERT_EQ(face->GetAspectMarker(&object.p), S_OK);
  // Both marker interfaces are answered with one pointer, which is also the object's IUnknown; a
  // caller that knows just the older interface calls into the same object.
  void *newer = Ask(object, IID_IDataMarker2), *older = Ask(object, IID_IDataMarker);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(newer, older);
  EXPECT_EQ(Ask(object, IID_IUnknown), newer);
  auto *marker = static_cast<IDataMarker2 *>(newer);
  qv::testing::ExpectFaces(marker,
                           {QV_FACE(IUnknown, marker), QV_FACE(IDataMarker2, marker),
                            QV_FACE(IDataMarker, marker)},
                           {&IID_IDocument});
  EXPECT_EQ(marker->Unimplemented(), E_NOTIMPL);
  ULONGLONG at = 0;
  LONG on = 0;
  SHORT value = 1;
  // The position call fails while the marker is unplaced, yet it writes its out values:
  // kNoPosition and channel 0. Channel 0 is a real channel number elsewhere, so the result has to
  // be checked rather than the channel.
  EXPECT_EQ(marker->GetPosition(&at, &on), E_FAIL);
  EXPECT_EQ(at, kNoPosition);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(marker->GetValue(&value), E_FAIL);
  EXPECT_EQ(marker->Size().cx, 0);

  // Placed by the document: the marker object and the data object's face agree.
  EXPECT_EQ(face->SetMarker(2, 0x0000000100000040ull, nullptr), S_OK);
  EXPECT_EQ(marker->GetPosition(&at, &on), S_OK);
  EXPECT_EQ(at, 0x0000000100000040ull);
  EXPECT_EQ(on, 2);
  IDataMarker *dataFace = data->MarkerInterface();
  ULONGLONG dataAt = 0;
  LONG dataOn = 0;
  EXPECT_EQ(dataFace->GetPosition(&dataAt, &dataOn), S_OK);
  EXPECT_EQ(dataAt, at);
  EXPECT_EQ(dataOn, on);
  // Compares the two faces with each other instead of with a fixed result, since what matters is
  // that they agree.
  EXPECT_EQ(dataFace->GetValue(&value), marker->GetValue(&value));
  EXPECT_EQ(dataFace->Unimplemented(), E_NOTIMPL);
}

TEST_F(AutoFaceTest, DataKindsAndRecordData) {
  CComPtr<IRecordData> records;
  EXPECT_EQ(face->GetRecordDataOfKind(0, &kMainDataKind, &records.p), S_OK);
  EXPECT_EQ(static_cast<void *>(records.p), static_cast<void *>(static_cast<IRecordData *>(data)));
  // A made-up address that is compared but not used. It shows that this slot leaves the out
  // pointer as it was when it fails, so a caller must not take a non-null pointer for success.
  IRecordData *untouched = reinterpret_cast<IRecordData *>(0x10);
  const DataKindRecord pages{VEKIds::DataSpacePages, 0};
  EXPECT_EQ(face->GetRecordDataOfKind(0, &pages, &untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<IRecordData *>(0x10));
  EXPECT_EQ(face->GetRecordDataOfKind(0, nullptr, &untouched), E_INVALIDARG);

  DataKindRecord kind{};
  const DWORD pageId = VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpaceE5FDDFDD), 0);
  EXPECT_EQ(face->GetDataKindOfId(pageId, &kind), S_OK);
  EXPECT_EQ(kind, pages);
  // The id following the page id names no other kind. The answer is S_FALSE, but the out value is
  // still written, with the main data kind, so a caller that ignores the result works on the
  // recording.
  EXPECT_EQ(face->GetDataKindOfId(pageId + 1, &kind), S_FALSE);
  EXPECT_EQ(kind, kMainDataKind);
  EXPECT_EQ(face->GetDataKindOfId(pageId, nullptr), E_INVALIDARG);
}

TEST_F(AutoFaceTest, TimeFormatAndOwnerFlags) {
  // Drops the events raised while the fixture was set up, so the list compared below holds just
  // what SetTimeFormat raises.
  events.clear();
  // S_FALSE is no refusal here: the format is stored, the event is raised and the settings count
  // as modified. Callers should test it with SUCCEEDED rather than compare with S_OK.
  EXPECT_EQ(face->SetTimeFormat(5), S_FALSE);  // answers 1
  LONG format = 0;
  face->GetTimeFormat(&format);
  EXPECT_EQ(format, 5);
  EXPECT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(2)}));
  EXPECT_TRUE(data->SettingsModified());

  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(face->GetCloseWithLastView(&on), S_OK);
  EXPECT_EQ(on, VARIANT_TRUE);  // the owner starts with 1
  face->SetCloseWithLastView(VARIANT_FALSE);
  EXPECT_FALSE(doc->CloseWithLastView());
  face->SetSaveWithoutPrompt(VARIANT_TRUE);
  EXPECT_TRUE(doc->NoSavePrompt());
  // Starts at 1, so the expected 0 proves that the slot wrote its answer.
  DWORD flags = 1;
  EXPECT_EQ(face->GetStateFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0u);
}

// The selection shim stands for the document's own selection; the Find dialog's slot checks
// its arguments first.
TEST_F(AutoFaceTest, TheSelectionShimAndTheFindDialogsArgumentCheck) {
  CComPtr<IUnknown> out;
  EXPECT_EQ(face->GetSelectionShim(&out.p), S_OK);
  CComPtr<IAutoTrevoSelection> shim;
  ASSERT_TRUE(out);
  EXPECT_EQ(out->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&shim.p)), S_OK);
  CComPtr<IAutoTrevoSelection> own;
  face->GetSelection(&own.p);
  // The shim is an object of its own that also answers the selection interface. Code that compares
  // pointers to find out whether it has the document's selection would not recognise it.
  EXPECT_NE(shim.p, own.p) << "the shim, not the selection itself";
  EXPECT_EQ(face->RunFindDialog(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(face->MoveComment(0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(face->SetUnitsOfChannelEx(0, 0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(face->IsSampling(0, nullptr, 0), E_INVALIDARG);
  ITypeInfo *info = nullptr;
  // There is a single type description, at index 0. Index 1 gets the standard automation error for
  // a bad index, and a null out pointer at index 0 gets E_POINTER.
  EXPECT_EQ(face->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
  EXPECT_EQ(face->GetTypeInfo(0, 0, nullptr), E_POINTER);
}

// ---------------------------------------------------------------------------------------
// The storage face's modified flag and the undo history's hooks

TEST_F(AutoFaceTest, SetModifiedSetsTheThreeStoresTogether) {
  VARIANT_BOOL modified = VARIANT_TRUE;
  // The answer comes twice, as S_OK or S_FALSE in the manner of IsDirty in COM storage and as a
  // VARIANT_BOOL. Both forms have to agree.
  EXPECT_EQ(data->IsModified(&modified), S_FALSE);
  EXPECT_EQ(modified, VARIANT_FALSE);
  data->SetDirty(true);
  EXPECT_EQ(data->IsModified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_TRUE);
  EXPECT_EQ(data->StateFlags() & kStateModified, kStateModified);
  // The settings are marked separately first, so that the following SetDirty(false) has something
  // to clear. It resets the settings' flag and the state bit along with its own, and an object
  // marked clean has nothing left to save.
  data->SetSettingsModified(true);
  data->SetDirty(false);
  EXPECT_FALSE(data->SettingsModified());
  EXPECT_EQ(data->StateFlags() & kStateModified, 0u);
  EXPECT_EQ(data->IsModified(&modified), S_FALSE);
}

// Runs scripted actions through Execute and compares the exact event lists. Document+42 opens each
// list; Document+12 closes it after success and Document+23 after a failure. Document+4 comes
// between them when the action says it changed the data.
TEST_F(AutoFaceTest, ActionHooksRaiseTheirEventsInOrder) {
  struct Case {
    const char *name;
    HRESULT result;
    bool changes;
    bool markerPlaced;
    std::vector<DWORD> events;
  };
  const std::vector<Case> cases = {
      {"plain success", S_OK, false, false, {DocEvent(42), DocEvent(12)}},
      {"failure", E_ACCESSDENIED, false, false, {DocEvent(42), DocEvent(23)}},
      {"data change", S_OK, true, false, {DocEvent(42), DocEvent(4), DocEvent(12)}},
      // The marker's record is gone after the edit: it is unplaced before Document+4.
      {"marker lost", S_OK, true, true, {DocEvent(42), DocEvent(1), DocEvent(4), DocEvent(12)}},
  };
  for (const Case &c : cases) {
    // The cases share one document, so the marker is reset before each of them; a marker left from
    // an earlier case would add a Document+1 to the list.
    data->Marker()->Unplace();
    if (c.markerPlaced) face->SetMarker(0, 0, nullptr);
    events.clear();
    // The work clears the records by a call qualified with the base class, which is not dispatched
    // virtually. The data object's own ClearAllData raises Document+1 and Document+4 itself, and
    // those would mix with the events of the action that are tested here.
    CComPtr<IAction> action(
        new Scripted(c.result, c.changes, [this] { data->ZELData::TrevoMemData::ClearAllData(); }));
    data->Execute(action);
    EXPECT_EQ(EventIds(), c.events) << c.name;
    EXPECT_FALSE(data->Marker()->IsPlaced()) << c.name;
    ASSERT_FALSE(events.empty());
    const Event &last = events.back();
    EXPECT_EQ(last.args.at(0), ULONG_PTR(action.p)) << c.name;
    // A failure event carries four arguments with the HRESULT in the third, a success event two.
    // Both sides are narrowed to 32 bits because a failing HRESULT is negative and may have been
    // sign-extended on its way into a pointer-sized argument.
    if (FAILED(c.result)) {
      ASSERT_EQ(last.args.size(), 4u);
      EXPECT_EQ(DWORD(last.args[2]), DWORD(c.result));
    } else {
      EXPECT_EQ(last.args.size(), 2u) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------
// The selection history

class HistoryTest : public DataObjectTest {
 protected:
  // Makes a data object without an owner or an application; the selection history needs neither.
  // The records have to be there before entries are applied, since the selection refuses a range
  // outside the data.
  void SetUp() override {
    DataObjectTest::SetUp();
    data = new DocDataInfo(nullptr, nullptr);
    data->AddRef();
    // Records for the entries' ranges: the document's selection takes only ranges in its data.
    datatesting::RecordingBuilder builder;
    // The entries used below start at records 0 to 32, so at least 33 records are needed and 40
    // leave some room. Ten samples in each cover the entries' range from offset 0 to 5.
    for (int r = 0; r < 40; ++r) {
      datatesting::RecordShape record;
      record.channels = {{datatesting::Ramp(10)}};
      builder.Add(record);
    }
    builder.AddTo(static_cast<ZELData::TrevoMemData *>(data));
    history = data->History();
    ASSERT_NE(history, nullptr);
  }
  void TearDown() override { data->Release(); }
  // A stored selection message whose selection starts at record n.
  CComPtr<IMessage> Entry(DWORD n) {
    CComPtr<IAutoTrevoSelection> selection;
    // Assigned to the raw member, so the smart pointer takes over the reference that Create
    // returned; assigning to the pointer object itself would add a second one that nobody
    // releases.
    selection.p = SelectionMessage2::Create(0x100020);
    TickPosition start{0, LONG(n)}, end{5, LONG(n)};
    selection->SelectAllAndSetRange(1, &start, &end);
    CComPtr<IMessage> message;
    selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
    return message;
  }
  // Reads the position back from the document's own selection, which shows that a step was really
  // applied and did not just move the history's index.
  DWORD DocumentStartRecord() {
    TickPosition start{}, end{};
    data->SelectionObject()->GetRange(&start, &end);
    return start.block;
  }
  std::pair<bool, bool> Can() {
    // Both start as true, so an empty history passes only if the two calls really write false.
    VARIANT_BOOL back = 1, forward = 1;
    history->CanGoBack(&back);
    history->CanGoForward(&forward);
    return {back != 0, forward != 0};
  }
  SelectionHistory &Impl() { return *static_cast<SelectionHistory *>(history); }

  DocDataInfo *data = nullptr;
  ISelectionHistory *history = nullptr;
};

// Current is 0 in an empty history as well as on the first entry, so Count has to be looked at
// before the index is used.
TEST_F(HistoryTest, EmptyHistoryGoesNowhere) {
  EXPECT_EQ(Can(), std::make_pair(false, false));
  EXPECT_EQ(history->Back(), S_FALSE);
  EXPECT_EQ(history->Forward(), S_FALSE);
  EXPECT_EQ(Impl().Current(), 0u);
  EXPECT_EQ(Impl().Count(), 0u);
}

// After three additions the history stands on the newest entry, index 2. Back moves to index 1 and
// applies record 2, then to index 0 and record 1; a further Back answers S_FALSE and stays there.
TEST_F(HistoryTest, StepsApplyEntriesToTheDocumentMarked) {
  std::vector<CComPtr<IMessage>> entries;
  for (DWORD n : {1u, 2u, 3u}) {
    entries.push_back(Entry(n));
    EXPECT_EQ(history->Add(entries.back()), S_OK);
  }
  EXPECT_EQ(Can(), std::make_pair(true, false));
  EXPECT_EQ(history->Forward(), S_FALSE);
  EXPECT_EQ(history->Back(), S_OK);
  EXPECT_EQ(DocumentStartRecord(), 2u);
  CComPtr<IAutoTrevoSelection> applied;
  entries[1]->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&applied.p));
  LONG flags = 0;
  applied->GetFlags(&flags);
  // The history keeps the message objects it was given, not copies, so the mark set when the entry
  // was applied can be read from the test's own pointer. The bit tells that the selection came
  // from the history.
  EXPECT_EQ(flags & 0x4000000, 0x4000000);
  EXPECT_EQ(Can(), std::make_pair(true, true));
  EXPECT_EQ(history->Back(), S_OK);
  EXPECT_EQ(DocumentStartRecord(), 1u);
  EXPECT_EQ(history->Back(), S_FALSE);
  EXPECT_EQ(history->Forward(), S_OK);
  EXPECT_EQ(DocumentStartRecord(), 2u);
  // Adding after stepping back drops the later entries.
  history->Back();
  CComPtr<IMessage> fresh = Entry(9);
  history->Add(fresh);
  // The history stood on index 0 when the new entry arrived, so the entries for records 2 and 3
  // were dropped. What is left is record 1 and the fresh entry, with the history on the latter.
  EXPECT_EQ(Impl().Count(), 2u);
  EXPECT_EQ(Impl().Current(), 1u);
  EXPECT_EQ(Impl().Entry(1), fresh.p);
  // AddRef answers 2, the test's reference plus this one, so the dropped entry is no longer held
  // by the history. The Release below undoes the probe.
  EXPECT_EQ(entries[2].p->AddRef(), 2u);  // released by the history
  entries[2].p->Release();
}

// The history holds 32 entries. The 33rd addition pushes out the one for record 0, so index 0 now
// has what was added second and the newest sits at index 31.
TEST_F(HistoryTest, FullHistoryDropsTheOldest) {
  std::vector<CComPtr<IMessage>> entries;
  for (DWORD n = 0; n < 33; ++n) {
    entries.push_back(Entry(n));
    history->Add(entries.back());
  }
  EXPECT_EQ(Impl().Count(), 32u);
  EXPECT_EQ(Impl().Current(), 31u);
  EXPECT_EQ(Impl().Entry(0), entries[1].p);
  EXPECT_EQ(Impl().Entry(31), entries[32].p);
  EXPECT_EQ(history->Clear(), S_OK);
  EXPECT_EQ(Impl().Count(), 0u);
  EXPECT_EQ(Can(), std::make_pair(false, false));
}

// The list is a selection, a message without a selection and a null entry, and the history stands
// on the last. Each step moves the index even when there is nothing to apply.
TEST_F(HistoryTest, EntryWithoutSelectionIsSkippedButStepped) {
  history->Add(Entry(4));
  CComPtr<IMessage> plain = trevotest::Make(VEKIds::PreviousSelection);
  ASSERT_TRUE(plain);
  history->Add(plain);
  history->Add(nullptr);
  // S_FALSE covers two cases: nowhere to go, and moved onto an entry that carries no selection.
  // Current tells them apart; here it has gone from 2 to 1.
  EXPECT_EQ(history->Back(), S_FALSE);  // onto the plain message
  EXPECT_EQ(Impl().Current(), 1u);
  EXPECT_EQ(history->Back(), S_OK);
  EXPECT_EQ(DocumentStartRecord(), 4u);
  history->Forward();
  EXPECT_EQ(history->Forward(), S_FALSE);  // onto the null entry
  EXPECT_EQ(Impl().Current(), 2u);
}

// The history has no lifetime of its own. A reference taken on it is counted on the data object,
// so holding the history keeps the whole object alive, and other faces of the document can be
// asked of it.
TEST_F(HistoryTest, HistoryCountsOnTheDocument) {
  const ULONG before = data->RefCount();
  CComPtr<ISelectionHistory> held;
  data->QueryInterface(IID_ISelectionHistory, reinterpret_cast<void **>(&held.p));
  ASSERT_EQ(held.p, history);
  EXPECT_EQ(data->RefCount(), before + 1);
  CComPtr<IAutoTrevoDoc> document;
  held->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&document.p));
  EXPECT_EQ(document.p, data->AutoInterface());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The message entry

namespace {

// A macro controller with a fixed answer to whether a macro is being recorded, the one thing the
// message entry tests need from it.
class Macro final : public Trevo::MacroControllerFace {
 public:
  explicit Macro(bool recording) : recording(recording) {}
  bool IsRecording() override { return recording; }
  void StopRecording() override {}
  void ClearCommands() override {}
  bool recording;
};

// A script host's data face that answers whether it records a script.
class RecordingHost final : public qv::UnknownImpl<IScriptHostData> {
 public:
  explicit RecordingHost(SHORT on) : on(on) {}
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  // The answer set in the constructor goes out here; the entry asks it to decide whether a message
  // flagged for this is to be swallowed. The numbered slots around it keep the other places of the
  // interface filled.
  STDMETHODIMP IsRecording(DWORD, SHORT *recording) override {
    *recording = on;
    return S_OK;
  }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  STDMETHODIMP GetScriptHost(DWORD, IUnknown **) override { return E_NOTIMPL; }
  SHORT on;
};

// For tests that send messages into the data object's entry and then look into the settings
// registrar to see what was kept.
class EntryTest : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    data = doc->DataInfo();
    ASSERT_NE(data->SettingsDoc(), nullptr);
    registrar = data->SettingsDoc()->Rep().registrar;
    ASSERT_TRUE(registrar);
  }
  // The object the registrar keeps under the message's own key.
  CComPtr<IUnknown> Stored(IMessage *message) {
    // A message supplies its own key through ISettingsRegistrarKey. A message that gives no key
    // and a key with nothing behind it both end in null; comparing the result with the message
    // tells whether exactly that object was kept.
    CComPtr<ISettingsRegistrarKey> key;
    message->QueryInterface(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&key.p));
    CComPtr<IUnknown> stored;
    if (key) registrar->LookupLocal(key, &stored.p);
    return stored;
  }
  DocDataInfo *data = nullptr;
  CComPtr<ISettingsRegistrar> registrar;
};

// One row per rule. Flag 0x20 makes a message a settings message, which is stored and marks the
// settings. 0x100000 stores it without marking them. 0x40000 has it swallowed while a macro or a
// script is being recorded.
TEST_F(EntryTest, SettingsMessagesAreRecordedAndMarkTheSettings) {
  struct Case {
    const char *name;
    DWORD flags;
    bool recordingMacro;
    DWORD passOnly;
    int answer;
    bool stored;
    bool modified;
    int scriptHost = -1;  // -1: none; else whether it records a script
  };
  const trevotest::Record value = trevotest::U32(7);
  const Case cases[] = {
      {"settings message", 0x20, false, 0, 0, true, true},
      {"keeps the dirty flag", 0x100020, false, 0, 0, true, false},
      {"no settings message", 0, false, 0, 0, false, false},
      {"swallowed while recording", 0x40020, true, 0, 0, false, false},
      {"recorder idle", 0x40020, false, 0, 0, true, true},
      {"swallowed while the script host records", 0x40020, false, 0, 0, false, false, 1},
      {"script host idle", 0x40020, false, 0, 0, true, true, 0},
      {"pass only", 0x20, false, 1, 0, true, true},
  };
  // Raised for each case, so each message has a key of its own and cannot find what an earlier
  // case stored.
  DWORD id = 0x800C0F00;
  for (const Case &c : cases) {
    data->SetSettingsModified(false);
    doc->SetMacroController(std::make_unique<Macro>(c.recordingMacro));
    CComPtr<RecordingHost> host;
    // The host is created with one reference, which Attach takes over. UnitLibrary above starts
    // with none and needs an extra AddRef, so the two patterns are not interchangeable.
    if (c.scriptHost >= 0) host.Attach(new RecordingHost(SHORT(c.scriptHost)));
    data->SetExtensionData(host ? static_cast<IScriptHostData *>(host.p) : nullptr);
    CComPtr<IMessage> message = trevotest::Make(++id, &value, c.flags);
    ASSERT_TRUE(message) << c.name;
    // The answer is 0 even for a swallowed or stored message. Recording is a side effect of
    // passing through, not a sign that the message was handled.
    EXPECT_EQ(data->HandleDocumentMessage(message, c.passOnly, 0), c.answer) << c.name;
    EXPECT_EQ(Stored(message) == message.p, c.stored) << c.name;
    EXPECT_EQ(data->SettingsModified(), c.modified) << c.name;
    // Taken off before the smart pointer of this round releases the host, so the next case does
    // not start with a host from the last one.
    data->SetExtensionData(nullptr);
  }
  // The find request is kept for Find Next; a search is no change to save.
  {
    data->SetSettingsModified(false);
    doc->SetMacroController(std::make_unique<Macro>(false));
    CComPtr<IMessage> find((new Trevo::FindDlgMessage())->AsMessage());
    data->HandleDocumentMessage(find, 0, 0);
    EXPECT_EQ(Stored(find), find.p) << "the find request is kept";
    EXPECT_FALSE(data->SettingsModified()) << "a find marks nothing to save";
  }
  // A recorded message still goes on to the owner's handler and its children, unless the
  // entry was asked only to pass it.
  std::vector<std::string> log;
  CComPtr<trevotest::Child> child(new trevotest::Child(&log, "child", 0));
  doc->AsHandler()->AddHandler(child);
  CComPtr<IMessage> passing = trevotest::Make(VEKIds::MarkerMsg, &value, 0x20);
  // With pass-only set, the message is recorded but not sent on, so the child hears nothing. The
  // same message with 0 reaches the child, and the registrar still holds this very object
  // afterwards.
  data->HandleDocumentMessage(passing, 1, 0);
  EXPECT_TRUE(log.empty());
  data->HandleDocumentMessage(passing, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"child"}));
  EXPECT_EQ(Stored(passing), passing.p);
  doc->AsHandler()->RemoveHandler(child);
}

// Keeps the ids and flags of the messages it is offered; takes none.
class IdLog final : public MessageHandler {
 public:
  // Answers 0, "not handled", so logging a message does not stop it from going on to other
  // handlers.
  STDMETHODIMP_(int) HandleMessage(IMessage *m) override {
    DWORD id = 0;
    m->GetId(&id);
    ids.push_back(id);
    return 0;
  }
  std::vector<DWORD> ids;
};

// Fills the registrar with a selection of each generation, a window position under the plain
// message key and one keyed by its view. Replay is to offer the newer selection and the view-keyed
// position, in that order, and leave the other two alone.
TEST_F(EntryTest, ReplayOffersTheStoredSelectionThenTheViewKeyedPositions) {
  const trevotest::Record one = trevotest::U32(1);
  CComPtr<IMessage> selection = trevotest::Make(VEKIds::SetSelection, &one, 0x20);
  CComPtr<IMessage> older = trevotest::Make(VEKIds::SetSelectionOld, &one, 0x20);
  CComPtr<IMessage> plainPosition = trevotest::Make(VEKPlacement::PositionWindowEx, &one, 0x20);
  ASSERT_TRUE(selection && older && plainPosition);
  for (IMessage *m : {older.p, selection.p, plainPosition.p})
    ASSERT_EQ(registrar->StoreMessage(m), S_OK);
  trevotest::Record r;
  r.signature = 0x1814;
  // The second word packs two numbers: (3 << 16) | 2 is instance 3 of view number 2. The test for
  // recorded window positions below takes the same word apart again.
  const DWORD values[] = {0x00120002, (3u << 16) | 2u, 10, 20, 300, 400, 2};
  std::copy(std::begin(values), std::end(values), r.values);
  // Sent before the log is attached, so the list holds just what the replay offers. Going through
  // the message entry gives the position its view key; the plain one above was put straight into
  // the registrar.
  data->HandleDocumentMessage(trevotest::Make(VEKPlacement::PositionWindowEx, &r, 0x20), 0, 0);

  CComPtr<IdLog> log(new IdLog());
  doc->AsHandler()->AddHandler(log);
  data->ReplayInitialSettings();
  EXPECT_EQ(log->ids, (std::vector<DWORD>{VEKIds::SetSelection, VEKPlacement::PositionWindowEx}));
  // Without the newer selection message the older one is offered.
  CComPtr<ISettingsRegistrarKey> key;
  selection->QueryInterface(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&key.p));
  ASSERT_TRUE(key);
  // Removing the newer selection makes the older one the fallback. With both stored, the older is
  // not offered, so a document does not get two selections in a row.
  registrar->Remove(key);
  log->ids.clear();
  data->ReplayInitialSettings();
  EXPECT_EQ(log->ids,
            (std::vector<DWORD>{VEKIds::SetSelectionOld, VEKPlacement::PositionWindowEx}));
  // A damaged file may keep another message under the selection's key: it is not run.
  CComPtr<IMessage> other = trevotest::Make(VEKIds::PreviousSelection, &one, 0x20);
  // Stores a message with a different id under the selection's key. The replay falls back to the
  // older selection as if the key were empty, so it has to look at the message's own id and not
  // trust the key alone.
  ASSERT_EQ(registrar->Store(key, other), S_OK);
  log->ids.clear();
  data->ReplayInitialSettings();
  EXPECT_EQ(log->ids,
            (std::vector<DWORD>{VEKIds::SetSelectionOld, VEKPlacement::PositionWindowEx}));
  doc->AsHandler()->RemoveHandler(log);
}

// Both apply slots keep a new message of the document's selection as the stored selection.
TEST_F(EntryTest, AppliedSelectionsAreKeptInTheSettingsAsTheStoredSelection) {
  // Four records, because the ranges applied below lie in records 2 and 3, and the selection takes
  // only what is inside the data.
  datatesting::RecordingBuilder builder;
  for (int r = 0; r < 4; ++r) {
    datatesting::RecordShape record;
    record.channels = {{datatesting::Ramp(10)}};
    builder.Add(record);
  }
  builder.AddTo(static_cast<ZELData::TrevoMemData *>(data));
  IAutoTrevoDoc *face = data->AutoInterface();
  CComPtr<IAutoTrevoSelection> probe;
  // Serves as a key and is not stored itself. A selection message made with the same flags has the
  // same registrar key, which is how the lookup finds what the document kept.
  probe.p = SelectionMessage2::Create(0x100020);
  CComPtr<IMessage> key;
  probe->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&key.p));
  ASSERT_TRUE(key);
  EXPECT_EQ(Stored(key), nullptr);
  for (const bool marked : {false, true}) {
    // The two rounds use different records, 2 and then 3, so the second check cannot be met by the
    // message the first round left in the settings.
    const LONG block = marked ? 3 : 2;
    CComPtr<IAutoTrevoSelection> given;
    given.p = SelectionMessage2::Create(0x100020);
    TickPosition start{1, block}, end{5, block};
    given->SelectAllAndSetRange(1, &start, &end);
    EXPECT_EQ(marked ? face->ApplySelectionMessageMarked(given) : face->ApplySelectionMessage(given),
              S_OK);
    CComPtr<IUnknown> stored = Stored(key);
    ASSERT_TRUE(stored) << marked;
    CComPtr<IAutoTrevoSelection> kept;
    stored->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&kept.p));
    ASSERT_TRUE(kept);
    // The kept object is a new one, so the caller may go on changing its own selection without
    // altering what the settings will restore.
    EXPECT_NE(kept.p, given.p);  // a new message, not the one given
    TickPosition from{}, to{};
    kept->GetRange(&from, &to);
    EXPECT_EQ(from.block, block);
    EXPECT_EQ(from.offset, 1);
    EXPECT_EQ(to.offset, 5);
  }
}

class ReplayServices : public trevotest::FakeHost {
 public:
  // Called back while the document sends its initial settings. On the first call it pushes a
  // message through the entry from inside that sending and notes the outcome. It hands back null
  // each time, so the sending itself has no message to deliver.
  CComPtr<IMessage> SettingMessage(DocDataInfo &data, DWORD id) override {
    if (asked++ != 0) return nullptr;
    const trevotest::Record value = trevotest::U32(3);
    message = trevotest::Make(id, &value, 0x20);
    // Cleared just before the nested message, so the flag read afterwards shows the effect of this
    // message alone.
    data.SetSettingsModified(false);
    answer = data.HandleDocumentMessage(message, 0, 0);
    modifiedAfter = data.SettingsModified();
    return nullptr;
  }
  int asked = 0;
  int answer = -1;
  bool modifiedAfter = true;
  CComPtr<IMessage> message;
};

// The nested message has flag 0x20 and would normally be stored and mark the settings. While the
// initial settings are going out neither may happen, or opening a document would already leave
// something to save.
TEST_F(EntryTest, MessagesSentWithTheInitialSettingsAreNotRecorded) {
  ReplayServices services;
  Trevo::Host::Set(&services);
  doc->SendInitialSettings();
  trevotest::RestoreHost();
  ASSERT_TRUE(services.message);
  EXPECT_EQ(Stored(services.message), nullptr);
  EXPECT_FALSE(services.modifiedAfter);
}

// A window position is rewritten before it is kept: the registrar gets a new message whose key
// includes the view type and the packed view word. Windows of different views thus do not
// overwrite each other's position.
TEST_F(EntryTest, WindowPositionsAreRecordedKeyedByTheirView) {
  trevotest::Record r;
  r.signature = 0x1814;
  const DWORD viewType = 0x00120002, word = (3u << 16) | 2u;
  const DWORD values[] = {viewType, word, 10, 20, 300, 400, 2};
  std::copy(std::begin(values), std::end(values), r.values);
  CComPtr<IMessage> message = trevotest::Make(VEKPlacement::PositionWindowEx, &r, 0x20 | 0x4);
  ASSERT_TRUE(message);
  data->HandleDocumentMessage(message, 0, 0);
  EXPECT_EQ(Stored(message), nullptr);  // not under the plain message's key

  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_NE(VEK::GetKeyFactory(), nullptr);
  // Builds the expected key from the same parts: message id, view type, packed word and the key
  // space of window positions. If one of them differs, the lookup below finds nothing.
  VEK::GetKeyFactory()->CreateKeyWith2(VEKPlacement::PositionWindowEx, viewType, word, &VEKPlacement::WindowKeySpace,
                                       &key.p);
  CComPtr<IUnknown> stored;
  ASSERT_EQ(registrar->LookupLocal(key, &stored.p), S_OK);
  CComPtr<IMessage> keyed;
  stored->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&keyed.p));
  ASSERT_TRUE(keyed);
  DWORD id = 0, flags = 0;
  keyed->GetId(&id);
  keyed->GetFlags(&flags);
  EXPECT_EQ(id, VEKPlacement::PositionWindowEx);
  // The stored message keeps the flags that were sent, 0x24, and gains those in 0x80020. Together
  // this is 0x80024, since 0x20 is in both.
  EXPECT_EQ(flags, 0x80020u | 0x24u);
  const void *bytes = nullptr;
  ASSERT_EQ(keyed->GetData(&bytes), S_OK);
  ViewPositionRecord got{};
  // Copied out bytewise, as the message data is an untyped buffer whose alignment the test does
  // not rely on.
  std::memcpy(&got, bytes, sizeof got);
  EXPECT_EQ(got.tag, 0x1814u);
  EXPECT_EQ(got.viewTypeId, viewType);
  // The packed word 0x00030002 comes apart here: the low half is view number 2, the high half
  // instance 3.
  EXPECT_EQ(got.viewNumber, 2);
  EXPECT_EQ(got.instanceId, 3);
  EXPECT_EQ(got.position.left, 10);
  EXPECT_EQ(got.position.bottom, 400);
  EXPECT_EQ(got.dockFlags, 2u);

  // Another message is not rewritten and the out slot keeps what it held.
  CComPtr<IMessage> other = trevotest::Make(VEKIds::SetSelectionOld);
  // The out slot is filled with a counted reference beforehand. For a message that is no window
  // position the function must leave the slot and its count alone, so the reference is still the
  // test's to release.
  IMessage *held = other;
  held->AddRef();
  data->MakeViewPositionMessage(other, &held);
  EXPECT_EQ(held, other.p);
  held->Release();
}

}  // namespace

// The data object has the owner's answer while there is one. Without an owner it counts as
// discarded, so that code holding on to an ownerless object learns that no document stands behind
// it.
TEST_F(AutoFaceTest, DiscardedAsTheOwnerIsAndWithoutOne) {
  EXPECT_FALSE(data->IsDiscarded());
  doc->SetDiscarded(true);
  EXPECT_TRUE(data->IsDiscarded());
  // Set back before the fixture takes the document down, so teardown sees it in its normal state.
  doc->SetDiscarded(false);
  DocDataInfo *bare = new DocDataInfo(nullptr, nullptr);
  bare->AddRef();
  EXPECT_TRUE(bare->IsDiscarded());
  bare->Release();
}

// The selection's data kind picks the data: the recording, or the page data, which a document
// without a page view does not have.
TEST_F(AutoFaceTest, SelectionRecordDataIsThatOfTheSelectionsKind) {
  // The selection starts on the main data, so this slot and the plain record data slot give the
  // same object. After the switch to the page space there is nothing to give.
  CComPtr<IAutoTrevoSelection> selection;
  ASSERT_EQ(face->GetSelection(&selection.p), S_OK);
  ASSERT_TRUE(selection);
  CComPtr<IRecordData> recording, got;
  ASSERT_EQ(face->GetRecordData(&recording.p), S_OK);
  EXPECT_EQ(face->GetSelectionRecordData(&got.p, 0), S_OK);
  EXPECT_EQ(got, recording);
  const DataSpaceId pages{VEKIds::DataSpacePages, 0, 0};
  const TickPosition at{0, 0};
  // No page data: the lookup's failure, the space taken all the same.
  ASSERT_EQ(selection->SetDataSpaceAndRange(&pages, &at, &at), E_FAIL);
  got.Release();
  // Seeded with 1 to show that this slot clears the pointer when it fails. GetRecordDataOfKind
  // behaves differently and leaves the pointer untouched.
  IRecordData *none = reinterpret_cast<IRecordData *>(1);
  EXPECT_EQ(face->GetSelectionRecordData(&none, 0), E_FAIL);
  EXPECT_EQ(none, nullptr);
}

// Slots whose objects a document here does not have: no device, data pad, script host,
// Set Selection dialog or find dialog.
TEST_F(AutoFaceTest, SlotsWithoutTheirObjectsAnswerAsTold) {
  CComPtr<IUnknown> out;
  EXPECT_EQ(face->DeviceInputCall(0, 0, 0), E_FAIL);
  EXPECT_EQ(face->DeviceOutputCall(0, 0, 0), E_FAIL);
  EXPECT_EQ(face->GetDataPad(&out.p), E_FAIL);
  EXPECT_EQ(out, nullptr);
  IUnknown *host = reinterpret_cast<IUnknown *>(1);
  // A script host that is not there is no error: the result is S_FALSE with a null pointer. The
  // device and data pad slots above answer E_FAIL in the same situation.
  EXPECT_EQ(face->QueryScriptHost(&host), S_FALSE);
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(face->QueryScriptHost(nullptr), E_POINTER);
  VARIANT_BOOL active = VARIANT_TRUE;
  EXPECT_EQ(face->IsSetSelectionDialogActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_FALSE);
  EXPECT_EQ(face->IsSetSelectionDialogActive(nullptr), E_POINTER);
  EXPECT_EQ(face->RunFindDialog(data->Identity(), nullptr), S_FALSE);  // the dialog is cancelled
  EXPECT_EQ(face->RunFindDialog2(nullptr), E_POINTER);
  // The installed document class is a process-wide singleton. It is taken out for one call and put
  // back at once; the check in between is an EXPECT, which does not leave the test early, so the
  // restoring line runs.
  TrevoDocumentClass *installed = TrevoDocumentClass::GetInstance();
  TrevoDocumentClass::SetInstance(nullptr);
  EXPECT_EQ(face->SaveAsDefaultSettings(), E_FAIL);
  TrevoDocumentClass::SetInstance(installed);
  CComPtr<IZELString> text;
  EXPECT_EQ(face->GetPrintedOnText(&text.p), S_OK);
  EXPECT_FALSE(ZEL::String::FromInterface(text).IsEmpty());
  EXPECT_EQ(face->GetPrintedOnText(nullptr), E_POINTER);
}

// Replaces the modal find dialog: it notes whom the request would go to and the title, then ends
// with the button the test chose.
struct FindSeam : trevotest::FakeHost {
  int RunFindDialog(DocDataInfo &, IMessageHandler *to, const ZEL::String &title) override {
    target = to;
    caption = title;
    return answer;
  }
  IMessageHandler *target = nullptr;
  ZEL::String caption;
  int answer = IDOK;
};

TEST_F(AutoFaceTest, TheFindDialogHandsItsRequestToWhatAndAnswersByItsEnd) {
  FindSeam seam;
  Trevo::Host::Set(&seam);
  // The object passed is asked for its message handler, so the identity of the document leads to
  // the data object's handler. The dialog's IDOK becomes S_OK and its IDCANCEL S_FALSE.
  EXPECT_EQ(face->RunFindDialog(data->Identity(), ZEL::String(u"Find Peak").AsInterface()), S_OK);
  EXPECT_EQ(seam.target, data->HandlerInterface());
  EXPECT_EQ(seam.caption, ZEL::String(u"Find Peak"));
  CComPtr<IdLog> other(new IdLog());
  seam.answer = IDCANCEL;
  EXPECT_EQ(face->RunFindDialog2(static_cast<IMessageHandler *>(other.p)), S_FALSE);
  EXPECT_EQ(seam.target, static_cast<IMessageHandler *>(other.p));
  EXPECT_TRUE(seam.caption.IsEmpty());
  // What is no message handler: the dialog does not run.
  seam.target = nullptr;
  EXPECT_EQ(face->RunFindDialog(ZEL::String(u"text").AsInterface(), nullptr), E_NOINTERFACE);
  EXPECT_EQ(seam.target, nullptr);
  trevotest::RestoreHost();
}

class DialogServices : public CountServices {
 public:
  bool IsSetSelectionDialogRunning(DTrevoDocument &) override { return running; }
  bool running = true;
};

// The state of the dialog is not kept in the data object but asked of the host for the owning
// document, so replacing the host changes the answer at once.
TEST_F(AutoFaceTest, TheSetSelectionDialogIsAskedOfTheOwner) {
  DialogServices dialog;
  Trevo::Host::Set(&dialog);
  VARIANT_BOOL active = VARIANT_FALSE;
  EXPECT_EQ(face->IsSetSelectionDialogActive(&active), S_OK);
  EXPECT_EQ(active, VARIANT_TRUE);
  // The host is installed by pointer and this one is a local, so the fixture's host is put back
  // before the scope ends.
  Trevo::Host::Set(&services);
}

// Renames channel 2 in a document without names. The list of names has to grow to hold index 2,
// and Undo brings the name back to empty.
TEST_F(AutoFaceTest, RenamingAChannelIsAnUndoStep) {
  data->SetSettingsModified(false);
  ASSERT_EQ(face->RenameChannelUndoable(2, ZEL::String(u"Flow").AsInterface()), S_OK);
  EXPECT_TRUE(data->SettingsModified());
  ASSERT_GT(data->channelNames.GetCount(), 2u);
  EXPECT_EQ(data->channelNames[2].ToStdWString(), u"Flow");
  CComPtr<IUndoHistory> history;
  data->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p));
  ASSERT_TRUE(history);
  ASSERT_EQ(history->Undo(), S_OK);
  EXPECT_TRUE(data->channelNames[2].IsEmpty());
  // A channel the names cannot hold is refused by the rename and leaves no step.
  EXPECT_NE(face->RenameChannelUndoable(-1, ZEL::String(u"x").AsInterface()), S_OK);
}

// Channel 0 has 1, 5 and -2 inside the selection: a span of 7, widened by a tenth at each end,
// gives 5.7 at the top and -2.7 at the bottom. Channel 1 has 0, 4 and 0, so 4.4 and -0.4; its 9
// lies at the excluded end and does not count.
TEST_F(AutoFaceTest, AutoScaleWidensTheSelectedChannelsToTheirData) {
  autotest::AddRecords(data, {{{1.f, 5.f, -2.f, 3.f}, {0.f, 4.f, 0.f, 9.f}, {9.f, 9.f, 9.f, 9.f}}});
  IAutoTrevoSelection *selection = data->SelectionObject();
  ASSERT_NE(selection, nullptr);
  TickPosition start, end;  // ticks 0 to 2: the selection's end is not in it
  start.block = 0;
  start.offset = 0;
  end.block = 0;
  end.offset = 3;
  ASSERT_EQ(selection->SetRange(&start, &end), S_OK);
  selection->MarkChannelSelected(0, VARIANT_TRUE);
  selection->MarkChannelSelected(1, VARIANT_TRUE);
  // Reads the range the selection reports for a channel, with the top first. An untouched channel
  // can then be compared as a whole pair.
  auto range = [&](LONG c) {
    double band[2] = {0, 0};
    selection->QueryChannelRange(c, band);
    return std::pair<double, double>(band[0], band[1]);
  };
  const auto untouched = range(2);
  EXPECT_EQ(face->AutoScaleChannels(0), S_OK);
  EXPECT_DOUBLE_EQ(range(0).first, 5.7);
  EXPECT_DOUBLE_EQ(range(0).second, -2.7);
  EXPECT_EQ(face->AutoScaleChannels(2), S_OK);  // not selected: nothing
  EXPECT_EQ(range(2), untouched);
  // A negative channel: every channel up to the last selected one.
  EXPECT_EQ(face->AutoScaleChannels(-1), S_OK);
  EXPECT_DOUBLE_EQ(range(1).first, 4.4);
  EXPECT_DOUBLE_EQ(range(1).second, -0.4);
  // Channel 2 is not selected and lies beyond the last selected channel, so it keeps its range
  // both when named directly and in the call for all channels.
  EXPECT_EQ(range(2), untouched);
}

// Makes two comments, takes them out and adds them again in one call. The single Undo has to
// remove both, which shows that the list is one step and not one step per comment.
TEST_F(AutoFaceTest, CommentsAddedAsOneUndoStep) {
  autotest::AddRecords(data, {{std::vector<float>(50, 1.f)}});
  EXPECT_EQ(face->AddCommentsUndoable(1, nullptr), E_INVALIDARG);
  ULONGLONG at = 10ull << 32;
  CComPtr<ITrevoComment> a = data->NewComment(u"a", 0, &at, 0, Trevo::kCommentFlags);
  at = 20ull << 32;
  CComPtr<ITrevoComment> b = data->NewComment(u"b", -1, &at, 0, Trevo::kCommentFlags);
  ASSERT_TRUE(a && b);
  ITrevoComment *list[2] = {a, b};
  // The smart pointers keep the two comments alive after they are deleted from the document, so
  // the same objects can be handed in again.
  data->DeleteComments(2, list, true);
  auto count = [&] {
    ZEL::Bitset channels;
    // Sets the bits of channels 0 to 63, so that no comment is left out for its channel. The
    // comment made with channel -1 is counted as well, as the total of 2 shows.
    for (ULONG i = 0; i < 64; ++i) channels.SetBit(i, true);
    CommentRangeIter comments(data->Identity(), 0, 0x7FFFFFFE7FFFFFFFull, channels);
    size_t n = 0;
    while (comments.Next()) ++n;
    return n;
  };
  ASSERT_EQ(count(), 0u);
  ASSERT_EQ(face->AddCommentsUndoable(2, list), S_OK);
  EXPECT_EQ(count(), 2u);
  CComPtr<IUndoHistory> history;
  data->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p));
  ASSERT_TRUE(history);
  VARIANT_BOOL can = VARIANT_FALSE;
  history->CanUndo(&can);
  EXPECT_EQ(can, VARIANT_TRUE);
  ASSERT_EQ(history->Undo(), S_OK);
  EXPECT_EQ(count(), 0u);
}

// The list is compared as a whole: Document+1 and then Document+4, both without arguments and
// nothing else. Views rely on the first to let go of what they hold before the data is gone, and
// on the second to redraw.
TEST_F(AutoFaceTest, ClearingTheDataTellsTheViewsBeforeAndAfter) {
  autotest::AddRecords(data, {{std::vector<float>(10, 1.f)}, {std::vector<float>(5, 2.f)}});
  CComPtr<IRecordDataServices> services;
  data->QueryInterface(IID_IRecordDataServices, reinterpret_cast<void **>(&services.p));
  ASSERT_TRUE(services);
  events.clear();
  EXPECT_EQ(services->ClearAllData(), S_OK);
  EXPECT_EQ(data->BlockCount(), 0u);
  const std::vector<Event> expected{{DocEvent(1), {}}, {DocEvent(4), {}}};
  EXPECT_EQ(events, expected);
}

// ---------------------------------------------------------------------------------------
// Components

namespace {

// A component; one that is a script host gives itself as the host.
class Component final : public qv::UnknownImpl<IScriptHostData> {
 public:
  Component(std::string name, bool scriptHost) : name(std::move(name)), scriptHost(scriptHost) {}
  STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP IsRecording(DWORD, SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
  // Gives itself with a reference for the caller, so the host found through QueryScriptHost can be
  // compared with the component and must be released.
  STDMETHODIMP GetScriptHost(DWORD, IUnknown **host) override {
    *host = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  // Answers the two script interfaces just for a component made as a script host. This is how the
  // data object can tell the script host from the other components.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (scriptHost && (iid == IID_IScriptManager ||
                       iid == IID_IScriptHostData)) {
      *out = static_cast<IUnknown *>(this);
      AddRef();
      return S_OK;
    }
    return UnknownImpl::QueryInterface(iid, out);
  }
  std::string name;
  bool scriptHost;
};

class ComponentClass final : public trevotest::ComponentClassBase {
 public:
  ComponentClass(std::vector<std::string> *made, std::string name, DWORD id, DWORD flags,
                 bool scriptHost = false)
      : ComponentClassBase(id, flags), made(made), name(std::move(name)),
        scriptHost(scriptHost) {}
  // Writes its name into the shared list before it may fail, so a class that was asked but made
  // nothing still appears there. That separates "was not asked" from "failed".
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD given, IUnknown **out,
                              IUnknown *) override {
    made->push_back(name);
    passedFlags = given;
    if (fails) return E_FAIL;
    *out = new Component(name, scriptHost);  // made with its one reference
    return S_OK;
  }
  std::vector<std::string> *made;
  std::string name;
  bool scriptHost;
  bool fails = false;
  DWORD passedFlags = 0;
};

// The device class comes first and is not repeated though it also stands in the add-on list. The
// class with flag 4 is passed over and the one with flag 8 is made as often as it is listed. The
// failing class adds no component and does not fail the whole call, so five attempts leave four
// components.
TEST_F(DataObjectTest, ComponentsComeFromTheDeviceAndAddOnClassesInOrder) {
  std::vector<std::string> made;
  ComponentClass device(&made, "device", 1, 0), skipped(&made, "skipped", 2, 4),
      again(&made, "again", 3, 8), host(&made, "host", 4, 0, true), broken(&made, "broken", 5, 0);
  broken.fails = true;
  // This registry is shared by the whole process and keeps pointers to classes that are locals of
  // the test. It has to be cleared at the end, or later documents would be built from them.
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  // The comma expression adds a reference and then passes the pointer, since the list takes over
  // the reference it is given.
  for (ComponentClass *c : {&device}) types.deviceClasses.Add((c->AddRef(), c));
  // The device class stands in the add-on list too; "again" twice with flag 8.
  for (ComponentClass *c : {&device, &skipped, &again, &again, &host, &broken})
    types.addOnClasses.Add((c->AddRef(), c));

  DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
  data->AddRef();
  // 0x40000005 is bit 30 plus 5. The classes get the 5, as the check on the device class below
  // shows.
  EXPECT_EQ(data->MakeComponents(0x40000005), S_OK);
  EXPECT_EQ(made, (std::vector<std::string>{"device", "again", "again", "host", "broken"}));
  EXPECT_EQ(device.passedFlags, 5u);  // bit 30 cleared
  ASSERT_EQ(data->ComponentCount(), 4u);
  std::vector<DWORD> classes;
  for (ULONG i = 0; i < data->ComponentCount(); ++i) classes.push_back(data->ComponentClassAt(i));
  EXPECT_EQ(classes, (std::vector<DWORD>{1, 3, 3, 4}));
  // The component that answers as a script host becomes the extension data, here the one of class
  // id 4.
  EXPECT_EQ(data->ExtensionData(), data->FindComponent(4));
  EXPECT_EQ(data->FindComponent(2), nullptr);
  // The script host's data face gives the host.
  IUnknown *scriptHost = nullptr;
  EXPECT_EQ(data->AutoInterface()->QueryScriptHost(&scriptHost), S_OK);
  EXPECT_EQ(scriptHost, data->FindComponent(4));
  if (scriptHost) scriptHost->Release();
  // Without a sampling-device face the document keeps the null controller and has no device
  // object.
  EXPECT_EQ(data->SamplingController(), TrevoDocCore::NullSamplingController());
  IUnknown *object = reinterpret_cast<IUnknown *>(1);
  // Like the selection getter, this slot succeeds with a null pointer when there is nothing to
  // give.
  EXPECT_EQ(data->AutoInterface()->GetSamplingDevice(&object), S_OK);
  EXPECT_EQ(object, nullptr);
  data->Release();
  types.Clear();
}

// The device component: its controller face and its input and output objects, which record
// what they are asked.
class IODevice final : public doctesting::SamplingControllerStub,
                       public ISamplingDeviceIO,
                       public IDeviceDocumentLink {
 public:
  // Plays both the input and the output object. A single Call overrides the method of both
  // interfaces, so the two kinds of calls land in one list in the order they were made.
  struct Object final : public IDeviceInputObject, public IDeviceOutputObject {
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // The counts are fixed numbers, because the object is a member of the device and lives as long
    // as the device does.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    QV_RESERVED_NOTIMPL(3) QV_RESERVED_NOTIMPL(4) QV_RESERVED_NOTIMPL(5) QV_RESERVED_NOTIMPL(6)
    QV_RESERVED_NOTIMPL(7) QV_RESERVED_NOTIMPL(8) QV_RESERVED_NOTIMPL(9) QV_RESERVED_NOTIMPL(10)
    QV_RESERVED_NOTIMPL(11) QV_RESERVED_NOTIMPL(12) QV_RESERVED_NOTIMPL(13)
    STDMETHODIMP Call(DWORD a, DWORD b) override {
      calls.push_back({a, b});
      return answer;
    }
    std::vector<std::pair<DWORD, DWORD>> calls;
    HRESULT answer = S_OK;
  };

  // With several interface bases each one has its own pointer, so an answer has to be cast to the
  // base that was asked for. IUnknown goes out through the controller base each time, which keeps
  // the identity constant. No reference is counted, as AddRef here has no effect.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ISamplingController)
      *out = static_cast<ISamplingController *>(this);
    else if (iid == IID_ISamplingDeviceIO || iid == IID_ISamplingDevice)
      *out = static_cast<ISamplingDeviceIO *>(this);
    else if (iid == IID_IDeviceDocumentLink)
      *out = static_cast<IDeviceDocumentLink *>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  using doctesting::SamplingControllerStub::StartSampling;
  // ISamplingDeviceIO
  QV_RESERVED_NOTIMPL(3) QV_RESERVED_NOTIMPL(4) QV_RESERVED_NOTIMPL(5) QV_RESERVED_NOTIMPL(6)
  QV_RESERVED_NOTIMPL(7) QV_RESERVED_NOTIMPL(8) QV_RESERVED_NOTIMPL(9) QV_RESERVED_NOTIMPL(10)
  QV_RESERVED_NOTIMPL(11) QV_RESERVED_NOTIMPL(12) QV_RESERVED_NOTIMPL(13) QV_RESERVED_NOTIMPL(14)
  QV_RESERVED_NOTIMPL(15) QV_RESERVED_NOTIMPL(16) QV_RESERVED_NOTIMPL(17) QV_RESERVED_NOTIMPL(18)
  QV_RESERVED_NOTIMPL(21) QV_RESERVED_NOTIMPL(22) QV_RESERVED_NOTIMPL(24) QV_RESERVED_NOTIMPL(26)
  QV_RESERVED_NOTIMPL(27) QV_RESERVED_NOTIMPL(28) QV_RESERVED_NOTIMPL(29) QV_RESERVED_NOTIMPL(30)
  QV_RESERVED_NOTIMPL(31) QV_RESERVED_NOTIMPL(32) QV_RESERVED_NOTIMPL(33) QV_RESERVED_NOTIMPL(34)
  QV_RESERVED_NOTIMPL(35) QV_RESERVED_NOTIMPL(36) QV_RESERVED_NOTIMPL(38) QV_RESERVED_NOTIMPL(39)
  QV_RESERVED_NOTIMPL(41) QV_RESERVED_NOTIMPL(42) QV_RESERVED_NOTIMPL(43) QV_RESERVED_NOTIMPL(44)
  QV_RESERVED_NOTIMPL(45) QV_RESERVED_NOTIMPL(46) QV_RESERVED_NOTIMPL(47)
  STDMETHODIMP JoinDocument(DWORD reserved, DWORD mode, DWORD flags, DWORD word) override {
    joined.push_back({reserved, mode, flags, word, linked.size()});
    return S_OK;
  }
  // Logged under its slot number 48, with a last value of 1 if the caller gave somewhere to put
  // the answer. It answers yes.
  STDMETHODIMP QueryJoined(DWORD reserved, LONG *answer) override {
    asked.push_back({48, reserved, answer ? 1u : 0u});
    if (answer) *answer = 1;
    return S_OK;
  }
  STDMETHODIMP MaySample(DWORD, VARIANT_BOOL *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP StartSampling(DWORD, double, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP QueryFlag(DWORD, DWORD, LONG *) override { return S_FALSE; }
  // With give switched off the pointer is null and the device's own result goes back, so the test
  // can see which of the two results the data object passes on.
  STDMETHODIMP GetInputObject(DWORD b, DWORD c, IDeviceInputObject **input) override {
    asked.push_back({37, b, c});
    *input = give ? static_cast<IDeviceInputObject *>(&object) : nullptr;
    return ownAnswer;
  }
  STDMETHODIMP GetOutputObject(DWORD reserved, DWORD b, IDeviceOutputObject **output) override {
    asked.push_back({40, reserved, b});
    *output = give ? static_cast<IDeviceOutputObject *>(&object) : nullptr;
    return ownAnswer;
  }
  // IDeviceDocumentLink
  STDMETHODIMP SetDocumentHandlers(DWORD reserved, IMessageHandler *handler,
                                   IMessageHandler *target) override {
    linked.push_back({reserved, handler, target});
    return S_OK;
  }
  Object object;
  // JoinDocument's arguments and how many links the device had then.
  std::vector<std::tuple<DWORD, DWORD, DWORD, DWORD, size_t>> joined;
  std::vector<std::tuple<DWORD, IMessageHandler *, IMessageHandler *>> linked;
  bool give = true;
  HRESULT ownAnswer = S_OK;
  // Slot number and two arguments of the queries, in the order they came; input, output and the
  // question about joining share this list.
  std::vector<std::tuple<int, DWORD, DWORD>> asked;
};

class IODeviceClass final : public trevotest::ComponentClassBase {
 public:
  // The device belongs to the test and does not count references, so the class gives it out
  // without an AddRef.
  explicit IODeviceClass(IODevice *device) : ComponentClassBase(1, 0), device(device) {}
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **out,
                              IUnknown *) override {
    *out = static_cast<ISamplingController *>(device);
    return S_OK;
  }
  IODevice *device;
};

// The document's site, recording the components attached and the notice that all are made.
class LoggingSite final : public qv::ImmortalObject<IDocumentSite> {
 public:
  explicit LoggingSite(trevotest::CallLog *log) : log(log) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocumentSite>(this, iid, out);
  }
  // The cast holds because the documents attached in this test come from SiteComponentClass, which
  // makes nothing but FakeDocument objects. Another kind of component would need another way to
  // its name.
  STDMETHODIMP AddChildDocument(IDocument *document) override {
    log->Add("attach " + static_cast<trevotest::FakeDocument *>(document)->name);
    return S_OK;
  }
  STDMETHODIMP RelayToChildren8(DWORD a) override {
    log->Add("made " + std::to_string(a));
    return S_OK;
  }
  QV_NOTIMPL(RemoveChildDocument, IDocument *)
  QV_NOTIMPL(EnumChildDocuments, IEnumDocuments **)
  QV_NOTIMPL(SetContainer, void *)
  QV_NOTIMPL(AddPart, IDocument *, DWORD, IUnknown *, DWORD, IZELString *, IZELString **)
  QV_NOTIMPL(RelayToChildren9, DWORD, const WCHAR *, DWORD, void *, void *)
  QV_NOTIMPL(RelayToChildren10, DWORD, void *)
  QV_NOTIMPL(RelayToChildren11, DWORD, void *)
  QV_NOTIMPL(CreateChildDocument, DWORD, IStorage *, IZELString *, DWORD, DWORD, IDocument **)
  QV_NOTIMPL(ExcludeName, IZELString *)
  QV_NOTIMPL(GetPersistStorageDocument, DWORD, IPersistStorageDocument **)
  QV_NOTIMPL(AddChildHandler, IUnknown *)
  QV_NOTIMPL(RemoveChildHandler, IUnknown *)
  trevotest::CallLog *log;
};

// A class whose component is a framework document of the name, made for the site given.
class SiteComponentClass final : public trevotest::ComponentClassBase {
 public:
  SiteComponentClass(trevotest::CallLog *log, const std::string &name, DWORD id)
      : ComponentClassBase(id, 0), log(log), document(name) {}
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *site, DWORD, IUnknown **out,
                              IUnknown *) override {
    // Notes whether a site was passed, so the log shows that the component was made for the site
    // and not attached to it as an afterthought.
    log->Add("make " + document.name + (site ? " for the site" : ""));
    *out = static_cast<IDocument *>(&document);
    return S_OK;
  }
  trevotest::CallLog *log;
  trevotest::FakeDocument document;
};

TEST_F(DataObjectTest, ComponentsAreAttachedToTheSiteInOrderAndTheSiteHearsWhenAllAreMade) {
  trevotest::CallLog log;
  LoggingSite site(&log);
  SiteComponentClass device(&log, "device", 1), first(&log, "first", 2), second(&log, "second", 3);
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  types.deviceClasses.Add((device.AddRef(), &device));
  for (SiteComponentClass *c : {&first, &second}) types.addOnClasses.Add((c->AddRef(), c));
  DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
  data->AddRef();
  // Set before the components are made, because the site is handed to the classes while they
  // create them.
  data->SetDocumentSite(&site);
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"make device for the site", "attach device",
                                                 "make first for the site", "attach first",
                                                 "make second for the site", "attach second",
                                                 "made 0"}));
  // The site is a local, so the object lets go of it before its last release.
  data->SetDocumentSite(nullptr);
  data->Release();
  types.Clear();
}

TEST_F(DataObjectTest, TheDeviceJoinsTheDocumentAndItsCallsGoThroughItsInputAndOutputObjects) {
  IODevice device;
  IODeviceClass deviceClass(&device);
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  types.deviceClasses.Add((deviceClass.AddRef(), &deviceClass));
  DocDataInfo *data = new DocDataInfo(nullptr, nullptr);
  data->AddRef();
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  // The device joins the document as it is made (before the handlers are linked) and is
  // asked slot 48 then.
  using Joined = std::tuple<DWORD, DWORD, DWORD, DWORD, size_t>;
  // The last value is the number of handler links at the time of joining: 0, so the device joined
  // before it was given the document's handlers.
  EXPECT_EQ(device.joined, (std::vector<Joined>{{0, 1, 0x80000000u, 0, 0}}));
  using Asked = std::tuple<int, DWORD, DWORD>;
  EXPECT_EQ(device.asked, (std::vector<Asked>{{48, 0, 1}}));
  // Drops the question asked while joining, so the later comparison sees just the queries made for
  // the input and output calls.
  device.asked.clear();
  // Once the components are made the device has the document's message handler.
  using Linked = std::tuple<DWORD, IMessageHandler *, IMessageHandler *>;
  EXPECT_EQ(device.linked, (std::vector<Linked>{{0, data->HandlerInterface(),
                                                 data->HandlerInterface()}}));
  // The three numbers of a call are split between two steps. For the input call (1, 2, 3) the
  // device is asked with (2, 3) and its object is called with (1, 2); for the output call (4, 5,
  // 6) it is asked with (0, 5) and the object called with (4, 6).
  IAutoTrevoDoc *face = data->AutoInterface();
  // Input: slot 37 with (b, c), then the object's slot 9 with (a, b); output: slot 40 with
  // (0, b), then slot 14 with (a, c). The object's answer is the result.
  device.object.answer = HRESULT(0x00000007);
  EXPECT_EQ(face->DeviceInputCall(1, 2, 3), HRESULT(7));
  EXPECT_EQ(face->DeviceOutputCall(4, 5, 6), HRESULT(7));
  EXPECT_EQ(device.asked, (std::vector<Asked>{{37, 2, 3}, {40, 0, 5}}));
  EXPECT_EQ(device.object.calls, (std::vector<std::pair<DWORD, DWORD>>{{1, 2}, {4, 6}}));
  // Without an object the device's own answer.
  device.give = false;
  device.ownAnswer = E_INVALIDARG;
  EXPECT_EQ(face->DeviceInputCall(1, 2, 3), E_INVALIDARG);
  EXPECT_EQ(face->DeviceOutputCall(1, 2, 3), E_INVALIDARG);
  // Still the two calls from before: without an object nothing is called, and the device's error
  // goes to the caller.
  EXPECT_EQ(device.object.calls.size(), 2u);
  data->Release();
  types.Clear();
}

// A device component whose channel settings extend the document's: it counts its references
// and its detaches.
class ChannelDevice final : public IChannelDevice {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IChannelDevice>(this, iid, out);
  }
  // Counts without deleting, so a test can read how many holders are left at a given moment.
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
  // Answers itself instead of a copy, with one more reference. The settings' device can then be
  // compared by pointer whether or not it was cloned on the way.
  STDMETHODIMP Clone(IChannelDevice **copy) override {
    *copy = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Detach() override {
    ++detached;
    return S_OK;
  }
  STDMETHODIMP CheckAvailable(DWORD, DWORD, DWORD) override { return S_OK; }
  int refs = 0, detached = 0;
};

class ChannelDeviceClass final : public trevotest::ComponentClassBase {
 public:
  explicit ChannelDeviceClass(ChannelDevice *device) : ComponentClassBase(1, 0), device(device) {}
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *, DWORD, IUnknown **out,
                              IUnknown *) override {
    *out = device;
    device->AddRef();
    return S_OK;
  }
  ChannelDevice *device;
};

}  // namespace

// The device component becomes the device of the document's settings, which let it go when
// they are detached.
TEST_F(AutoFaceTest, TheDeviceComponentBecomesTheSettingsDevice) {
  static ChannelDevice device;  // the document, deleted after the test, holds it
  // The object is static and keeps its numbers when the test is run again in the same process, so
  // they are reset here.
  device.refs = device.detached = 0;
  ChannelDeviceClass deviceClass(&device);
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  types.deviceClasses.Add((deviceClass.AddRef(), &deviceClass));
  ASSERT_NE(data->SettingsDoc(), nullptr);
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  CComPtr<IUnknown> bound;
  ASSERT_EQ(data->SettingsDoc()->Rep().GetDevice(&bound.p), S_OK);
  EXPECT_EQ(bound.p, static_cast<IUnknown *>(&device));
  // Let go before the pointer is filled again. GetDevice writes into the raw member, so a
  // reference still held there would be lost and the final count would come out one too high.
  bound.Release();
  data->SettingsDoc()->Detach();
  EXPECT_EQ(device.detached, 1);
  ASSERT_EQ(data->SettingsDoc()->Rep().GetDevice(&bound.p), S_OK);
  EXPECT_EQ(bound, nullptr);
  types.Clear();
  // Only the component list holds it now.
  EXPECT_EQ(device.refs, 1);
}

// ---------------------------------------------------------------------------------------
// The object's own rows

namespace {

// The record's values are 32-bit words, and a double covers two of them: the top is in words 1 and
// 2, the bottom in words 3 and 4. They are copied bytewise because word 1 need not be aligned for
// a double.
trevotest::Record ChannelRange(DWORD channel, double top, double bottom) {
  trevotest::Record r;
  r.signature = 0x331;
  r.values[0] = channel;
  std::memcpy(&r.values[1], &top, 8);
  std::memcpy(&r.values[3], &bottom, 8);
  return r;
}

// The absolute row rounds the top to float and keeps the bottom as a double: 1.1 is stored as
// 1.1f. The relative row multiplies by 32000 first, so 0.5 and -1.0 become 16000 and -32000.
// Channel 64 is the first one refused.
TEST_F(EntryTest, RangeRowsStoreTheDeviceRangeAndRefuseChannelsPastTheLimit) {
  struct Case {
    const char *name;
    DWORD id;
    DWORD channel;
    double top, bottom;
    bool stored;
    double storedTop, storedBottom;
  };
  const Case cases[] = {
      {"absolute", VEKIds::SetChannelDataRange, 1, 1.1, -2.5, true, double(1.1f), -2.5},
      {"relative", VEKIds::SetChannelDataYRangeRelative, 0, 0.5, -1.0, true, 16000.0, -32000.0},
      {"relative rounded", VEKIds::SetChannelDataYRangeRelative, 2, 0.1, 0.1, true,
       double(float(0.1 * 32000.0)), 0.1 * 32000.0},
      {"past the limit", VEKIds::SetChannelDataRange, 64, 5.0, 1.0, false, 0, 0},
      {"never wraps", VEKIds::SetChannelDataRange, 0xFFFFFFFF, 5.0, 1.0, false, 0, 0},
  };
  const LONG channelsBefore = data->NumDisplayChannels();
  for (const Case &c : cases) {
    const trevotest::Record r = ChannelRange(c.channel, c.top, c.bottom);
    CComPtr<IMessage> message = trevotest::Make(c.id, &r);
    // The answer is 1 for the refused channels too: the row takes the message, and a bad channel
    // is dropped silently instead of being offered to others.
    EXPECT_EQ(data->HandleDocumentMessage(message, 0, 0), 1) << c.name;
    if (!c.stored) continue;
    double range[2] = {0, 0};
    data->Display().QueryChannelRange(0, LONG(c.channel), 1, range);
    EXPECT_EQ(range[0], c.storedTop) << c.name;
    EXPECT_EQ(range[1], c.storedBottom) << c.name;
  }
  // A refused channel must not make the settings grow, which the unchanged number of display
  // channels shows.
  EXPECT_EQ(data->NumDisplayChannels(), channelsBefore);
}

// The message counts channels from 1, so number 2 colours the channel at index 1. Number 0 would
// be index -1 and number 65 index 64, both outside the range; they change nothing, raise no event
// and do not mark the settings.
TEST_F(EntryTest, TraceColourRowSetsTheChannelsPaletteEntry) {
  struct Case {
    const char *name;
    LONG number;
    DWORD index;
    bool changes;
  };
  const Case cases[] = {{"second channel", 2, 3, true},
                        {"number 0", 0, 5, false},
                        {"negative", -1, 5, false},
                        {"past the limit", 65, 5, false}};
  for (const Case &c : cases) {
    events.clear();
    data->SetSettingsModified(false);
    const trevotest::Record r = trevotest::Values({{2, DWORD(c.number)}, {1, c.index}});
    CComPtr<IMessage> message = trevotest::Make(VEKIds::SetChannelTraceColor, &r);
    EXPECT_EQ(data->HandleDocumentMessage(message, 0, 0), 1) << c.name;
    EXPECT_EQ(data->SettingsModified(), c.changes) << c.name;
    const std::vector<Event> expected =
        c.changes ? std::vector<Event>{{DocEvent(8), {0}}} : std::vector<Event>{};
    EXPECT_EQ(events, expected) << c.name;
  }
  const ChannelDisplayInfo &info = data->Display().ChannelInfoForWrite(1);
  // The refused cases asked for entry 5, so a 3 here shows that just the first case came through.
  // The colour is looked up in the palette and stored along with the index.
  EXPECT_EQ(info.paletteIndex, 3);
  EXPECT_EQ(info.colour, data->Palette().TraceColour(3));
}

// Two additions leave the history on index 1. The "previous" message moves it to 0 and "next" back
// to 1. An id that no row knows is answered with 0, which leaves the message to others.
TEST_F(EntryTest, HistoryRowsStepTheSelectionHistory) {
  ISelectionHistory *history = data->History();
  ASSERT_NE(history, nullptr);
  for (int i = 0; i < 2; ++i) {
    CComPtr<IAutoTrevoSelection> selection;
    selection.p = SelectionMessage2::Create(0x100020);
    CComPtr<IMessage> entry;
    selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&entry.p));
    history->Add(entry);
  }
  SelectionHistory &impl = *static_cast<SelectionHistory *>(history);
  EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(VEKIds::PreviousSelection), 0, 0), 1);
  EXPECT_EQ(impl.Current(), 0u);
  EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(VEKIds::NextSelection), 0, 0), 1);
  EXPECT_EQ(impl.Current(), 1u);
  EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(0x800C0FFF), 0, 0), 0);
}

// Collects the rows a table walk hands over.
class RowCollector final : public TableEntryAction {
 public:
  // Keeps the addresses of the rows, not copies, so rows can be recognised by pointer. It relies
  // on the tables outliving the walk.
  void Apply(const EventTableRow &row) override { rows.push_back(&row); }
  std::vector<const EventTableRow *> rows;
};

// FindEntry answers the row and, through the second argument, the handler whose table it is in.
// The object's own table is searched before the core document's, so a row of its own would take
// the place of the core's for the same message.
TEST_F(EntryTest, TablesAreSearchedOwnFirstThenTheCoreDocuments) {
  VEKEventHandlerBase *own = nullptr, *core = nullptr, *none = nullptr;
  const EventTableRow *history =
      data->FindEntry(MsgEventTrigger(VEKIds::PreviousSelection, 0), &own);
  ASSERT_NE(history, nullptr);
  // "SetCommentText" has no row of the object's own yet: the core document's answers.
  const EventTableRow *comment = data->FindEntry(MsgEventTrigger(VEKIds::SetCommentText, 0), &core);
  ASSERT_NE(comment, nullptr);
  // Two different handlers, so a row must be run on the one that was returned with it.
  EXPECT_NE(own, core);
  EXPECT_EQ(data->FindEntry(MsgEventTrigger(0x800C0FFF, 0), &none), nullptr);

  RowCollector walk;
  data->EnumEntries(walk);
  // A table begins with a header row. Two headers, the first at index 0, mean that the walk covers
  // exactly two tables, the object's own and then the core's.
  std::vector<size_t> headers;
  for (size_t i = 0; i < walk.rows.size(); ++i)
    if (walk.rows[i]->kind == kRowHeader) headers.push_back(i);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0], 0u);
  // Gives the row's index in the walk, or the size of the list if it is not there. That is why the
  // core's row is also checked against the size; otherwise an absent row would pass as "after the
  // second header".
  const auto at = [&](const EventTableRow *row) {
    return size_t(std::find(walk.rows.begin(), walk.rows.end(), row) - walk.rows.begin());
  };
  EXPECT_LT(at(history), headers[1]);
  EXPECT_GT(at(comment), headers[1]);
  EXPECT_LT(at(comment), walk.rows.size());
  for (const EventTableRow *row : walk.rows) {
    // By the time of the walk the rows must have their real ids: no header is still marked
    // unresolved, and message and event rows have a first id other than 0.
    if (row->kind == kRowHeader) EXPECT_FALSE(row->flags & kRowUnresolved);
    if (row->kind == kRowMessage || row->kind == kRowSubjectEvent) EXPECT_NE(row->firstId, 0u);
  }
}

// The cases build on one another. Active with 1 sets 0x80000000. Editable with 0 adds 0x20000000,
// giving 0xA0000000, and with 1 takes it away, so that bit means "not editable". Active with 0
// leaves 0.
TEST_F(EntryTest, SettingsStateEventsSwitchTheirBitsAndTellTheOldAndNewFlags) {
  const DWORD active = VEKDynamicId<GUID_VEKSpace4EC14960, 0>();
  const DWORD editable = VEKDynamicId<GUID_VEKSpace4EC14960, 2>();
  struct Case {
    DWORD event;
    DWORD flag;
    DWORD after;
  };
  const Case cases[] = {{active, 1, 0x80000000u},
                        {editable, 0, 0xA0000000u},
                        {editable, 1, 0x80000000u},
                        {active, 0, 0}};
  const ULONG_PTR face = ULONG_PTR(data->DocumentInterface());
  for (const Case &c : cases) {
    events.clear();
    // Read before the event is sent, because Document+36 carries the document face, the old flags
    // and the new ones, and listeners can work out from them which bit changed.
    const DWORD before = data->StateFlags();
    DWORD flag = c.flag;
    EXPECT_EQ(data->OnTableEvent(nullptr, c.event, &flag), S_OK);
    EXPECT_EQ(data->StateFlags(), c.after);
    EXPECT_EQ(events, (std::vector<Event>{{DocEvent(36), {face, before, c.after}}}));
  }
  events.clear();
  EXPECT_EQ(data->OnTableEvent(nullptr, active, nullptr), S_OK);  // no flag: nothing
  EXPECT_EQ(data->OnTableEvent(nullptr, VEKIds::Event800A0002, nullptr), S_OK);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(data->StateFlags(), 0u);
  // The document's own change and selection events are raised again to its listeners.
  data->OnTableEvent(nullptr, DocEvent(45), nullptr);
  data->OnTableEvent(nullptr, DocEvent(0), nullptr);
  EXPECT_EQ(events, (std::vector<Event>{{DocEvent(45), {}}, {DocEvent(0), {}}}));
}

// Covers the row for one channel and the row for all. Channels count from 0 here, so 63 is the
// last one within the limit, and -1, 64 and 0x7FFFFFFF are ignored though the message is still
// taken.
TEST_F(EntryTest, ChannelNameRowsRestoreDefaultNamesWithinTheLimit) {
  const DWORD one = VEKDynamicId<GUID_VEKSpace99359304, 21>();
  const DWORD all = VEKDynamicId<GUID_VEKSpace99359304, 18>();
  ASSERT_NE(one, 0u);
  for (LONG i = 0; i < 3; ++i) data->SetChannelName(i, ZEL::String(u"Mine"), ZEL::String());
  const ULONG namesBefore = data->channelNames.GetCount();
  for (DWORD channel : {DWORD(-1), DWORD(64), DWORD(0x7FFFFFFF)}) {
    const trevotest::Record r = trevotest::Values({{2, channel}});
    EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(one, &r), 0, 0), 1);
  }
  // An index of 0x7FFFFFFF must not make the list of names grow before it is refused.
  EXPECT_EQ(data->channelNames.GetCount(), namesBefore);
  const trevotest::Record r = trevotest::Values({{2, 1}});
  EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(one, &r), 0, 0), 1);
  EXPECT_TRUE(data->channelNames.GetAt(1) == DefaultChannelName(1));
  EXPECT_TRUE(data->channelNames.GetAt(0) == ZEL::String(u"Mine"));
  // The settings are told that there are three channels, so the row for all names has channels 0
  // to 2 to restore.
  data->Settings()->SetChannelCount(3);
  EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(all), 0, 0), 1);
  for (LONG i = 0; i < 3; ++i) EXPECT_TRUE(data->channelNames.GetAt(i) == DefaultChannelName(i));
}

// Blocks and channels are typed counting from 1 and come out counting from 0, so block 3 gives 2
// and "1 3 7" gives 0, 2 and 6. Block 0 means all blocks and comes out as -1. A channel 0 in the
// list empties it, which stands for all channels.
TEST(ResampledExportTest, ArgumentsAreParsedOrRefused) {
  struct Case {
    const char *name;
    LONG block;
    const char16_t *channels, *rates;
    bool ok;
    LONG outBlock;
    std::vector<LONG> outChannels;
    std::vector<double> outRates;
  };
  // 4294967297 is 2^32 + 1 and would turn into channel 1 if it were cut to 32 bits, so it is
  // refused. A rate must be finite and above 0. A word that is no number ends the reading without
  // an error: "1 x 3" gives channel 1 alone.
  const Case cases[] = {
      {"all blocks", 0, u"", u"", true, -1, {}, {}},
      {"third block", 3, u"1 3 7", u"1000 2.5", true, 2, {0, 2, 6}, {1000, 2.5}},
      {"negative passes", -5, u"\t2\n", u"", true, -5, {1}, {}},
      {"channel 0 means all", -1, u"0 2", u"", true, -1, {}, {}},
      {"reading stops at a word", 1, u"1 x 3", u"10 y 20", true, 0, {0}, {10}},
      {"channel past 32 bits", 1, u"1 4294967297", u"", false, 0, {}, {}},
      {"huge channel", 1, u"99999999999999999999999", u"", false, 0, {}, {}},
      {"rate 0", 1, u"", u"10 0", false, 0, {}, {}},
      {"negative rate", 1, u"", u"-1", false, 0, {}, {}},
      {"infinite rate", 1, u"", u"inf", false, 0, {}, {}},
      {"rate not a number", 1, u"", u"nan", false, 0, {}, {}},
      {"rate past double", 1, u"", u"1e999", false, 0, {}, {}},
  };
  for (const Case &c : cases) {
    DocDataInfo::ResampledExport out;
    // A value the parser would not produce from these cases. After a refusal it must still be
    // there, so a caller does not end up with a request that is half filled in.
    out.block = 12345;
    const bool ok = DocDataInfo::ParseResampledExport(c.block, ZEL::String(c.channels),
                                                      ZEL::String(c.rates), &out);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (!ok) {
      EXPECT_EQ(out.block, 12345) << c.name;  // untouched
      continue;
    }
    EXPECT_EQ(out.block, c.outBlock) << c.name;
    EXPECT_EQ(out.channels, c.outChannels) << c.name;
    EXPECT_EQ(out.rates, c.outRates) << c.name;
  }
}

// Sends the export message with raw text pointers, as the row expects them, and catches the parsed
// request in a sink instead of writing a file.
TEST_F(EntryTest, ExportRowPassesTheParsedRequestUnlessRefused) {
  struct Call {
    DWORD flags;
    std::u16string path;
    DocDataInfo::ResampledExport request;
    LONG method;
  };
  std::vector<Call> calls;
  data->SetExportSink([&](DWORD flags, const ZEL::String &path,
                          const DocDataInfo::ResampledExport &request, LONG method) {
    calls.push_back({flags, std::u16string(path.c_str()), request, method});
  });
  // path, block, channels, rates (the texts' characters), method, format flags.
  const auto send = [&](const char16_t *pathText, LONG block, const char16_t *channelsText,
                        const char16_t *ratesText) {
    // The record carries pointers to the characters, not the characters themselves. These strings
    // own them and have to live until the message has been handled, so the message is both made
    // and sent inside this function.
    const ZEL::String texts[3] = {ZEL::String(pathText), ZEL::String(channelsText),
                                  ZEL::String(ratesText)};
    const WCHAR *path = texts[0].c_str(), *channels = texts[1].c_str(), *rates = texts[2].c_str();
    // The values follow the 4-byte signature without padding, which a plain struct would not allow
    // for the 8-byte pointers. They are therefore put one after another into bytes: 8 + 4 + 8 + 8
    // + 4 + 4 = 36 of the 48.
    struct {
      DWORD signature = 0x427727;
      BYTE bytes[48] = {};
    } record;
    BYTE *at = record.bytes;
    const auto put = [&](const void *value, size_t size) {
      std::memcpy(at, value, size);
      at += size;
    };
    const LONG method = 2;
    const DWORD flags = 0x11;
    put(&path, 8);
    put(&block, 4);
    put(&channels, 8);
    put(&rates, 8);
    put(&method, 4);
    put(&flags, 4);
    CComPtr<IMessage> message;
    VEKMessageMaker::Get()->MakeMessage(VEKIds::ExportResampledData, 0, 0, nullptr, &record,
                                        &message.p);
    return data->HandleDocumentMessage(message, 0, 0);
  };
  // An empty path and a rate of 0 are two separate reasons to refuse. In both cases the message is
  // answered with 1 but the sink is not called.
  EXPECT_EQ(send(u"", 1, u"1", u"10"), 1);
  EXPECT_EQ(send(u"/tmp/out.zeltvo", 1, u"1", u"0"), 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(send(u"/tmp/out.zeltvo", 0, u"1 3 7", u"100"), 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].flags, 0x11u);
  EXPECT_EQ(calls[0].path, u"/tmp/out.zeltvo");
  EXPECT_EQ(calls[0].request.block, -1);
  EXPECT_EQ(calls[0].request.channels, (std::vector<LONG>{0, 2, 6}));
  EXPECT_EQ(calls[0].request.rates, std::vector<double>{100});
  EXPECT_EQ(calls[0].method, 2);
}

// Another message that sets a channel's range, with the same limit: 64 and 0xFFFFFFFF are taken
// but ignored. For channel 1 the top and the bottom are stored as given.
TEST_F(EntryTest, ChannelRangeRowRefusesChannelsPastTheLimit) {
  const DWORD id = VEKDynamicId<GUID_VEKSpace87D10240, 37>();
  for (DWORD channel : {DWORD(64), DWORD(0xFFFFFFFF)}) {
    const trevotest::Record r = ChannelRange(channel, 3.0, 1.0);
    EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(id, &r), 0, 0), 1);
  }
  const trevotest::Record r = ChannelRange(1, 3.0, 1.0);
  EXPECT_EQ(data->HandleDocumentMessage(trevotest::Make(id, &r), 0, 0), 1);
  double range[2] = {0, 0};
  data->Display().QueryChannelRange(0, 1, 1, range);
  EXPECT_EQ(range[0], 3.0);
  EXPECT_EQ(range[1], 1.0);
}

// Type 2 is step interpolation and type 1 what the channel has after it is switched off. The two
// refused cases look at channel 2 as well and expect the 1 left by the case before them, so the
// order of the cases matters.
TEST_F(EntryTest, StepInterpolationRowSetsTheChannelsInterpolationWithinTheLimit) {
  struct Case {
    const char *name;
    bool on;
    LONG channel;
    bool changes;
    int interp;
  };
  const Case cases[] = {{"on", true, 2, true, 2},
                        {"off", false, 2, true, 1},
                        {"negative", true, -1, false, 1},
                        {"past the limit", true, 64, false, 1}};
  for (const Case &c : cases) {
    events.clear();
    data->SetSettingsModified(false);
    const trevotest::Record r = trevotest::Values({{1, c.on ? 1u : 0u}, {2, DWORD(c.channel)}});
    EXPECT_EQ(
        data->HandleDocumentMessage(trevotest::Make(VEKIds::ChannelUseStepInterpolation, &r), 0, 0),
        1)
        << c.name;
    EXPECT_EQ(data->SettingsModified(), c.changes) << c.name;
    EXPECT_EQ(events.empty(), !c.changes) << c.name;
    EXPECT_EQ(data->Display().ChannelInfoForWrite(2).InterpType(), c.interp) << c.name;
  }
}

}  // namespace

namespace {

// The units messages' handlers reach slot 47: mode 2 sets the channel's conversion only.
TEST_F(AutoFaceTest, TheUnitsMessagesSetTheChannelsConversion) {
  UnitConvHandle units;
  UnitConvHandle::InitDefault(units);
  events.clear();
  // Goes in through the host, the way the units messages arrive, and not through the operation
  // interface. The settings must end up with the very object that was passed, with one event and
  // no undo step.
  Trevo::Host::Get().SetUnitsConversion(*data, 2, 1, units.Get());
  CComPtr<IUnitsConversion> got;
  ASSERT_EQ(data->SettingsDoc()->Rep().GetUnitsConversion(0, 1, &got.p), S_OK);
  EXPECT_EQ(got.p, units.Get());
  EXPECT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(34)}));
  EXPECT_EQ(data->UndoCount(), 0);
}

// Slot 47 by mode: 1 needs a selection (nothing and 1 without), 2 sets the channel's
// conversion (0), others do nothing (1); each ends with Document+34 (a, mode, channel).
TEST_F(AutoFaceTest, SetUnitsOfChannelActsByMode) {
  UnitConvHandle units;
  UnitConvHandle::InitDefault(units);
  events.clear();
  // Document+34 is raised even though nothing was changed, with the caller's first number, the
  // mode and the channel, here 7, 1 and 0. Listeners therefore cannot take the event as proof of a
  // change.
  EXPECT_EQ(face->SetUnitsOfChannel(7, 1, 0, units.Get()), S_FALSE);
  EXPECT_EQ(data->UndoCount(), 0);
  EXPECT_EQ(face->SetUnitsOfChannel(0, 5, 0, units.Get()), S_FALSE);
  ASSERT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(34), DocEvent(34)}));
  EXPECT_EQ(events[0].args, (std::vector<ULONG_PTR>{7, 1, 0}));
  EXPECT_EQ(face->SetUnitsOfChannel(0, 0x12, 1, units.Get()), S_OK);  // low four bits: 2
  ASSERT_NE(data->SettingsDoc(), nullptr);
  CComPtr<IUnitsConversion> got;
  ASSERT_EQ(data->SettingsDoc()->Rep().GetUnitsConversion(0, 1, &got.p), S_OK);
  EXPECT_EQ(got.p, units.Get());
  EXPECT_EQ(data->UndoCount(), 0);  // no records were touched
  // Slot 83 names its channel by a target: kind 1 in byte 4 is a channel.
  UnitConvHandle other;
  UnitConvHandle::InitDefault(other);
  events.clear();
  // The value is 0x100000002: the kind 1 in the upper half says "channel", and the lower half is
  // channel 2. The event passes the whole packed value on, not just the channel.
  const ULONGLONG target = ULONGLONG(1) << 32 | 2;
  EXPECT_EQ(face->SetUnitsOfChannelEx(3, 2, target, other.Get()), S_OK);
  // The pointer still holds the conversion of channel 1. It is released first, since the next call
  // writes into the raw member and would lose that reference.
  got.Release();
  ASSERT_EQ(data->SettingsDoc()->Rep().GetUnitsConversion(0, 2, &got.p), S_OK);
  EXPECT_EQ(got.p, other.Get());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].args, (std::vector<ULONG_PTR>{3, 2, ULONG_PTR(target)}));
}

// The set-calculation message runs the channel-calculation action on the history; the stored
// calculations applied again at loading reach the same action outside it.
TEST_F(AutoFaceTest, ChannelCalculationsRunThroughTheCalculationAction) {
  // A message without a calculation still goes through the action, so the history has one step
  // afterwards. That 1 is the base line for the second half of the test.
  CComPtr<SetChanCalcMsg> none(new SetChanCalcMsg());
  none->SetCalculation(0, 0, nullptr);
  doc->AsHandler()->HandleMessage(none);
  ASSERT_EQ(data->UndoCount(), 1);

  // A stored message of a type without settings: its entry is taken out of the settings.
  CComPtr<IUnknown> sink;
  ASSERT_EQ(face->GetSettingsMessageSink(&sink.p), S_OK);
  CComPtr<ISettingsRegistrar> registrar;
  ASSERT_EQ(sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p)),
            S_OK);
  CComPtr<ISettingsRegistrarKey> key;
  // The key has to be built from the same parts that the stored calculations use, namely the
  // message id, the channel and the calculation key space, because the action removes the entry by
  // that key.
  VEK::CreateKeyWithParams(&key.p, VEKIds::Channel_11(), 3, &kChannelCalcMessageSpace);
  CComPtr<SetChanCalcMsg> stored(new SetChanCalcMsg());
  stored->SetCalculation(0x7A510001, 3, nullptr);
  ASSERT_EQ(registrar->Store(key, static_cast<IMessage *>(stored.p)), S_OK);
  // The false asks for the action to run outside the history, as when a file is loaded. The stored
  // entry cannot be applied and is removed, but the undo count stays at 1, so the user is not
  // offered an undo for something done while loading.
  data->ApplyChannelCalculation(stored, false);
  CComPtr<IUnknown> left;
  registrar->Lookup(key, &left.p);
  EXPECT_EQ(left, nullptr);
  EXPECT_EQ(data->UndoCount(), 1);
}

}  // namespace
