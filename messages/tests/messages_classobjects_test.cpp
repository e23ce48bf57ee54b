// The class objects of this library's message classes: the states their objects start in,
// and the class object of id messages.
#include <cmath>

#include "messages/channelmessages.h"
#include "framework/views/placement.h"
#include "messages/docmessages.h"
#include "messages/namedmessages.h"
#include "messages/persistclass.h"
#include "messages/selection/selectionmessage.h"
#include "messages/testing/messages_fixtures.h"

namespace {

using msgtest::Bytes;
using namespace ZELTarnivox;

// Finds message classes on the class registration list and makes their objects by both routes of a
// persist class: plainly, or from a stream. The stream route is given a stream without a body, so
// the call fails but still hands out the object as it stood when reading began. The objects are
// then asked for their id and flags, or cast to their class for its fields. The last test calls
// the class object of id messages directly, without the list.
class ClassObjects : public msgtest::MessageTest {};

// The persist class of T on the registration list.
template <class T>
IPersistClassObject *ClassOf() {
  const DWORD id = T().ClassId();
  for (VEKClassObject *node = VEKClassObject::Head(); node; node = node->Next()) {
    DWORD own = 0;
    node->GetClassObject()->GetClassId(&own);
    void *face = nullptr;
    // An entry with the right id but without the persist face is passed over and the walk goes on,
    // so nullptr means that no entry offered both.
    if (own == id && node->GetClassObject()->QueryInterface(IID_IPersistClassObject, &face) == S_OK)
      return static_cast<IPersistClassObject *>(face);
  }
  return nullptr;
}

template <class T>
CComPtr<IPersistObject> Created() {
  CComPtr<IPersistObject> object;
  IPersistClassObject *c = ClassOf<T>();
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function with a result
  // can't do. A missing class therefore yields an empty pointer.
  EXPECT_NE(c, nullptr);
  if (c) c->CreateInstance(nullptr, IID_IPersistObject, reinterpret_cast<void **>(&object.p));
  return object;
}

// Made for reading from a stream that ends at once, so that the reading state shows.
template <class T>
CComPtr<IPersistObject> ForReading(DWORD id) {
  CComPtr<IPersistObject> object;
  IPersistClassObject *c = ClassOf<T>();
  EXPECT_NE(c, nullptr);
  if (!c) return object;
  // The object is written to a pointer outside the lambda, so it outlives the stream and can be
  // returned although the call failed.
  HRESULT hr = qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(msgtest::Stream(Bytes())));
    return c->CreateFromStream(id, &in, &object.p);
  });
  EXPECT_TRUE(FAILED(hr));
  return object;
}

struct IdFlags {
  DWORD id, flags;
};

IdFlags Of(IPersistObject *object) {
  // Both start at 1, a value no table row expects for flags, so a null object or one without
  // IMessage fails the comparison instead of passing as zeros.
  IdFlags r{1, 1};
  CComPtr<IMessage> m;
  if (object && object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p)) == S_OK) {
    m->GetId(&r.id);
    m->GetFlags(&r.flags);
  }
  return r;
}

