// The object-persistence format: writer layout, reader over hand-built streams, shared
// references, objects of unknown classes, appending and the unshared variants.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "storage/persist.h"
#include "storage/testing/persist_fixtures.h"
#include "utility/xzel.h"

using namespace bstest;
using ZEL::String;

namespace {

// Turns an XZEL thrown by f into its code, and gives S_OK when nothing is thrown. Constructors
// have no result to check, so the trailer tests need this; an exception of another type passes
// through.
HRESULT CodeOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const XZEL &e) {
    return e.GetCode();
  }
  return S_OK;
}

// Opened for reading as well as writing, because the append test lets a second writer read back
// what the first one left in the same buffer.
std::stringbuf OutBuf() { return std::stringbuf(std::ios::in | std::ios::out | std::ios::binary); }

// Attach takes the raw pointer without an AddRef, so this relies on a new Node already carrying
// the one reference that the CComPtr will release.
CComPtr<Node> MakeNode(DWORD classId, DWORD value) {
  CComPtr<Node> n;
  n.Attach(new Node(classId, value));
  return n;
}

// Gives each test two registered classes with different versions. A class id holds the class's
// run-time number in the high word and its version in the low word; the stream replaces the high
// word by a number of its own, so tests compare ids by masking with 0xFFFF0000.
class PersistFormat : public PersistTest {
 protected:
  void SetUp() override {
    PersistTest::SetUp();
    classA = ClassOf(kGuidA, 3);
    classB = ClassOf(kGuidB, 7);
    registry.classes[classA] = {};
    registry.classes[classB] = {};
    // Ties each class to a component, whose name the writer lists in the trailer and whose index
    // it stores with each object.
    registry.components[classA] = 1;
    registry.components[classB] = 2;
  }
  DWORD classA = 0, classB = 0;
};

TEST_F(PersistFormat, ValuesOnlyGiveTheHeaderAndNoTrailer) {
  auto buf = OutBuf();
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    out.WriteLong(0xDEADBEEF);
    EXPECT_EQ(out.Close(), S_OK);
  }
  // The header is four words: magic, kind, position of the class table, position of the object
  // map. Without classes and objects both positions stay 0 and nothing follows the value.
  EXPECT_EQ(buf.str(), Bytes().u32(0x5515AAAA).u32(2).u32(0).u32(0).u32(0xDEADBEEF).s);

  auto old = OutBuf();
  { BinOutStreamImpl out(&old, false, false, -1); }
  // The last constructor argument picks the variant: 0 gives magic 0x5515AAAA, version 0x15 = 21,
  // and -1 gives 0x5513AAAA, version 0x13 = 19.
  EXPECT_EQ(U32At(old.str(), 0), 0x5513AAAAu);
}

// A class word has the stream's class number in its high word and the version in its low word. The
// first use adds 0x4000 to the number and is followed by the GUID; later uses are the word alone.
TEST_F(PersistFormat, ClassIdRecords) {
  auto buf = OutBuf();
  BinOutStreamImpl out(&buf, false, false, 0);
  EXPECT_EQ(out.WriteClassId(classA), S_OK);
  EXPECT_EQ(out.WriteClassId(classA + 1), S_OK);  // same class, another version
  // An id with the top bit set goes out unchanged, without a GUID, and takes no class number. Zero
  // is treated the same way.
  EXPECT_EQ(out.WriteClassId(0x80000009), S_OK);
  EXPECT_EQ(out.WriteClassId(0), S_OK);
  // An index is written as a class word with version 0 and draws on the same numbering, so class B
  // becomes number 2 here: 0x4002 in the high word, then its GUID.
  EXPECT_EQ(out.WriteClassIndex(WORD(classB >> 16)), S_OK);
  EXPECT_EQ(out.ClassCount(), 2u);
  std::string expected = Bytes()
                             .u32(0x40010003)
                             .guid(kGuidA)
                             .u32(0x00010004)
                             .u32(0x80000009)
                             .u32(0)
                             .u32(0x40020000)
                             .guid(kGuidB)
                             .s;
  EXPECT_EQ(buf.str().substr(16), expected);

  // The older variant marks first uses with 0x7FFF.
  auto oldBuf = OutBuf();
  // In this variant a first use carries no number, only 0x7FFF and the GUID. The number is implied
  // by the order of appearance, which is why the second use can say 0x0001.
  BinOutStreamImpl old(&oldBuf, false, false, -1);
  old.WriteClassId(classB);
  old.WriteClassId(classB);
  EXPECT_EQ(oldBuf.str().substr(16), Bytes().u32(0x7FFF0007).guid(kGuidB).u32(0x00010007).s);
}

