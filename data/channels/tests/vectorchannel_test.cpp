// The vector record channel: its sample count, the description it answers, blocks filled from
// the calculation and the enumerator shim readers get.
#include "data/channels/vectorchannel.h"

#include <gtest/gtest.h>

#include "data/channels/tests/vector_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace ZELData;
using vectortest::Description;
using vectortest::VectorCalculation;

constexpr LONGLONG kTickRate[2] = {1, 1000};

// The scale multiplies the index: with 0.5, index 1023 of a dimension reads as 511.5.
UnitConvHandle ScaledUnits(double scale) {
  UnitScaleInfo base = {scale, 0, 100, -100, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"Hz"), nullptr, ZEL::String());
  return units;
}

// Holds a channel together with the calculation behind it, so that a test can still change the
// calculation's settings after the channel exists.
struct Made {
  Made(const Description &d, LONGLONG samples, bool ownInfo = false,
       const UnitConvHandle *units = nullptr, double gain = 0)
      : calculation(new VectorCalculation(d)) {
    // The count starts at zero. Without this reference, the first QueryInterface and Release pair
    // inside the channel's constructor would delete the calculation.
    calculation->AddRef();
    // Both settings go in before the channel is made, because its constructor works out the sample
    // count and the effective scaling.
    calculation->ownInfo = ownInfo;
    calculation->gain = gain;
    RecordChannelVector *out = nullptr;
    EXPECT_EQ(RecordChannelFactory::MakeVectorChannel(
                  &out, nullptr, 3 | (2ull << 32), 0, units, RateRecord{1, 1, 0}, kTickRate,
                  samples, static_cast<ICalculationOutput *>(calculation)),
              S_OK);
    // Attach takes over the reference the factory added, without adding another.
    channel.Attach(out);
  }
  ~Made() {
    // Released by hand so the channel lets go of the calculation before the fixture gives up its
    // own reference; the member's destructor would run after this body.
    channel.Release();
    calculation->Release();
  }
  VectorCalculation *calculation;
  CComPtr<RecordChannelVector> channel;
};

// Returns the samples as bit patterns because unset samples are NaN, and NaN does not compare
// equal to itself. The result is empty when the block can't be loaded, so callers check the size
// first.
std::vector<uint32_t> BlockBits(RecordChannelVector *channel) {
  std::vector<uint32_t> bits;
  IZELBlockDataCpp *block = nullptr;
  if (channel->GetLoadedBlock(0, &block) != S_OK || !block) return bits;
  DWORD n = 0;
  block->GetSampleCount(&n);
  for (DWORD i = 0; i < n; ++i) {
    float v = 0;
    block->GetSampleValueFloat(0, i, nullptr, &v);
    bits.push_back(std::bit_cast<uint32_t>(v));
  }
  block->Unlock();
  return bits;
}

TEST(VectorChannel, AnswersTheVectorFaceBeforeTheChannelsOwn) {
  Made m(Description{}, 64);
  IZELRecordChannel *channel = m.channel;
  qv::testing::ExpectFaces(
      channel,
      {QV_FACE(IUnknown, channel), QV_FACE(IZELRecordChannel, channel),
       QV_FACE(IZELRecordChanVector, static_cast<IZELRecordChanVector *>(m.channel.p))},
      {&IID_IBlockData});
}

// With vectors of 256, 1000 samples hold three whole vectors, 768 values. An info value of 0 or
// more counts the started vector too, giving 1024; a negative one keeps 768. With its own info
// face the calculation maps tick 1000 to offset 2000, and that is used without rounding.
TEST(VectorChannel, SampleCountInWholeVectors) {
  struct Case {
    LONG infoValue;
    bool ownInfo;
    LONGLONG count;
  } cases[] = {{0, false, 1024}, {5, false, 1024}, {-1, false, 768}, {0, true, 2000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.infoValue);
    Description d;
    d.infoValue = c.infoValue;
    Made m(d, 1000, c.ownInfo);
    EXPECT_EQ(m.channel->SampleCount(), c.count);
  }
  // A count that already ends on a vector boundary gets no extra vector.
  Description exact;
  Made m(exact, 512);
  EXPECT_EQ(m.channel->SampleCount(), 512);
}