TEST_F(ClassObjects, DefaultAndReadingIdsAndFlags) {
  // Handed to CreateFromStream as the id. Only the selection, active document and active view rows
  // expect to see it again; the other rows expect their own id or 0.
  const DWORD arg = 0x800C0077;
  // The two states differ in some rows: set calculation has its id when made but 0 when read, and
  // active view gains flag 0x100 when read. Both objects are created while the table is
  // initialised, before the first comparison.
  struct Case {
    const char *name;
    CComPtr<IPersistObject> made, read;
    IdFlags expectMade, expectRead;
  } cases[] = {
      {"marker",
       Created<MarkerMessage>(),
       ForReading<MarkerMessage>(arg),
       {VEKIds::MarkerMsg, 0x20},
       {VEKIds::MarkerMsg, 0x20}},
      {"marker 2",
       Created<TrevoClient::MarkerMessage2>(),
       ForReading<TrevoClient::MarkerMessage2>(arg),
       {VEKIds::SetMarker, 0x20},
       {VEKIds::SetMarker, 0x20}},
      {"message box", Created<MessageBoxMsg>(), ForReading<MessageBoxMsg>(arg), {0, 0}, {0, 0}},
      {"set calculation",
       Created<SetChanCalcMsg>(),
       ForReading<SetChanCalcMsg>(arg),
       {VEKIds::SetChannelCalculation, 0},
       {0, 0}},
      {"repeat select",
       Created<RepeatSelectIntervalMsg>(),
       ForReading<RepeatSelectIntervalMsg>(arg),
       {0, 0},
       {0, 0}},
      {"macro wait", Created<MacroWaitMsg>(), ForReading<MacroWaitMsg>(arg), {0, 0}, {0, 0}},
      {"multi add",
       Created<MultiAddSettingsMsg>(),
       ForReading<MultiAddSettingsMsg>(arg),
       {VEKIds::MultiAddSettings, 0x20},
       {VEKIds::MultiAddSettings, 0x20}},
      {"units library",
       Created<ModifyUnitsLibraryMsg>(),
       ForReading<ModifyUnitsLibraryMsg>(arg),
       {0, 0},
       {0, 0}},
      {"drag rects",
       Created<PositionDragRectsMsg>(),
       ForReading<PositionDragRectsMsg>(arg),
       {0, 0},
       {0, 0}},
      {"channel", Created<ChannelMsg>(), ForReading<ChannelMsg>(arg), {0, 0}, {0, 0}},
      {"drag scale", Created<SetDragScaleMsg>(), ForReading<SetDragScaleMsg>(arg), {0, 0}, {0, 0}},
      {"sampling", Created<StartSamplingMsg>(), ForReading<StartSamplingMsg>(arg), {0, 0}, {0, 0}},
      {"selection",
       Created<SelectionMessage>(),
       ForReading<SelectionMessage>(arg),
       {VEKIds::SetSelectionOld, 0x100020},
       {arg, 0x100020}},
      {"active document",
       Created<ActiveDocSpecificMessage>(),
       ForReading<ActiveDocSpecificMessage>(arg),
       {0, 0},
       {arg, 0}},
      {"view",
       Created<ViewSpecificMessage>(),
       ForReading<ViewSpecificMessage>(arg),
       {0, 0},
       {0, 0}},
      {"active view",
       Created<ActiveViewSpecificMessage>(),
       ForReading<ActiveViewSpecificMessage>(arg),
       {0, 0},
       {arg, 0x100}},
  };
  for (const Case &c : cases) {
    IdFlags made = Of(c.made), read = Of(c.read);
    EXPECT_EQ(made.id, c.expectMade.id) << c.name;
    EXPECT_EQ(made.flags, c.expectMade.flags) << c.name;
    EXPECT_EQ(read.id, c.expectRead.id) << c.name;
    EXPECT_EQ(read.flags, c.expectRead.flags) << c.name;
  }
}

