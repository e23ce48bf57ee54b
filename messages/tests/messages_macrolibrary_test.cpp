// The macro object's form, the library's element and the library: its storage, legacy list,
// import and merge.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "messages/docmessages.h"
#include "framework/vekids.h"
#include "messages/macro/macrolibrary.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/values/valuemessages.h"
#include "platform/com/stg_api.h"
#include "platform/testing/bounded.h"
#include "platform/testing/storage_tree.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace {

using msgtest::Bytes;

// Builds macros with known contents, saves them through MacroLibrary into compound storage and
// compares the streams, names and counts that come back. NewMacro and PlacedMacro supply the
// macros, with a fixed creation time so that the bytes can be predicted; MacroBody and
// GoldenStream write the expected form by hand, independently of the library's own writer. Import
// and merge run against scripted answers in place of a user. The last test feeds damaged files
// through load and save under resource bounds.
class MacroTest : public msgtest::MessageTest {};

// The name and command id go in through the menu item face, the messages through the container
// face. With messages = 3 the macro gets ids 0x00010000 to 0x00010002.
Macro NewMacro(const char16_t *name, DWORD commandId = 0, int messages = 0) {
  Macro m;
  EXPECT_NE(m.Get(), nullptr);
  CComPtr<IMacroMenuItem> item;
  m.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
  item->SetText(name);
  item->SetCommandId(commandId);
  // A fixed time makes the saved bytes repeatable; MacroBody is given the same pair, 1000.5 and
  // -60.0.
  SetMacroCreationTime(m.Get(), 1000.5, -60.0);
  CComPtr<IMessageContainer> c;
  m.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  for (int i = 0; i < messages; ++i) c->Add(msgtest::Make(0x00010000u + DWORD(i)));
  return m;
}

std::vector<std::u16string> Names(const MacroLibrary &lib) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < lib.Count(); ++i) out.emplace_back(lib.At(i).GetName().c_str());
  return out;
}

// With no name and STGM_DELETEONRELEASE, the system picks a temporary file and deletes it when the
// last reference goes, so tests need no cleanup.
CComPtr<IStorage> NewStorage() {
  CComPtr<IStorage> s;
  EXPECT_EQ(StgCreateDocfile(
                nullptr, STGM_DELETEONRELEASE | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                0, &s.p),
            S_OK);
  return s;
}

// Lays out a macro's fields in saved order: the version word 1, three strings, the command id,
// then two doubles. The message container that follows is left to the caller.
Bytes MacroBody(std::u16string_view name, std::u16string_view path, std::u16string_view item,
                DWORD id, double seconds, double zone) {
  Bytes b;
  b.u16(1).str(name).str(path).str(item).u32(id);
  for (double v : {seconds, zone}) {
    std::uint64_t bits;
    // Copying the bytes gives the double's bit pattern without breaking aliasing rules. The low
    // half is written first: 1000.5 is 0x408F440000000000, so 0 goes out and then 0x408F4400.
    std::memcpy(&bits, &v, 8);
    b.u32(DWORD(bits)).u32(DWORD(bits >> 32));
  }
  return b;
}