// The number shares its word with the 0x4000 first-use bit, so 0x3FFF is the highest that fits:
// its first use reads 0x7FFF, and the next number would be the bit itself.
TEST_F(PersistFormat, ClassNumbersEndAtSixteenThousandThreeHundredEightyThree) {
  auto buf = OutBuf();
  BinOutStreamImpl out(&buf, false, false, 0);
  GUID g = kGuidC;
  for (DWORD k = 0; k < 0x3FFF; ++k) {
    // Changing Data1 alone makes each GUID a new class, so the loop uses up the numbers 1 to
    // 0x3FFF.
    g.Data1 = k;
    ASSERT_EQ(out.WriteClassId(ClassOf(g, 1)), S_OK);
  }
  size_t size = buf.str().size();
  // Lies outside the loop's 0 to 0x3FFE, so this really is one class more and not a later use of a
  // known one.
  g.Data1 = 0xFFFFFF;
  EXPECT_EQ(out.WriteClassId(ClassOf(g, 1)), E_FAIL);
  // The refusal must come before any output: a half-written record would shift everything after
  // it.
  EXPECT_EQ(buf.str().size(), size);
  EXPECT_EQ(out.ClassCount(), 0x3FFFu);
}

// Pins the whole file byte for byte. A full record starts with 0x80000000 plus the object's index
// + 1, a reference is index + 1 alone, and null is 0.
TEST_F(PersistFormat, SharedObjectsReferencesAndTrailer) {
  auto a = MakeNode(classA, 11);
  auto b = MakeNode(classB, 22);
  auto buf = OutBuf();
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(out.WriteSharedObject(a), S_OK);
    EXPECT_EQ(out.WriteSharedObject(a), S_OK);
    EXPECT_EQ(out.WriteObject(b), S_OK);
    EXPECT_EQ(out.WriteSharedObject(nullptr), S_OK);
    EXPECT_EQ(out.Close(), S_OK);
    std::string once = buf.str();
    EXPECT_EQ(out.Close(), S_OK);  // closing again changes nothing
    EXPECT_EQ(buf.str(), once);
  }
  // A: marker at 16, class-id record at 20 (4 + 16 bytes), value and count, start position.
  Bytes body;
  // The last word repeats the position of the record's class id, 20, which the reader compares to
  // find out whether the load consumed exactly its own data.
  body.u32(0x80000001).u32(0x40010003).guid(kGuidA).u32(11).u32(0).u32(20);
  body.u32(1);
  // A's record takes 36 bytes and the reference 4, so B's marker is at 16 + 40 = 56 and its start
  // word says 60.
  DWORD bPos = 16 + body.size();
  body.u32(0x80000002).u32(0x40020007).guid(kGuidB).u32(22).u32(0).u32(bPos + 4);
  body.u32(0);
  DWORD classTable = 16 + body.size();
  Bytes trailer;
  // Counts in the trailer are followed by their negated value as a check, here 2 and 0xFFFFFFFE.
  trailer.u32(2).u32(0u - 2).guid(kGuidA).guid(kGuidB);
  DWORD objectMap = classTable + trailer.size();
  trailer.u32(1).u32(2).u32(0u - 2);
  // An entry that begins with 1 has four words, the last being the component index. The position
  // is that of the marker, but the size leaves the marker's 4 bytes out.
  trailer.u32(1).u32(16).u32(32).u32(0);  // size: 20 record + 8 data + 4 start word
  trailer.u32(1).u32(bPos).u32(32).u32(1);
  trailer.u32(2).u32(0u - 2).str(u"Ext One").str(u"Ext Two");
  std::string expected =
      Bytes().u32(0x5515AAAA).u32(2).u32(classTable).u32(objectMap).s + body.s + trailer.s;
  EXPECT_EQ(buf.str(), expected);

  // Read back: the reference gives the same object.
  BinInStreamImpl in(InBuf(buf.str()));
  EXPECT_EQ(in.FormatVersion(), 21u);
  ASSERT_EQ(in.Map().objects.size(), 2u);
  CComPtr<IUnknown> first, second, third, none;
  EXPECT_EQ(in.ReadSharedObject(&first), S_OK);
  EXPECT_EQ(in.ReadSharedObject(&second), S_OK);
  EXPECT_EQ(in.ReadObject(&third), S_OK);
  EXPECT_EQ(in.ReadSharedObject(&none), S_OK);
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(AsNode(first)->value, 11u);
  EXPECT_EQ(AsNode(first)->classId, classA);
  EXPECT_EQ(AsNode(third)->value, 22u);
  EXPECT_EQ(none.p, nullptr);
  // A null object is a valid result and does not count as a failure.
  EXPECT_EQ(in.FailureCount(), 0u);
  ASSERT_EQ(in.Map().components.size(), 2u);
  EXPECT_EQ(in.Map().components[1].name.ToStdWString(), u"Ext Two");
}

// Positions are stored as 32-bit words in the map and behind each object, so an object that starts
// beyond their range cannot be recorded. The writer refuses it, goes to kShort and adds no map
// entry.
TEST_F(PersistFormat, ObjectsBeyondFourGigabytesAreRefused) {
  FarBuf buf;
  BinOutStreamImpl out(&buf, false, false, 0);
  ASSERT_EQ(out.GetStatus(), S_OK);
  EXPECT_EQ(out.WriteObject(MakeNode(classA, 1)), E_FAIL);
  EXPECT_EQ(out.State(), ZEL::BinStream::kShort);
  EXPECT_TRUE(out.Map().objects.empty());
}

