// The marker, comments and guide lines of a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "catalogue/catalogue.h"
#include "data/recording/calcvariables.h"
#include "framework/vekids.h"
#include "messages/values/valuemessages.h"
#include "trevo/document/commentlimits.h"
#include "trevo/commands/guidelinehandlers.h"
#include "trevo/commands/markerrecord.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "views/comments/commentsgrid.h"

namespace {

using namespace trevotest;

// The records space and the page space. The Seam answers a data request for the second alone, so
// page markers depend on its pagesAnswered flag.
constexpr DataSpaceId kMain{VEKIds::DataSpaceRecords, 0, 0};
constexpr DataSpaceId kPages{VEKIds::DataSpacePages, 0, 0};

// Packs the record into the high 32 bits and the tick into the low ones: Pos(1, 4) is 0x100000004.
// The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
ULONGLONG Pos(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

// Answers the document's own data as the page space's data; records the comments asked for.
struct Seam : trevotest::FakeHost {
  // Page positions are checked against the same records as main positions, which keeps the
  // expected results alike. Other spaces, or pagesAnswered set to false, give a null pointer,
  // meaning a space without data.
  CComPtr<IRecordData> SpaceData(DocDataInfo &data, DWORD id, DWORD) override {
    CComPtr<IRecordData> answer;
    if (id == VEKIds::DataSpacePages && pagesAnswered) answer = static_cast<IRecordData *>(&data);
    return answer;
  }
  // Returns an action that does nothing, so the command succeeds while the document's comments
  // stay as they are; the tests look at the request instead.
  HRESULT MakeAddComment(DocDataInfo &, LONG channel, const ZEL::String &text, ULONGLONG position,
                         DWORD, DWORD flags, IAction **action) override {
    comments.push_back({channel, text.ToStdWString(), position, flags});
    *action = new NullAction();  // counted from 1
    return S_OK;
  }
  // Defined below ValueVariable, because creating one needs the complete class.
  HRESULT MakeCalcVariable(const ZEL::String &name, IUnknown *, IZELCalcVariable **out) override;
  struct Comment {
    LONG channel;
    std::u16string text;
    ULONGLONG position;
    DWORD flags;
  };
  std::vector<Comment> comments;
  int variablesMade = 0;
  bool pagesAnswered = true;
};

// One object with two interfaces: the general variable, and the value face through which the
// number is set and read.
class ValueVariable final : public qv::HeapObject<IZELCalcVariable, Trevo::IZELCalcValueVariable> {
 public:
  explicit ValueVariable(const ZEL::String &name) : name(name) {}
  // The casts differ because each interface has its own base subobject and so its own pointer.
  // IUnknown is answered through one fixed base, as COM identity requires.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IZELCalcVariable)
      *out = static_cast<IZELCalcVariable *>(this);
    else if (iid == Trevo::IID_IZELCalcValueVariable)
      *out = static_cast<Trevo::IZELCalcValueVariable *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetName(DWORD, IZELString **out) override {
    name.GetInterface(out);
    return S_OK;
  }
  STDMETHODIMP VariableReserved() override { return E_NOTIMPL; }
  // Observers are accepted and forgotten; notification is tested on the program's own variable
  // further down.
  STDMETHODIMP AddObserver(DWORD, ISimpleObserver *) override { return S_OK; }
  STDMETHODIMP RemoveObserver(DWORD, ISimpleObserver *) override { return S_OK; }
  STDMETHODIMP SetValue(double v) override {
    value = v;
    return S_OK;
  }
  STDMETHODIMP GetValue(double *v) override {
    *v = value;
    return S_OK;
  }
  ZEL::String name;
  // NaN compares unequal to everything, so a variable that was made but never set cannot pass a
  // value check.
  double value = NAN;
};

HRESULT Seam::MakeCalcVariable(const ZEL::String &name, IUnknown *, IZELCalcVariable **out) {
  // The count shows whether a guide line updates its existing variable or makes a second one.
  ++variablesMade;
  *out = new ValueVariable(name);  // counted from 1
  return S_OK;
}

// The document holds two records on channel 0: ten ticks with values 100 to 109 and five ticks
// with 200 to 204. On an absolute count, record 0 covers ticks 0 to 9 and record 1 covers 10 to
// 14.
class MarkerTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    AddRecords(doc, {Ramp(10, 100.0f), Ramp(5, 200.0f)});
  }
  // A reference to the stored marker, so it changes with the next marker message; copy it to
  // compare before and after.
  const TMarkerInfo &Current() { return doc->DataInfo()->Marker()->info; }
  // The marker keeps its float value as raw bits in an integer field; memcpy reads them without
  // breaking the aliasing rules.
  float ValueOf(const TMarkerInfo &info) {
    float v;
    std::memcpy(&v, &info.reserved1, 4);
    return v;
  }
  Installed<Seam> seam;
};

