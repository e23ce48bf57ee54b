// The copied range's picture: its frame, the reference device, and what it records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "messages/testing/autodoc_stub.h"
#include "platform/com/objbase.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"
#include "platform/ole/ole2.h"
#include "platform/testing/kernel_env.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/tests/recordings.h"

namespace {

using namespace cliptest;
using namespace TrevoLib;
using namespace TrevoLib::ZELRenderer;

constexpr DWORD kPolyline = 4;    // EMR_POLYLINE
constexpr DWORD kTextOut = 84;    // EMR_EXTTEXTOUTW
constexpr DWORD kEndOfFile = 14;  // EMR_EOF

// What a metafile records, in order: its texts and its polylines' points.
struct Recorded {
  std::vector<DWORD> types;
  std::vector<std::u16string> texts;
  std::vector<std::vector<POINT>> lines;
};

int Collect(HDC, HANDLETABLE *, const ENHMETARECORD *record, int, LPARAM data) {
  auto *out = reinterpret_cast<Recorded *>(data);
  out->types.push_back(record->iType);
  const auto *bytes = reinterpret_cast<const BYTE *>(record);
  if (record->iType == kPolyline) {
    DWORD count;
    std::memcpy(&count, bytes + 24, 4);
    std::vector<POINT> points(count);
    std::memcpy(points.data(), bytes + 28, count * sizeof(POINT));
    out->lines.push_back(points);
  } else if (record->iType == kTextOut) {
    DWORD chars, offset;
    std::memcpy(&chars, bytes + 44, 4);
    std::memcpy(&offset, bytes + 48, 4);
    std::u16string text(chars, u'\0');
    std::memcpy(text.data(), bytes + offset, chars * 2);
    out->texts.push_back(text);
  }
  return 1;
}

Recorded Records(HENHMETAFILE picture) {
  Recorded out;
  EnumEnhMetaFile(nullptr, picture, &Collect, &out, nullptr);
  return out;
}

// The default printer of the profile; empty for none.
void SetDevice(const char16_t *device) {
  WritePrivateProfileStringW(u"windows", u"device", *device ? device : nullptr, nullptr);
}

FORMATETC Picture() { return {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF}; }

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, 0);
    WCHAR device[256] = {};
    GetProfileStringW(u"windows", u"device", u"", device, 256);
    m_device = device;
    // Channel 0 a ramp of 0..99, channel 1 constant 5 with a hole at tick 50.
    std::vector<float> hole(100, 5.0f);
    hole[50] = NAN;
    data.Attach(MakeData({{{Ramp(100), hole}}, {{Ramp(10)}}}));
    document = std::make_unique<DataDocument>(data);
  }
  void TearDown() override {
    SetDevice(m_device.c_str());
    CoUninitialize();
  }
  CComPtr<SelectedData> Copy(ULONGLONG start, ULONGLONG end) {
    CComPtr<SelectedData> object;
    ClipboardDataCreator creator;
    EXPECT_EQ(creator.Build(nullptr, document.get(), start, end, nullptr, nullptr, true, false,
                            &object.p),
              S_OK);
    return object;
  }
  HENHMETAFILE Render(SelectedData *object) {
    FORMATETC f = Picture();
    STGMEDIUM m{};
    EXPECT_EQ(object->GetData(&f, &m), S_OK);
    EXPECT_EQ(m.tymed, TYMED_ENHMF);
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    return m.hEnhMetaFile;
  }
  // The profile these tests write lives in folders of their own (ctest runs tests at once).
  qv::testing::ScopedKernelFolders folders;
  std::u16string m_device;
  CComPtr<ZELData::TrevoMemData> data;
  std::unique_ptr<DataDocument> document;
};

