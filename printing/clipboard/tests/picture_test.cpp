// The copied range's picture: its frame, the reference device, the printout page it records,
// and its playback against a reference image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "messages/testing/autodoc_stub.h"
#include "platform/com/objbase.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"
#include "platform/ole/ole2.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/kernel_env.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/tests/recordings.h"

namespace {

using namespace cliptest;
using namespace TrevoLib;
using namespace TrevoLib::ZELRenderer;

constexpr DWORD kTextOut = 84;    // EMR_EXTTEXTOUTW
constexpr DWORD kEndOfFile = 14;  // EMR_EOF

// What a metafile records, in order: its record types and its texts.
struct Recorded {
  std::vector<DWORD> types;
  std::vector<std::u16string> texts;
};

int Collect(HDC, HANDLETABLE *, const ENHMETARECORD *record, int, LPARAM data) {
  auto *out = reinterpret_cast<Recorded *>(data);
  out->types.push_back(record->iType);
  const auto *bytes = reinterpret_cast<const BYTE *>(record);
  if (record->iType == kTextOut) {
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

// The canvas against the reference image of the name, each pixel matched within one pixel.
std::string CompareWithReference(const qv::testing::GdiCanvas &canvas, const std::string &name) {
  return qv::testing::CompareCanvasWithReference(
      canvas, std::string(QV_PRINTING_clipboard_DATA) + "/" + name + ".png", "qv-printing-" + name,
      1);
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
    data->channelNames.SetAt(0, ZEL::String(u"Pressure"));
    data->channelNames.SetAt(1, ZEL::String(u"Flow"));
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

TEST_F(PictureTest, ThePageOfTheSpanWithTitleChannelTitlesScalesAndTimeIsTheSameEachTime) {
  SetDevice(u"");
  CComPtr<SelectedData> object = Copy(0, 100);
  ASSERT_TRUE(object);
  HENHMETAFILE picture = Render(object);
  ASSERT_NE(picture, nullptr);
  const Recorded got = Records(picture);
  ASSERT_FALSE(got.types.empty());
  EXPECT_EQ(got.types.front(), 1u) << "the header";
  EXPECT_EQ(got.types.back(), kEndOfFile);
  ASSERT_FALSE(got.texts.empty());
  EXPECT_NE(got.texts[0].find(u"Window"), std::u16string::npos) << "the title first";
  auto has = [&](const std::u16string &text) {
    return std::find(got.texts.begin(), got.texts.end(), text) != got.texts.end();
  };
  // Each band's title with its unit, its amplitude scale, and the time scale below.
  EXPECT_TRUE(has(u"Pressure (V)"));
  EXPECT_TRUE(has(u"Flow (V)"));
  EXPECT_EQ(std::count(got.texts.begin(), got.texts.end(), u"-10"), 2);
  EXPECT_TRUE(has(u"0.09")) << "the time scale's last label";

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

// The picture of two records (a hole in channel 1, which the second record lacks) played back
// at the frame's size in screen pixels against its reference image. QV_UPDATE_REFERENCES=1
// writes the reference instead (check it by eye).
TEST_F(PictureTest, PlayedBackItMatchesItsReferenceImage) {
  std::vector<float> wave(100), saw(100);
  for (size_t i = 0; i < wave.size(); ++i) {
    wave[i] = float(20000.0 * std::sin(double(i) * 2.0 * M_PI / 50.0));
    saw[i] = float(int(i % 25) * 1000 - 12000);
  }
  saw[50] = NAN;
  data.Attach(MakeData({{{wave, saw}}, {{Ramp(10, 8000.0f)}}}));
  data->channelNames.SetAt(0, ZEL::String(u"Pressure"));
  data->channelNames.SetAt(1, ZEL::String(u"Flow"));
  document = std::make_unique<DataDocument>(data);
  SetDevice(u"");
  CComPtr<SelectedData> object = Copy(0, ULONGLONG(1) << 32 | 10);
  ASSERT_TRUE(object);
  HENHMETAFILE picture = Render(object);
  ASSERT_NE(picture, nullptr);
  // The frame in the reference device's pixels.
  ENHMETAHEADER header{};
  ASSERT_EQ(GetEnhMetaFileHeader(picture, sizeof header, &header), sizeof header);
  ASSERT_GT(header.szlMillimeters.cx, 0);
  ASSERT_GT(header.szlMillimeters.cy, 0);
  const int w = int(header.szlDevice.cx * 190.0 / header.szlMillimeters.cx);
  const int h = int(header.szlDevice.cy * 130.0 / header.szlMillimeters.cy);
  qv::testing::GdiCanvas canvas(w, h);
  const RECT target{0, 0, w, h};
  ASSERT_TRUE(PlayEnhMetaFile(canvas.dc(), picture, &target));
  DeleteEnhMetaFile(picture);
  EXPECT_EQ(CompareWithReference(canvas, "picture"), "");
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
  EXPECT_NE(std::find(got.texts.begin(), got.texts.end(), u"Pressure (V)"), got.texts.end());
  EXPECT_EQ(std::count(got.texts.begin(), got.texts.end(), u"-10"), 1) << "one band";
  EXPECT_EQ(std::find(got.texts.begin(), got.texts.end(), u"Flow (V)"), got.texts.end());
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