// A refused marker is still stored and announced, with its channel and position as given but not
// valid. Ticks count from 0, so in the five-tick record 1 tick 4 is the last one allowed and gives
// 204.
TEST_F(MarkerTest, SetMarkerChecksChannelAndPositionAndSendsTheMarkerEitherWay) {
  const LONG channels = doc->DataInfo()->NumDisplayChannels();
  struct Case {
    LONG channel;
    ULONGLONG position;
    bool placed;
    float value;
  } cases[] = {
      {0, Pos(0, 3), true, 103.0f},
      {0, Pos(1, 4), true, 204.0f},
      {0, Pos(1, 5), false, 0},  // at the last record's length
      {0, Pos(2, 0), false, 0},  // past the records
      {-1, Pos(0, 0), false, 0},
      {channels, Pos(0, 0), false, 0},  // one past the display channels
      {1, Pos(0, 0), false, 0},         // a channel without data
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << std::hex << c.position);
    events.clear();
    EXPECT_EQ(doc->SetMarker(c.channel, c.position, kMain), c.placed);
    // The marker message came back through the document and was stored.
    EXPECT_EQ(Current().valid != 0, c.placed);
    EXPECT_EQ(Current().position, c.position);
    EXPECT_EQ(Current().channel, c.channel);
    EXPECT_EQ(Current().reserved4, Trevo::kMarkerLastWord);
    if (c.placed) EXPECT_EQ(ValueOf(Current()), c.value);
    // Exactly one event follows, whether the marker was placed or not.
    EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_1()});
  }
}

// The document keeps a second marker for the continuous records. A page marker takes over as the
// current one and clears that copy's valid flag, but leaves its position alone.
TEST_F(MarkerTest, APageMarkerIsCurrentAndInvalidatesTheContinuousCopy) {
  ASSERT_TRUE(doc->SetMarker(0, Pos(0, 2), kMain));
  EXPECT_EQ(doc->ContinuousMarker().valid, 1);
  EXPECT_EQ(doc->ContinuousMarker().position, Pos(0, 2));

  EXPECT_TRUE(doc->SetMarker(0, Pos(1, 1), kPages));
  EXPECT_EQ(Current().kind.id, VEKIds::DataSpacePages);
  EXPECT_EQ(Current().valid, 1);
  EXPECT_EQ(doc->ContinuousMarker().valid, 0);
  EXPECT_EQ(doc->ContinuousMarker().position, Pos(0, 2));
}

// The handler does not trust the valid flag in the message: it looks for data at the position and
// writes the outcome to both the stored marker and the message.
TEST_F(MarkerTest, AMarkerMessageIsValidatedAndWrittenBack) {
  Trevo::MarkerMessageRecord record;
  record.position = Pos(0, 1);
  record.channel = 1;  // no data on channel 1
  record.valid = 1;
  CComPtr<IMessage> m = Make(VEKIds::SetMarker, reinterpret_cast<const Record *>(&record));
  ASSERT_TRUE(m);
  EXPECT_EQ(doc->OnMarkerMessage(m), 1);
  EXPECT_EQ(Current().valid, 0);
  const Trevo::RecordReader back(m);
  EXPECT_EQ(back.U32Or(3), 0u) << "the message carries the invalidated marker";
  EXPECT_TRUE(events.empty()) << "notify was clear";

  // A space without data changes nothing.
  seam.services.pagesAnswered = false;
  // Channel 0 has data at this position, so the unanswered page space is the one reason left for
  // doing nothing.
  record.spaceId = VEKIds::DataSpacePages;
  record.channel = 0;
  CComPtr<IMessage> pages = Make(VEKIds::SetMarker, reinterpret_cast<const Record *>(&record));
  // A real copy, since Current() refers to the marker that the handler might change.
  const TMarkerInfo before = Current();
  EXPECT_EQ(doc->OnMarkerMessage(pages), 1);
  EXPECT_EQ(std::memcmp(&before, &Current(), sizeof before), 0);
}

