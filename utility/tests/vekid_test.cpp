/*
 * Checks three ways of writing out a 32-bit id: as text showing its two 16-bit halves, as 18 bytes
 * on a stream, and as a registered name. The high half is the id space, which the byte form
 * replaces by the GUID that a message factory gives for it; the low half follows unchanged.
 * FakeFactory knows one space and one name, so both successful and failing lookups can be
 * followed.
 */
#include "utility/vekid.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/com/refcount.h"
#include "utility/tests/fake_binstream.h"
#include "utility/tests/print_string.h"

namespace {

constexpr GUID kSpaceGuid = qv::MakeGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");

// A message factory that knows id space 0x12 and one name.
class FakeFactory
    : public qv::RefCounted<CComSingleThreadModel, qv::FixedCount<>, IMessageFactory> {
 public:
  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHOD(GetIdSpace)(REFGUID, WORD *) override { return E_NOTIMPL; }
  STDMETHOD(GetGuidOfIdSpace)(WORD space, GUID *guid) override {
    // Leaves the GUID untouched on failure, so the zero bytes expected for an unknown space must
    // come from the writer itself.
    if (space != 0x12) return E_INVALIDARG;
    *guid = kSpaceGuid;
    return S_OK;
  }
  STDMETHOD(RegisterIdName)(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHOD(GetNameOfId)(DWORD, DWORD id, IZELString **name) override {
    *name = nullptr;
    // S_FALSE counts as success, so a caller has to look at the null name and not at SUCCEEDED
    // alone.
    if (id != 0x00120003) return S_FALSE;
    ZEL::String(u"MsgIdPositionViewEx").GetInterface(name);
    return S_OK;
  }
  STDMETHOD(GetIdOfName)(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
  STDMETHOD(IdToText)(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHOD(TextToId)(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
};

}  // namespace

TEST(VEKId, Text) {
  struct Case {
    DWORD id;
    const char16_t *text;
  } cases[] = {
      {0x00120003, u"VEKId: (0x0012, 0x0003)"}, {0x00000000, u"VEKId: (0x0000, 0x0000)"},
      {0xFFFFFFFF, u"VEKId: (0xFFFF, 0xFFFF)"}, {0x800C0038, u"VEKId: (0x800C, 0x0038)"},
      {0x0001ABCD, u"VEKId: (0x0001, 0xABCD)"}, {0x7FFF0100, u"VEKId: (0x7FFF, 0x0100)"},
  };
  for (const Case &c : cases) EXPECT_EQ(ZEL::VEKIdText(c.id), ZEL::String(c.text)) << c.id;
}

TEST(VEKId, BytesOnAStream) {
  FakeFactory factory;
  testing_util::ByteStream out;
  EXPECT_EQ(ZEL::WriteVEKIdBytes(&factory, 0x00120003, out), S_OK);
  // The first three GUID fields are stored low byte first, so 0A1B2C3D becomes 3D 2C 1B 0A; the
  // last eight bytes keep their order. The low half 0x0003 ends the row as 03 00.
  const std::vector<uint8_t> want = {0x3D, 0x2C, 0x1B, 0x0A, 0x5F, 0x4E, 0x71, 0x60, 0x82,
                                     0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9, 0x03, 0x00};
  EXPECT_EQ(out.Bytes(), want);

  // An unknown id space keeps the stream's layout with the null GUID.
  testing_util::ByteStream unknown;
  EXPECT_EQ(ZEL::WriteVEKIdBytes(&factory, 0x00330102, unknown), E_INVALIDARG);
  // Sixteen zero bytes for the GUID, then 0x0102 as 02 01. The factory's error is still returned
  // although all 18 bytes are written.
  std::vector<uint8_t> nullGuid(18, 0);
  nullGuid[16] = 0x02;
  nullGuid[17] = 0x01;
  EXPECT_EQ(unknown.Bytes(), nullGuid);

  testing_util::ByteStream full;
  // Ten bytes are fewer than the 18 needed, so the write has to fail partway.
  full.SetLimit(10);
  EXPECT_EQ(ZEL::WriteVEKIdBytes(&factory, 0x00120003, full), E_FAIL);
}

TEST(VEKId, NameOnANarrowStream) {
  FakeFactory factory;
  std::ostringstream out;
  out << "view id: ";
  ZEL::WriteVEKIdName(out, &factory, 0x00120003);
  ZEL::WriteVEKIdName(out, &factory, 0x00120004);  // no name: nothing
  // A null factory is accepted and writes nothing.
  ZEL::WriteVEKIdName(out, nullptr, 0x00120003);
  EXPECT_EQ(out.str(), "view id: MsgIdPositionViewEx");
}
