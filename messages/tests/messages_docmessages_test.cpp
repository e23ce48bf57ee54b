// The document's message classes: their bytes by hand-built fixtures, old forms, refusals,
// copies and parameter texts.
#include <cmath>
#include <cstring>

#include "messages/docmessages.h"
#include "messages/testing/messages_fixtures.h"

namespace {

using msgtest::As;
using msgtest::Bytes;
using msgtest::LoadFrom;
using msgtest::New;
using msgtest::Saved;
using msgtest::Stream;

// Builds the bytes of the document's messages by hand and compares them with what the classes
// save, or feeds them to a new message and checks its fields. RawF and RawD give the memory bytes
// of a float or double, IdForm and Header the two kinds of opening, and Stream takes the format
// number that old layouts depend on. Load tests also check that a refused or short body leaves
// earlier field values in place.
std::string RawF(float v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
std::string RawD(double v) { return std::string(reinterpret_cast<const char *>(&v), 8); }
std::u16string S(const ZEL::String &s) { return s.ToStdWString(); }

// The VEKIdMessage form of a constant id with no view and no key.
Bytes IdForm(DWORD id, DWORD flags) { return Bytes().u16(1).u32(id).u32(flags).u32(0); }
// The lighter family's header: u32 format version 0, id, flags.
Bytes Header(DWORD id = VEKIds::SetCursorStyle, DWORD flags = 0) {
  return Bytes().u32(0).u32(id).u32(flags);
}

class DocMessages : public msgtest::MessageTest {};

TEST_F(DocMessages, EachClassWritesItsForm) {
  auto pad = New<AutoAddDataPadOptions>();
  pad->enabled = true;
  pad->interval = 2.5;
  // One byte for the switch and eight for the interval, with no header or version before them.
  EXPECT_EQ(Saved(pad->AsMessage(), 100), Bytes().u8(1).s + RawD(2.5));

  auto marker = New<MarkerMessage>();
  marker->offset = -3;
  marker->block = 7;
  marker->channel = 2;
  marker->value = 1.5f;
  marker->active = 1;
  // Two versions are written: a u32 before the id form and a u16 after it. The offset -3 goes out
  // as 0xFFFFFFFD, and second isn't in this form.
  EXPECT_EQ(Saved(marker->AsMessage(), 100),
            Bytes().u32(2).s +
                IdForm(VEKIds::MarkerMsg, 0x20).u16(2).u32(DWORD(-3)).u32(7).u16(2).s + RawF(1.5f) +
                Bytes().u8(1).s);

  auto marker2 = New<TrevoClient::MarkerMessage2>();
  marker2->blockIndex = 4;
  marker2->blockOffset = 9;
  marker2->channel = 1;
  marker2->value = -2.0f;
  marker2->active = 1;
  // Here one u16 version comes first and there is no id form. The last four words are the aspect
  // type, the aspect index and two further values, which this test leaves at their defaults.
  EXPECT_EQ(Saved(marker2->AsMessage(), 100),
            Bytes().u16(4).u32(4).u32(9).u32(1).s + RawF(-2.0f) +
                Bytes().u8(1).u32(0x801E0000).u32(0).u32(0).u32(0x80000000).s);

  auto box = New<MessageBoxMsg>();
  box->text = u"Hi";
  box->icon = 0x40;
  box->boxFlags = 3;
  EXPECT_EQ(Saved(box->AsMessage(), 100),
            Bytes().u32(0).u32(0).u32(0).u32(0x40).u32(3).str(u"Hi").s);

  auto wait = New<MacroWaitMsg>();
  wait->time = 0.25;
  wait->waitMode = 2;
  wait->showDialog = true;
  // The dialog switch takes two bytes, unlike the one-byte switches above; runTime isn't written.
  EXPECT_EQ(Saved(wait->AsMessage(), 100),
            Header(0, 0).u16(1).s + RawD(0.25) + Bytes().u32(2).u16(1).s);

  auto units = New<ModifyUnitsLibraryMsg>();
  units->name = u"mV";
  units->prefixIndex = 3;
  units->unitFlag = 0x20000;
  EXPECT_EQ(Saved(units->AsMessage(), 100), Header(0, 0).u32(1).u32(3).str(u"mV").u32(0x20000).s);
}

// The units face takes the prefix index before the unit flag and gives both back with the name.
TEST_F(DocMessages, TheUnitsFaceSetsAndGivesTheUnit) {
  auto units = New<ModifyUnitsLibraryMsg>();
  CComPtr<ISetModifyUnitsLibraryMsg> face;
  ASSERT_EQ(units->QueryInterface(qv::IidOf<ISetModifyUnitsLibraryMsg>(),
                                  reinterpret_cast<void **>(&face.p)),
            S_OK);
  ASSERT_EQ(face->SetUnit(ZEL::String(u"Hz").AsInterface(), 11, 4), S_OK);
  EXPECT_EQ(units->prefixIndex, 11u);
  EXPECT_EQ(units->unitFlag, 4u);
  CComPtr<IZELString> name;
  INT32 prefix = 0, flag = 0;
  ASSERT_EQ(face->GetUnit(&name.p, &prefix, &flag), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name).ToStdWString(), u"Hz");
  EXPECT_EQ(prefix, 11);
  EXPECT_EQ(flag, 4);
  // Each out pointer may be null; the call still succeeds.
  EXPECT_EQ(face->GetUnit(nullptr, nullptr, nullptr), S_OK);
}

TEST_F(DocMessages, DefaultStates) {
  auto pad = New<AutoAddDataPadOptions>();
  EXPECT_EQ(pad->Flags(), 0x28u);
  EXPECT_EQ(pad->Id(), VEKIds::Space87D10242_11());
  EXPECT_FALSE(pad->enabled);
  EXPECT_EQ(pad->interval, 3.0);
  auto marker = New<MarkerMessage>();
  EXPECT_EQ(marker->second, 1);
  auto m2 = New<TrevoClient::MarkerMessage2>();
  EXPECT_EQ(m2->Id(), VEKIds::SetMarker);
  EXPECT_EQ(m2->blockOffset, 0x7FFFFFFF);
  EXPECT_EQ(m2->further2, 0x80000000u);
  EXPECT_TRUE(std::isnan(New<MacroWaitMsg>()->runTime));
  EXPECT_EQ(New<ModifyUnitsLibraryMsg>()->prefixIndex, 1u);
}

// Marker own versions at stream formats 8, 9 and 18.
TEST_F(DocMessages, MarkerOwnVersionsByFormat) {
  // The layout depends on both numbers. Own 1 has no marker version and no block, so block reads
  // as 0. Its record takes 4 + 2 + 4 + 1 + 1 = 12 bytes in format 8, and 16 in format 9, where two
  // bytes pad the channel and two the end. Format 17 has a two-byte block, and marker version 1 a
  // signed 16-bit value: 0xFFFE is -2.
  struct Case {
    const char *name;
    DWORD format;
    std::string body;
    LONG offset, block;
    float value;
    BYTE second;
  } cases[] = {
      {"own 1, format 8", 8,
       Bytes().u32(1).s + IdForm(VEKIds::MarkerMsg, 0x20).u32(11).u16(3).s + RawF(0.5f) +
           Bytes().u8(1).u8(0).s,
       11, 0, 0.5f, 0},
      {"own 1, format 9 padded", 9,
       Bytes().u32(1).s + IdForm(VEKIds::MarkerMsg, 0x20).u32(11).u16(3).u16(0xEEEE).s +
           RawF(0.5f) + Bytes().u8(1).u8(0).u16(0xEEEE).s,
       11, 0, 0.5f, 0},
      {"own 2, format 17: block u16", 17,
       Bytes().u32(2).s + IdForm(VEKIds::MarkerMsg, 0x20).u16(2).u32(11).u16(5).u16(3).s +
           RawF(0.5f) + Bytes().u8(1).s,
       11, 5, 0.5f, 1},
      {"own 0, format 18, marker version 1: i16 value", 18,
       Bytes().u32(0).s +
           IdForm(VEKIds::MarkerMsg, 0x20).u16(1).u32(11).u32(5).u16(3).u16(0xFFFE).u8(1).s,
       11, 5, -2.0f, 1},
      {"own 2, format 18", 18,
       Bytes().u32(2).s + IdForm(VEKIds::MarkerMsg, 0x20).u16(2).u32(11).u32(5).u16(3).s +
           RawF(0.5f) + Bytes().u8(1).s,
       11, 5, 0.5f, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto m = New<MarkerMessage>();
    DWORD state = 0;
    ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{c.body}, c.format), &state), S_OK);
    EXPECT_EQ(m->offset, c.offset);
    EXPECT_EQ(m->block, c.block);
    EXPECT_EQ(m->channel, 3u);
    EXPECT_EQ(m->value, c.value);
    EXPECT_EQ(m->active, 1);
    // The own version 1 rows carry this byte as 0; the other rows have no such byte, and the
    // message keeps its default of 1.
    EXPECT_EQ(m->second, c.second);
    // The whole body was read: a copy keeps the record and the second byte.
    CComPtr<IMessage> copy;
    ASSERT_EQ(m->Clone(&copy), S_OK);
    EXPECT_EQ(static_cast<MarkerMessage *>(static_cast<ISettingsMessage *>(copy.p))->second,
              c.second);
  }
}