// This record gives record and tick as separate words and carries a value of its own. When the
// point has data, the value read there replaces the 7.5 sent; otherwise the 7.5 is kept and the
// marker is stored as invalid. A position past the records becomes kNoPosition, whereas SetMarker
// keeps the position it was given.
TEST_F(MarkerTest, TheShortMarkerRecordIsCheckedAgainstTheRecords) {
  struct Case {
    DWORD record, tick, channel, valid, notify;
    LONG storedValid;
    ULONGLONG position;
    float value;
  } cases[] = {
      {0, 4, 0, 1, 1, 1, Pos(0, 4), 104.0f},
      {1, 2, 0, 1, 0, 1, Pos(1, 2), 202.0f},
      {1, 2, 1, 1, 0, 0, Pos(1, 2), 7.5f},    // no data: the message's value stays
      {5, 0, 0, 1, 1, 0, kNoPosition, 7.5f},  // past the records
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.record);
    events.clear();
    const float given = 7.5f;
    DWORD bits;
    // The record takes 32-bit words, so the float travels as its bit pattern.
    std::memcpy(&bits, &given, 4);
    RecordBuilder b;
    // The order is record, tick, channel, value bits, valid flag, notify flag.
    b.U32(c.record).U32(c.tick).U32(c.channel).U32(bits).U32(c.valid).U32(c.notify);
    EXPECT_EQ(doc->OnSetMarkerRecord(b.Message(VEKIds::MarkerMsg)), 1);
    EXPECT_EQ(Current().valid, c.storedValid);
    EXPECT_EQ(Current().position, c.position);
    EXPECT_EQ(ValueOf(Current()), c.value);
    EXPECT_EQ(Current().kind.id, VEKIds::DataSpaceRecords);
    // Notify alone decides about the event: the fourth row is refused and still announced.
    EXPECT_EQ(events.size(), c.notify ? 1u : 0u);
  }
}

// The end of a selection is exclusive, so for ticks 2 to 6 the last point is 5. Choices 1 and 3
// give the first point, 2 and 4 the last; an unknown choice stores an invalid marker without a
// position.
TEST_F(MarkerTest, SetMarkerAtSelectionTakesTheChosenPoint) {
  IAutoTrevoSelection *selection = doc->DataInfo()->SelectionObject();
  ASSERT_NE(selection, nullptr);
  // A TickPosition names the tick first and the record second, the reverse of Pos.
  const TickPosition start{2, 0}, end{6, 0};
  selection->SelectAllAndSetRange(1, &start, &end);
  struct Case {
    DWORD which;
    ULONGLONG position;
    LONG valid;
  } cases[] = {{1, Pos(0, 2), 1},
               {2, Pos(0, 5), 1},
               {3, Pos(0, 2), 1},
               {4, Pos(0, 5), 1},
               {9, kNoPosition, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.which);
    EXPECT_EQ(doc->OnSetMarkerAtSelection(c.which), 1);
    EXPECT_EQ(Current().position, c.position);
    EXPECT_EQ(Current().valid, c.valid);
  }
}

// ---------------------------------------------------------------------------------------
// Comments

class CommentTest : public MarkerTest {
 protected:
  const std::vector<Seam::Comment> &Comments() { return seam.services.comments; }
  // Comments are requested in block positions, so expected values go through the document's own
  // conversion and do not assume that the two forms agree.
  ULONGLONG DataPosition(ULONGLONG p) {
    ULONGLONG out = 0;
    EXPECT_EQ(doc->DataInfo()->DataPositionToBlockPosition(p, &out), S_OK);
    return out;
  }
};

