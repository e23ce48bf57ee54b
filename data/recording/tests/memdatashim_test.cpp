// The data shim over another record data: mirrored records, forwarding by kind, its own
// virtual channels and the operations it cannot answer.
#include "data/recording/memdatashim.h"

#include <gtest/gtest.h>

#include <bit>

#include "data/enums/enumfamily.h"

#include "data/testing/data_fixtures.h"
#include "data/testing/recording_builder.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;
using TrevoData::TrevoMemDataShim;

// A data object that does not answer the record services.
class NoServicesData final : public TrevoMemData {
 public:
  // Refuses this one IID and leaves the rest to the base class, so the object is still usable as a
  // shim's source.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid == IID_IRecordDataServices) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return TrevoMemData::QueryInterface(iid, object);
  }
};

struct Shim {
  // Uses EXPECT because the ASSERT macros cannot return from a constructor. If Make leaves rd
  // null, the cast gives null too, and a test can check shim before using it.
  explicit Shim(IRecordData *source) {
    EXPECT_EQ(TrevoMemDataShim::Make(source, &rd), S_OK);
    shim = dynamic_cast<TrevoMemDataShim *>(rd);
  }
  ~Shim() {
    if (rd) rd->Release();
  }
  IRecordData *rd = nullptr;
  // The same object as rd, seen as its class. It holds no reference of its own, so only rd is
  // released.
  TrevoMemDataShim *shim = nullptr;
};

// Compares the shim with its source call by call: lengths, tick ratios and times have to agree for
// each record, and sampled values and channels have to be the source's own.
TEST(MemDataShim, MirrorsRecordsAndForwardsOtherKinds) {
  Data d(Lengths{{1000}, {500}, {200, 600}});
  // Gives records 1 and 2 settings of their own, so a shim that used one record's interval or time
  // zero for all of them would be found out.
  d.data->RecordAt(1)->tickInterval = Rational(1, 200);
  d.data->RecordAt(2)->timeZeroTick = 40;
  Shim s(d.Rd());
  ASSERT_TRUE(s.shim);
  DWORD count = 0;
  EXPECT_EQ(s.rd->GetNumRecords(0, &count), S_OK);
  EXPECT_EQ(count, 3u);
  for (DWORD r = 0; r < 3; ++r) {
    // The two start values differ, so if neither call wrote anything the comparison would still
    // fail.
    LONG own = -1, source = -2;
    s.rd->GetRecordLength(0, r, &own);
    d.Rd()->GetRecordLength(0, r, &source);
    EXPECT_EQ(own, source) << r;
    LONGLONG ownRatio[2], sourceRatio[2];
    s.rd->GetTickIntervalRatio(0, r, ownRatio);
    d.Rd()->GetTickIntervalRatio(0, r, sourceRatio);
    EXPECT_EQ(ownRatio[0], sourceRatio[0]);
    EXPECT_EQ(ownRatio[1], sourceRatio[1]);
    for (DWORD base : {1u, 2u, 3u}) {
      double ownTime[2] = {}, sourceTime[2] = {};
      EXPECT_EQ(s.rd->GetPositionTime(0, base, DataPosition(r, 123), ownTime),
                d.Rd()->GetPositionTime(0, base, DataPosition(r, 123), sourceTime));
      // Asks for identical bits, not nearly equal times, which also lets two equal NaNs pass.
      EXPECT_EQ(std::bit_cast<uint64_t>(ownTime[0]), std::bit_cast<uint64_t>(sourceTime[0]))
          << r << " " << base;
      EXPECT_EQ(std::bit_cast<uint64_t>(ownTime[1]), std::bit_cast<uint64_t>(sourceTime[1]));
    }
  }
  // The mirrored records are skeletons: no channels of their own.
  EXPECT_EQ(s.shim->RecordAt(0)->ChannelCount(kSampledKind), 0u);

  // Kind 1 is the source's, value for value and channel for channel.
  double own = 0, source = 0;
  // Record 2 has blocks of 200 and 600 ticks, so tick 700 lies 500 ticks into the second one.
  EXPECT_EQ(s.rd->GetValueAt(kSampledKind, DataPosition(2, 700), 0, nullptr, &own),
            d.Rd()->GetValueAt(kSampledKind, DataPosition(2, 700), 0, nullptr, &source));
  EXPECT_EQ(own, source);
  // Both values start at 0, so agreement alone could mean that nothing was written; the fixed 1.5
  // rules that out.
  EXPECT_EQ(own, 1.5);
  CComPtr<IZELRecordChannel> ownChannel, sourceChannel;
  EXPECT_EQ(s.rd->GetRecordChannel(kSampledKind, 1, 0, &ownChannel), S_OK);
  d.Rd()->GetRecordChannel(kSampledKind, 1, 0, &sourceChannel);
  // The shim hands out the source's channel object itself, not a copy.
  EXPECT_EQ(ownChannel.p, sourceChannel.p);
  LONG n = 0;
  EXPECT_EQ(s.rd->GetNumSamples(kSampledKind, 2, 0, &n), S_OK);
  // Both blocks of record 2 count: 200 + 600.
  EXPECT_EQ(n, 800);
}