// A macro that reports success yet hands out null strings, to check that the Macro wrapper copes
// with them. Its constant reference count lets it live on the stack.
struct FakeNullNameMacro final : IMacro {
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetName(BSTR *name) override {
    *name = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetStepCount(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetMenuPlacement(BSTR *a, BSTR *b) override {
    *a = *b = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetCommandId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCreationTime(double *, double *) override { return E_NOTIMPL; }
};

TEST_F(MacroTest, PlacementAndNameTexts) {
  Macro fresh;
  // With nothing set, the first placement text is just the separator between two empty parts, and
  // the name is a lone colon.
  EXPECT_EQ(fresh.GetMenuPlacementFirst(), ZEL::String(u"|"));
  EXPECT_EQ(fresh.GetMenuPlacementSecond(), ZEL::String());
  EXPECT_EQ(fresh.GetName(), ZEL::String(u":"));
  EXPECT_EQ(fresh.Value(), 0u);

  fresh.SetMenuPlacement(ZEL::String(u"A"), ZEL::String(u"B"), ZEL::String());
  EXPECT_EQ(fresh.GetMenuPlacementFirst(), ZEL::String(u"A|B"));
  EXPECT_EQ(fresh.GetMenuPlacementSecond(), ZEL::String(u"B"));
  // Placing a macro rewrites its name too: parts A and B with an empty third text give ":B". Tests
  // that need a plain name therefore set the text again after placing.
  EXPECT_EQ(fresh.GetName(), ZEL::String(u":B"));

  FakeNullNameMacro nulls;
  // A null BSTR counts as an empty string in COM, so both getters must return an empty string here
  // and not read through the pointer.
  const Macro m(&nulls, 3);
  EXPECT_EQ(m.GetName(), ZEL::String());
  EXPECT_EQ(m.GetMenuPlacementFirst(), ZEL::String());
}

TEST_F(MacroTest, FormIsExactAndReadsBack) {
  Macro m = NewMacro(u"Run", 7);
  m.SetMenuPlacement(ZEL::String(u"Tools"), ZEL::String(u"Go"), ZEL::String(u"Run"));
  CComPtr<IMacroMenuItem> item;
  m.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
  // SetMenuPlacement has changed the name, so it is put back to the one the expected body holds.
  item->SetText(u"Run");
  CComPtr<IPersistObject> persist;
  ASSERT_EQ(m.Get()->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p)),
            S_OK);
  Bytes body = MacroBody(u"Run", u"Tools|Go", u"Go", 7, 1000.5, -60.0);
  // The container form is a version word, a count and the count's negation. For no messages both
  // are 0; for two they would be 2 and 0xFFFFFFFE.
  body.u16(1).u32(0).u32(0);  // an empty container
  EXPECT_EQ(msgtest::Saved(persist, body.size() + 4), body.s);

  Macro back;
  CComPtr<IPersistObject> loader;
  back.Get()->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&loader.p));
  ASSERT_EQ(msgtest::LoadFrom(loader, msgtest::Stream(body)), S_OK);
  EXPECT_EQ(back.GetName(), ZEL::String(u"Run"));
  EXPECT_EQ(back.GetMenuPlacementFirst(), ZEL::String(u"Tools|Go"));
  EXPECT_EQ(back.GetCommandId(), 7u);
  double seconds = 0, zone = 0;
  back.Get()->GetCreationTime(&seconds, &zone);
  EXPECT_EQ(seconds, 1000.5);
  EXPECT_EQ(zone, -60.0);

  // A later version and a cut form are refused, leaving the macro as it was.
  Bytes later;
  later.u16(2);
  EXPECT_EQ(msgtest::LoadFrom(loader, msgtest::Stream(later)), HRESULT(0xA0048205));
  // This form ends after the name, so "X" can be read but the path cannot. The name must still be
  // "Run" afterwards, which means a load may not change the macro before the rest has been read.
  EXPECT_NE(msgtest::LoadFrom(loader, msgtest::Stream(Bytes().u16(1).str(u"X"))), S_OK);
  EXPECT_EQ(back.GetName(), ZEL::String(u"Run"));
}