TEST_F(DocMessages, MarkerRefusalsAndShortReadsLeaveTheMessage) {
  const std::string good = Bytes().u32(2).s +
                           IdForm(VEKIds::MarkerMsg, 0x20).u16(2).u32(11).u32(5).u16(3).s +
                           RawF(0.5f) + Bytes().u8(1).s;
  // An unknown version has its own code, while running out of bytes gives E_FAIL. The short record
  // is 34 of 35 bytes, lacking only the last one.
  struct Case {
    const char *name;
    std::string body;
    HRESULT hr;
  } cases[] = {
      {"own version 3", Bytes().u32(3).s + good.substr(4), HRESULT(0xA0048205)},
      {"marker version 3",
       Bytes().u32(2).s + IdForm(VEKIds::MarkerMsg, 0x20).u16(3).s + good.substr(18),
       HRESULT(0xA0048205)},
      {"short record", good.substr(0, good.size() - 1), E_FAIL},
      {"short own version", good.substr(0, 2), E_FAIL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto m = New<MarkerMessage>();
    EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{c.body})), c.hr);
    // Offset 11 was complete in the short record and still isn't taken over: the fields may change
    // only after the whole record has been read.
    EXPECT_EQ(m->offset, 0);
    EXPECT_EQ(m->value, 0.0f);
  }
}

