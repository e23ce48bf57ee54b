// The selection message: its form with the selected entries only, reading by format
// version, and the refusals of bad streams.
#include <cmath>
#include <cstring>

#include "messages/selection/selectionmessage.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/selection_fixtures.h"

namespace {

using msgtest::Bytes;
using seltest::D;
using seltest::EntryBytes;
using seltest::Fill;

class SelectionMessages : public msgtest::MessageTest {};

// These four values take 2 + 4 + 4 + 4 = 14 bytes and precede the body of the message, so offsets
// into a body are counted from there.
Bytes IdForm(DWORD id, DWORD flags) { return Bytes().u16(1).u32(id).u32(flags).u32(0); }
// The body of a message of 3 entries with entries 0 and 2 selected, positions (5, 1) and
// (7, 2), the block of each position as a u16 when narrow.
std::string Body(bool narrow, EntryBytes second = {}) {
  Bytes b = IdForm(VEKIds::SetSelectionOld, 0x100020);
  // The message's own version comes first, then the count and its negation, which must add up to
  // zero in 32 bits: 3 + 0xFFFFFFFD wraps to 0.
  b.u16(1).u32(3).u32(0u - 3);
  if (narrow)
    b.u32(5).u16(1).u32(7).u16(2);
  else
    b.u32(5).u32(1).u32(7).u32(2);
  // Each entry follows its index. Index 1 is left out because that entry is not selected, and
  // 0xFFFFFFFF in place of an index ends the list.
  b.u32(0);
  b.s += EntryBytes{}.Get();
  b.u32(2);
  second.top = 200;
  b.s += second.Get();
  b.u32(0xFFFFFFFF);
  return b.s;
}

TEST_F(SelectionMessages, SavesOnlyTheSelectedEntriesThenTheTerminator) {
  auto m = msgtest::New<SelectionMessage>();
  ASSERT_TRUE(m->Entries().SetCount(3));
  Fill(m->Entries()[0], 100);
  Fill(m->Entries()[2], 200);
  m->start = {5, 1};
  m->end = {7, 2};
  EXPECT_EQ(msgtest::Saved(m->AsMessage(), 4096), Body(false));
}

TEST_F(SelectionMessages, ReadsBothPositionWidthsAndMakesTheMissingEntries) {
  // Format 17 is the last tested here with a u16 block, and 18 the first with a u32. The same
  // expectations must hold for both.
  for (DWORD format : {17u, 18u}) {
    auto m = msgtest::New<SelectionMessage>();
    ASSERT_EQ(msgtest::LoadFrom(m->AsMessage(), msgtest::Stream(Bytes{Body(format < 18)}, format)),
              S_OK)
        << format;
    const SelectionContainer &e = m->Entries();
    ASSERT_EQ(e.GetCount(), 3u);
    EXPECT_EQ(e[0].selected, -1);
    EXPECT_EQ(e[0].rangeTop, 100.0);
    EXPECT_EQ(e[2].rangeTop, 200.0);
    EXPECT_EQ(e[2].unitName.ToStdWString(), u"mV");
    EXPECT_EQ(e[2].prefixIndex, 3u);
    EXPECT_EQ(e[2].unitFlag, 4u);
    EXPECT_EQ(e[2].fullRangeTop, 16001.0);
    // Entry 1 is not in the stream. It exists because the count says 3, and it has its own channel
    // number and the defaults of a new entry.
    EXPECT_EQ(e[1].channel, 1u);
    EXPECT_EQ(e[1].selected, 0);
    EXPECT_TRUE(std::isnan(e[1].unitsScale));
    EXPECT_EQ(m->start, (TickPosition{5, 1}));
    EXPECT_EQ(m->end, (TickPosition{7, 2}));
  }
}

TEST_F(SelectionMessages, CopiesKeepEntriesAndPositions) {
  auto m = msgtest::New<SelectionMessage>();
  ASSERT_TRUE(m->Entries().SetCount(2));
  Fill(m->Entries()[1], 9);
  m->start = {1, 2};
  CComPtr<IMessage> copy;
  // The pointer is stored raw, which counts no reference, so AddRef is called by hand to match the
  // release made when the CComPtr goes away.
  copy.p = m->NewCopy();
  copy.p->AddRef();
  auto *c = dynamic_cast<SelectionMessage *>(copy.p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Entries().GetCount(), 2u);
  EXPECT_EQ(c->Entries()[1].rangeTop, 9.0);
  EXPECT_EQ(c->start, (TickPosition{1, 2}));
}

TEST_F(SelectionMessages, BadStreamsAreRefusedAndLeaveTheMessageAsItWas) {
  const std::string good = Body(false);
  // Offsets from head: the version is at 0, the count at 2, its negation at 6, two positions of 8
  // bytes each at 10, the first index at 26 and the first entry at 30. The second index therefore
  // sits at head + 30 + the size of one entry.
  const size_t head = IdForm(0, 0).s.size();
  auto replaced = [&](size_t at, const Bytes &with) {
    std::string s = good;
    s.replace(at, with.s.size(), with.s);
    return s;
  };
  EntryBytes v0, v3, v1;
  v0.version = 0;
  v3.version = 3;
  v1.version = 1;
  // The huge count is paired with a negation that does cancel, 0x40000000 + 0xC0000000 wrapping to
  // 0, so it must be refused for its size. Index 3 is refused because a count of 3 allows 0 to 2.
  struct Case {
    const char *name;
    std::string body;
    HRESULT expected;
  } cases[] = {
      {"newer own version", replaced(head, Bytes().u16(2)), ZEL_E_OLDVERSION},
      {"count check does not cancel", replaced(head + 2, Bytes().u32(3).u32(0)), ZEL_E_BADCOUNT},
      {"huge count", replaced(head + 2, Bytes().u32(0x40000000).u32(0xC0000000)), ZEL_E_BADCOUNT},
      {"index at the count", replaced(head + 30 + EntryBytes{}.Get().size(), Bytes().u32(3)),
       ZEL_E_BADCOUNT},
      {"entry version 0", Body(false, v0), ZEL_E_OLDVERSION},
      {"entry version 3", Body(false, v3), HRESULT(0xA0048205)},
      {"no terminator", good.substr(0, good.size() - 4), E_FAIL},
      {"ends inside an entry", good.substr(0, head + 40), E_FAIL},
  };
  for (const Case &c : cases) {
    auto m = msgtest::New<SelectionMessage>();
    // One entry is put in beforehand, so a load that cleared or resized the entries before failing
    // would show up in the count.
    ASSERT_TRUE(m->Entries().SetCount(1));
    EXPECT_EQ(msgtest::LoadFrom(m->AsMessage(), msgtest::Stream(Bytes{c.body})), c.expected)
        << c.name;
    EXPECT_EQ(m->Entries().GetCount(), 1u) << c.name;
    EXPECT_EQ(m->start, (TickPosition{0, 0})) << c.name;
  }
  // An entry of version 1 ends after its range.
  auto m = msgtest::New<SelectionMessage>();
  ASSERT_EQ(msgtest::LoadFrom(m->AsMessage(), msgtest::Stream(Bytes{Body(false, v1)})), S_OK);
  EXPECT_EQ(m->Entries()[2].rangeTop, 200.0);
  // The fields that a version 1 entry does not carry keep the defaults of a new entry. The first
  // entry in this body has the default version, so the version is read per entry, not once for the
  // message.
  EXPECT_TRUE(std::isnan(m->Entries()[2].unitsScale));
}

}  // namespace