TEST_F(PictureTest, TheFrameIs190By130MillimetresWhateverTheReferenceDevice) {
  CComPtr<SelectedData> object = Copy(0, 100);
  ASSERT_TRUE(object);
  // No default printer (the screen), the PDF printer, and a printer that does not exist.
  for (const char16_t *device : {u"", u"PDF,winspool,PDF:", u"Nowhere,winspool,LPT9:"}) {
    SetDevice(device);
    HENHMETAFILE picture = Render(object);
    ASSERT_NE(picture, nullptr) << std::string(device,
                                               device + std::char_traits<char16_t>::length(device));
    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(picture, sizeof header, &header), sizeof header);
    EXPECT_EQ(header.rclFrame.left, 0);
    EXPECT_EQ(header.rclFrame.top, 0);
    EXPECT_EQ(header.rclFrame.right, 19000);
    EXPECT_EQ(header.rclFrame.bottom, 13000);
    DeleteEnhMetaFile(picture);
  }
}

TEST_F(PictureTest, ItRecordsTheTitleChannelTitlesAndOneTraceABandAndIsTheSameEachTime) {
  data->channelNames.SetAt(0, ZEL::String(u"Pressure"));
  data->channelNames.SetAt(1, ZEL::String(u"Flow"));
  CComPtr<SelectedData> object = Copy(0, 100);
  ASSERT_TRUE(object);
  HENHMETAFILE picture = Render(object);
  ASSERT_NE(picture, nullptr);
  const Recorded got = Records(picture);
  ASSERT_FALSE(got.types.empty());
  EXPECT_EQ(got.types.front(), 1u) << "the header";
  EXPECT_EQ(got.types.back(), kEndOfFile);
  ASSERT_EQ(got.texts.size(), 3u);
  EXPECT_NE(got.texts[0].find(u"Window"), std::u16string::npos) << "the title first";
  EXPECT_EQ(got.texts[1], u"Pressure");
  EXPECT_EQ(got.texts[2], u"Flow");

  // Channel 0 is one unbroken line; channel 1's hole breaks its line in two.
  ASSERT_EQ(got.lines.size(), 3u);
  const std::vector<POINT> &ramp = got.lines[0];
  ASSERT_GE(ramp.size(), 2u);
  // The band's top is the displayed top (32000), so a ramp of small values lies just above
  // the band's middle and rises (smaller y) from left to right.
  EXPECT_GE(ramp.front().y, ramp.back().y);
  EXPECT_LT(ramp.front().x, ramp.back().x);
  for (size_t i = 1; i < ramp.size(); ++i) EXPECT_LE(ramp[i - 1].x, ramp[i].x);
  // Both pieces of channel 1 lie in the lower band, below every point of channel 0.
  for (const POINT &p : got.lines[1]) EXPECT_GT(p.y, ramp.front().y);
  for (const POINT &p : got.lines[2]) EXPECT_GT(p.y, ramp.front().y);
  EXPECT_LT(got.lines[1].back().x, got.lines[2].front().x);

  // Drawn again, the picture is byte for byte the same.
  HENHMETAFILE again = Render(object);
  ASSERT_NE(again, nullptr);
  const UINT size = GetEnhMetaFileBits(picture, 0, nullptr);
  ASSERT_EQ(GetEnhMetaFileBits(again, 0, nullptr), size);
  std::vector<BYTE> a(size), b(size);
  GetEnhMetaFileBits(picture, size, a.data());
  GetEnhMetaFileBits(again, size, b.data());
  EXPECT_EQ(a, b);
  DeleteEnhMetaFile(picture);
  DeleteEnhMetaFile(again);
}