// WriteObject makes a new record each time, even for an object already written, so identity is
// lost on reading; only WriteSharedObject gives references.
TEST_F(PersistFormat, SameObjectWrittenInFullTwiceGivesTwoRecords) {
  auto a = MakeNode(classA, 1);
  auto buf = OutBuf();
  BinOutStreamImpl out(&buf, false, false, 0);
  out.WriteObject(a);
  out.WriteObject(a);
  EXPECT_EQ(out.Map().objects.size(), 2u);
  out.Close();
  BinInStreamImpl in(InBuf(buf.str()));
  CComPtr<IUnknown> x, y;
  in.ReadObject(&x);
  in.ReadObject(&y);
  ASSERT_TRUE(x && y);
  // Both pointers are still held here, so different addresses prove two objects and not one
  // address used again.
  EXPECT_NE(x.p, y.p);
}

// The map entry exists although the save failed, and its size stays 0. The failure belongs to the
// object: the stream itself remains usable.
TEST_F(PersistFormat, FailedSaveLeavesAnIncompleteRecordOfSizeZero) {
  auto a = MakeNode(classA, 1);
  a->failSave = true;
  auto buf = OutBuf();
  BinOutStreamImpl out(&buf, false, false, 0);
  EXPECT_EQ(out.WriteObject(a), E_FAIL);
  EXPECT_EQ(out.Map().objects.at(0).size, 0u);
  EXPECT_EQ(out.GetStatus(), S_OK);
}

// A version-21 stream whose trailer names the classes: the trailer decides, not the
// record's GUID.
TEST_F(PersistFormat, ReaderTakesClassNumbersFromTheTrailer) {
  Bytes s;
  s.u32(0x5515AAAA).u32(2).u32(0).u32(0);
  DWORD r1 = s.size();
  // Number 1 is looked up in the trailer and gives class A although the record carries C's GUID.
  // The 16 bytes must still be skipped, which the check against r2 confirms.
  s.u32(0x40010003).guid(kGuidC);  // GUID in the record is not consulted
  DWORD r2 = s.size();
  s.u32(0x00020009);
  DWORD table = s.size();
  s.u32(2).u32(0u - 2).guid(kGuidA).guid(kGuidB);
  std::string bytes = s.s;
  // The table's position is known only once the records are laid down, so the zero at byte 8 of
  // the header is patched afterwards.
  std::memcpy(&bytes[8], &table, 4);
  BinInStreamImpl in(InBuf(bytes));
  // The constructor has already gone to the trailer and back; the first read must start right
  // behind the 16-byte header.
  EXPECT_EQ(in.Tell(), r1);
  DWORD id = 0;
  EXPECT_EQ(in.ReadClassId(&id), S_OK);
  EXPECT_EQ(id, classA);
  EXPECT_EQ(in.Tell(), r2);
  EXPECT_EQ(in.ReadClassId(&id), S_OK);
  EXPECT_EQ(id, (classB & 0xFFFF0000) | 9);
}

TEST_F(PersistFormat, ReaderResolvesInlineGuidsAndOlderNumbering) {
  // Version 21 without trailer: first uses from their GUIDs, later uses from that table.
  {
    Bytes s;
    s.u32(0x5515AAAA)
        .u32(2)
        .u32(0)
        .u32(0)
        .u32(0x40010003)
        .guid(kGuidA)
        .u32(0x40020001)
        .guid(kGuidB);
    // A later use of class 1 with version 5, then the two words that pass through without a table:
    // one with the top bit set, and zero.
    s.u32(0x00010005).u32(0x80000009).u32(0);
    BinInStreamImpl in(InBuf(s.s));
    DWORD ids[5] = {};
    for (DWORD &id : ids) EXPECT_EQ(in.ReadClassId(&id), S_OK);
    EXPECT_EQ(ids[0], classA);
    EXPECT_EQ(ids[1], (classB & 0xFFFF0000) | 1);
    EXPECT_EQ(ids[2], (classA & 0xFFFF0000) | 5);
    EXPECT_EQ(ids[3], 0x80000009u);
    EXPECT_EQ(ids[4], 0u);
  }
  // Version 19: 0x7FFF first uses are numbered 1, 2, ... in order of appearance.
  {
    Bytes s;
    s.u32(0x5513AAAA)
        .u32(2)
        .u32(0)
        .u32(0)
        .u32(0x7FFF0003)
        .guid(kGuidB)
        .u32(0x7FFF0001)
        .guid(kGuidA);
    // B appeared first and A second, so number 2 is A and number 1 is B, the reverse of the order
    // in which the fixture made them.
    s.u32(0x00020002).u32(0x00010004);
    BinInStreamImpl in(InBuf(s.s));
    DWORD ids[4] = {};
    for (DWORD &id : ids) in.ReadClassId(&id);
    EXPECT_EQ(ids[0], (classB & 0xFFFF0000) | 3);
    EXPECT_EQ(ids[1], (classA & 0xFFFF0000) | 1);
    EXPECT_EQ(ids[2], (classA & 0xFFFF0000) | 2);
    EXPECT_EQ(ids[3], (classB & 0xFFFF0000) | 4);
  }
  // Version 10 and below: 0-based indexes into the trailer's table.
  {
    Bytes s;
    // Magic 0x550AAAAA is version 10. No GUIDs follow the class words: 0x00010002 is index 1,
    // class B, with version 2, and 0x00000001 is index 0, class A, with version 1.
    s.u32(0x550AAAAA)
        .u32(2)
        .u32(0)
        .u32(0)
        .u32(0x00010002)
        .u32(0x00000001)
        .u32(0x80000009)
        .u32(0x00050000);
    DWORD table = s.size();
    s.u32(2).u32(0u - 2).guid(kGuidA).guid(kGuidB);
    std::string bytes = s.s;
    std::memcpy(&bytes[8], &table, 4);
    BinInStreamImpl in(InBuf(bytes));
    DWORD id = 0;
    in.ReadClassId(&id);
    EXPECT_EQ(id, (classB & 0xFFFF0000) | 2);
    in.ReadClassId(&id);
    EXPECT_EQ(id, (classA & 0xFFFF0000) | 1);
    in.ReadClassId(&id);
    EXPECT_EQ(id, 0x80000009u);
    // Index 5 lies beyond the two entries of the table. Unlike an object's failure, this one
    // leaves the stream itself no longer good.
    EXPECT_EQ(in.ReadClassId(&id), ZEL::kErrBadObject);
    EXPECT_FALSE(in.Good());
  }
}