TEST(VectorChannel, DescribesItsDimensions) {
  Description d;
  d.sizes = {1024, 3};
  d.units = ScaledUnits(0.5);
  d.rate.step = 256;
  Made m(d, 256);
  IZELRecordChanVector *face = nullptr;
  ASSERT_EQ(m.channel->QueryInterface(IID_IZELRecordChanVector, reinterpret_cast<void **>(&face)),
            S_OK);
  DWORD n = 0;
  EXPECT_EQ(face->GetDimCount(&n), S_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(face->GetDimSize(-1, &n), S_OK);
  EXPECT_EQ(n, 256u);
  EXPECT_EQ(face->GetDimSize(1, &n), S_OK);
  EXPECT_EQ(n, 3u);
  // 2 is one past the last dimension and -2 is just below -1, the index that means the vector
  // length.
  for (LONG bad : {2, -2}) {
    EXPECT_EQ(face->GetDimSize(bad, &n), E_INVALIDARG);
    CComPtr<IUnitsConversion> units;
    EXPECT_EQ(face->GetDimUnits(bad, 0, &units.p), E_INVALIDARG);
    double range[2];
    EXPECT_EQ(face->GetDimRange(bad, 0, range, nullptr), E_INVALIDARG);
  }
  // The 9s show that both entries are written. The upper end is the last index, not the size:
  // (1024 - 1 + 0) x 0.5 = 511.5.
  double range[2] = {9, 9};
  ASSERT_EQ(face->GetDimRange(0, 0, range, nullptr), S_OK);
  EXPECT_EQ(range[0], 0.0);
  EXPECT_EQ(range[1], 511.5);
  CComPtr<IUnitName> unit;
  EXPECT_EQ(face->GetDimRange(0, 0, range, &unit.p), S_OK);
  EXPECT_NE(unit, nullptr);
  face->Release();
  DWORD classCode = 0, element = 0;
  // Bit 4 asks for the class code and bit 2 for the element type.
  m.channel->GetTypeCodes(4 | 2, &classCode, &element);
  EXPECT_EQ(classCode, 256u);
  EXPECT_EQ(element, 0x1000000u);
  CComPtr<IUnknown> typed;
  // The vector element type is recognised but not served by this method. 5 has neither that bit
  // nor the top bit, so it counts as a wrong argument.
  EXPECT_EQ(m.channel->MakeTypedEnum(0, 0x1000000, 0, 10, nullptr, &typed.p), E_NOTIMPL);
  EXPECT_EQ(m.channel->MakeTypedEnum(0, 5, 0, 10, nullptr, &typed.p), E_INVALIDARG);
}

TEST(VectorChannel, BlocksFilledFromTheCalculation) {
  // 100 of 256 values delivered: the rest are unset.
  Description d;
  Made m(d, 256);
  // Takes effect although the channel exists, because the calculation isn't asked for data until
  // the block is loaded.
  m.calculation->most = 100;
  const std::vector<uint32_t> bits = BlockBits(m.channel);
  ASSERT_EQ(bits.size(), 256u);
  EXPECT_EQ(m.calculation->lastFlags, 0x20000000u);
  EXPECT_EQ(std::bit_cast<float>(bits[99]), 49.5f);
  // 0x7F887000 is a NaN pattern, hence the comparison by bits.
  for (size_t i = 100; i < 256; ++i) ASSERT_EQ(bits[i], 0x7F887000u) << i;

  // With an effective scaling finite values are scaled; NaN and infinities are kept as given.
  const UnitConvHandle units = ScaledUnits(3.0);
  Made scaled(d, 256, false, &units, 2.0);
  ASSERT_TRUE(scaled.channel->EffectiveScaling().has_value());
  const float inf = std::numeric_limits<float>::infinity();
  // The first value is a NaN with a payload; getting the same bits back shows that it skipped the
  // scaling arithmetic.
  scaled.calculation->special = {std::bit_cast<float>(0x7FC12345u), inf, -inf, 1.0f};
  const std::vector<uint32_t> kept = BlockBits(scaled.channel);
  ASSERT_EQ(kept.size(), 256u);
  EXPECT_EQ(kept[0], 0x7FC12345u);
  EXPECT_EQ(std::bit_cast<float>(kept[1]), inf);
  EXPECT_EQ(std::bit_cast<float>(kept[2]), -inf);
  const auto &e = *scaled.channel->EffectiveScaling();
  // The offset is added before the gain is applied. The check after this one makes sure the
  // scaling really changes the value, so the comparison can't pass with an identity scaling.
  EXPECT_FLOAT_EQ(std::bit_cast<float>(kept[3]), float((1.0 + e[1]) * e[0]));
  EXPECT_NE(std::bit_cast<float>(kept[3]), 1.0f);
}

TEST(VectorChannel, ReadersGetValuesAndDescription) {
  Description d;
  d.rate.step = 256;
  d.rate.first = 16;
  Made m(d, 512);
  CComPtr<IUnknown> none;
  // Without the vector bit in the second argument no enumerator is made and the output is null.
  EXPECT_EQ(m.channel->MakeVectorEnum(0, 0, 0, 512, nullptr, &none.p), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
  CComPtr<IUnknown> shim;
  ASSERT_EQ(m.channel->MakeVectorEnum(0, 0x1000000, 0, 512, nullptr, &shim.p), S_OK);
  CComPtr<IEnumVectorInfo> info;
  ASSERT_EQ(shim->QueryInterface(IID_IEnumVectorInfo, reinterpret_cast<void **>(&info.p)), S_OK);
  VectorRate rate;
  ASSERT_EQ(info->GetVectorRate(0, &rate), S_OK);
  EXPECT_EQ(rate.first, 16);
  EXPECT_EQ(rate.step, 256);
  DWORD length = 0;
  info->GetDimSize(-1, &length);
  EXPECT_EQ(length, 256u);
  CComPtr<IEnumVectorFloatEx> values;
  ASSERT_EQ(shim->QueryInterface(IID_IEnumVectorFloatEx, reinterpret_cast<void **>(&values.p)),
            S_OK);
  // 300 is more than one vector of 256, so a single Next has to run over the boundary.
  float read[300];
  ULONG got = 0;
  values->Next(300, read, &got);
  ASSERT_EQ(got, 300u);
  EXPECT_EQ(read[0], 0.0f);
  EXPECT_EQ(read[299], 149.5f);  // across the calculation's vectors
  // Both faces lead back to the shim.
  CComPtr<IEnumVectorInfo> again;
  EXPECT_EQ(values->QueryInterface(IID_IEnumVectorInfo, reinterpret_cast<void **>(&again.p)), S_OK);
  EXPECT_EQ(again, info);
}

// A copied range goes through the block owner's copy and loses the vector face, while Clone copies
// the whole channel and keeps it.
TEST(VectorChannel, RangeCopyIsAPlainChannel) {
  Description d;
  Made m(d, 512);
  CComPtr<IZELRecordChannelCpp> copy;
  ASSERT_EQ(m.channel->CopyRange(0, 0, 256, nullptr, 0, nullptr, 4, &copy.p), S_OK);
  ASSERT_NE(copy, nullptr);
  CComPtr<IZELRecordChannel> plain;
  EXPECT_EQ(copy->QueryInterface(IID_IZELRecordChannel, reinterpret_cast<void **>(&plain.p)), S_OK);
  CComPtr<IZELRecordChanVector> vector;
  EXPECT_EQ(copy->QueryInterface(IID_IZELRecordChanVector, reinterpret_cast<void **>(&vector.p)),
            E_NOINTERFACE);
  CComPtr<IZELRecordChannelCpp> clone;
  ASSERT_EQ(m.channel->Clone(&clone.p), S_OK);
  EXPECT_EQ(clone->QueryInterface(IID_IZELRecordChanVector, reinterpret_cast<void **>(&vector.p)),
            S_OK);
}

}  // namespace
