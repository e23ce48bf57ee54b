// The display part of the older hardware settings ("Tarnivox" / "TVSettings").
#include "data/settings/displaystorage.h"
#include "data/settings/tests/settings_fixtures.h"
#include "utility/xzel.h"

using namespace settingstest;

namespace {

// Builds the older hardware settings stream from a small description and checks what
// ReadLegacyHardwareSettings takes from it into a TrevoDisplayInfo. Tv describes a stream that
// reads successfully, each test changes a few of its fields, Build turns it into bytes, and
// ReadCode folds the reader's answer or exception into one result code. The last test goes through
// LoadDisplaySettings and a real storage instead.
class Legacy : public SettingsTest {};

// A units conversion handle: number 0 names the default conversion.
Bytes DefaultUnitsHandle() { return memstreams::Words({0}); }

// The range is written only from version 3 on; earlier versions ignore top and bottom.
struct Input {
  BYTE version;
  double top = 0, bottom = 0;
};
// Version 1 writes neither colour nor range, version 2 adds the colour and version 3 the range.
struct Channel {
  WORD version;
  std::u16string title;
  COLORREF colour = 0;
  double top = 0, bottom = 0;
};
struct Tv {
  WORD version = 2;
  BYTE marker = 1;
  std::vector<Input> inputs;
  WORD listVersion = 3;
  std::vector<Channel> channels;
  BYTE sampling = 3;
  WORD display = 9;
  // Number of display channels, independent of how many channel records there are; written only
  // from list version 3 on.
  uint32_t count = 5;
  // Must agree with the format given to ReadCode, or the reader takes ranges of the wrong width.
  bool doubles = true;  // range pairs as f64 (format 4 and above)
};

// The word form is unsigned, so its values must be whole and not negative.
void PutRange(Bytes &b, const Tv &tv, double top, double bottom) {
  if (tv.doubles) {
    PutF64(b, top);
    PutF64(b, bottom);
  } else {
    PutU32(b, uint32_t(top));
    PutU32(b, uint32_t(bottom));
  }
}

// Bytes that follow the sampling version: 46, 66 or 67 for versions 1 to 3.
size_t SamplingSize(BYTE a) { return 46 + (a >= 2 ? 20 : 0) + (a >= 3 ? 1 : 0); }
// Bytes that follow the display version: for example 42 for version 1, 58 for version 6 and 104
// for version 9.
size_t DisplaySize(WORD d) {
  if (d >= 7) return 86 + (d >= 8 ? 16 : 0) + (d == 9 ? 2 : 0);
  return 6 + (d == 6 ? 8 : 4) + 8 + 2 + (d == 1 ? 8 : 16) + 14 + (d >= 3 ? 4 : 0);
}

Bytes Build(const Tv &tv) {
  Bytes b;
  PutU16(b, tv.version);
  PutU8(b, tv.marker);
  PutCount(b, uint32_t(tv.inputs.size()));
  for (const Input &in : tv.inputs) {
    PutU8(b, in.version);
    PutCount(b, 1);
    PutU32(b, 0);
    PutU16(b, 0);
    PutU16(b, 0);
    if (in.version >= 2) memstreams::Append(b, DefaultUnitsHandle());
    if (in.version >= 3) PutRange(b, tv, in.top, in.bottom);
    if (in.version == 4) PutU8(b, 0);
  }
  PutU16(b, 0);
  PutU16(b, tv.listVersion);
  PutCount(b, uint32_t(tv.channels.size()));
  for (const Channel &c : tv.channels) {
    PutU16(b, c.version);
    PutString(b, c.title);
    PutCount(b, 1);
    memstreams::Append(b, DefaultUnitsHandle());
    PutU16(b, 1);
    PutCount(b, 0);
    PutU16(b, 0);
    PutU8(b, 0);
    if (c.version >= 2) {
      // ChannelRecordsByVersion finds the 0 below in drawFlag and the 4 in style.
      PutU32(b, c.colour);
      PutU32(b, 0);
      PutU32(b, 4);
    }
    if (c.version >= 3) PutRange(b, tv, c.top, c.bottom);
  }
  if (tv.listVersion >= 2) {
    PutU8(b, tv.sampling);
    // Only the length of the two blocks matters, so filler stands in for their contents.
    b.resize(b.size() + SamplingSize(tv.sampling));
    PutU16(b, tv.display);
    b.resize(b.size() + DisplaySize(tv.display));
  }
  if (tv.listVersion >= 3) PutU32(b, tv.count);
  return b;
}

// S_FALSE stands for a reader that answered false, which keeps it apart from a thrown code.
HRESULT ReadCode(const Bytes &bytes, TrevoDisplayInfo &d, DWORD format = ZEL::kFormatVersion) {
  InStream s(bytes, format);
  try {
    return ReadLegacyHardwareSettings(s.in, d) ? S_OK : S_FALSE;
  } catch (const XZEL &x) {
    return x.GetCode();
  }
}

TEST_F(Legacy, ChannelRecordsByVersion) {
  Tv tv;
  tv.channels = {{1, u"One", Rgb(0, 0, 0), 1, -1},
                 {2, u"Two", Rgb(0, 0, 0), 2, -2},
                 {3, u"Three", Rgb(0, 64, 255), 3, -3}};
  TrevoDisplayInfo d(3);
  ASSERT_EQ(ReadCode(Build(tv), d), S_OK);
  EXPECT_EQ(Text(d.channelTitles[0]), u"One");
  EXPECT_EQ(Text(d.channelTitles[2]), u"Three");
  const ChannelDisplayInfo &one = d.channelInfos[0], &two = d.channelInfos[1],
                           &three = d.channelInfos[2];
  EXPECT_EQ(one.style, 1u);  // untouched
  EXPECT_EQ(one.top, 32000.0);
  EXPECT_EQ(two.style, 4u);
  EXPECT_EQ(two.drawFlag, 0u);
  EXPECT_EQ(two.colour, Rgb(0, 0, 0));
  // Stored black matches palette entry 17 exactly, and that index is kept beside the colour.
  EXPECT_EQ(two.paletteIndex, 17);
  // The 2 given above never reaches the stream, because a version-2 record has no range; the
  // default stays.
  EXPECT_EQ(two.top, 32000.0);
  EXPECT_EQ(three.paletteIndex, 10);
  EXPECT_EQ(three.top, 3.0);
  EXPECT_EQ(three.bottom, -3.0);
  // Taken from the stream's count, not from the three records.
  EXPECT_EQ(d.NumChannels(), 5u);
}

TEST_F(Legacy, InputRangesBecomeSavedRanges) {
  Tv tv;
  tv.doubles = false;
  // The key's second part is the input's position in the list. Input 0 has no range and leaves no
  // entry, yet the others keep positions 1 and 2.
  tv.inputs = {{1}, {3, 10, 20}, {4, 30, 40}};
  TrevoDisplayInfo d(1);
  ASSERT_EQ(ReadCode(Build(tv), d, 3), S_OK);
  ASSERT_EQ(d.savedRanges.size(), 2u);
  EXPECT_EQ(d.savedRanges[SavedRangeKey(0, 1)].top, 10.0);
  EXPECT_EQ(d.savedRanges[SavedRangeKey(0, 1)].bottom, 20.0);
  EXPECT_EQ(d.savedRanges[SavedRangeKey(0, 2)].top, 30.0);
  EXPECT_EQ(d.NumChannels(), 5u);
}

TEST_F(Legacy, EveryBlockVersionIsSteppedOverExactly) {
  for (BYTE a : {1, 2, 3})
    for (WORD disp : {1, 2, 3, 6, 7, 8, 9}) {
      Tv tv;
      tv.sampling = a;
      tv.display = disp;
      // The count follows both blocks, so 11 comes back only if each was stepped over by its exact
      // length. It differs from Tv's 5 and the object's 2, so neither can pass for it.
      tv.count = 11;
      TrevoDisplayInfo d(2);
      Bytes b = Build(tv);
      EXPECT_EQ(ReadCode(b, d), S_OK) << int(a) << " " << disp;
      EXPECT_EQ(d.NumChannels(), 11u) << int(a) << " " << disp;
    }
  // Lists of versions 1 and 2 have no count: 8 display channels.
  for (WORD f : {1, 2}) {
    Tv tv;
    tv.listVersion = f;
    TrevoDisplayInfo d(3);
    EXPECT_EQ(ReadCode(Build(tv), d), S_OK);
    EXPECT_EQ(d.NumChannels(), 8u);
  }
}

TEST_F(Legacy, RefusedVersionsMarkersAndCounts) {
  // Each case makes one change to a stream that otherwise reads, so the expected code belongs to
  // that change alone.
  auto with = [](auto edit) {
    Tv tv;
    tv.channels = {{3, u"A"}};
    edit(tv);
    return Build(tv);
  };
  struct Case {
    const char *name;
    Bytes bytes;
    HRESULT code;
  } cases[] = {
      {"version 3", with([](Tv &t) { t.version = 3; }), kErrSettingsUnknownVersion},
      {"marker", with([](Tv &t) { t.marker = 0; }), kErrSettingsUnknownVersion},
      {"input version 6", with([](Tv &t) { t.inputs = {{6}}; }), kErrSettingsUnknownVersion},
      {"list version 7", with([](Tv &t) { t.listVersion = 7; }), kErrSettingsNewerVersion},
      {"list version 0", with([](Tv &t) { t.listVersion = 0; }), kErrSettingsNoChannels},
      {"channel version 4", with([](Tv &t) { t.channels[0].version = 4; }),
       kErrSettingsUnknownVersion},
      {"sampling 4", with([](Tv &t) { t.sampling = 4; }), kErrSettingsUnknownVersion},
      {"display 0", with([](Tv &t) { t.display = 0; }), kErrSettingsUnknownVersion},
      {"display 10", with([](Tv &t) { t.display = 10; }), kErrSettingsUnknownVersion},
  };
  for (const Case &c : cases) {
    TrevoDisplayInfo d(1);
    EXPECT_EQ(ReadCode(c.bytes, d), c.code) << c.name;
  }
  // A channel count that does not cancel.
  Bytes b = with([](Tv &) {});
  // Version, marker, the two words of the input count, one word and the list version make 15
  // bytes. This holds only while there are no inputs.
  const size_t countAt = 2 + 1 + 8 + 2 + 2;
  // Flips the lowest bit of the count's negative: -1 becomes -2, and 1 - 2 is no longer 0.
  b[countAt + 4] ^= 1;
  TrevoDisplayInfo d(1);
  EXPECT_EQ(ReadCode(b, d), kErrSettingsBadCount);
  // Cut short within the sampling block.
  Bytes cut = with([](Tv &) {});
  // The count, the display block and its version take 110 bytes, so 114 leaves 63 of the sampling
  // block's 67. This gives an error code, not the false of a cut DisplaySettings stream.
  cut.resize(cut.size() - DisplaySize(9) - 10);
  EXPECT_EQ(ReadCode(cut, d), kErrSettingsUnknownVersion);
}

TEST_F(Legacy, ThroughTheSettingsStorage) {
  TempStorage file;
  TrevoDisplayInfo d(2);
  d.StoreChannelTitle(0, u"Kept");
  // Neither stream nor sub-storage: nothing changes.
  EXPECT_TRUE(LoadDisplaySettings(file.root, d));
  EXPECT_EQ(Text(d.channelTitles[0]), u"Kept");
  EXPECT_EQ(d.NumChannels(), 2u);

  IStorage *tarnivox = nullptr;
  // Opened for exclusive use, so it is released before each load that has to open it again.
  ASSERT_EQ(file.root->CreateStorage(
                u"Tarnivox", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &tarnivox),
            S_OK);
  // The sub-storage without the stream: nothing changes either.
  tarnivox->Release();
  EXPECT_TRUE(LoadDisplaySettings(file.root, d));
  EXPECT_EQ(d.NumChannels(), 2u);

  ASSERT_EQ(file.root->OpenStorage(u"Tarnivox", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                   nullptr, 0, &tarnivox),
            S_OK);
  Tv tv;
  tv.channels = {{2, u"Old", Rgb(0, 0, 0)}};
  file.PutObjectStream(u"TVSettings", Build(tv), tarnivox);
  tarnivox->Release();
  EXPECT_TRUE(LoadDisplaySettings(file.root, d));
  EXPECT_EQ(Text(d.channelTitles[0]), u"Old");
  EXPECT_EQ(d.channelInfos[0].paletteIndex, 17);
  EXPECT_EQ(d.NumChannels(), 5u);

  ASSERT_EQ(file.root->OpenStorage(u"Tarnivox", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                   nullptr, 0, &tarnivox),
            S_OK);
  // Read directly, list version 0 gives kErrSettingsNoChannels; through the storage it arrives as
  // the general display settings error.
  tv.listVersion = 0;
  file.PutObjectStream(u"TVSettings", Build(tv), tarnivox);
  tarnivox->Release();
  try {
    LoadDisplaySettings(file.root, d);
    FAIL();
  } catch (const XZEL &x) {
    EXPECT_EQ(x.GetCode(), kErrDisplaySettingsUnreadable);
  }
}

}  // namespace
