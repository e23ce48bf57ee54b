#include "data/blocks/fastread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Serves its bytes a few at a time, so that fields straddle the end of the get area.
class TrickleBuf : public std::streambuf {
 public:
  TrickleBuf(std::string bytes, size_t step) : m_bytes(std::move(bytes)), m_step(step) {}

 protected:
  int_type underflow() override {
    if (m_served >= m_bytes.size()) return traits_type::eof();
    char *start = m_bytes.data() + m_served;
    const size_t n = std::min(m_step, m_bytes.size() - m_served);
    m_served += n;
    setg(start, start, start + n);
    return traits_type::to_int_type(*start);
  }

 private:
  std::string m_bytes;
  size_t m_step;
  size_t m_served = 0;
};

const std::string kBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E", 14);

TEST(FastRead, MatchesTheStreamsOwnReadsWhateverTheBuffering) {
  for (size_t step : {size_t(1), size_t(3), size_t(5), size_t(64)}) {
    SCOPED_TRACE(step);
    TrickleBuf fastBuf(kBytes, step), plainBuf(kBytes, step);
    ZEL::BinIStream fast(&fastBuf), plain(&plainBuf);
    EXPECT_EQ(ZELData::ReadU16(fast), plain.GetShort());
    EXPECT_EQ(ZELData::ReadU32(fast), plain.GetLong());
    EXPECT_EQ(ZELData::ReadU64(fast), plain.GetInt64());
    EXPECT_TRUE(fast.Good());
    // Two bytes are left: a 4-byte read is short, answers 0 and stops the stream.
    EXPECT_EQ(ZELData::ReadU32(fast), 0u);
    EXPECT_EQ(fast.State(), ZEL::BinStream::kShort);
    EXPECT_EQ(ZELData::ReadU16(fast), 0u);
  }
}

TEST(FastRead, AFailedStreamReadsNothingEvenFromItsBuffer) {
  TrickleBuf buf(kBytes, 64);
  ZEL::BinIStream in(&buf);
  EXPECT_EQ(ZELData::ReadU16(in), 0x0201u);
  in.SetState(ZEL::BinStream::kBad);
  EXPECT_EQ(ZELData::ReadU32(in), 0u);
  in.ClearState();
  EXPECT_EQ(ZELData::ReadU32(in), 0x06050403u);
}

}  // namespace