TEST_F(DocMessages, Marker2VersionsFillTheRecord) {
  const Bytes head = Bytes().u32(4).u32(9).u32(1).u32(0x3F800000).u8(1);
  struct Case {
    WORD version;
    std::string tail;
    DWORD aspect, further1, further2;
  } cases[] = {
      {1, "", VEKIds::DataSpaceRecords, 0, 0x12345678},
      {2, Bytes().u32(0x80010000).u32(0).u32(7).s, VEKIds::OpenView, 7, 0x80000000},
      {3, Bytes().u32(0x80010000).u32(0).u32(7).u32(8).s, VEKIds::OpenView, 7, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    auto m = New<TrevoClient::MarkerMessage2>();
    // Set to values that aren't defaults, to show what a load touches: aspectIndex ends at 0 in
    // each version, while further2 is left alone by version 1, reset to 0x80000000 by version 2
    // and read from the stream by version 3.
    m->further2 = 0x12345678;
    m->aspectIndex = 5;
    ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{Bytes().u16(c.version).s + head.s + c.tail})),
              S_OK);
    EXPECT_EQ(m->blockIndex, 4);
    EXPECT_EQ(m->blockOffset, 9);
    EXPECT_EQ(m->value, 1.0f);
    EXPECT_EQ(m->aspectType, c.aspect);
    EXPECT_EQ(m->aspectIndex, 0);
    EXPECT_EQ(m->further1, c.further1);
    EXPECT_EQ(m->further2, c.further2);
  }
  auto m = New<TrevoClient::MarkerMessage2>();
  EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{Bytes().u16(5).s + head.s})),
            HRESULT(0xA0048205));
  // Version 4 is known but its tail is missing. A blockIndex of 4 was in the bytes, and the field
  // still keeps its default.
  EXPECT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{Bytes().u16(4).s + head.s})), E_FAIL);
  EXPECT_EQ(m->blockIndex, 0x7FFFFFFF);
}

TEST_F(DocMessages, AutoAddOptionsAreNineBytes) {
  auto pad = New<AutoAddDataPadOptions>();
  ASSERT_EQ(LoadFrom(pad->AsMessage(), Stream(Bytes{Bytes().u8(1).s + RawD(7.0)})), S_OK);
  EXPECT_TRUE(pad->enabled);
  EXPECT_EQ(pad->interval, 7.0);
  // Five bytes of nine: the switch byte 0 is there, but without a full interval it isn't applied.
  EXPECT_EQ(LoadFrom(pad->AsMessage(), Stream(Bytes{Bytes().u8(0).u32(0).s})), E_FAIL);
  EXPECT_TRUE(pad->enabled);
}