TEST_F(PersistFormat, LaterUseBeyondTheClassTableIsAnError) {
  // Number 4 and number 200 with only class 1 known, then number 1 with no class known at all,
  // which shows that an empty table is checked too.
  for (DWORD word : {0x00040003u, 0x00C80003u, 0x00010003u}) {
    Bytes s;
    s.u32(0x5515AAAA).u32(2).u32(0).u32(0);
    if (word != 0x00010003u) s.u32(0x40010003).guid(kGuidA);
    s.u32(word);
    BinInStreamImpl in(InBuf(s.s));
    DWORD id = 0;
    if (word != 0x00010003u) in.ReadClassId(&id);
    EXPECT_EQ(in.ReadClassId(&id), ZEL::kErrBadObject) << std::hex << word;
    EXPECT_FALSE(in.Good()) << std::hex << word;
  }
}

// Here the constructor does not throw: it leaves the stream in kBad and reads answer E_FAIL, while
// Rewind is still accepted.
TEST_F(PersistFormat, HeaderKindOneWithOffsetsIsRefused) {
  Bytes s;
  s.u32(0x5515AAAA).u32(1).u32(0).u32(20).u32(0);
  BinInStreamImpl in(InBuf(s.s));
  EXPECT_EQ(in.State(), ZEL::BinStream::kBad);
  CComPtr<IUnknown> obj;
  EXPECT_EQ(in.ReadObject(&obj), E_FAIL);
  EXPECT_EQ(in.Rewind(), S_OK);
}

// First an object map with count 3 against a check of -2, then a class table with count 5 against
// 5 in place of -5. Both are met while the constructor loads the trailer, so the error arrives as
// an exception.
TEST_F(PersistFormat, TrailerCheckWordsAreChecked) {
  Bytes s;
  s.u32(0x5515AAAA).u32(2).u32(0).u32(16).u32(1).u32(3).u32(0u - 2);
  EXPECT_EQ(CodeOf([&] { BinInStreamImpl in(InBuf(s.s)); }), ZEL::kErrBadCount);
  Bytes t;
  t.u32(0x5515AAAA).u32(2).u32(16).u32(0).u32(5).u32(5);
  EXPECT_EQ(CodeOf([&] { BinInStreamImpl in(InBuf(t.s)); }), ZEL::kErrBadCount);
}

// Without a magic there is no header to skip: the first word already belongs to the data, so
// reading starts at byte 0.
TEST_F(PersistFormat, StreamWithoutMagicIsVersionOne) {
  Bytes s;
  s.u32(0x80000001).u32(0x80000009);
  BinInStreamImpl in(InBuf(s.s));
  EXPECT_EQ(in.FormatVersion(), 1u);
  EXPECT_EQ(in.Tell(), 0);
  // Registers the class, so that the missing map is the only reason left for the read to fail.
  registry.classes[0x80000009] = {};
  CComPtr<IUnknown> obj;
  // No object map: the object's index cannot be placed.
  EXPECT_EQ(in.ReadObject(&obj), ZEL::kErrMapUnreadable);
  EXPECT_EQ(obj.p, nullptr);
}