// An object-persistence stream built by hand: records with their class-id records, the
// class table of the GUID spaces used and the object map (every class the host's).
class GoldenStream {
 public:
  // Opens a record of a built-in class id, or of number n of a GUID's space; component: the
  // object map's entry of its component (none for a class the registry gives none).
  void Begin(DWORD builtin, const GUID *space = nullptr, WORD n = 0, DWORD component = 0) {
    // The index is taken when a record opens, so an outer object is numbered before those inside
    // it, and the object map lists them in that order.
    const DWORD index = DWORD(m_objects.size());
    // The position is that of the tag about to be written; the size stays 0 until End fills it in.
    m_objects.push_back({Pos(), 0, component});
    // Tags count from one with the top bit set: the first object gets 0x80000001, the second
    // 0x80000002.
    body.u32((index | 0x80000000u) + 1);
    m_open.push_back({index, Pos()});
    if (!space) {
      body.u32(builtin);
      return;
    }
    auto it = std::find(m_classes.begin(), m_classes.end(), *space);
    // When the space is new, the search ends at end() and k equals the current table size, which
    // is the slot push_back fills next.
    const DWORD k = DWORD(it - m_classes.begin());
    if (it != m_classes.end()) {
      // A space already used needs only its number: number 5 in the first space is 0x00010005.
      body.u32(((k + 1) << 16) | n);
    } else {
      m_classes.push_back(*space);
      // The first use sets 0x4000 in the high word and appends the GUID, so number 5 in the first
      // space becomes 0x40010005 followed by 16 bytes.
      body.u32((((k + 1) | 0x4000) << 16) | n).guid(*space);
    }
  }
  // Closes the innermost open record, so calls must pair with Begin like brackets. The pair is
  // copied out before pop_back destroys it.
  void End() {
    auto [index, start] = m_open.back();
    m_open.pop_back();
    body.u32(start);
    // The size runs from just after the tag to just after the start position written above, so
    // that closing value is counted in it.
    m_objects[index].size = Pos() - start;
  }
  // Puts header, body and trailer together. Records should be closed by now, since an open one
  // would still have size 0 in the map.
  std::string Finish() const {
    Bytes trailer;
    DWORD classTable = 0;
    if (!m_classes.empty()) {
      // The class table directly follows the body. With no GUID spaces its offset stays 0 and no
      // table is written.
      classTable = Pos();
      trailer.u32(DWORD(m_classes.size())).u32(0u - DWORD(m_classes.size()));
      for (const GUID &g : m_classes) trailer.guid(g);
    }
    // The map follows the class table, if there is one, so the trailer's size so far is added. One
    // 16-byte GUID makes the table 24 bytes long.
    const DWORD objectMap = Pos() + trailer.size();
    const DWORD e = DWORD(m_objects.size());
    trailer.u32(1).u32(e).u32(0u - e);
    for (const auto &o : m_objects) trailer.u32(1).u32(o.position).u32(o.size).u32(o.component);
    trailer.u32(1).u32(0u - 1).str(u"");
    return Bytes().u32(0x5515AAAA).u32(2).u32(classTable).u32(objectMap).s + body.s + trailer.s;
  }
  Bytes body;

 private:
  // Offsets count from the start of the stream, and the header of four 32-bit values takes the
  // first 16 bytes. The first object is therefore at position 16.
  DWORD Pos() const { return 16 + body.size(); }
  struct Object {
    DWORD position, size, component;
  };
  std::vector<Object> m_objects;
  std::vector<std::pair<DWORD, DWORD>> m_open;
  std::vector<GUID> m_classes;
};

// Gives a macro the placement "Macro|name" and the item text name, then restores the name that
// placing changed. This matches what the macro lambda in the byte test expects.
Macro PlacedMacro(const char16_t *name, DWORD commandId) {
  Macro m = NewMacro(name, commandId);
  m.SetMenuPlacement(ZEL::String(u"Macro"), ZEL::String(name), ZEL::String(name));
  CComPtr<IMacroMenuItem> item;
  m.Get()->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p));
  item->SetText(name);
  return m;
}

// Callers pass temporary smart pointers that release the message right after the call, so the
// container has to hold a reference of its own.
void AddTo(const Macro &m, IMessage *message) {
  CComPtr<IMessageContainer> c;
  m.Get()->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p));
  c->Add(message);
}

