// Command images from a module with PNG, SVG and BITMAP resources.
#include <memory>

#include "framework/commands/commandoverride.h"
#include "framework/testing/commands_fixtures.h"
#include "platform/base/utf16.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/module.h"

namespace {

using cmdtest::CommandTest;

// 101 PNG 32x32; 102 PNG 24x24 and SVG; 103 BITMAP 8x8; 104 PNG 24x24 and 105 PNG 32x32.
HMODULE Images() {
  // The module is loaded on the first call and is not unloaded here, so the handle serves all
  // tests. A failed load is kept as well, which the assertion in the first test reports.
  static HMODULE module = LoadLibraryW(qv::Utf8ToUtf16(QV_COMMAND_IMAGES).c_str());
  return module;
}

// The -1 defaults stand for no image, so an empty {} in the tables below expects a null result.
struct Size {
  int width = -1, height = -1;
  bool operator==(const Size &) const = default;
};
// Takes ownership of the image and deletes it after measuring, so an image passed in must not be
// used again. Null is allowed and gives the default size.
Size SizeOf(Gdiplus::Image *image) {
  std::unique_ptr<Gdiplus::Image> owned(image);
  if (!image) return {};
  return {int(image->GetWidth()), int(image->GetHeight())};
}

// Resource 102 exists both as PNG and as SVG, and this loader gives the 24x24 PNG. The id 0x10065
// is 0x10000 + 101, so a lookup that cut it to 16 bits would wrongly find the 32x32 image.
TEST(CommandImages, LoadCommandBitmapPrefersPngThenBitmap) {
  ASSERT_NE(Images(), nullptr);
  struct Case {
    DWORD id;
    Size size;
  } cases[] = {
      {101, {32, 32}}, {102, {24, 24}}, {103, {8, 8}},
      {999, {}},       {0, {}},         {0x10065, {}},  // above 16 bits: never a resource name
  };
  for (const Case &c : cases) EXPECT_EQ(SizeOf(LoadCommandBitmap(c.id, Images())), c.size) << c.id;
}

// The SVG of 102 is drawn at the asked size, 16 or 20. Resource 101 has no SVG, so its PNG comes
// back at 32x32 although 16 was asked. The BITMAP of 103 is not used on this route and gives no
// image.
TEST(CommandImages, ToolbarImagesFromSvgAtTheAskedSizeElsePngAtItsOwn) {
  struct Case {
    DWORD id;
    int asked;
    Size size;
  } cases[] = {
      {102, 16, {16, 16}}, {102, 20, {20, 20}}, {101, 16, {32, 32}},
      {103, 16, {}},       {0, 16, {}},         {0x10066, 16, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SizeOf(LoadToolbarBitmap(c.id, Images(), c.asked, c.asked)), c.size) << c.id;
}

TEST_F(CommandTest, CommandsLoadTheirImagesFromTheirModule) {
  IVEKCommandClass *cls = VEK::GetCommandClass();
  ZEL::String path(u"Img|Second");
  CComPtr<IVEKCommand> both;
  // The command is given image id 104. Its first image has the size of 104, and its second the
  // size of 105, the next id.
  ASSERT_EQ(cls->CreateCommandFromResources(0x6601, Images(), 0, path.AsInterface(), 104, nullptr,
                                            nullptr, 0x402, nullptr, nullptr, &both.p),
            S_OK);
  EXPECT_EQ(SizeOf(both->CloneImage(kCommandImage)), (Size{24, 24}));
  EXPECT_EQ(SizeOf(both->CloneImage(kCommandSecondImage)), (Size{32, 32}));
  EXPECT_EQ(SizeOf(VEK::GetCommandToolbarImage(both, kCommandSecondImage, 16, 16)), (Size{32, 32}));
  // Starts as false so that the value has to come from GetInfo. 0xFFFF is VARIANT_TRUE seen as an
  // unsigned word.
  VARIANT_BOOL hasImage = 0;
  both->GetInfo(nullptr, nullptr, nullptr, &hasImage);
  EXPECT_EQ(WORD(hasImage), 0xFFFF);

  // PNG only: its own size whatever is asked; an override hands the command's.
  CComPtr<IVEKCommand> png;
  cls->CreateCommandFromResources(0x80156602, Images(), 0, path.AsInterface(), 101, nullptr,
                                  nullptr, 2, nullptr, nullptr, &png.p);
  EXPECT_EQ(SizeOf(VEK::GetCommandToolbarImage(png, kCommandImage, 16, 16)), (Size{32, 32}));
  CommandOverrideMap map;
  // Any override will do here: it makes Apply put another object in place of the command, and the
  // image must still come through that object.
  map.SetShownInMenus(0x80156602, false, u"", u"");
  IVEKCommand *over = png;
  over->AddRef();
  map.Apply(&over);
  ASSERT_NE(over, png.p);
  EXPECT_EQ(SizeOf(VEK::GetCommandToolbarImage(over, kCommandImage, 16, 16)), (Size{32, 32}));
  over->Release();

  // Image id 0: no image of kind 0.
  CComPtr<IVEKCommand> none;
  cls->CreateCommandFromResources(0x6603, Images(), 0, path.AsInterface(), 0, nullptr, nullptr, 2,
                                  nullptr, nullptr, &none.p);
  EXPECT_EQ(none->CloneImage(kCommandImage), nullptr);
  EXPECT_EQ(VEK::GetCommandToolbarImage(none, kCommandImage, 16, 16), nullptr);
}

}  // namespace