// Objects of a class nobody registered are skipped, and the failure is recorded.
TEST_F(PersistFormat, ObjectsOfUnknownClassesAreSkipped) {
  // Has a component but no entry in registry.classes, so it can be written but not created on
  // reading.
  DWORD unknown = ClassOf(kGuidC, 1);
  registry.components[unknown] = 2;
  auto a = MakeNode(unknown, 5);
  // The child's record lies inside the parent's. Skipping must go by the parent's recorded size,
  // not stop at the first nested record, even though the child's own class is known.
  a->children.push_back(static_cast<IPersistObject *>(MakeNode(classA, 6).p));
  auto b = MakeNode(classB, 7);
  auto buf = OutBuf();
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    out.WriteObject(a);
    out.WriteLong(0x12345678);
    out.WriteSharedObject(b);
    out.WriteSharedObject(a);
    out.WriteSharedObject(a);
  }
  BinInStreamImpl in(InBuf(buf.str()));
  CComPtr<IUnknown> x, y, z1, z2;
  EXPECT_EQ(in.ReadObject(&x), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(x.p, nullptr);
  EXPECT_EQ(in.GetStatus(), S_OK);
  EXPECT_EQ(in.GetLong(), 0x12345678u);  // right after the skipped object
  EXPECT_EQ(in.ReadSharedObject(&y), S_OK);
  EXPECT_EQ(AsNode(y)->value, 7u);
  EXPECT_EQ(in.ReadSharedObject(&z1), REGDB_E_CLASSNOTREG);
  int loads = registry.loads;
  EXPECT_EQ(in.ReadSharedObject(&z2), REGDB_E_CLASSNOTREG);  // no second attempt
  EXPECT_EQ(registry.loads, loads);
  // Three reads failed but two failures are counted: asking again for an object known to have
  // failed neither tries to load it nor counts it anew.
  EXPECT_EQ(in.FailureCount(), 2u);
  EXPECT_EQ(in.Map().components.at(in.Map().objects.at(0).component).firstFailure,
            REGDB_E_CLASSNOTREG);
}

// The record is valid up to its start word, which says 999 where the class id is at 20. The object
// is then dropped although its class and data were readable.
TEST_F(PersistFormat, StartPositionMismatchIsAFailureOfTheObject) {
  Bytes s;
  s.u32(0x5515AAAA).u32(2).u32(0).u32(0);
  s.u32(0x80000001).u32(0x40010003).guid(kGuidA).u32(1).u32(0).u32(999).u32(0xABCD);
  DWORD map = s.size();
  // Object map with one entry of the three-word form, which begins with 0 and names no component:
  // position 16, size 32. The last two words are an empty component list and its check.
  s.u32(1).u32(1).u32(0u - 1).u32(0).u32(16).u32(32).u32(0).u32(0u);
  std::string bytes = s.s;
  std::memcpy(&bytes[12], &map, 4);
  BinInStreamImpl in(InBuf(bytes));
  CComPtr<IUnknown> obj;
  EXPECT_EQ(in.ReadObject(&obj), ZEL::kErrBadObject);
  EXPECT_EQ(obj.p, nullptr);
  // The reader goes on at 16 + 4 + 32 = 52, taken from the map entry, so a wrong start word cannot
  // throw it off course.
  EXPECT_EQ(in.GetLong(), 0xABCDu);
  EXPECT_EQ(in.FailureCount(), 1u);
}

// Builds a stream of Nodes by hand: each object is (value, child references...).
struct StreamBuilder {
  explicit StreamBuilder(DWORD classWord) : classWord(classWord) {
    s.u32(0x5515AAAA).u32(2).u32(0).u32(0);
  }
  // Writes a full record and notes where it lies. The refs are words of the stream, not indexes: 0
  // is null and n means object n - 1. Every record repeats the class word and GUID, so it can be
  // read before those ahead of it.
  void Object(DWORD index, DWORD value, std::vector<DWORD> refs) {
    // Grows but never shrinks the lists, so objects may be added in any order; an index left out
    // keeps position 0 and size 0.
    positions.resize(std::max<size_t>(positions.size(), index + 1));
    sizes.resize(positions.size());
    positions[index] = s.size();
    s.u32((index | 0x80000000u) + 1);
    DWORD p = s.size();
    s.u32(classWord).guid(kGuidA).u32(value).u32(DWORD(refs.size()));
    for (DWORD r : refs) s.u32(r);
    s.u32(p);
    sizes[index] = s.size() - p;
  }
  // Appends the object map and patches its position into the returned copy at byte 12. The trailer
  // also stays in s, so this must be the last call on a builder.
  std::string Finish() {
    DWORD map = s.size();
    s.u32(1).u32(DWORD(positions.size())).u32(0u - DWORD(positions.size()));
    for (size_t i = 0; i < positions.size(); ++i) s.u32(0).u32(positions[i]).u32(sizes[i]);
    s.u32(0).u32(0);
    std::string bytes = s.s;
    std::memcpy(&bytes[12], &map, 4);
    return bytes;
  }
  DWORD classWord;
  Bytes s;
  std::vector<DWORD> positions;
  std::vector<DWORD> sizes;
};

TEST_F(PersistFormat, ForwardReferenceIsReadAtItsPlace) {
  // Object 0 refers to object 1 (u32 2) before object 1's full record.
  StreamBuilder b(0x40010003);
  b.Object(0, 10, {2});
  // A marker value between the two records, which shows whether the reader came back after jumping
  // ahead to object 1.
  b.s.u32(0x5555);
  b.Object(1, 20, {});
  std::string bytes = b.Finish();
  BinInStreamImpl in(InBuf(bytes));
  CComPtr<IUnknown> zero, one;
  ASSERT_EQ(in.ReadSharedObject(&zero), S_OK);
  ASSERT_EQ(AsNode(zero)->children.size(), 1u);
  EXPECT_EQ(AsNode(AsNode(zero)->children[0])->value, 20u);
  EXPECT_EQ(in.GetLong(), 0x5555u);  // back after the reference
  // Its full record read in turn gives the object again.
  EXPECT_EQ(in.ReadSharedObject(&one), S_OK);
  ASSERT_TRUE(one);
  EXPECT_EQ(AsNode(one)->value, 20u);
}