TEST_F(MacroTest, StorageStreamsByteForByte) {
  MacroLibrary lib;
  Macro plain = PlacedMacro(u"Plain", 0), repeat = PlacedMacro(u"Repeat", 9),
        marker = PlacedMacro(u"Marker", 0);
  AddTo(plain, CComPtr<IMessage>((new ULongMessage(VEKIds::AcceptedWithoutAction, 5, 0x4))->AsMessage()));
  auto *block = new MacroRepeatMessage(2);
  // From here the smart pointer owns the block; the raw pointer above took no reference.
  CComPtr<IMessage> blockMessage(block->AsMessage());
  CComPtr<IMessageContainer> inner;
  blockMessage->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&inner.p));
  inner->Add(CComPtr<IMessage>((new ULongMessage(VEKIds::SetCursorStyle))->AsMessage()));
  inner->Add(CComPtr<IMessage>((new ULongMessage(VEKIds::AddCommentAtEnd))->AsMessage()));
  AddTo(repeat, blockMessage);
  AddTo(marker, CComPtr<IMessage>((new MarkerMessage())->AsMessage()));
  for (const Macro *m : {&plain, &repeat, &marker}) lib.Append(*m);

  CComPtr<IStorage> file = NewStorage(), target;
  ASSERT_EQ(
      file->CreateStorage(u"MacroStorage", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                          0, &target.p),
      S_OK);
  ASSERT_TRUE(lib.Save(target));
  const qv::testing::Tree tree = qv::testing::ReadTree(target);
  ASSERT_EQ(tree.size(), 3u);

  // The stream holds the flags before the value, whereas the ULongMessage constructor takes the
  // value first: arguments 5, 0x4 are written as 4, then 5.
  auto ulongMessage = [](GoldenStream &g, DWORD id, DWORD flags, DWORD value) {
    g.Begin(0, &GUID_VEKMessageClassSpace, 5);
    g.body.u32(0).u32(id).u32(flags).u32(value);
    g.End();
  };
  // Leaves the macro's record open, because its messages are nested inside. The caller adds them
  // and then calls End.
  auto macro = [](GoldenStream &g, std::u16string_view name, DWORD command, DWORD count) {
    g.Begin(VEKClassIds::Macro);
    g.body.s += MacroBody(name, u"Macro|" + std::u16string(name), name, command, 1000.5, -60.0).s;
    g.body.u16(1).u32(count).u32(0u - count);
  };

  GoldenStream first;
  macro(first, u"Plain", 0, 1);
  ulongMessage(first, VEKIds::AcceptedWithoutAction, 0x4, 5);
  first.End();
  EXPECT_EQ(tree.at("Macro0"), first.Finish());

  GoldenStream second;
  macro(second, u"Repeat", 9, 1);
  second.Begin(VEKIds::MacroRepeatMessageClass);
  second.body.u16(1).u32(VEKIds::MacroRepeatBlock).u32(0).u32(0);  // no key
  second.body.u16(1).u32(2).u32(0u - 2);
  // The first message spells out its class space with the GUID, the second refers to it by number,
  // so the two records differ in length although they are of the same class.
  ulongMessage(second, VEKIds::SetCursorStyle, 0, 0);
  ulongMessage(second, VEKIds::AddCommentAtEnd, 0, 0);
  // The repeat count comes after the block's container, inside the block's record. The two End
  // calls then close the block first and the macro second.
  second.body.u32(2);  // the repeat count
  second.End();
  second.End();
  EXPECT_EQ(tree.at("Macro1"), second.Finish());

  GoldenStream third;
  macro(third, u"Marker", 0, 1);
  // Class tables belong to one stream, so this space is again the first and its GUID is written
  // out: the class id is 0x4001 in the high word and 6 in the low.
  third.Begin(0, &GUID_VEKChannelSpace, 6);
  third.body.u32(2).u16(1).u32(0x800C0045).u32(0x20).u32(0);
  third.body.u16(2).u32(0).u32(0).u16(0).u32(0).u8(0);
  third.End();
  third.End();
  EXPECT_EQ(tree.at("Macro2"), third.Finish());

  // And they read back, the block with its two messages.
  MacroLibrary back;
  ASSERT_TRUE(back.Load(target));
  EXPECT_EQ(back.Count(), 3u);
  EXPECT_EQ(back.RawCount(), 0u);
  std::vector<DWORD> steps;
  for (size_t i = 0; i < back.Count(); ++i) {
    DWORD n = 0;
    back.At(i).Get()->GetStepCount(&n);
    steps.push_back(n);
  }
  // The repeat macro counts one step, the block itself; the two messages inside the block are not
  // added.
  EXPECT_EQ(steps, (std::vector<DWORD>{1, 1, 1}));
}