TEST_F(DocMessages, MacroWaitReaderRules) {
  auto w = New<MacroWaitMsg>();
  // Not part of the stream; loading must put it back to NaN.
  w->runTime = 4.0;
  ASSERT_EQ(LoadFrom(w->AsMessage(),
                     Stream(Bytes{Header().u16(1).s + RawD(1.5) + Bytes().u32(3).u16(2).s})),
            S_OK);
  EXPECT_EQ(w->time, 1.5);
  EXPECT_EQ(w->waitMode, 3u);
  EXPECT_TRUE(w->showDialog);
  EXPECT_TRUE(std::isnan(w->runTime));
  // Another own version, or a stream already short, is the bad-stream code, not a throw.
  EXPECT_EQ(LoadFrom(w->AsMessage(), Stream(Bytes{Header().u16(2).s + RawD(1.5)})),
            HRESULT(0xA0048204));
  // Six bytes are the format version and half the id. This class answers with its bad-stream code
  // where the marker classes give E_FAIL.
  EXPECT_EQ(LoadFrom(w->AsMessage(), Stream(Bytes{Header().s.substr(0, 6)})), HRESULT(0xA0048204));
}

TEST_F(DocMessages, ModifyUnitsByFormat) {
  Bytes field;  // "uV" then NUL, rest junk
  field.u16(u'u').u16(u'V').u16(0);
  for (int i = 3; i < 32; ++i) field.u16(u'x');
  Bytes noNul;
  // The letters run from a to z and then from a to f. Index 30 gives 30 % 26 = 4, an e, and is the
  // last one kept; the f at index 31 is dropped to stay within 31 characters.
  for (int i = 0; i < 32; ++i) noNul.u16(u'a' + i % 26);
  struct Case {
    const char *name;
    DWORD format;
    std::string body;
    std::u16string name_;
    DWORD prefix, flag;
  } cases[] = {
      {"format 15", 15, Header().u32(1).u32(4).str(u"mV").u32(0x20000).s, u"mV", 4, 0x20000},
      {"format 14", 14, Header().u32(4).str(u"mV").u32(0x20000).s, u"mV", 4, 0x20000},
      {"format 13", 13, Header().s + field.s, u"uV", 1, 0},
      {"format 13, all zero", 13, Header().s + std::string(64, '\0'), u"", 1, 0},
      {"format 13, no NUL: cut at 31", 13, Header().s + noNul.s, u"abcdefghijklmnopqrstuvwxyzabcde",
       1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto m = New<ModifyUnitsLibraryMsg>();
    // Format 13 stores neither the prefix nor the flag, so these two must be replaced by 1 and 0
    // and not survive the load.
    m->unitFlag = 9;
    m->prefixIndex = 8;
    ASSERT_EQ(LoadFrom(m->AsMessage(), Stream(Bytes{c.body}, c.format)), S_OK);
    EXPECT_EQ(S(m->name), c.name_);
    EXPECT_EQ(m->prefixIndex, c.prefix);
    EXPECT_EQ(m->unitFlag, c.flag);
  }
}

TEST_F(DocMessages, ParameterTexts) {
  auto box = New<MessageBoxMsg>();
  box->text = u"a,b";
  box->icon = 16;
  box->boxFlags = 1;
  // Each parameter is type, name and value joined by commas, so a comma inside a value is written
  // as ;; to keep it apart from the separators.
  EXPECT_EQ(S(box->ParamText()), u"String,message,a;;b,uint32,icon,16,uint32,flags,1");
  auto m2 = New<TrevoClient::MarkerMessage2>();
  m2->blockIndex = 1;
  m2->blockOffset = 2;
  m2->channel = 3;
  const std::u16string text = S(m2->ParamText());
  // rfind from position 0 can match only at the start, so this tests the prefix. It stops before
  // the float's value, whose text isn't checked.
  EXPECT_EQ(text.rfind(u"int,blockIndex,1,int,blockOffset,2,float,value,", 0), 0u)
      << std::string(text.begin(), text.end());
  EXPECT_NE(text.find(u",int,channel,3,bool,active,"), std::u16string::npos);
  EXPECT_NE(text.find(u",VEKId,AspectType,"), std::u16string::npos);
  EXPECT_NE(text.find(u",int,AspectIndex,0"), std::u16string::npos);
  EXPECT_TRUE(New<ModifyUnitsLibraryMsg>()->ParamText().length() == 0);
}

}  // namespace