// 300 characters are cut to 255 rather than refused. Channel -1 is passed on unchanged, and a
// comment at the end carries the marker value kEndPosition instead of a computed position.
TEST_F(CommentTest, ALongTextIsCutAndEveryCommentCarriesTheFlags) {
  const std::u16string text(300, u'x');
  RecordBuilder b;
  b.I32(-1).Text(text.c_str());
  Send(VEKIds::AddCommentAtEnd, reinterpret_cast<const Record *>(b.Data()));
  ASSERT_EQ(Comments().size(), 1u);
  EXPECT_EQ(Comments()[0].text, std::u16string(255, u'x'));
  EXPECT_EQ(Comments()[0].position, Trevo::kEndPosition);
  EXPECT_EQ(Comments()[0].flags, 0xF7F40000u);
  EXPECT_EQ(Comments()[0].channel, -1);

  RecordBuilder at;
  // After the channel and the text come the record and the tick, here record 1, tick 3.
  at.I32(0).Text(u"here").U32(1).U32(3);
  Send(VEKIds::AddCommentAtPosition, reinterpret_cast<const Record *>(at.Data()));
  ASSERT_EQ(Comments().size(), 2u);
  EXPECT_EQ(Comments()[1].position, DataPosition(Pos(1, 3)));
}

// Uses a bare document, because the fixture adds records during set-up. The handler still returns
// 1: there is nothing to attach a comment to, but the message is dealt with.
TEST(CommentsWithoutRecords, AddCommentAtEndAddsNothing) {
  EnsureFramework();
  Installed<Seam> seam;
  DTrevoDocument doc;
  doc.InitDoc();
  EXPECT_EQ(doc.OnAddCommentAtEnd(0, u"none"), 1);
  EXPECT_TRUE(seam.services.comments.empty());
}

// The midpoint is taken on absolute ticks across records, rounded down, and then turned back into
// record and tick. Averaging record and tick separately would give wrong points for ranges that
// cross a record.
TEST_F(CommentTest, TheInsertionPointIsThePointOrTheMidpointOfTheRange) {
  IAutoTrevoSelection *selection = doc->DataInfo()->SelectionObject();
  ASSERT_NE(selection, nullptr);
  struct Case {
    TickPosition start, end;
    ULONGLONG expected;
  } cases[] = {
      {{4, 0}, {4, 0}, Pos(0, 4)},  // a single point
      {{2, 0}, {7, 0}, Pos(0, 4)},  // (2 + 7) / 2
      {{6, 0}, {3, 1}, Pos(0, 9)},  // absolute ticks 6 and 13: 9 lies in record 0
      {{8, 0}, {4, 1}, Pos(1, 1)},  // 8 and 14: 11 lies in record 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start.offset);
    seam.services.comments.clear();
    selection->SelectAllAndSetRange(1, &c.start, &c.end);
    RecordBuilder b;
    b.I32(0).Text(u"mid");
    Send(VEKIds::AddCommentAtInsertionPoint, reinterpret_cast<const Record *>(b.Data()));
    ASSERT_EQ(Comments().size(), 1u);
    EXPECT_EQ(Comments()[0].position, DataPosition(c.expected));
  }
  // Without a selection there is neither a point nor a range, and the handler must not fall back
  // to some default position.
  selection->Reset();
  seam.services.comments.clear();
  RecordBuilder b;
  b.I32(0).Text(u"none");
  Send(VEKIds::AddCommentAtInsertionPoint, reinterpret_cast<const Record *>(b.Data()));
  EXPECT_TRUE(Comments().empty()) << "no selection, no comment";
}