TEST_F(ClassObjects, FieldsOfTheStartingStates) {
  CComPtr<IPersistObject> madeScale = Created<SetDragScaleMsg>();
  // The cast gives null for a null pointer or an object of another class, so the ASSERT must come
  // before the fields are touched.
  auto *scale = dynamic_cast<SetDragScaleMsg *>(madeScale.p);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->rangeTop, 32000.0);
  EXPECT_EQ(scale->rangeBottom, -32000.0);
  // A second pointer keeps the first object alive while scale moves on to the one made for
  // reading, whose range is 0 to 0 instead of 32000 to -32000.
  CComPtr<IPersistObject> readScale = ForReading<SetDragScaleMsg>(0);
  scale = dynamic_cast<SetDragScaleMsg *>(readScale.p);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->rangeTop, 0.0);
  EXPECT_EQ(scale->rangeBottom, 0.0);

  CComPtr<IPersistObject> made = Created<AutoAddDataPadOptions>();
  auto *options = dynamic_cast<AutoAddDataPadOptions *>(made.p);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(Of(made).id, options->ClassId());
  EXPECT_EQ(Of(made).flags, 0x28u);
  EXPECT_FALSE(options->enabled);
  EXPECT_EQ(options->interval, 3.0);

  // Assigning to made releases the options object, so options must not be used from here on.
  made = Created<MacroWaitMsg>();
  auto *wait = dynamic_cast<MacroWaitMsg *>(made.p);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->time, 0.0);
  // NaN compares unequal even to itself, so an equality check would fail here.
  EXPECT_TRUE(std::isnan(wait->runTime));

  made = Created<StartSamplingMsg>();
  auto *sampling = dynamic_cast<StartSamplingMsg *>(made.p);
  ASSERT_NE(sampling, nullptr);
  EXPECT_EQ(sampling->duration, 10.0);
  EXPECT_EQ(sampling->stopMode, 0u);
  EXPECT_TRUE(sampling->wait);

  made = Created<ModifyUnitsLibraryMsg>();
  auto *units = dynamic_cast<ModifyUnitsLibraryMsg *>(made.p);
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->prefixIndex, 1u);
  EXPECT_EQ(units->unitFlag, 0u);
}

TEST_F(ClassObjects, TheIdMessageClassMakesAndReadsIdMessages) {
  IMessageClass *c = IdMessageClass();
  DWORD classId = 0;
  ASSERT_EQ(c->GetClassId(&classId), S_OK);
  EXPECT_EQ(classId, IdMessage().ClassId());
  EXPECT_EQ(c->IsOtherGuid(nullptr), S_OK);
  EXPECT_EQ(c->AddRef(), 1u);
  for (const IID *iid :
       {&IID_IUnknown, &IID_IGenericClassObject, &IID_IPersistClassObject, &IID_IMessageClass}) {
    void *face = nullptr;
    EXPECT_EQ(c->QueryInterface(*iid, &face), S_OK);
    EXPECT_EQ(face, static_cast<void *>(c));
  }
  // Starts as a non-null address, so the null check below proves that the refused call cleared the
  // out pointer.
  void *made = &made;
  EXPECT_EQ(c->CreateInstance(nullptr, IID_IMessage, &made), E_NOTIMPL);
  EXPECT_EQ(made, nullptr);

  CComPtr<IMessage> m;
  ASSERT_EQ(c->MakeMessage(VEKPlacement::PositionWindow, 2, &m.p), S_OK);
  DWORD id = 0, flags = 0;
  m->GetId(&id);
  m->GetFlags(&flags);
  EXPECT_EQ(id, VEKPlacement::PositionWindow);
  EXPECT_EQ(flags, 2u);
  EXPECT_EQ(c->MakeMessage(1, 2, nullptr), E_POINTER);

  // What one id message saves, another reads back through the class object; a stream that
  // ends early still hands out the message.
  std::string body = msgtest::Saved(m, 64);
  for (bool whole : {true, false}) {
    CComPtr<IPersistObject> object;
    // Two bytes are fewer than the four-byte id needs, so the cut stream can't supply id or flags.
    std::string bytes = msgtest::Stream(Bytes()) + (whole ? body : body.substr(0, 2));
    HRESULT hr = qv::ComBoundary([&] {
      BinInStreamImpl in(bstest::InBuf(bytes));
      return c->CreateFromStream(0, &in, &object.p);
    });
    ASSERT_NE(object.p, nullptr) << whole;
    IdFlags read = Of(object);
    if (whole) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(read.id, VEKPlacement::PositionWindow);
      EXPECT_EQ(read.flags, 2u);
    } else {
      EXPECT_TRUE(FAILED(hr));
      // Zero, not the 1 that Of starts with: the message exists and answers, but holds nothing
      // from the stream.
      EXPECT_EQ(read.id, 0u);
      EXPECT_EQ(read.flags, 0u);
    }
  }
}

}  // namespace
