// Message records built by RecordWriter and read back by ReadMessageRecord.
#include <gtest/gtest.h>

#include "framework/messagerecord.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"

namespace {

using Records = fwtest::FrameworkTest;

// Any id carries a record; the one used here is the document's close.
constexpr DWORD kCarrier = VEKIds::CloseView;

TEST_F(Records, WhatTheWriterPacksReadsBackValueByValue) {
  Trevo::RecordWriter writer;
  writer.I32(-7).U32(0x80000010).F64(2.5).I64(0x123456789ULL).U32(9, VEKARG_ID);
  // Each value adds one hex digit to the signature, the first value in the lowest place: 2 for
  // I32, 1 for U32, 3 for F64, B for I64 and 4 for a U32 marked VEKARG_ID. Read from the right,
  // 0x4B312 is the order of the calls above.
  EXPECT_EQ(writer.Signature(), 0x4B312u);
  CComPtr<IMessage> message = fwtest::Make(kCarrier, 0, writer.Data());
  ASSERT_TRUE(message);
  LONG i = 0;
  DWORD u = 0, id = 0;
  double d = 0;
  ULONGLONG big = 0;
  // The outputs must follow the record's order and types. Both u and id are DWORDs although their
  // digits are 1 and 4, so a DWORD output takes either digit.
  ASSERT_TRUE(Trevo::ReadMessageRecord(message, i, u, d, big, id));
  EXPECT_EQ(i, -7);
  EXPECT_EQ(u, 0x80000010u);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(big, 0x123456789ULL);
  EXPECT_EQ(id, 9u);
}

TEST(RecordReader, WalksTheWritersRecordAndReadsWhatIsNotThereAsAbsent) {
  Trevo::RecordWriter writer;
  writer.U32(5, VEKARG_ID).Text(ZEL::String(u"beat")).F64(-1.25);
  const Trevo::RecordReader reader(writer.Data());
  ASSERT_EQ(reader.Count(), 3u);
  EXPECT_EQ(reader.Digit(0), DWORD(VEKARG_ID));
  EXPECT_EQ(reader.U32Or(0), 5u);
  EXPECT_EQ(reader.Text(1), ZEL::String(u"beat"));
  EXPECT_EQ(reader.F64(2), -1.25);
  // Another width, or past the end: the fallback.
  EXPECT_EQ(reader.F64(0, 7.0), 7.0);
  // The record holds indexes 0 to 2, so index 3 gives the caller's fallback here and a null
  // address in the next check.
  EXPECT_EQ(reader.I32(3, -9), -9);
  EXPECT_EQ(reader.At(3), nullptr);
  // The cast selects the constructor that takes record bytes; a null record counts as one without
  // values.
  EXPECT_EQ(Trevo::RecordReader(static_cast<const void *>(nullptr)).Count(), 0u);
}

TEST(RecordReader, ABoundedRecordReadsOnlyTheValuesThatFitAndKeepsItsSignature) {
  Trevo::RecordWriter writer;
  writer.U32(4, VEKARG_ID).U32(1).F64(3.5);
  const void *data = writer.Data();
  // The signature takes 4 bytes, the two words 4 each and the double 8, 20 in all. The double
  // starts at offset 12, so values are packed without padding to an 8-byte boundary.
  const Trevo::RecordReader whole(data, 4 + 4 + 4 + 8);
  EXPECT_EQ(whole.Signature(), 0x314u);
  EXPECT_EQ(whole.Count(), 3u);
  EXPECT_EQ(whole.F64(2), 3.5);
  // The double does not fit: two values, and the signature still says three.
  const Trevo::RecordReader cut(data, 4 + 4 + 4 + 7);
  // The signature still comes back whole because its four bytes lie inside the bound; Count is
  // what tells how many values may be read.
  EXPECT_EQ(cut.Signature(), 0x314u);
  EXPECT_EQ(cut.Count(), 2u);
  EXPECT_EQ(cut.F64(2, -1.0), -1.0);
  // Shorter than a signature: no record at all.
  const Trevo::RecordReader none(data, 3);
  EXPECT_FALSE(none.HasRecord());
  EXPECT_EQ(none.Signature(), 0u);
  EXPECT_EQ(none.Count(), 0u);
}

TEST_F(Records, TheLeadingWordIsReadWhateverFollowsIt) {
  Trevo::RecordWriter longer;
  longer.I32(-3).Text(ZEL::String(u"x")).F64(1.0);
  Trevo::RecordWriter doubleFirst;
  doubleFirst.F64(2.0).U32(5);
  Trevo::RecordWriter empty;
  struct Case {
    const char *name;
    const void *record;
    bool read;
    DWORD value;
  } cases[] = {
      {"signed, more after it", longer.Data(), true, DWORD(-3)},
      {"a double first", doubleFirst.Data(), false, 77},
      {"a record without values", empty.Data(), false, 77},
      {"no record", nullptr, false, 77},
  };
  for (const Case &c : cases) {
    CComPtr<IMessage> message = fwtest::Make(kCarrier, 0, c.record);
    ASSERT_TRUE(message) << c.name;
    // 77 stands in no record here, so finding it afterwards proves that a refused read left the
    // output alone.
    DWORD value = 77;
    EXPECT_EQ(Trevo::ReadLeadingWord(message, &value), c.read) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(Records, AWrongShortLongOrMissingRecordIsRefusedAndLeavesTheValues) {
  Trevo::RecordWriter three;
  three.I32(1).I32(2).I32(3);
  Trevo::RecordWriter two;
  two.I32(1).I32(2);
  Trevo::RecordWriter four;
  four.I32(1).I32(2).I32(3).I32(4);
  Trevo::RecordWriter unsignedLast;
  // The digits are 2, 2 and 1 where three LONG outputs need 2, 2 and 2; the value 3 would fit
  // either type, but the type has to match too.
  unsignedLast.I32(1).I32(2).U32(3);
  struct Case {
    const char *name;
    const void *record;
    bool read;
  } cases[] = {
      {"the readers' signature", three.Data(), true},
      {"a value short", two.Data(), false},
      {"a value more", four.Data(), false},
      {"another type", unsignedLast.Data(), false},
      {"no record", nullptr, false},
  };
  for (const Case &c : cases) {
    LONG a = 0, b = 0, z = 0;
    EXPECT_EQ(Trevo::ReadMessageRecord(fwtest::Make(kCarrier, 0, c.record), a, b, z), c.read)
        << c.name;
    // A full read gives 1 + 2 + 3 = 6. A refused one must give 0: had the two-value record been
    // copied until it ran out, the sum would be 3.
    EXPECT_EQ(a + b + z, c.read ? 6 : 0) << c.name;
  }
  LONG unused = 0;
  EXPECT_FALSE(Trevo::ReadMessageRecord(nullptr, unused));
}

}  // namespace