TEST_F(PersistFormat, CyclesAndSelfReferencesAreErrorsOfTheStream) {
  // 0 refers to itself.
  {
    StreamBuilder b(0x40010003);
    // Word 1 means object 0, which is still loading when the reference is met, so there is no
    // finished object to hand out.
    b.Object(0, 1, {1});
    BinInStreamImpl in(InBuf(b.Finish()));
    CComPtr<IUnknown> obj;
    EXPECT_EQ(in.ReadSharedObject(&obj), ZEL::kErrBadObject);
    EXPECT_EQ(obj.p, nullptr);
  }
  // 0 refers forward to 1, which refers back to 0.
  {
    StreamBuilder b(0x40010003);
    b.Object(0, 1, {2});
    b.Object(1, 2, {1});
    BinInStreamImpl in(InBuf(b.Finish()));
    CComPtr<IUnknown> obj;
    EXPECT_EQ(in.ReadSharedObject(&obj), ZEL::kErrBadObject);
  }
  // A long chain of forward references ends at the nesting limit instead of the stack's.
  {
    StreamBuilder b(0x40010003);
    const DWORD n = 1000;
    // Object i refers to object i + 1, written as i + 2. The last one, i = 999, would need 1001,
    // which exceeds n, so it gets a null.
    for (DWORD i = 0; i < n; ++i) b.Object(i, i, {i + 2 <= n ? i + 2 : 0u});
    BinInStreamImpl in(InBuf(b.Finish()));
    CComPtr<IUnknown> obj;
    EXPECT_EQ(in.ReadSharedObject(&obj), ZEL::kErrBadObject);
  }
}

TEST_F(PersistFormat, ReadObjectMeetingAReferenceAndIndexesBeyondTheMap) {
  StreamBuilder b(0x40010003);
  b.Object(0, 1, {});
  b.s.u32(1);           // a reference where a full record belongs
  b.s.u32(0x80000008);  // a record of object 7, which the map does not have
  std::string bytes = b.Finish();
  BinInStreamImpl in(InBuf(bytes));
  CComPtr<IUnknown> obj, ref;
  EXPECT_EQ(in.ReadObject(&obj), S_OK);
  // ReadObject accepts only a full record, even though object 0 is already loaded and the
  // reference could be resolved. The failed read still moves past the word, so the next call meets
  // the record of object 7.
  EXPECT_EQ(in.ReadObject(&ref), ZEL::kErrBadObject);
  EXPECT_EQ(in.ReadObject(&ref), ZEL::kErrMapUnreadable);
  EXPECT_EQ(ref.p, nullptr);
}

TEST_F(PersistFormat, RewindStartsAgainAtByteZero) {
  auto a = MakeNode(classA, 3);
  auto buf = OutBuf();
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    out.WriteSharedObject(a);
  }
  BinInStreamImpl in(InBuf(buf.str()));
  CComPtr<IUnknown> first, again;
  in.ReadSharedObject(&first);
  EXPECT_EQ(in.Rewind(), S_OK);
  EXPECT_EQ(in.Tell(), 0);
  // Rewind goes to byte 0 and not behind the header, so the caller has to step over the 16 bytes
  // itself.
  in.SeekBy(16);
  EXPECT_EQ(in.ReadSharedObject(&again), S_OK);
  ASSERT_TRUE(again);
  // Rewind forgets the objects already read. The first one is still held, so the second cannot
  // merely have got its address.
  EXPECT_NE(first.p, again.p);  // read anew
}

TEST_F(PersistFormat, RestartWritesANewStreamFromTheStart) {
  auto a = MakeNode(classA, 3);
  auto buf = OutBuf();
  BinOutStreamImpl out(&buf, false, false, 0);
  out.WriteSharedObject(a);
  // Restart writes the header anew and forgets both classes and objects; otherwise the next write
  // of a would be a bare reference to a record that is gone.
  EXPECT_EQ(out.Restart(), S_OK);
  EXPECT_EQ(out.Tell(), 16);
  EXPECT_EQ(out.ClassCount(), 0u);
  out.WriteSharedObject(a);  // written in full again, class numbered from 1
  out.Close();
  EXPECT_EQ(U32At(buf.str(), 16), 0x80000001u);
  EXPECT_EQ(U32At(buf.str(), 20), 0x40010003u);
}