// Puts different constant values, 9 and -3, at the same place in the source and in the shim, so
// each result tells which of the two it was read from.
TEST(MemDataShim, VirtualKindReadsItsOwnRecords) {
  Data d(Lengths{{100}});
  // A kind-4 channel of the source is not seen through the shim.
  CComPtr<RecordChannelBlockOwner> sourceVirtual;
  sourceVirtual.Attach(datatesting::ChannelOf({std::vector<float>(100, 9.0f)}));
  d.data->RecordAt(0)->PutChannel(kVirtualKind, 0, sourceVirtual);
  Shim s(d.Rd());
  double value = 0;
  EXPECT_EQ(s.rd->GetValueAt(kVirtualKind, DataPosition(0, 5), 0, nullptr, &value), S_FALSE);
  // With no channel of its own the shim delivers a NaN, which is unequal to itself, so the bits
  // are compared.
  EXPECT_EQ(std::bit_cast<uint64_t>(value), 0x7FF8700000000000ull);

  CComPtr<RecordChannelBlockOwner> ownVirtual;
  ownVirtual.Attach(datatesting::ChannelOf({std::vector<float>(100, -3.0f)}));
  s.shim->RecordAt(0)->PutChannel(kVirtualKind, 0, ownVirtual);
  EXPECT_EQ(s.rd->GetValueAt(kVirtualKind, DataPosition(0, 5), 0, nullptr, &value), S_OK);
  EXPECT_EQ(value, -3.0);
  // Adding the shim's channel has not touched the source, which still gives its 9.
  EXPECT_EQ(d.Rd()->GetValueAt(kVirtualKind, DataPosition(0, 5), 0, nullptr, &value), S_OK);
  EXPECT_EQ(value, 9.0);
}

