// Channel settings: units conversions by channel, the device binding and its forwarding, the
// weak link, copies, and the "ChannelSettings" stream.
#include <string>
#include <vector>

#include "data/settings/channelsettings.h"
#include "data/settings/tests/settings_fixtures.h"
#include "data/testing/settings_fakes.h"
#include "platform/testing/com_faces.h"
#include "utility/xzel.h"

using namespace settingstest;

namespace {

class ChannelSettingsTest : public SettingsTest {};

// Owns the creator's reference to settings made for 8 channels. A test that releases the object
// early must set p to null, or the destructor releases it a second time.
struct Settings {
  Settings() : p(new Trevo::ChannelSettings(8, nullptr)) {}
  ~Settings() {
    if (p) p->Release();
  }
  Trevo::ChannelSettings *operator->() const { return p; }
  Trevo::ChannelSettings *p;
};

// Reaches the conversion body behind an interface pointer, so that tests can compare bodies by
// identity and read their scale.
UnitConvRep *RepOf(IUnitsConversion *c) { return UnitConvRep::Of(c); }

TEST_F(ChannelSettingsTest, UnitsByChannelWithoutADevice) {
  Settings s;
  const UnitConvHandle a = Conversion(0.5), b = Conversion(0.125);
  ASSERT_EQ(s->SetUnitsConversion(0, 0, a.Get()), S_OK);
  ASSERT_EQ(s->SetUnitsConversion(0, 1, b.Get()), S_OK);
  IUnitsConversion *got = nullptr;
  EXPECT_EQ(s->GetUnitsConversion(0, 1, &got), S_OK);
  EXPECT_EQ(RepOf(got), RepOf(b.Get()));
  got->Release();
  // A channel without a conversion answers S_FALSE but still hands out the default one, with a
  // reference that the caller has to release.
  EXPECT_EQ(s->GetUnitsConversion(0, 3, &got), S_FALSE);
  EXPECT_EQ(RepOf(got), UnitConvRep::GetDefaultPtr());
  got->Release();
  EXPECT_EQ(s->GetUnitsConversion(0, -1, &got), S_FALSE);
  got->Release();

  Settings grown;
  // Setting channel 5 in an empty list makes six entries; the five below it are filled with the
  // default conversion.
  ASSERT_EQ(grown->SetUnitsConversion(0, 5, a.Get()), S_OK);
  ASSERT_EQ(grown->units.GetCount(), 6u);
  for (ULONG i = 0; i < 5; ++i)
    EXPECT_EQ(RepOf(grown->units[i].Get()), UnitConvRep::GetDefaultPtr()) << i;
  DWORD n = 0;
  EXPECT_EQ(grown->GetNumChannels(&n), S_OK);
  EXPECT_EQ(n, 6u);  // the units count without a device
}

TEST_F(ChannelSettingsTest, ChannelNumbersBeyondTheLimitAreRefused) {
  Settings s;
  const UnitConvHandle a = Conversion(0.5);
  // The values sit at the edges: both negative extremes, 64 as the first number past the default
  // limit, and the largest LONG, where adding 1 to get a count would overflow.
  for (LONG channel : {-1, LONG(0x80000000), 64, 0x7FFFFFFF}) {
    EXPECT_EQ(s->SetUnitsConversion(0, channel, a.Get()), E_INVALIDARG) << channel;
    ZEL::String title(u"x");
    EXPECT_EQ(s->AssignChannelTitle(0, channel, title.AsInterface()), E_INVALIDARG);
  }
  // A refused call leaves both lists as they were: units start empty, titles start with one entry
  // for each of the 8 channels.
  EXPECT_EQ(s->units.GetCount(), 0u);
  EXPECT_EQ(s->channelTitles.GetCount(), 8u);
  // With a limit of 80, channel 79 is the last one accepted.
  s->SetChannelLimit(80);
  EXPECT_EQ(s->SetUnitsConversion(0, 79, a.Get()), S_OK);
  EXPECT_EQ(s->units.GetCount(), 80u);
}

TEST_F(ChannelSettingsTest, WithoutADeviceForwardedSlotsFail) {
  Settings s;
  DWORD value = 0;
  ULONGLONG key = 0;
  IUnknown *list = nullptr;
  EXPECT_EQ(s->DeviceSlot9(0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(s->DeviceObjectSlot8(0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(s->GetHardwareFlags(0, 0, 0, &value), E_FAIL);
  EXPECT_EQ(s->EnumLinkedChannels(0, 0, &list), E_FAIL);
  EXPECT_EQ(s->GetLinkKey(0, 0, &key), E_FAIL);
  IZELChannelMapping *mapping = s.p;
  EXPECT_EQ(mapping->MappingSlot13(0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(s->CallChannelObject(0, 0, 1), E_FAIL);
  // Starts as a non-null value that is not dereferenced, so that the check proves GetDevice stores
  // null instead of leaving the argument alone.
  IUnknown *device = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(s->GetDevice(&device), S_OK);
  EXPECT_EQ(device, nullptr);
}

TEST_F(ChannelSettingsTest, ADeviceGetsTheForwardedCalls) {
  // Declared before s and therefore destroyed after it, because the fake device holds a pointer to
  // it.
  std::vector<std::string> log;
  Settings s;
  s->SetDevice(new FakeDevice(4, &log));
  const UnitConvHandle a = Conversion(0.5);
  // Channels 4 and 5 lie past the device's four channels. Their units are stored in the settings,
  // but the log below shows no call for them.
  for (LONG c = 0; c < 6; ++c) ASSERT_EQ(s->SetUnitsConversion(0, c, a.Get()), S_OK);
  DWORD n = 0;
  EXPECT_EQ(s->GetNumChannels(&n), S_OK);
  EXPECT_EQ(n, 6u);  // six units over four device channels
  IUnitsConversion *got = nullptr;
  // The device's conversion wins over the stored one: the scale is its 0.25, not the 0.5 set
  // above.
  EXPECT_EQ(s->GetUnitsConversion(0, 0, &got), S_FALSE);  // the device's own
  EXPECT_EQ(RepOf(got)->data.base.scale, 0.25);
  got->Release();

  // The fake answers with a number for each slot, so the results show both that the right slot was
  // reached and that its return value came back unchanged.
  EXPECT_EQ(s->DeviceSlot9(3, 2, 1, nullptr), 9);
  EXPECT_EQ(s->DeviceObjectSlot8(5, 6, 0, nullptr), 8);
  IZELChannelMapping *mapping = s.p;
  EXPECT_EQ(mapping->DeviceSlot31(0, 0, 0, nullptr), 31);  // mapping slot 8 is slot 31
  EXPECT_EQ(mapping->MappingSlot13(0, 0, 0, nullptr), 13);
  ULONGLONG key = 0;
  EXPECT_EQ(mapping->GetLinkKey(0, 3, &key), S_OK);
  EXPECT_EQ(key, SavedRangeKey(7, 3));
  // The fake has an object for channel 1 but none for channel 2, where the call fails.
  EXPECT_EQ(s->CallChannelObject(0, 1, 42), S_OK);
  EXPECT_EQ(s->CallChannelObject(0, 2, 42), E_FAIL);
  ZEL::String title(u"Resp");
  // The title is stored in the settings and also passed to the channel's object, as the "title
  // Resp@0" entry shows.
  EXPECT_EQ(s->AssignChannelTitle(0, 1, title.AsInterface()), S_OK);
  EXPECT_EQ(Text(s->channelTitles[1]), u"Resp");
  EXPECT_EQ(s->AssignChannelTitle(0, 3, nullptr), S_OK);  // no object: stored only
  EXPECT_TRUE(s->channelTitles[3].IsEmpty());
  EXPECT_EQ(s->Detach(), S_OK);
  EXPECT_EQ(s->device, nullptr);
  EXPECT_EQ(s->deviceSettings, nullptr);
  // Compares the whole log, so an extra or reordered call fails too. The number after @ tells
  // which device was called: 0 here, 1 for the copy made in the clone test.
  EXPECT_EQ(log, (std::vector<std::string>{"set units 0@0", "set units 1@0", "set units 2@0",
                                           "set units 3@0", "slot9 3 2 1@0", "object8 5 6@0",
                                           "slot31 0 0@0", "call 42@0", "title Resp@0", "detach@0"}));
}

TEST_F(ChannelSettingsTest, FacesShareOneCountInTheirOrder) {
  Settings s;
  IZELChannelSettings *settings = s.p;
  qv::testing::ExpectFaces(
      settings,
      {QV_FACE(IUnknown, settings), QV_FACE(IZELChannelSettings, settings),
       QV_FACE(IZELChannelMapping, static_cast<IZELChannelMapping *>(s.p)),
       QV_FACE(IChannelDisplaySettings2, static_cast<IChannelDisplaySettings2 *>(s.p)),
       QV_FACE(IZELTrevoDisplaySettings, static_cast<IZELTrevoDisplaySettings *>(s.p)),
       QV_FACE(IZELSafeWeakAccessCpp, static_cast<IZELSafeWeakAccessCpp *>(s.p))},
      {&IID_IChannelDisplaySettings});
  // A face's AddRef keeps the whole object: release the creator's reference first.
  IChannelDisplaySettings2 *display = s.p;
  display->AddRef();
  // Taken while the object lives and read after its end, so the link must outlast the object it
  // points to.
  auto link = s->GetSafeWeakBase()->Link();
  s->Release();
  s.p = nullptr;
  // The reference taken through the display face is still held, so the object lives on after the
  // creator's release.
  EXPECT_NE(link->object, nullptr);
  display->Release();
  std::lock_guard<std::mutex> lock(link->mutex);
  // The last release has ended the object, and the link must say so by holding null.
  EXPECT_EQ(link->object, nullptr);
}

TEST_F(ChannelSettingsTest, ACloneHasItsOwnDeviceAndUnits) {
  std::vector<std::string> log;
  Settings s;
  s->SetDevice(new FakeDevice(2, &log));
  const UnitConvHandle a = Conversion(0.5), b = Conversion(2);
  // Channel 3 is past the device's two channels, so the device is not called and the log holds
  // just the clone entry below.
  s->SetUnitsConversion(0, 3, a.Get());
  s->StoreChannelTitle(0, u"Source");
  // Set so that the 0 expected in the clone proves that the mark is not copied.
  s->dirty = 1;
  IZELChannelSettings *face = nullptr;
  ASSERT_EQ(s->Clone(&face), S_OK);
  auto *clone = static_cast<Trevo::ChannelSettings *>(face);
  EXPECT_EQ(log, std::vector<std::string>{"clone@0"});
  ASSERT_NE(clone->device, nullptr);
  EXPECT_NE(clone->device, s->device);
  EXPECT_NE(clone->deviceSettings, nullptr);
  EXPECT_EQ(clone->dirty, 0);
  EXPECT_EQ(clone->units.GetCapacity(), 4u);
  EXPECT_EQ(clone->units[3].Get(), s->units[3].Get());  // shared per entry
  // Writing to the clone must replace its own entry and title and leave those of the source,
  // although both shared the same conversion until now.
  clone->SetUnitsConversion(0, 3, b.Get());
  clone->StoreChannelTitle(0, u"Clone");
  EXPECT_EQ(RepOf(s->units[3].Get()), RepOf(a.Get()));
  EXPECT_EQ(Text(s->channelTitles[0]), u"Source");
  EXPECT_EQ(clone->DeviceSlot9(0, 0, 0, nullptr), 9);
  EXPECT_EQ(log.back(), "slot9 0 0 0@1");  // the clone's device
  // The weak link is cleared when its object ends, so a clone sharing the source's link would cut
  // off holders of the other object.
  EXPECT_NE(clone->GetSafeWeakBase()->Link(), s->GetSafeWeakBase()->Link());
  face->Release();
  // A null result pointer is accepted and answers S_OK.
  EXPECT_EQ(s->Clone(nullptr), S_OK);
}

// ---- The "ChannelSettings" stream

TEST_F(ChannelSettingsTest, UnitsListRoundTripAndSharedBodies) {
  Settings s;
  const UnitConvHandle a = Conversion(0.5);
  s->SetUnitsConversion(0, 0, a.Get());
  s->SetUnitsConversion(0, 2, a.Get());
  OutStream out;
  ASSERT_TRUE(s->WriteUnitsList(out.out));
  const Bytes bytes = out.Contents();
  // The second word is the block's length without the first eight bytes. The third and fourth are
  // the count pair, 3 and -3: channels 0 to 2, with channel 1 as a gap.
  EXPECT_EQ(memstreams::U32At(bytes, 0), 1u);
  EXPECT_EQ(memstreams::U32At(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(memstreams::U32At(bytes, 8), 3u);
  EXPECT_EQ(memstreams::U32At(bytes, 12), 0u - 3);

  InStream in(bytes);
  Settings back;
  // Gives the target eight entries first, so that a count of 3 after reading shows the list was
  // replaced and not merged.
  back->SetUnitsConversion(0, 7, a.Get());
  ASSERT_TRUE(back->ReadUnitsList(in.in));
  ASSERT_EQ(back->units.GetCount(), 3u);
  EXPECT_EQ(RepOf(back->units[0].Get())->data.base.scale, 0.5);
  // Channels 0 and 2 were set from one conversion, and reading restores that sharing instead of
  // making two equal bodies.
  EXPECT_EQ(back->units[2].Get(), back->units[0].Get());  // one body, two handles
  EXPECT_EQ(RepOf(back->units[1].Get())->data.base.scale,
            UnitConvRep::GetDefaultPtr()->data.base.scale);
}

TEST_F(ChannelSettingsTest, UnitsListBlocksCountsAndCuts) {
  // Entries whose blocks hold more than the handle: the rest is skipped.
  Bytes list;
  PutCount(list, 2);
  for (int i = 0; i < 2; ++i) {
    PutU32(list, 1);
    // The entry's length of 8 covers the handle word and one extra word; a reader that ignored it
    // would take the extra word for the start of the next entry.
    PutU32(list, 8);
    PutU32(list, 0);  // the default conversion
    PutU32(list, 0xABCDEF01);
  }
  PutU32(list, 0x12345678);  // a newer writer's field
  Bytes b;
  PutU32(b, 1);
  PutU32(b, uint32_t(list.size()));
  memstreams::Append(b, list);
  // A marker behind the block. Reading it back at the end proves that the stream was left exactly
  // at the block's end, past the added field.
  PutU32(b, 0x5A5A5A5A);
  {
    InStream in(b);
    Settings s;
    ASSERT_TRUE(s->ReadUnitsList(in.in));
    EXPECT_EQ(s->units.GetCount(), 2u);
    EXPECT_EQ(in.in.GetLong(), 0x5A5A5A5Au);
  }
  {
    // The pair 3 and -2 adds up to 1, so the count is refused by an exception and not by a false
    // answer.
    Bytes bad = memstreams::Words({1, 8, 3, 0u - 2});
    InStream in(bad);
    Settings s;
    try {
      s->ReadUnitsList(in.in);
      FAIL();
    } catch (const XZEL &x) {
      EXPECT_EQ(x.GetCode(), kErrSettingsBadCount);
    }
  }
  {
    // A huge count in a short stream: no room is reserved for it.
    Bytes huge = memstreams::Words({1, 100, 0x10000000, 0xF0000000, 1, 4, 0});
    // 0x10000000 and 0xF0000000 cancel at 32 bits, so the pair passes the count check and the end
    // of the data has to stop the reading.
    InStream in(huge);
    Settings s;
    EXPECT_FALSE(s->ReadUnitsList(in.in));
    EXPECT_LE(s->units.GetCapacity(), 16u);
  }
}

TEST_F(ChannelSettingsTest, UnitsListThroughTheStorage) {
  TempStorage file;
  Settings s;
  const UnitConvHandle a = Conversion(0.5);
  s->SetUnitsConversion(0, 1, a.Get());
  ASSERT_TRUE(s->SaveUnitsList(file.root));
  Settings back;
  ASSERT_TRUE(back->LoadUnitsList(file.root));
  EXPECT_EQ(back->units.GetCount(), 2u);
  file.root->DestroyElement(u"ChannelSettings");
  Settings untouched;
  untouched->SetUnitsConversion(0, 4, a.Get());
  EXPECT_TRUE(untouched->LoadUnitsList(file.root));  // missing: units stay
  EXPECT_EQ(untouched->units.GetCount(), 5u);
  // Promises two entries but ends after the first word of the first one: a cut stream answers
  // false and does not throw.
  file.PutObjectStream(u"ChannelSettings", memstreams::Words({1, 40, 2, 0u - 2, 1}));
  EXPECT_FALSE(untouched->LoadUnitsList(file.root));
}

}  // namespace