TEST_F(PersistFormat, AppendingKeepsObjectsAndClassNumbers) {
  auto buf = OutBuf();
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    out.WriteObject(MakeNode(classA, 1));
    out.WriteObject(MakeNode(classB, 2));
  }
  // The appending writer has to find the old header and trailer first, so the buffer goes back to
  // its start.
  buf.pubseekpos(0);
  {
    // With the third argument true the writer loads the existing map and class table and continues
    // their numbering.
    BinOutStreamImpl more(&buf, false, true, 0);
    ASSERT_EQ(more.GetStatus(), S_OK);
    EXPECT_EQ(more.Map().objects.size(), 2u);
    EXPECT_EQ(more.ClassCount(), 2u);
    more.WriteObject(MakeNode(classB, 3));
  }
  BinInStreamImpl in(InBuf(buf.str()));
  ASSERT_EQ(in.Map().objects.size(), 3u);
  CComPtr<IUnknown> o[3];
  // Going straight on from the second object to the third works only if no old trailer is left
  // between the records.
  for (auto &p : o) ASSERT_EQ(in.ReadObject(&p), S_OK);
  EXPECT_EQ(AsNode(o[2])->classId, classB);
  EXPECT_EQ(AsNode(o[2])->value, 3u);
  // The appended record names class B by its old number, as a later use.
  EXPECT_EQ(U32At(buf.str(), size_t(in.Map().objects[2].position) + 4), 0x00020007u);
  // Two components from the first session and one from the second: the new session adds its own
  // entry although class B was already covered.
  EXPECT_EQ(in.Map().components.size(), 3u);
}

// These streams have no header, map or class table. Each object is the word 1, a 0x7FFF class word
// with its GUID, the data and the start position, so a shared write looks just like a full one.
TEST_F(PersistFormat, UnsharedStreamsWriteEveryObjectInFull) {
  DWORD cls = (DWORD(5) << 16) | 2;
  factory.SetSpace(5, kGuidC);
  registry.classes[cls] = {};
  auto a = MakeNode(cls, 0x77);
  auto buf = OutBuf();
  ZEL::BinOutStreamNoShare out(&buf);
  EXPECT_EQ(out.WriteObject(a), S_OK);
  EXPECT_EQ(out.WriteSharedObject(a), S_OK);
  EXPECT_EQ(out.WriteObject(nullptr), S_OK);
  // Refused without output: the expected bytes below have nothing for this call.
  EXPECT_EQ(out.WriteSharedObjectUnknown(a), E_NOTIMPL);
  Bytes one;
  one.u32(1).u32(0x7FFF0002).guid(kGuidC).u32(0x77).u32(0);
  std::string expected = one.s;
  expected += Bytes().u32(4).s;  // start position of the first record's class id
  // The first record is 32 bytes plus its start word, 36 in all, so the second has its class id at
  // 40.
  std::string second = Bytes()
                           .u32(1)
                           .u32(0x7FFF0002)
                           .guid(kGuidC)
                           .u32(0x77)
                           .u32(0)
                           .u32(DWORD(expected.size()) + 4)
                           .s;
  expected += second + Bytes().u32(0).s;
  EXPECT_EQ(buf.str(), expected);

  ZEL::BinInStreamNoShare in(InBuf(buf.str()), true);
  CComPtr<IUnknown> x, y, z;
  EXPECT_EQ(in.ReadObject(&x), S_OK);
  EXPECT_EQ(in.ReadSharedObject(&y), S_OK);
  EXPECT_EQ(in.ReadObject(&z), S_OK);
  ASSERT_TRUE(x && y);
  EXPECT_NE(x.p, y.p);
  EXPECT_EQ(AsNode(y)->value, 0x77u);
  EXPECT_EQ(z.p, nullptr);
  EXPECT_EQ(in.Rewind(), E_NOTIMPL);
}

TEST_F(PersistFormat, UnsharedReaderClassWordsAndMismatchedStart) {
  Bytes s;
  // A lone class word, then an object whose class id is at byte 8 but whose start word says 12345.
  s.u32(0x00050002).u32(1).u32(0x7FFF0002).guid(kGuidC).u32(9).u32(0).u32(12345);
  ZEL::BinInStreamNoShare in(InBuf(s.s), true);
  DWORD id = 0;
  EXPECT_EQ(in.ReadClassId(&id), S_OK);
  EXPECT_EQ(id, 2u);  // no 0x7FFF marker: id space 0, no GUID read
  // With the class registered, only the wrong start word can make the read fail.
  registry.classes[ClassOf(kGuidC, 2)] = {};
  CComPtr<IUnknown> obj;
  EXPECT_EQ(in.ReadObject(&obj), ZEL::kErrBadObject);
  EXPECT_EQ(obj.p, nullptr);
}

