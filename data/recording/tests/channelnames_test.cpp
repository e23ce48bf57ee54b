// Channel names: defaults, copy-on-write and the stream form.
#include <gtest/gtest.h>

#include <vector>

#include "data/recording/channelnames.h"
#include "storage/testing/memory_streams.h"

namespace {

using ZEL::ChannelNamesArray;
using ZEL::String;
using namespace memstreams;

// Checks the list of channel names: new entries are filled with numbered defaults, a changed copy
// leaves its source alone, and the stream form survives a round trip. That form is a pair of
// words, the count and a check that cancels it modulo 2^32, followed by the names. Names turns a
// list into a plain vector for comparison, while Written builds streams by hand so that the pair
// can also be wrong.
std::vector<String> Names(const ChannelNamesArray &a) { return {a.begin(), a.end()}; }

// The names in their stream form after the given count pair.
Bytes Written(uint32_t n, uint32_t check, const std::vector<String> &names) {
  OutStream o;
  o.out.PutLong(n);
  o.out.PutLong(check);
  for (const String &s : names) o.out.WriteString(s);
  return o.Contents();
}

TEST(ChannelNames, DefaultNamesCountFromOne) {
  EXPECT_EQ(DefaultChannelName(0), String(u"Channel 1"));
  EXPECT_EQ(DefaultChannelName(99), String(u"Channel 100"));
  // The index counts from zero and the name from one, so the largest int gives 2147483648, which a
  // signed 32-bit sum could not hold.
  EXPECT_EQ(DefaultChannelName(0x7FFFFFFF), String(u"Channel 2147483648"));
  // A negative index has no default and gives an empty name.
  EXPECT_TRUE(DefaultChannelName(-1).IsEmpty());

  ChannelNamesArray names;
  names.SetSize(3);
  EXPECT_EQ(Names(names), (std::vector<String>{String(u"Channel 1"), String(u"Channel 2"),
                                               String(u"Channel 3")}));
}

TEST(ChannelNames, ChangingACopyLeavesItsSource) {
  ChannelNamesArray names;
  names.SetSize(2);
  ChannelNamesArray copy = names;
  copy.SetAt(1, String(u"ECG"));
  // Growing fills only the new entry, by its own index; the name set just before stays.
  copy.SetSize(3);
  EXPECT_EQ(names[1], String(u"Channel 2"));
  EXPECT_EQ(names.GetCount(), 2u);
  EXPECT_EQ(copy[1], String(u"ECG"));
  EXPECT_EQ(copy[2], String(u"Channel 3"));
}

TEST(ChannelNames, WriteAndReadRoundTrip) {
  ChannelNamesArray names;
  names.SetSize(3);
  names.SetAt(0, String(u"Pressure \u00b5"));
  // A name set to empty must come back empty, not as "Channel 3".
  names.SetAt(2, String());
  OutStream o;
  names.Write(o.out);
  const Bytes bytes = o.Contents();
  ASSERT_GE(bytes.size(), 8u);
  // The count 3 and 0xFFFFFFFD, low byte first; together they make 2^32, which is 0 in 32 bits.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{3, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));

  ChannelNamesArray back;
  back.SetSize(5);
  ChannelNamesArray kept = back;  // shares the block that Read replaces
  InStream i(bytes);
  back.Read(i.in);
  EXPECT_TRUE(i.in.Good());
  EXPECT_EQ(Names(back), Names(names));
  EXPECT_EQ(kept.GetCount(), 5u);
  EXPECT_EQ(kept[4], String(u"Channel 5"));
}

// Only a pair that does not cancel throws. A pair cut short leaves the list as it was, and an end
// among the names keeps those read whole, so a count of 0x7FFFFFFF over two names gives just the
// two.
TEST(ChannelNames, BadOrShortStreams) {
  const std::vector<String> two{String(u"A"), String(u"B")};
  const Bytes good = Written(2, 0xFFFFFFFE, two);
  struct Case {
    const char *what;
    Bytes bytes;
    bool throws;
    std::vector<String> after;
  } cases[] = {
      {"pair not cancelling", Written(2, 0xFFFFFFFD, two), true, {String(u"Channel 1")}},
      {"pair cut short", Bytes(good.begin(), good.begin() + 6), false, {String(u"Channel 1")}},
      {"second name cut short", Bytes(good.begin(), good.end() - 1), false, {String(u"A")}},
      {"count far above the bytes", Written(0x7FFFFFFF, 0x80000001, two), false, two},
      {"empty list", Written(0, 0, {}), false, {}},
  };
  for (const Case &c : cases) {
    ChannelNamesArray names;
    // One default name to begin with tells an untouched list from an emptied one.
    names.SetSize(1);
    InStream i(c.bytes);
    if (c.throws) {
      // Caught by hand because the error code is checked too, not just the type.
      try {
        names.Read(i.in);
        ADD_FAILURE() << c.what;
      } catch (const XZEL &e) {
        EXPECT_EQ(e.GetCode(), HRESULT(0xA0048203)) << c.what;
      }
    } else {
      names.Read(i.in);
    }
    EXPECT_EQ(Names(names), c.after) << c.what;
  }
}

}  // namespace
