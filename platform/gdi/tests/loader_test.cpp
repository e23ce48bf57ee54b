/*
 * Loads bitmaps and icons from resources, a file and the system set, then checks their size and
 * pixels. A bitmap is selected into a memory DC and read with GetPixel; an icon is drawn onto a
 * GdiCanvas. Selected bitmaps are put back before DeleteObject, since deleting a selected object
 * is deferred.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/sysbitmaps.h"
#include "platform/resources/resources.h"
#include "platform/testing/gdi_canvas.h"

using qv::testing::GdiCanvas;

namespace {

TEST(Loaders, BitmapsFromResourcesAndFiles) {
  HBITMAP bm = LoadBitmapW(nullptr, MAKEINTRESOURCEW(101));
  ASSERT_NE(bm, nullptr);
  BITMAP b;
  GetObjectW(bm, sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 3);
  EXPECT_EQ(b.bmHeight, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));  // bottom row, stored first
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(128, 128, 128));
  SelectObject(dc, old);
  DeleteObject(bm);
  std::u16string file = qv::Utf8ToUtf16(std::string(QV_GDI_TEST_DATA) + "/tiny.bmp");
  // LR_CREATEDIBSECTION is what lets GetObjectW fill a whole DIBSECTION below; a plain bitmap
  // would fill only a BITMAP and return the smaller size.
  HANDLE h = LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  ASSERT_NE(h, nullptr);
  DIBSECTION ds;
  EXPECT_EQ(GetObjectW(h, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBmih.biBitCount, 24);
  DeleteObject(h);
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(LoadImageW(nullptr, u"/no/such/file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  DeleteDC(dc);
}

TEST(Loaders, SystemCheckBoxTable) {
  HBITMAP bm = LoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECKBOXES));
  ASSERT_NE(bm, nullptr);
  BITMAP b;
  GetObjectW(bm, sizeof b, &b);
  // Four columns by three rows of 13-pixel cells, 52 x 39 in all.
  EXPECT_EQ(b.bmWidth, 4 * 13);
  EXPECT_EQ(b.bmHeight, 3 * 13);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // Unchecked and checked boxes differ only by the tick in the middle.
  EXPECT_EQ(GetPixel(dc, 6, 7), RGB(255, 255, 255));
  // Cells are 13 pixels apart, so x = 19 is the same spot in the second cell as x = 6 in the
  // first.
  EXPECT_EQ(GetPixel(dc, 13 + 6, 7), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetPixel(dc, 13, 0));
  EXPECT_EQ(GetPixel(dc, 2 * 13 + 1, 1), RGB(192, 192, 192));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST(Loaders, IconsPickTheNearestSize) {
  auto grp = qv::res::LoadIconGroup(nullptr, MAKEINTRESOURCEW(201));
  ASSERT_TRUE(grp.has_value());
  ASSERT_EQ(grp->size(), 2u);
  EXPECT_EQ((*grp)[0].width, 16);
  EXPECT_GT((*grp)[0].bits.size(), 40u) << (*grp)[0].id;
  // Loaded without LR_SHARED, so this icon belongs to the test and is destroyed below.
  HICON small = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(201), IMAGE_ICON, 16, 16, 0));
  HICON large = LoadIconW(nullptr, MAKEINTRESOURCEW(201));  // default size, shared
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(201)), large);
  ICONINFO ii;
  GetIconInfo(small, &ii);
  BITMAP b;
  GetObjectW(ii.hbmColor, sizeof b, &b);
  EXPECT_EQ(b.bmWidth, 16);
  // GetIconInfo hands out new bitmaps that the caller must delete.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  GdiCanvas c(32, 32);
  DrawIconEx(c.dc(), 0, 0, large, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(31, 31), RGB(0, 0, 255));  // the 32-pixel image is blue
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size: this covers only 16 x
  // 16, so (20, 20) keeps the blue of the large icon.
  DrawIconEx(c.dc(), 0, 0, small, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(c.At(20, 20), RGB(0, 0, 255));
  DestroyIcon(small);
  EXPECT_TRUE(DestroyIcon(large));  // shared: stays usable
  HICON std = LoadIconW(nullptr, MAKEINTRESOURCEW(qv::gdi::kIdiExclamation));
  ASSERT_NE(std, nullptr);
  DrawIconEx(c.dc(), 0, 0, std, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(16, 3), RGB(230, 180, 0));
}

}  // namespace