TEST_F(PictureTest, ManySamplesAColumnKeepTheirLowestAndHighest) {
  // 100 samples into 60 columns: each column's highest and lowest, never more than two points
  // a column, and the ramp's ends are kept.
  CComPtr<SelectedData> object = Copy(0, 100);
  ASSERT_TRUE(object);
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kPictureFrame, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(TrevoDataAsMetafileRenderer::DrawPicture(dc, RECT{0, 0, 72, 120}, object));
  HENHMETAFILE picture = CloseEnhMetaFile(dc);
  const Recorded got = Records(picture);
  ASSERT_FALSE(got.lines.empty());
  const std::vector<POINT> &ramp = got.lines[0];
  EXPECT_LE(ramp.size(), 2u * 60u);
  EXPECT_EQ(ramp.front().x, 12) << "the traces start after the labels (a sixth)";
  EXPECT_EQ(ramp.back().x, 71);
  size_t perColumn = 1;
  for (size_t i = 1; i < ramp.size(); ++i) {
    perColumn = ramp[i].x == ramp[i - 1].x ? perColumn + 1 : 1;
    EXPECT_LE(perColumn, 2u);
  }
  DeleteEnhMetaFile(picture);
}

TEST_F(PictureTest, ARecordWithoutTheChannelsDataLeavesAGapInItsTrace) {
  // Both records: channel 1 has no data in the second, whose 10 ticks end the span.
  CComPtr<SelectedData> object = Copy(0, ULONGLONG(1) << 32 | 10);
  ASSERT_TRUE(object);
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kPictureFrame, nullptr);
  ASSERT_TRUE(TrevoDataAsMetafileRenderer::DrawPicture(dc, RECT{0, 0, 672, 200}, object));
  HENHMETAFILE picture = CloseEnhMetaFile(dc);
  const Recorded got = Records(picture);
  ASSERT_EQ(got.lines.size(), 3u) << "channel 0 whole, channel 1 in two pieces";
  const LONG end0 = got.lines[0].back().x, end1 = got.lines[2].back().x;
  EXPECT_EQ(end0, 671);
  // 110 ticks over 560 columns: channel 1 stops after its 100th tick.
  EXPECT_LT(end1, 112 + 560 * 100 / 110 + 1);
  EXPECT_GT(end1, 112 + 560 * 99 / 110 - 1);
  DeleteEnhMetaFile(picture);
}

TEST_F(PictureTest, OnlyShownChannelsAreDrawnWithTheirRangeAndTheTextExportsTheSame) {
  // Record 0 only: channel 1 is chosen but the text leaves out what the copy does not show.
  CComPtr<SelectedData> object = Copy(0, 100);
  ASSERT_TRUE(object);
  ZEL::Bitset only0;
  only0.SetBit(0, true);
  object->SetShownChannels(only0);
  HENHMETAFILE picture = Render(object);
  ASSERT_NE(picture, nullptr);
  const Recorded got = Records(picture);
  EXPECT_EQ(got.lines.size(), 1u) << "one band";
  DeleteEnhMetaFile(picture);

  // The range's second record has no data on channel 1: the text offers channel 0 alone and
  // the picture then draws that set.
  CComPtr<SelectedData> second = Copy(ULONGLONG(1) << 32, ULONGLONG(1) << 32 | 3);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->Channels().GetBit(1));
  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  ASSERT_EQ(second->GetData(&text, &m), S_OK);
  ASSERT_NE(m.hGlobal, nullptr);
  const std::u16string rows(static_cast<const char16_t *>(GlobalLock(m.hGlobal)));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  EXPECT_EQ(DataRows(rows), u"0\t0\n0.001\t0.0003125\n0.002\t0.000625\n");
  EXPECT_TRUE(second->DisplayInfo().Shown(0));
  EXPECT_FALSE(second->DisplayInfo().Shown(1));
}

TEST_F(PictureTest, WithoutACopiedRangeThereIsNoPicture) {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &kPictureFrame, nullptr);
  EXPECT_FALSE(TrevoDataAsMetafileRenderer::DrawPicture(dc, RECT{0, 0, 100, 100}, nullptr));
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
  CComPtr<IVEKDataRenderer> renderer(new TrevoDataAsMetafileRenderer(nullptr));
  STGMEDIUM m{};
  EXPECT_EQ(renderer->Render(0, nullptr, &m), S_OK);
  EXPECT_EQ(m.tymed, TYMED_ENHMF);
  EXPECT_EQ(m.hEnhMetaFile, nullptr);
}

}  // namespace
