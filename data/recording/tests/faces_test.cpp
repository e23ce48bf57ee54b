// What the data object and its records, channels, blocks and ranges answer: one table per
// class, with the IIDs each refuses.
#include <gtest/gtest.h>

#include "data/recording/allchan.h"
#include "data/recording/calcvariables.h"
#include "data/recording/eventinterpolator.h"
#include "data/recording/record.h"
#include "data/recording/recordlist.h"
#include "data/recording/subrange.h"
#include "data/testing/data_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace datatest;
using qv::testing::CountOf;
using qv::testing::ExpectFaces;

// With this many base interfaces one object has several addresses. Each entry casts to the base
// whose pointer is expected, and IUnknown must give the ITrevoData2 one, because COM compares
// objects by that pointer.
TEST(RecordingFaces, TheDataObjectAnswersEveryFaceInItsOrder) {
  Data d({{10, 10}});
  TrevoMemData *data = d.data;
  ITrevoData2 *first = data;
  // The last entry casts by way of ITrevoSetCalcData, which fixes the base whose
  // ITrevoDataServices pointer is expected.
  ExpectFaces(first,
              {QV_FACE(IUnknown, first), QV_FACE(ITrevoData2, first),
               QV_FACE(IRecordData, static_cast<IRecordData *>(data)),
               QV_FACE(ICommentContainer, static_cast<ICommentContainer *>(data)),
               QV_FACE(IRecordDataServices, static_cast<IRecordDataServices *>(data)),
               QV_FACE(ISetVirtualChans, static_cast<ISetVirtualChans *>(data)),
               QV_FACE(IZELCalcVariablesAccess, static_cast<IZELCalcVariablesAccess *>(data)),
               QV_FACE(IZELChannelInfo, static_cast<IZELChannelInfo *>(data)),
               QV_FACE(ITrevoDataSink, static_cast<ITrevoDataSink *>(data)),
               QV_FACE(ITrevoSetCalcData, static_cast<ITrevoSetCalcData *>(data)),
               QV_FACE(ITrevoDataObservers, static_cast<ITrevoDataObservers *>(data)),
               QV_FACE(IEventCommentContainer, static_cast<IEventCommentContainer *>(data)),
               QV_FACE(ISetTrevoData, static_cast<ISetTrevoData *>(data)),
               QV_FACE(IVimbeTriggerSettingsSink, static_cast<IVimbeTriggerSettingsSink *>(data)),
               QV_FACE(IZELData, static_cast<IZELData *>(data)),
               QV_FACE(IZELDataSink, static_cast<IZELDataSink *>(data)),
               QV_FACE(ITrevoDataServices,
                       static_cast<ITrevoDataServices *>(static_cast<ITrevoSetCalcData *>(data)))},
              {&IID_IZELRecord, &IID_IAllChan, &IID_ITrevoDataSubRange});
}

// Checks that each small object answers IUnknown and its own interface only. The refused IIDs
// belong to its neighbours, so a record channel does not pass for its record or its block.
TEST(RecordingFaces, RecordsChannelsBlocksAndRanges) {
  Data d({{10, 10}});
  CComPtr<Record> record = new Record(d.Unknown());
  IZELRecord *r = record;
  ExpectFaces(r, {QV_FACE(IUnknown, r), QV_FACE(IZELRecord, r)}, {&IID_IRecordData});

  CComPtr<IZELRecordChannel> channel;
  // Writes through channel.p into an empty CComPtr, which then owns the returned reference and
  // releases it at the end of the test.
  ASSERT_EQ(d.Rd()->GetRecordChannel(kSampledKind, 0, 0, &channel.p), S_OK);
  ExpectFaces(channel, {QV_FACE(IUnknown, channel.p), QV_FACE(IZELRecordChannel, channel.p)},
              {&IID_IZELRecord, &IID_IAllChan});

  CComPtr<IAllChan> block;
  ASSERT_EQ(d.Td()->GetBlock(0, &block.p), S_OK);
  ExpectFaces(block, {QV_FACE(IUnknown, block.p), QV_FACE(IAllChan, block.p)}, {&IID_IZELRecord});

  CComPtr<BlockRep> rep;
  // Attach takes over the reference the object was created with. Assigning the pointer would add a
  // second one that nobody releases.
  rep.Attach(new BlockRep());
  IRefCountBase *base = rep;
  ExpectFaces(base, {QV_FACE(IUnknown, base), QV_FACE(IRefCountBase, base)}, {&IID_IAllChan});

  CComPtr<IUnknown> made;
  // The range comes back as plain IUnknown, so its own interface has to be asked for. That adds a
  // reference, which sub releases at the end while made still holds the range.
  ASSERT_EQ(d.data->GetSubRange(0, 2, 8, &made.p), S_OK);
  void *range = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_ITrevoDataSubRange, &range), S_OK);
  auto *sub = static_cast<ITrevoDataSubRange *>(range);
  ExpectFaces(sub, {QV_FACE(IUnknown, sub), QV_FACE(ITrevoDataSubRange, sub)}, {&IID_IRecordData});
  sub->Release();
}