// Lists the operations that have to answer E_NOTIMPL. A caller that gets a shim instead of a full
// data object must be ready for that answer.
TEST(MemDataShim, UnansweredOperations) {
  Data d(Lengths{{100}});
  Shim s(d.Rd());
  IRecordData *rd = s.rd;
  const LONGLONG zoom[2] = {1, 1};
  for (DWORD kind : {kSampledKind, kCalculatedKind, kVirtualKind}) {
    CComPtr<IEnumFloatPixEx> pixels;
    EXPECT_EQ(rd->MakePixelEnum(kind, 0, zoom, 0, 10, nullptr, 0, &pixels), E_NOTIMPL) << kind;
  }
  ZEL::String text;
  LONG n = 0;
  DWORD ticks = 0;
  LONGLONG rate[2], ticks64 = 0;
  double out = 0;
  ULONGLONG position = 0;
  BYTE mapping[16] = {};
  CComPtr<IEnumShortEx> shorts;
  // The calls run in the order listed while the array is being filled. The loop after it reports a
  // wrong answer by its index, counted from 0.
  const HRESULT answers[] = {
      rd->QueryChannelTitle(kSampledKind, 0, 0, &text),
      rd->GetNumChannels(0, &n),
      rd->GetTotalLength(0, &ticks),
      rd->GetSampleRate(kSampledKind, 0, 0, rate),
      rd->SampleToTick(kSampledKind, 0, 0, 1.0, &out),
      rd->TickToSample(kSampledKind, 0, 0, 1.0, &out),
      rd->SamplePositionToPosition(kSampledKind, 0, 0, &position),
      rd->Reserved1(0),
      rd->Reserved2(0),
      rd->MakeBlockingEnum(kSampledKind, 0, 0, 0, 0, &shorts),
      rd->GetNumChannelsOfKind(kSampledKind, &n),
      rd->PositionToBlockPosition(0, &position),
      rd->BlockPositionToPosition(&position, &position),
      rd->FindChannelMapping(0, 0, 0, mapping, &ticks),
      rd->GetCompleteDataEnd(0, &position),
      rd->GetTotalLength64(0, &ticks64),
      static_cast<ITrevoData2 *>(s.shim)->BlockPositionToDataPosition(0, &position),
      static_cast<ITrevoData2 *>(s.shim)->GetTotalTicks64(0, &position),
  };
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i], E_NOTIMPL) << i;
  VChanMapping found{};
  EXPECT_EQ(static_cast<ISetVirtualChans *>(s.shim)->FindChannelMapping(0, 0, &found, &n),
            E_NOTIMPL);

  // The online input cannot feed a shim; naming a channel still works.
  ITrevoDataSink *sink = s.shim;
  IZELDataSink *plain = s.shim;
  ULONGLONG needed = 0;
  SHORT ok = 0;
  const double start[2] = {0, 0};
  const HRESULT sampling[] = {
      sink->CanSample(&needed, &ok),
      sink->OnSamplingStart(0),
      sink->OnRecordStart(0, nullptr, 1000.0, start, 0, 0, 0xFFFF),
      sink->OnNewData(10),
      sink->OnRecordEnd(S_OK, 0),
      sink->OnSamplingStop(0),
      sink->OnEvent(HRESULT(0x80070042), 0, 0),
      sink->Unused10(),
      sink->Unused11(),
      plain->OnRecordStart(0, nullptr, start, 0, 0, 0xFFFF),
  };
  for (size_t i = 0; i < std::size(sampling); ++i) EXPECT_EQ(sampling[i], E_NOTIMPL) << i;
  // The high half of the first argument is 1 and the low half is 0; the name arrives in entry 0 of
  // channelNames.
  EXPECT_EQ(plain->NameChannel(1ull << 32, u"Kept", nullptr), S_OK);
  EXPECT_EQ(s.shim->channelNames[0], ZEL::String(u"Kept"));
}

// The shim answers IID_IRecordDataServices itself but needs the same services from its source to
// create data. This source refuses them, so CreateData fails.
TEST(MemDataShim, CreateDataAsksTheSourcesServices) {
  auto *bare = new NoServicesData;
  Shim s(static_cast<IRecordData *>(bare));
  // From here on only the shim keeps the source alive, and CreateData below still has to reach it.
  bare->Release();
  CComPtr<IRecordDataServices> services;
  ASSERT_EQ(s.rd->QueryInterface(IID_IRecordDataServices, reinterpret_cast<void **>(&services)),
            S_OK);
  // Starts at a non-null dummy value, so the null shows that the failed call cleared its result.
  IRecordData *made = reinterpret_cast<IRecordData *>(1);
  EXPECT_EQ(services->CreateData(0, &made), E_FAIL);
  EXPECT_EQ(made, nullptr);
}

}  // namespace