TEST_F(MacroTest, SaveWritesOneStreamPerMacroAndLoadsInOrder) {
  MacroLibrary lib;
  // The macros hold 1, 2 and 3 messages, so the step count checked after loading is i + 1 and a
  // wrong order would show.
  lib.Append(NewMacro(u"Plain", 0, 1));
  lib.Append(NewMacro(u"Two", 5, 2));
  lib.Append(NewMacro(u"Three", 6, 3));
  CComPtr<IStorage> target = NewStorage();
  ASSERT_TRUE(lib.Save(target));
  const qv::testing::Tree tree = qv::testing::ReadTree(target);
  ASSERT_EQ(tree.size(), 3u);
  for (const char *name : {"Macro0", "Macro1", "Macro2"}) {
    ASSERT_TRUE(tree.count(name)) << name;
    EXPECT_EQ(bstest::U32At(tree.at(name), 0), 0x5515AAAAu) << name;
  }

  MacroLibrary back;
  ASSERT_TRUE(back.Load(target));
  EXPECT_EQ(Names(back), (std::vector<std::u16string>{u"Plain", u"Two", u"Three"}));
  for (size_t i = 0; i < back.Count(); ++i) {
    DWORD steps = 0;
    back.At(i).Get()->GetStepCount(&steps);
    EXPECT_EQ(steps, i + 1);
  }
  // Saving what was read gives the same bytes.
  CComPtr<IStorage> again = NewStorage();
  ASSERT_TRUE(back.Save(again));
  // The fixed creation time and the preserved order make the second save comparable byte for byte
  // with the first.
  EXPECT_EQ(qv::testing::ReadTree(again), tree);
}

TEST_F(MacroTest, UnreadableStreamIsKeptRawAndWrittenFirst) {
  MacroLibrary lib;
  lib.Append(NewMacro(u"A"));
  lib.Append(NewMacro(u"B"));
  CComPtr<IStorage> source = NewStorage();
  ASSERT_TRUE(lib.Save(source));
  // An object of a class nobody knows, between the two macros in enumeration order.
  Bytes unknown;
  // Uses the header layout of GoldenStream with both table offsets 0, then a first object tag and
  // a class id the loader has to reject.
  unknown.u32(0x5515AAAA).u32(2).u32(0).u32(0).u32(0x80000001).u32(0x7FFE0001).u32(0);
  qv::testing::WriteStream(source, u"Macro0X", unknown.s);
  // This replaces macro B's stream, so A is the one readable macro and the storage holds two
  // streams that have to be kept raw.
  qv::testing::WriteStream(source, u"Macro1", std::string());  // an empty stream too

  MacroLibrary read;
  ASSERT_TRUE(read.Load(source));
  EXPECT_EQ(Names(read), (std::vector<std::u16string>{u"A"}));
  EXPECT_EQ(read.RawCount(), 2u);

  CComPtr<IStorage> target = NewStorage();
  ASSERT_TRUE(read.Save(target));
  const qv::testing::Tree tree = qv::testing::ReadTree(target);
  ASSERT_EQ(tree.size(), 3u);
  // The set leaves open which raw stream comes first, but both must come before A, which therefore
  // moves from Macro0 to Macro2.
  std::multiset<std::string> raw{tree.at("Macro0"), tree.at("Macro1")};
  EXPECT_EQ(raw, (std::multiset<std::string>{unknown.s, std::string()}));
  MacroLibrary last;
  ASSERT_TRUE(last.Load(target));
  EXPECT_EQ(Names(last), (std::vector<std::u16string>{u"A"}));
}

TEST_F(MacroTest, SameNameAndCommandIdIsReadOnce) {
  struct Case {
    DWORD first, second;
    size_t count;
  };
  // Two macros are taken as one when the name and a nonzero command id agree: 4 and 4 give one, 4
  // and 5 give two. Id 0 does not identify a macro, so 0 and 0 also give two.
  for (const Case c : {Case{4, 4, 1}, Case{4, 5, 2}, Case{0, 0, 2}}) {
    MacroLibrary lib;
    lib.Append(NewMacro(u"Same", c.first));
    lib.Append(NewMacro(u"Same", c.second));
    CComPtr<IStorage> s = NewStorage();
    ASSERT_TRUE(lib.Save(s));
    MacroLibrary back;
    ASSERT_TRUE(back.Load(s));
    EXPECT_EQ(back.Count(), c.count) << c.first << " " << c.second;
  }
}