// Damaged input met through the stream faces answers a failure code: no exception leaves
// them, the stream fails and the output is null.
TEST_F(PersistFormat, DamagedInputAnswersCodesThroughTheFaces) {
  enum Kind { kPlain, kImpl, kNoShare };
  const std::string header = Bytes().u32(0x5515AAAA).u32(2).u32(0).u32(0).s;
  const std::string oldHeader = Bytes().u32(ZEL::MagicOfVersion(9)).u32(2).u32(0).u32(0).s;
  // Text of length 4 whose check word is -5; the right one would be 0xFFFFFFFC.
  const std::string badCheck = Bytes().u32(0x80000001).u32(4).u32(0xFFFFFFFB).u16('a').s;
  using Read = std::function<std::pair<HRESULT, bool>(IBinInStream *)>;
  const Read text = [](IBinInStream *in) {
    // The outputs start as something other than null, so a null afterwards proves that the call
    // wrote it. The made-up pointer is never followed: Release is called only after S_OK.
    IZELString *s = reinterpret_cast<IZELString *>(1);
    HRESULT hr = in->ReadString(&s);
    if (s && hr == S_OK) s->Release();
    return std::pair(hr, s == nullptr);
  };
  const Read classId = [](IBinInStream *in) {
    DWORD id = 1;
    HRESULT hr = in->ReadClassId(&id);
    return std::pair(hr, id == 0);
  };
  const Read classIndex = [](IBinInStream *in) {
    WORD space = 1;
    HRESULT hr = in->ReadClassIndex(&space);
    return std::pair(hr, space == 0);
  };
  const Read object = [](IBinInStream *in) {
    IUnknown *o = reinterpret_cast<IUnknown *>(1);
    HRESULT hr = in->ReadObject(&o);
    return std::pair(hr, o == nullptr);
  };
  const Read shared = [](IBinInStream *in) {
    IUnknown *o = reinterpret_cast<IUnknown *>(1);
    HRESULT hr = in->ReadSharedObject(&o);
    return std::pair(hr, o == nullptr);
  };
  struct Case {
    const char *what;
    Kind kind;
    std::string bytes;
    Read read;
    HRESULT code;
  };
  const std::vector<Case> cases = {
      {"plain text, check word", kPlain, badCheck, text, ZEL::kErrBadCount},
      {"text, check word", kImpl, header + badCheck, text, ZEL::kErrBadCount},
      {"old text above 64000", kImpl, oldHeader + Bytes().u32(64001).s, text, ZEL::kErrBadCount},
      {"unshared text, check word", kNoShare, badCheck, text, ZEL::kErrBadCount},
      {"class beyond the table", kImpl, header + Bytes().u32(0x00050003).s, classId,
       ZEL::kErrBadObject},
      {"old class index beyond the table", kImpl, oldHeader + Bytes().u32(5).s, classIndex,
       ZEL::kErrBadObject},
      {"object without a map", kImpl, header + Bytes().u32(0x80000001).u32(0x80000009).s, object,
       ZEL::kErrMapUnreadable},
      {"shared reference beyond the map", kImpl, header + Bytes().u32(6).s, shared,
       ZEL::kErrMapUnreadable},
  };
  registry.classes[0x80000009] = {};
  for (const Case &c : cases) {
    // Declared before the stream that points to it, so it is destroyed after that stream.
    std::stringbuf plainBuf(c.bytes, std::ios::in | std::ios::binary);
    std::unique_ptr<ZEL::BinIStream> in;
    if (c.kind == kPlain)
      in = std::make_unique<ZEL::BinIStream>(&plainBuf);
    else if (c.kind == kImpl)
      in = std::make_unique<BinInStreamImpl>(InBuf(c.bytes));
    else
      in = std::make_unique<ZEL::BinInStreamNoShare>(InBuf(c.bytes), true);
    // Opening must succeed, so that the failure checked below comes from the read itself.
    ASSERT_TRUE(in->Good()) << c.what;
    std::pair<HRESULT, bool> got(S_OK, false);
    EXPECT_NO_THROW(got = c.read(in.get())) << c.what;
    EXPECT_EQ(got.first, c.code) << c.what;
    EXPECT_TRUE(got.second) << c.what << ": output not null";
    EXPECT_FALSE(in->Good()) << c.what;
    // The call gives the exact reason, while the stream's own status is the general E_FAIL.
    EXPECT_EQ(in->GetStatus(), E_FAIL) << c.what;
  }
}

// A damaged child met inside an object's load fails that object only: the reader skips it
// and goes on after it.
TEST_F(PersistFormat, DamagedChildFailsItsParentOnly) {
  auto parent = MakeNode(classA, 5);
  parent->shared = false;
  parent->children.push_back(static_cast<IPersistObject *>(MakeNode(classB, 6).p));
  auto buf = OutBuf();
  {
    BinOutStreamImpl out(&buf, false, false, 0);
    out.WriteObject(parent);
    out.WriteLong(0x12345678);
  }
  std::string bytes = buf.str();
  // The child's class word names a class number beyond the table.
  const DWORD first = ((2u | 0x4000) << 16) | (classB & 0xFFFF);
  // Without the 0x4000 bit this is a later use, of number 0x3000, while the stream knows only two
  // classes.
  const DWORD damaged = (0x3000u << 16) | (classB & 0xFFFF);
  size_t at = bytes.find(Bytes().u32(first).s);
  ASSERT_NE(at, std::string::npos);
  std::memcpy(&bytes[at], Bytes().u32(damaged).s.data(), 4);

  BinInStreamImpl in(InBuf(bytes));
  CComPtr<IUnknown> obj;
  EXPECT_EQ(in.ReadObject(&obj), ZEL::kErrBadObject);
  EXPECT_EQ(obj.p, nullptr);
  // The same damage met directly would fail the stream. Inside an object the parent's size tells
  // where to go on, so the stream recovers and the parent counts as the one failure.
  EXPECT_EQ(in.GetStatus(), S_OK);
  EXPECT_EQ(in.GetLong(), 0x12345678u);
  EXPECT_EQ(in.FailureCount(), 1u);
}

}  // namespace