// The script's own messages: made by the commands' class objects from a call's arguments.
CComPtr<IMessage> ScriptMessage(const std::u16string &command, std::vector<VARIANT> args) {
  CComPtr<IMessage> message;
  for (IMsgIdMessageClassObject *o : ZEL::CatalogueClassObjects()) {
    BSTR name = nullptr;
    // The name is allocated for the caller, so it is freed right after the comparison, before
    // either way out of the loop body.
    o->GetName(&name);
    const bool found = name && command == name;
    SysFreeString(name);
    if (!found) continue;
    // Automation passes arguments in reverse order in DISPPARAMS. The vector was taken by value,
    // so the caller's list keeps its order.
    std::reverse(args.begin(), args.end());  // last first
    DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
    EXPECT_EQ(o->CreateMessage(0, &params, &message.p), S_OK);
    break;
  }
  // Null when no class object has the command's name, which is why callers assert the result
  // before using it.
  return message;
}

VARIANT Int(LONG v) {
  VARIANT out;
  out.vt = VT_I4;
  out.lVal = v;
  return out;
}

VARIANT Flag(bool v) {
  VARIANT out;
  out.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, so the bool cannot simply be assigned.
  out.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return out;
}

// Records the Add Comment dialogs the data object opens.
struct DialogSeam : trevotest::FakeHost {
  // No dialog is created: the request is noted and a null owner returned, so the test needs no
  // window.
  std::unique_ptr<Trevo::OwnedDialog> OpenAddCommentDialog(DocDataInfo &,
                                                            const AddCommentRequest &r) override {
    opened.push_back({r.channel, r.block, r.offset});
    return nullptr;
  }
  std::vector<std::tuple<DWORD, DWORD, DWORD>> opened;
};

// The dialog host goes in after the base set-up and comes out before the base tear-down, so the
// base class does not run its own steps against a fixture member that is about to go.
class ScriptCommentTest : public CaughtDocTest {
 protected:
  void SetUp() override {
    CaughtDocTest::SetUp();
    Trevo::Host::Set(&dialogs);
  }
  void TearDown() override {
    trevotest::RestoreHost();
    CaughtDocTest::TearDown();
  }
  DialogSeam dialogs;
};

// The script's arguments are channel, block and offset. The request holds unsigned values, so
// channel -1 arrives as 0xFFFFFFFF.
TEST_F(ScriptCommentTest, OpenAddCommentDialogOpensTheDataObjectsDialogAtTheBlock) {
  CComPtr<IMessage> open = ScriptMessage(u"OpenAddCommentDialog", {Int(-1), Int(3), Int(40)});
  ASSERT_TRUE(open);
  EXPECT_EQ(doc->AsHandler()->HandleMessage(open), 1);
  using Opened = std::tuple<DWORD, DWORD, DWORD>;
  EXPECT_EQ(dialogs.opened, (std::vector<Opened>{{0xFFFFFFFFu, 3, 40}}));
}

// The scroll flag decides alone: the first row shows the comment with front off, and the second
// does not show it although front and animate are on.
TEST_F(ScriptCommentTest, ShowCommentAdvancedShowsTheCommentOnlyWhenItScrolls) {
  struct Case {
    bool front, scroll, animate;
    bool shown;
  } cases[] = {{false, true, true, true}, {true, false, true, false}, {false, false, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scroll);
    // Messages caught for the previous row would otherwise be found again.
    catcher->caught.clear();
    CComPtr<IMessage> show = ScriptMessage(
        u"ShowCommentAdvanced", {Int(2), Flag(c.front), Flag(c.scroll), Flag(c.animate)});
    ASSERT_TRUE(show);
    EXPECT_EQ(doc->AsHandler()->HandleMessage(show), 1);
    const Catcher::Caught *shown = catcher->Find(comments::kShowCommentMsg);
    ASSERT_EQ(shown != nullptr, c.shown);
    if (!shown) continue;
    // The cast goes through ISettingsMessage, the interface between the caught IMessage and the
    // concrete class, so that the pointer is adjusted step by step. The value is the comment
    // number 2 from the call.
    EXPECT_EQ(static_cast<ShowCommentNameMessage *>(
                  static_cast<ISettingsMessage *>(shown->message.p))
                  ->Value(),
              2u);
  }
}

// ---------------------------------------------------------------------------------------
// Guide lines