TEST_F(MacroTest, LegacyListReadsItsCount) {
  // Writes a count and then a possibly different number of macros, so that the count can promise
  // more than the stream holds.
  auto legacy = [](DWORD count, int present) {
    std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
    {
      BinOutStreamImpl out(&buf, false, false, 0);
      out.PutLong(count);
      for (int i = 0; i < present; ++i) {
        // The Macro returned by NewMacro dies at the end of the statement; this pointer keeps its
        // object alive for WriteObject.
        CComPtr<IPersistObject> p;
        NewMacro(i ? u"Second" : u"First")
            .Get()
            ->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&p.p));
        out.WriteObject(p);
      }
      // The stream is closed and its scope left before the buffer is read, so that nothing is
      // still pending in the writer.
      out.Close();
    }
    return buf.str();
  };
  struct Case {
    DWORD count;
    int present;
    size_t read;
    bool good;
  };
  // A count of 3 with two macros present keeps the two and leaves the stream bad. 0xFFFFFFFF with
  // one present must stop after that one rather than trust the count.
  for (const Case c : {Case{2, 2, 2, true}, Case{0, 0, 0, true}, Case{3, 2, 2, false},
                       Case{0xFFFFFFFF, 1, 1, false}}) {
    MacroLibrary lib;
    // An earlier entry shows that loading replaces the contents: with a count of 0 the library
    // must end up empty.
    lib.Append(NewMacro(u"Old"));
    BinInStreamImpl in(bstest::InBuf(legacy(c.count, c.present)));
    lib.LoadLegacy(in);
    EXPECT_EQ(lib.Count(), c.read) << c.count;
    EXPECT_EQ(in.Good(), c.good) << c.count;
    if (c.read) EXPECT_EQ(lib.At(0).GetName(), ZEL::String(u"First"));
  }
}

TEST_F(MacroTest, ImportAsksPerConflict) {
  // The answers are handed out in the order of the questions; added is the expected return value
  // and asked the number of questions.
  struct Case {
    const char *what;
    bool replaceAll;
    std::vector<int> answers;
    std::vector<std::u16string> names;
    int added, asked;
  };
  // Destination: A(1), B(0), C(0). Source: A(1) same id, B(0), C(0), D(0).
  const std::vector<Case> cases = {
      {"replace all", true, {}, {u"A", u"B", u"C", u"D"}, 3, 0},
      {"yes, no", false, {6, 7}, {u"A", u"C", u"B", u"D"}, 2, 2},
      {"yes to all", false, {1002}, {u"A", u"B", u"C", u"D"}, 3, 1},
      {"cancel", false, {2}, {u"A", u"B", u"C"}, 0, 1},
  };
  // A replaced macro is removed and the new one appended. With "yes, no", A, B, C becomes A, C, B;
  // C is kept and D appended, which makes two added. A has the same name and id in both libraries,
  // so it is neither asked about nor counted. Cancelling at B also leaves out D.
  for (const Case &c : cases) {
    MacroLibrary dest, source;
    const Macro b = NewMacro(u"B");
    for (const Macro &m : {NewMacro(u"A", 1), b, NewMacro(u"C")}) dest.Append(m);
    const Macro newB = NewMacro(u"B");
    for (const Macro &m : {NewMacro(u"A", 1), newB, NewMacro(u"C"), NewMacro(u"D")})
      source.Append(m);
    int asked = 0;
    const int added = dest.ImportMacros(source, nullptr, c.replaceAll,
                                        [&](HWND, const Macro &existing, const Macro &incoming) {
                                          EXPECT_EQ(existing.GetName(), incoming.GetName());
                                          // at() throws when more questions come than the case has
                                          // answers, so an unexpected question fails the test.
                                          return c.answers.at(size_t(asked++));
                                        });
    EXPECT_EQ(added, c.added) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(Names(dest), c.names) << c.what;
  }
}