// Of turns an interface pointer back into the implementing object without adding a reference, so
// its result must not be released.
TEST(RecordingFaces, TheRecordEnumerationAnswersItselfUncountedByIdentity) {
  CComPtr<RecordEnum> records;
  // An enumeration over no records is enough, as only its interfaces are looked at.
  records.Attach(new RecordEnum({}));
  IEnumIZELRecord *face = records;
  ExpectFaces(face, {QV_FACE(IUnknown, face), QV_FACE(IEnumIZELRecord, face)}, {&IID_IZELRecord});
  // Taken right before the call to Of, so that any reference it kept would show as a difference.
  const ULONG before = CountOf(face);
  EXPECT_EQ(RecordEnum::Of(face), records.p);
  EXPECT_EQ(CountOf(face), before);
}

// Checks the same enumerator before and after it gets its variables, as this changes what
// QueryInterface answers.
TEST(RecordingFaces, CalculationEnumeratorsAndTheirVariables) {
  CComPtr<IZELCalcVariables> variables;
  variables.Attach(CalcVariable::CalcVariablesImpl::Make());
  ExpectFaces(variables, {QV_FACE(IUnknown, variables.p), QV_FACE(IZELCalcVariables, variables.p)},
              {&IID_ICalcEnum});

  // This pointer and the two below share the single reference from new, which calc->Release()
  // gives back at the end.
  auto *interp = new EventEnums::EventInterpolator();
  ICalcEnum *calc = interp;
  IEnumFloatEx *floats = interp;
  const std::initializer_list<qv::testing::Face> own = {
      QV_FACE(IUnknown, calc), QV_FACE(ICalcEnum, calc), QV_FACE(IEnumFloatEx, floats),
      QV_FACE(IEnumFloatExRated, floats),
      QV_FACE(IZELSetCalcVariables, static_cast<IZELSetCalcVariables *>(interp))};
  // Without variables IID_IZELCalcVariables is refused, which shows that its later answer does not
  // come from the enumerator itself.
  ExpectFaces(calc, own, {&IID_IZELCalcVariables, &IID_IZELRecord});
  // With variables set, other IIDs are theirs.
  ASSERT_EQ(interp->SetCalcVariables(variables), S_OK);
  // Its own interfaces must keep their pointers; only IIDs it lacks go to the variables. The
  // pointer expected for IZELCalcVariables is therefore variables.p, and an IID that both lack is
  // still refused.
  ExpectFaces(calc,
              {QV_FACE(IUnknown, calc), QV_FACE(ICalcEnum, calc), QV_FACE(IEnumFloatEx, floats),
               QV_FACE(IEnumFloatExRated, floats),
               QV_FACE(IZELSetCalcVariables, static_cast<IZELSetCalcVariables *>(interp)),
               QV_MEMBER_FACE(IZELCalcVariables, variables.p)},
              {&IID_IZELRecord});
  calc->Release();
}

// The test adds no comment, and the enumerator is still made with S_OK, so its interfaces can be
// checked without any content.
TEST(RecordingFaces, EventCommentEnumeration) {
  Data d(Lengths{{10}});
  IEventCommentContainer *face = d.data;
  const ULONGLONG start = 0;
  IEnumEventComment *e = nullptr;
  ASSERT_EQ(face->MakeEventCommentEnum(0, 0, &start, 10, 1, &e), S_OK);
  ExpectFaces(e, {QV_FACE(IUnknown, e), QV_FACE(IEnumEventComment, e)}, {&IID_IZELRecord});
  e->Release();
}

}  // namespace