class GuidelineTest : public MarkerTest {
 protected:
  // The record is channel, guide line number, value, a text and a final word left at 0.
  CComPtr<IMessage> Value(DWORD channel, DWORD number, double value) {
    RecordBuilder b;
    b.U32(channel).U32(number).F64(value).Text(u"V").U32(0);
    return b.Message(VEKIds::SetGuidelineValue, 0x20);
  }
  // Builds a key from the message id, channel, number and guide line value key, and looks up what
  // is registered there. The result is null when nothing is stored or there is no registrar.
  CComPtr<IUnknown> Stored(DWORD channel, DWORD number) {
    CComPtr<ISettingsRegistrarKey> key;
    VEK::GetKeyFactory()->CreateKeyWith2(VEKIds::SetGuidelineValue, channel, number,
                                         &Trevo::kGuidelineValueKey, &key.p);
    CComPtr<IUnknown> object;
    if (ISettingsRegistrar *r = Registrar()) r->Lookup(key, &object.p);
    return object;
  }
  // Can be null when the document has no settings, so the tests assert it before they rely on
  // stored messages.
  ISettingsRegistrar *Registrar() {
    Trevo::SettingsDocument *s = doc->DataInfo()->SettingsDoc();
    return s ? s->Rep().registrar.p : nullptr;
  }
  // Each way of failing, from a missing variable to a missing value face, ends in NaN, which no
  // EXPECT_EQ against a number accepts.
  double VariableValue(const char16_t *name) {
    CComPtr<IZELCalcVariable> v;
    const ZEL::String n(name);
    if (FAILED(doc->DataInfo()->FindVariable(0, n.AsInterface(), &v.p)) || !v) return NAN;
    CComPtr<Trevo::IZELCalcValueVariable> face;
    v->QueryInterface(Trevo::IID_IZELCalcValueVariable, reinterpret_cast<void **>(&face.p));
    double d = NAN;
    if (face) face->GetValue(&d);
    return d;
  }
};

// The channel is counted from 0 in the message but from 1 in the variable's name, while the guide
// line number is used as it is: channel 0, number 2 becomes Ch1Guideline2.
TEST_F(GuidelineTest, AValueIsStoredAndSetsItsVariableOnceMadeAndThenUpdated) {
  ASSERT_NE(Registrar(), nullptr);
  CComPtr<IMessage> first = Value(0, 2, 1.5);
  EXPECT_EQ(doc->OnSetGuidelineValue(first), 1);
  EXPECT_EQ(VariableValue(u"Ch1Guideline2"), 1.5);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{VEKIds::Document_7()});
  // The argument is the channel in its zero-based form, not the number used in the name.
  EXPECT_EQ(events[0].args, std::vector<ULONG_PTR>{0});

  CComPtr<IMessage> second = Value(0, 2, -3.0);
  EXPECT_EQ(doc->OnSetGuidelineValue(second), 1);
  EXPECT_EQ(VariableValue(u"Ch1Guideline2"), -3.0);
  EXPECT_EQ(seam.services.variablesMade, 1) << "the same variable is updated";
  // Comparing pointers shows that the registrar holds the second message itself and not the first
  // or a copy.
  EXPECT_EQ(Stored(0, 2).p, static_cast<IUnknown *>(second.p)) << "the later message replaces";
}

