// A document's menu settings: the setting operations, shared overrides and the
// "MenuSettings" stream read from hand-built bytes and written back.
#include "framework/commands/commandoverride.h"
#include "framework/testing/commands_fixtures.h"
#include "storage/testing/persist_fixtures.h"
#include "utility/xzel.h"

namespace {

using bstest::Bytes;
using cmdtest::CommandTest;
using cmdtest::FlagsOf;
using cmdtest::Plain;

// An entry exists only while something differs from the defaults. The default flags work out as
// 0x0A: hiding from menus clears 0x02 and leaves 0x08, hiding from the toolbar clears 0x08, and
// locking adds 0x01.
TEST(CommandOverrideMapTest, SettingBackToTheDefaultRemovesTheEntry) {
  CommandOverrideMap map;
  map.SetShownInMenus(VEKIds::CmdAppend, false, u"File|Save", u"Save");
  ASSERT_EQ(map.Size(), 1u);
  EXPECT_EQ(map.Find(VEKIds::CmdAppend)->flags, 0x08u);
  EXPECT_EQ(map.Find(VEKIds::CmdAppend)->fullPath.ToUtf8(), "File|Save");
  map.SetShownInMenus(VEKIds::CmdAppend, true, u"File|Save", u"Save");
  EXPECT_EQ(map.Size(), 0u);

  // The key travels in the high 32 bits and the modifiers in the low 32, so this is key 0x53 with
  // modifiers 0x09. A shortcut leaves the flags at 0x0A; the lock then makes them 0x0B.
  map.SetShortcut(7, (ULONGLONG(0x53) << 32) | 0x09, u"", u"");
  map.SetLocked(7, true, u"", u"");
  EXPECT_EQ(map.Find(7)->flags, 0x0Bu);
  EXPECT_EQ(map.Find(7)->key, 0x53u);
  // The lock and the shortcut share one entry, so both have to be undone before it goes; a
  // shortcut of 0 means none.
  map.SetLocked(7, false, u"", u"");
  map.SetShortcut(7, 0, u"", u"");
  map.SetShownOnToolbar(8, true, u"", u"");  // already the default
  EXPECT_EQ(map.Size(), 0u);
}

// The two forms number their modifier bits differently. As the cases show, the old one has Ctrl
// 0x01, Shift 0x02, Alt 0x04, 0x08 for a function key number and 0x10 for a virtual key; the new
// one has virtual key 0x01, Shift 0x04, Ctrl 0x08 and Alt 0x10. So old 0x15 (0x10 + 0x04 + 0x01)
// becomes 0x19, and function key 5 becomes 0x6F + 5 = 0x74.
TEST(CommandOverrideMapTest, OldShortcutForm) {
  struct Case {
    DWORD modifiers, key, newModifiers, newKey;
  } cases[] = {
      {0x09, 5, 0x09, 0x74},     // Ctrl, function key 5: VK_F5
      {0x02, 0x61, 0x05, 0x41},  // Shift, "a": upper case
      {0x15, 0x2E, 0x19, 0x2E},  // Ctrl+Alt, virtual key kept
      {0x00, 0x7A, 0x01, 0x5A},
  };
  for (const Case &c : cases) {
    VEK::Accelerator a = ConvertOldShortcut(c.modifiers, c.key);
    EXPECT_EQ(a.modifiers, c.newModifiers) << c.modifiers;
    EXPECT_EQ(a.key, c.newKey) << c.modifiers;
  }
}

TEST_F(CommandTest, OverridesAnswerTheEntryAndAreShared) {
  CComPtr<IVEKCommand> command =
      Plain({.id = 0x80150033, .path = u"O|Save", .flags = 0x03, .shortcut = 0x00410011});
  // Two separate maps with equal contents: the sharing must not depend on which map applies the
  // entry.
  CommandOverrideMap first, second;
  first.SetShortcut(0x80150033, (ULONGLONG(0x53) << 32) | 0x09, u"", u"");  // flags 0x0A
  second = first;
  CommandOverrideMap locked;
  locked.SetShownInMenus(0x80150033, false, u"", u"");  // flags 0x08

  // Apply may replace the pointer it is given, so the variable gets a reference of its own first;
  // whatever it holds afterwards is released at the end.
  IVEKCommand *a = command;
  a->AddRef();
  first.Apply(&a);
  IVEKCommand *b = command;
  b->AddRef();
  second.Apply(&b);
  EXPECT_NE(a, command.p);
  EXPECT_EQ(a, b);  // one override per command, flags and shortcut
  // The command's lock bit 0x01 survives and the other flags are the entry's: 0x0A | 0x01 here,
  // and 0x08 | 0x01 = 0x09 for the entry hidden from menus.
  EXPECT_EQ(FlagsOf(a), 0x0Bu);
  DWORD shortcut = 0;
  a->GetShortcut(&shortcut);
  EXPECT_EQ(shortcut, (0x53u << 16) | 0x09u);
  BYTE modifiers = 0;
  WORD key = 0, handle = 0;
  a->GetShortcutAndHandle(&modifiers, &key, &handle);
  EXPECT_EQ(modifiers, 0x09);
  EXPECT_EQ(key, 0x53);
  EXPECT_EQ(handle, cmdtest::HandleOf(command));
  EXPECT_EQ(cmdtest::PathOf(a), "o|save");

  IVEKCommand *c = command;
  c->AddRef();
  locked.Apply(&c);
  EXPECT_NE(c, a);
  EXPECT_EQ(FlagsOf(c), 0x09u);  // still locked, no longer in menus
  c->GetShortcut(&shortcut);
  EXPECT_EQ(shortcut, 0x00410011u);  // the command's own

  // What an override does not do.
  ZEL::String text(u"x");
  EXPECT_EQ(a->SetTooltip(text.AsInterface()), E_NOTIMPL);
  EXPECT_EQ(a->SetShortcut(0), E_NOTIMPL);
  IUnknown *mac = nullptr;
  EXPECT_EQ(a->QueryInterface(IID_IVEKCommandMac, reinterpret_cast<void **>(&mac)), E_NOINTERFACE);
  CComPtr<IVEKCommandEx> ex;
  ASSERT_EQ(a->QueryInterface(IID_IVEKCommandEx, reinterpret_cast<void **>(&ex.p)), S_OK);
  EXPECT_EQ(ex->Execute(), E_NOTIMPL);
  EXPECT_EQ(ex->QueryState(nullptr), E_NOTIMPL);
  EXPECT_EQ(ex->GetDefaultShortcut(0, &shortcut), S_OK);
  EXPECT_EQ(shortcut, 0x00410011u);
  // This reference has to go before the releases below, or the shared override would outlive those
  // of a and b and the count would fall by one only.
  ex.Release();

  // A command without an entry, or with id 0, is left alone.
  CComPtr<IVEKCommand> other = Plain({.id = 0x80150034, .path = u"O|Other"});
  IVEKCommand *same = other;
  first.Apply(&same);
  EXPECT_EQ(same, other.p);

  // Comparing with a count taken just before keeps other live overrides out of the result. Three
  // releases end two objects, since a and b are one override with two references.
  const size_t live = CommandOverrideCount();
  a->Release();
  b->Release();
  c->Release();
  EXPECT_EQ(CommandOverrideCount(), live - 2);
}

// The "MenuSettings" stream: an object-persistence stream of a format version.
Bytes Stream(DWORD formatVersion) {
  Bytes b;
  b.u32(ZEL::MagicOfVersion(formatVersion));
  // From version 6 on three more DWORDs follow the magic, so the streams of versions 8, 9 and 21
  // built below have them.
  if (formatVersion >= 6) b.u32(2).u32(0).u32(0);
  return b;
}

// One entry; marker < 0: none (streams of version 8 and below).
Bytes &Entry(Bytes &b, DWORD id, DWORD entryVersion, DWORD flags, int marker, DWORD modifiers,
             DWORD key, bool texts = false) {
  b.u32(id).u32(entryVersion).u32(flags);
  if (marker >= 0) b.u16(WORD(marker));
  b.u32(modifiers).u32(key);
  if (texts) b.str(u"File|Save").str(u"Save");
  return b;
}

// A read can fail in two ways, kept apart here: a thrown XZEL leaves its code in error, while
// bytes that run out make ReadStream return false. Either way map keeps the entries read before
// that.
struct ReadResult {
  HRESULT error = S_OK;
  bool good = false;
  CommandOverrideMap map;
};

ReadResult ReadBytes(const std::string &bytes) {
  ReadResult r;
  BinInStreamImpl in(bstest::InBuf(bytes));
  try {
    r.good = r.map.ReadStream(&in);
  } catch (const XZEL &e) {
    r.error = e.GetCode();
  }
  return r;
}

// After the header, tag 1 means no entries, while tag 2 is followed by the map version, the count,
// the entries and, from map version 2, the trailing text.
TEST(CommandOverrideMapTest, MenuSettingsFixtures) {
  struct Case {
    const char *name;
    Bytes bytes;
    HRESULT error;
    bool good;
    size_t entries;
  };
  Bytes tag1 = Stream(21);
  tag1.u16(1);
  Bytes tag3 = Stream(21);
  tag3.u16(3);
  Bytes version3 = Stream(21);
  version3.u16(2).u32(3).u32(0);
  Bytes negative = Stream(21);
  negative.u16(2).u32(2).u32(0xFFFFFFFF);
  Bytes huge = Stream(21);
  // The count promises far more entries than there are bytes. The read must stop when the data
  // ends, keep the one entry it got and return false without throwing.
  huge.u16(2).u32(2).u32(0x7FFFFFFF);
  Entry(huge, VEKIds::CmdAppend, 2, 0x08, 1, 0, 0, true);
  Bytes shortStream = Stream(21);
  shortStream.u16(2).u32(2).u32(2);
  Entry(shortStream, VEKIds::CmdAppend, 2, 0x08, 1, 0, 0, true);
  shortStream.u32(0x80150002).u16(2);
  Bytes entryVersion3 = Stream(21);
  entryVersion3.u16(2).u32(2).u32(2);
  Entry(entryVersion3, VEKIds::CmdAppend, 2, 0x08, 1, 0, 0, true);
  Entry(entryVersion3, 0x80150002, 3, 0x08, 1, 0, 0, true);
  Bytes unknownClass = Stream(21);
  unknownClass.u16(2).u32(2).u32(2);
  Entry(unknownClass, VEKIds::CmdAppend, 2, 0x08, 1, 0, 0, true);
  Entry(unknownClass, 0x00050007, 2, 0x08, 1, 0, 0, true);
  Bytes zeroId = Stream(21);
  zeroId.u16(2).u32(2).u32(2);
  // The entry with id 0 must still be read to its last field before it is dropped, or the next
  // entry would start at the wrong byte.
  Entry(zeroId, 0, 2, 0x08, 1, 0, 0, true);
  Entry(zeroId, 0x80150002, 2, 0x08, 1, 0, 0, true).str(u"trailing");
  Bytes noTag;

  Case cases[] = {
      {"tag 1", tag1, S_OK, true, 0},
      {"tag 3", tag3, HRESULT(0xA0048204), false, 0},
      {"version 3", version3, HRESULT(0xA0048205), false, 0},
      {"negative count", negative, HRESULT(0xA0048203), false, 0},
      {"huge count", huge, S_OK, false, 1},
      {"short stream", shortStream, S_OK, false, 1},
      {"entry version 3", entryVersion3, HRESULT(0xA0048205), false, 1},
      {"unknown class id", unknownClass, HRESULT(0xA004820A), false, 1},
      {"id 0 dropped", zeroId, S_OK, true, 1},
      {"empty", noTag, S_OK, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = ReadBytes(c.bytes.s);
    EXPECT_EQ(r.error, c.error);
    if (c.error == S_OK) {
      EXPECT_EQ(r.good, c.good);
    }
    EXPECT_EQ(r.map.Size(), c.entries);
  }
  EXPECT_EQ(ReadBytes(zeroId.s).map.TrailingText().ToUtf8(), "trailing");

  // The first entry read for an id stays.
  Bytes twice = Stream(21);
  twice.u16(2).u32(2).u32(2);
  Entry(twice, VEKIds::CmdAppend, 2, 0x08, 1, 0, 0, true);
  Entry(twice, VEKIds::CmdAppend, 2, 0x01, 1, 0, 0, true).str(u"");
  ReadResult r = ReadBytes(twice.s);
  ASSERT_EQ(r.map.Size(), 1u);
  EXPECT_EQ(r.map.Find(VEKIds::CmdAppend)->flags, 0x08u);
}

TEST(CommandOverrideMapTest, ShortcutFormsByStreamVersion) {
  // Version 8: no marker, entry version 1 (no texts), map version 1 (no trailing text).
  Bytes v8 = Stream(8);
  v8.u16(2).u32(1).u32(2);
  Entry(v8, VEKIds::CmdAppend, 1, 0x0A, -1, 0x09, 5);
  Entry(v8, 0x80150002, 1, 0x0A, -1, 0x02, 0x61);
  // Version 21: marker 0 is the old form, marker 1 the new.
  Bytes v21 = Stream(21);
  v21.u16(2).u32(2).u32(2);
  Entry(v21, VEKIds::CmdAppend, 2, 0x0A, 0, 0x09, 5, true);
  // Marker 1 takes the values as they are: 0x61 stays 0x61, where the old form turns it into 0x41
  // in the version 8 stream.
  Entry(v21, 0x80150002, 2, 0x0A, 1, 0x05, 0x61, true).str(u"");
  // Version 9: a marker and old-form strings are not mixed here; texts left out.
  Bytes v9 = Stream(9);
  v9.u16(2).u32(1).u32(1);
  Entry(v9, VEKIds::CmdAppend, 1, 0x0A, 1, 0x09, 0x53);

  struct Expect {
    DWORD id, modifiers, key;
  };
  struct Case {
    const char *name;
    const Bytes &bytes;
    std::vector<Expect> entries;
  } cases[] = {
      {"version 8", v8, {{VEKIds::CmdAppend, 0x09, 0x74}, {0x80150002, 0x05, 0x41}}},
      {"version 21", v21, {{VEKIds::CmdAppend, 0x09, 0x74}, {0x80150002, 0x05, 0x61}}},
      {"version 9", v9, {{VEKIds::CmdAppend, 0x09, 0x53}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = ReadBytes(c.bytes.s);
    EXPECT_EQ(r.error, S_OK);
    EXPECT_TRUE(r.good);
    ASSERT_EQ(r.map.Size(), c.entries.size());
    for (const Expect &e : c.entries) {
      const MenuSettingsEntry *entry = r.map.Find(e.id);
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->modifiers, e.modifiers);
      EXPECT_EQ(entry->key, e.key);
    }
  }
}

TEST_F(CommandTest, MenuSettingsWriteReadRoundTrip) {
  // The high word of this id is an id space that the message factory gives for the GUID at run
  // time, so the id cannot be a constant.
  WORD space = 0;
  COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(
      qv::MakeGuid("{0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9}"), &space);
  const DWORD dynamicId = (DWORD(space) << 16) | 0x0012;
  CommandOverrideMap map;
  map.SetShortcut(dynamicId, (ULONGLONG(0x53) << 32) | 0x09, u"File|&Save", u"&Save");
  map.SetLocked(0x80150003, true, u"Edit|Undo", u"Undo");
  map.SetShownOnToolbar(0x80150004, false, u"", u"");
  map.SetTrailingText(u"<layout/>");

  std::stringbuf buffer(std::ios::in | std::ios::out | std::ios::binary);
  {
    BinOutStreamImpl out(&buffer, false, false, 0);
    EXPECT_TRUE(map.Write(&out));
    out.Close();
  }
  ReadResult r = ReadBytes(buffer.str());
  EXPECT_EQ(r.error, S_OK);
  EXPECT_TRUE(r.good);
  ASSERT_EQ(r.map.Size(), 3u);
  const MenuSettingsEntry *e = r.map.Find(dynamicId);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->modifiers, 0x09u);
  EXPECT_EQ(e->key, 0x53u);
  EXPECT_EQ(e->fullPath.ToUtf8(), "File|&Save");
  EXPECT_EQ(e->itemText.ToUtf8(), "&Save");
  // Locking alone gives 0x0A | 0x01 = 0x0B; hiding from the toolbar alone leaves 0x02 of the
  // default 0x0A.
  EXPECT_EQ(r.map.Find(0x80150003)->flags, 0x0Bu);
  EXPECT_EQ(r.map.Find(0x80150004)->flags, 0x02u);
  EXPECT_EQ(r.map.TrailingText().ToUtf8(), "<layout/>");

  // Reading again starts from an empty map.
  Bytes tag1 = Stream(21);
  tag1.u16(1);
  BinInStreamImpl in(bstest::InBuf(tag1.s));
  // The tag 1 stream brings no entries of its own, so a size of 0 can only come from dropping the
  // three that r.map still holds.
  EXPECT_TRUE(r.map.ReadStream(&in));
  EXPECT_EQ(r.map.Size(), 0u);
}

}  // namespace