// Plays the caller's side of a merge: it reports a conflict for the name "X" alone and answers
// with the action set by the test.
struct Handler final : IMacroMergeHandler {
  DWORD action = 0;
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP IsConflict(IMacro *macro, VARIANT_BOOL *conflict) override {
    *conflict = Macro(macro, 0).GetName() == ZEL::String(u"X") ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // The action is passed in and out: the merge must have preset it to kReplace before asking, and
  // the handler then overwrites it.
  STDMETHODIMP GetAction(IMacro *, DWORD *a) override {
    EXPECT_EQ(*a, MacroMerge::kReplace);
    *a = action;
    return S_OK;
  }
  // The strings are allocated with SysAllocString, so by COM rules the merge owns them and has to
  // free them.
  STDMETHODIMP GetNewMenuTexts(BSTR, BSTR *path, BSTR *item) override {
    *path = SysAllocString(u"M|I");
    *item = SysAllocString(u"I");
    return S_OK;
  }
  STDMETHODIMP GetNewName(BSTR, BSTR *name) override {
    *name = SysAllocString(u"Y");
    return S_OK;
  }
};

TEST_F(MacroTest, MergeFollowsTheHandlersAction) {
  struct Case {
    DWORD action;
    // A successful merge returns the number of macros added in the HRESULT, so 2 is a count here,
    // not a status.
    HRESULT added;
    std::vector<std::u16string> names;
  };
  // Destination: X, K. Source: X (conflict), Z.
  for (const Case &c :
       {Case{1, 0, {u"X", u"K"}}, Case{16, 2, {u"K", u"X", u"Z"}}, Case{18, 1, {u"X", u"K", u"Z"}},
        Case{19, 2, {u"X", u"K", u"Y", u"Z"}}, Case{3, 2, {u"X", u"K", u"X", u"Z"}}}) {
    MacroLibrary dest, source;
    dest.Append(NewMacro(u"X"));
    dest.Append(NewMacro(u"K"));
    source.Append(NewMacro(u"X"));
    source.Append(NewMacro(u"Z"));
    Handler h;
    h.action = c.action;
    EXPECT_EQ(dest.MergeMacros(&source, &h), c.added) << c.action;
    EXPECT_EQ(Names(dest), c.names) << c.action;
  }
  MacroLibrary dest;
  Handler notALibrary;
  // The two interfaces share just the three IUnknown methods, so the merge may query this object
  // but has to stop when IMacroLibrary is refused.
  EXPECT_EQ(dest.MergeMacros(reinterpret_cast<IMacroLibrary *>(&notALibrary), nullptr), 0);
  EXPECT_EQ(dest.MergeMacros(nullptr, nullptr), 0);
}

TEST_F(MacroTest, CopiesShareUntilChangedAndDeleteKeepsOrder) {
  MacroLibrary lib;
  for (const char16_t *n : {u"A", u"B", u"C"}) lib.Append(NewMacro(n));
  MacroLibrary copy(lib);
  // Deleting from the copy must leave the original as it was, although the two may share their
  // list until one of them changes. The unknown name in the next line must change nothing.
  copy.DeleteByName(ZEL::String(u"B"));
  copy.DeleteByName(ZEL::String(u"missing"));
  EXPECT_EQ(Names(copy), (std::vector<std::u16string>{u"A", u"C"}));
  EXPECT_EQ(Names(lib), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  EXPECT_EQ(lib.IndexOfName(ZEL::String(u"C")), 2);
  // Name lookup is case-sensitive and gives -1 when nothing matches.
  EXPECT_EQ(lib.IndexOfName(ZEL::String(u"c")), -1);

  EXPECT_EQ(lib.DeleteMacro(lib.At(0).Get()), S_OK);
  CComPtr<IEnumMacro> e;
  ASSERT_EQ(lib.EnumMacros(&e.p), S_OK);
  std::vector<std::u16string> seen;
  // Next writes the raw pointer without releasing the old one, so m is released between steps. The
  // loop ends when Next no longer returns S_OK.
  for (CComPtr<IMacro> m; e->Next(1, &m.p, nullptr) == S_OK; m.Release())
    seen.emplace_back(Macro(m, 0).GetName().c_str());
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"B", u"C"}));
}

}  // namespace

namespace {

// Reads a sample from the source tree as a string, so its bytes can be written to a file or into a
// stream unchanged.
std::string FuzzFile(const std::string &name) {
  const auto bytes =
      qv::testing::ReadFileBytes(QV_SOURCE_DIR "/messages/tests/data/fuzz/" + name);
  return std::string(bytes.begin(), bytes.end());
}

// Loads "MacroStorage" and saves what was read into a new file beside path; the names read,
// the raw count and the saved file's size go to the outputs. False when a step fails.
bool LoadAndSave(IStorage *macros, const std::string &path, std::vector<std::u16string> *names,
                 size_t *raw, uint64_t *saved) {
  MacroLibrary lib;
  if (!lib.Load(macros)) return false;
  *names = Names(lib);
  *raw = lib.RawCount();
  CComPtr<IStorage> target;
  if (FAILED(ZELStgCreateStorage(ZEL::String::FromUtf8(path),
                                 STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                 &target.p)))
    return false;
  if (!lib.Save(target)) return false;
  // The storage is released first so that the file is written and closed before its size is taken.
  target.Release();
  *saved = std::filesystem::file_size(path);
  return true;
}

}  // namespace