// The program's own variable: the name it was made with, the value set, observers told once
// per change and no more once they leave.
TEST(CalcVariable, TheProgramsNumberVariableKeepsItsValueAndTellsItsObservers) {
  struct Observer final : qv::HeapObject<ISimpleObserver> {
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<ISimpleObserver>(this, iid, out);
    }
    STDMETHODIMP OnNotify(DWORD code, IUnknown *, LONG_PTR) override {
      codes.push_back(code);
      return S_OK;
    }
    std::vector<DWORD> codes;
  };
  // A plain FakeHost makes the program's variable; the Seam would return the test's own
  // ValueVariable.
  trevotest::FakeHost services;
  CComPtr<IZELCalcVariable> variable;
  // A variable needs a name: an empty one is refused and no object is made.
  EXPECT_EQ(services.MakeCalcVariable(ZEL::String(), nullptr, &variable.p), E_INVALIDARG);
  ASSERT_EQ(services.MakeCalcVariable(ZEL::String(u"Ch2Guideline1"), nullptr, &variable.p), S_OK);
  ASSERT_TRUE(variable);
  IZELString *name = nullptr;
  ASSERT_EQ(variable->GetName(0, &name), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name).ToStdWString(), u"Ch2Guideline1");
  name->Release();
  CComPtr<Trevo::IZELCalcValueVariable> value;
  ASSERT_EQ(variable->QueryInterface(Trevo::IID_IZELCalcValueVariable,
                                     reinterpret_cast<void **>(&value.p)),
            S_OK);
  CComPtr<Observer> observer;
  // Attach takes over the reference the new object starts with; assigning the pointer would add
  // another and leak the observer.
  observer.Attach(new Observer());
  ASSERT_EQ(variable->AddObserver(0, observer), S_OK);
  double read = -1;
  ASSERT_EQ(value->GetValue(&read), S_OK);
  EXPECT_EQ(read, 0.0);
  value->SetValue(2.5);
  value->SetValue(2.5);
  value->GetValue(&read);
  EXPECT_EQ(read, 2.5);
  EXPECT_EQ(observer->codes, std::vector<DWORD>{0}) << "told once: the second set changed nothing";
  EXPECT_EQ(variable->RemoveObserver(0, observer), S_OK);
  // A real change from 2.5 to 1.0, so an observer still registered would have been told.
  value->SetValue(1.0);
  EXPECT_EQ(observer->codes.size(), 1u);
}

// Storing comes before the range check, so a refused message is still found under its key. Numbers
// 0 and 3 and channel 64 are outside the range; for these the handler returns 0, makes no variable
// and sends no event.
TEST_F(GuidelineTest, AGuidelineOrChannelOutOfRangeIsStoredAndStopped) {
  ASSERT_NE(Registrar(), nullptr);
  struct Case {
    DWORD channel, number;
  } cases[] = {{0, 3}, {64, 1}, {0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.channel * 10 + c.number);
    events.clear();
    CComPtr<IMessage> m = Value(c.channel, c.number, 2.0);
    EXPECT_EQ(doc->OnSetGuidelineValue(m), 0);
    EXPECT_EQ(Stored(c.channel, c.number).p, static_cast<IUnknown *>(m.p));
    EXPECT_TRUE(events.empty());
  }
  EXPECT_EQ(seam.services.variablesMade, 0);
}

TEST_F(GuidelineTest, InfoAndRegionMessagesAreStoredUnderTheirKeysAndRedrawTheChannel) {
  ASSERT_NE(Registrar(), nullptr);
  RecordBuilder info;
  info.U32(3).U32(1).U32(1).U32(1).U32(0xFF);
  CComPtr<IMessage> m = info.Message(VEKIds::SetGuidelinesInfo, 0x20);
  // The same record goes in twice, through Send and as the message m. The lookup must find m,
  // since the later message replaces the one before.
  Send(VEKIds::SetGuidelinesInfo, reinterpret_cast<const Record *>(info.Data()));
  EXPECT_EQ(doc->OnSetGuidelinesInfo(m), 1);
  CComPtr<ISettingsRegistrarKey> key;
  // The key uses the record's first two words, 3 and 1, and unlike the key of a guide line value
  // it has no third part.
  VEK::GetKeyFactory()->CreateKeyWith2(VEKIds::SetGuidelinesInfo, 3, 1, nullptr, &key.p);
  CComPtr<IUnknown> stored;
  Registrar()->Lookup(key, &stored.p);
  EXPECT_EQ(stored.p, static_cast<IUnknown *>(m.p));

  // The info messages above raise events of their own, which would spoil the count for the region
  // message.
  events.clear();
  RecordBuilder region;
  region.U32(5).U32(1).U32(0).U32(0).U32(0).U32(1).U32(0);
  EXPECT_EQ(doc->OnSetGuidelineRegionInfo(region.Message(VEKIds::SetGuidelineRegionInfo)), 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, VEKIds::Document_7());
  // The redraw event names the channel from the record's first word.
  EXPECT_EQ(events[0].args, std::vector<ULONG_PTR>{5});
}

}  // namespace