// Macro streams whose persistence header or object map names offsets far past their end (the
// class table at 0x7C000000, the object map at 0x3F000000, an object's size in the map): the
// stream is read without growing, left out, and the macros beside it load; the work and the
// saved file stay small.
TEST_F(MacroTest, StreamsNamingOffsetsPastTheirEndAreLeftOut) {
  // The process id in the folder name keeps test runs going on at the same time apart.
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("macro_damaged_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  for (const char *name : {"oom-MacroLibrary-raw-copy-seek-grows-readonly-stream.zeltvo",
                           "oom-MacroLibrary-object-map-offset-1GB.zeltvo",
                           "oom-MacroLibrary-ReadBody-seek-Macro0.bin"}) {
    SCOPED_TRACE(name);
    const std::string bytes = FuzzFile(name);
    ASSERT_FALSE(bytes.empty());
    // A .zeltvo sample is a complete file; the .bin sample is the content of a single macro stream
    // and needs a file built around it.
    const bool whole = std::string(name).ends_with(".zeltvo");
    const std::string source = folder + "/source.zeltvo";
    if (whole) {
      std::ofstream(source, std::ios::binary) << bytes;
    } else {
      // The stream alone, beside a sound macro, in a file of its own.
      CComPtr<IStorage> file;
      ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(source),
                                    STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                    &file.p),
                S_OK);
      CComPtr<IStorage> settings, macros;
      ASSERT_EQ(file->CreateStorage(u"Settings", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    &settings.p),
                S_OK);
      ASSERT_EQ(settings->CreateStorage(u"MacroStorage", STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                        0, 0, &macros.p),
                S_OK);
      MacroLibrary sound;
      sound.Append(NewMacro(u"Sound"));
      ASSERT_TRUE(sound.Save(macros));
      // The sound macro was saved as Macro0, so the damaged stream takes the next name and is met
      // beside it.
      qv::testing::WriteStream(macros, u"Macro1", bytes);
    }
    // By now the storages of the branch above are out of scope and the output stream is closed, so
    // this is the size of the finished source file.
    const uint64_t input = std::filesystem::file_size(source);
    const qv::testing::Bounds bounds{10, 100u << 20};
    // The return codes tell the failed step: 2 opening, 3 loading or saving, 4 streams kept raw, 5
    // the names, 6 the size of the saved file.
    auto run = qv::testing::RunBounded(
        [&] {
          // Locals are destroyed in reverse order, so the inner storages are released before the
          // file that holds them.
          CComPtr<IStorage> file, settings, macros;
          constexpr DWORD kRead = STGM_READ | STGM_SHARE_DENY_WRITE;
          if (FAILED(ZELStgOpenStorage(ZEL::String::FromUtf8(source), nullptr, kRead, nullptr, 0,
                                       &file.p)) ||
              FAILED(file->OpenStorage(u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                       nullptr, 0, &settings.p)) ||
              FAILED(settings->OpenStorage(u"MacroStorage", nullptr,
                                           STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           &macros.p)))
            return 2;
          std::vector<std::u16string> names;
          size_t raw = 0;
          uint64_t saved = 0;
          if (!LoadAndSave(macros, folder + "/saved.zeltvo", &names, &raw, &saved)) return 3;
          // A damaged stream must be dropped, not kept raw as one of an unknown class is;
          // otherwise saving would carry it into the new file.
          if (raw != 0) return 4;
          if (!whole && names != std::vector<std::u16string>{u"Sound"}) return 5;
          // The limit grows with the source: 20,000 bytes read may give at most 200,000 saved, far
          // below the offsets the streams claim.
          if (saved > 10 * input) return 6;
          return 0;
        },
        bounds);
    EXPECT_TRUE(run.Clean(bounds)) << run.Describe();
    // The source is as it was.
    EXPECT_EQ(std::filesystem::file_size(source), input);
  }
  std::filesystem::remove_all(folder);
}
