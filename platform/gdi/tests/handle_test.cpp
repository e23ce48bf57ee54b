#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"

namespace {

struct Kind {
  const char *name;
  DWORD type;
  std::function<HGDIOBJ()> make;
};

const std::vector<Kind> &Kinds() {
  static const std::vector<Kind> kinds = {
      {"pen", OBJ_PEN, [] { return CreatePen(PS_SOLID, 1, RGB(1, 2, 3)); }},
      {"brush", OBJ_BRUSH, [] { return CreateSolidBrush(RGB(4, 5, 6)); }},
      {"font", OBJ_FONT,
       [] { return CreateFontW(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Sans"); }},
      {"bitmap", OBJ_BITMAP, [] { return CreateBitmap(4, 4, 1, 32, nullptr); }},
      {"region", OBJ_REGION, [] { return CreateRectRgn(0, 0, 3, 3); }},
  };
  return kinds;
}

bool LooksLikeHandle(HGDIOBJ h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (!h || h == HGDI_ERROR || v <= 0xFFFF) return false;  // clip results, system-colour brushes
  for (int i = 0; i <= STOCK_LAST; ++i)
    if (h == GetStockObject(i)) return false;
  return true;
}

// A deleted object's handle is refused everywhere, also once a new object holds its slot.
TEST(Handles, StaleHandleIsRefusedAfterItsSlotIsReused) {
  size_t before = qv::gdi::LiveObjectCount();
  HDC dc = CreateCompatibleDC(nullptr);
  for (const Kind &k : Kinds()) {
    SCOPED_TRACE(k.name);
    HGDIOBJ old = k.make();
    ASSERT_TRUE(LooksLikeHandle(old));
    ASSERT_TRUE(DeleteObject(old));
    HGDIOBJ fresh = k.make();
    ASSERT_TRUE(LooksLikeHandle(fresh));
    EXPECT_EQ(qv::gdi::HandleSlot(fresh), qv::gdi::HandleSlot(old));
    EXPECT_NE(fresh, old);

    EXPECT_EQ(GetObjectType(old), 0u);
    char buf[sizeof(DIBSECTION) + sizeof(LOGFONTW)];
    EXPECT_EQ(GetObjectW(old, sizeof buf, buf), 0);
    EXPECT_EQ(GetObjectW(old, 0, nullptr), 0);
    EXPECT_EQ(SelectObject(dc, old), nullptr);
    EXPECT_FALSE(DeleteObject(old));
    EXPECT_FALSE(UnrealizeObject(old));

    EXPECT_EQ(GetObjectType(fresh), k.type);  // the new object is untouched
    EXPECT_TRUE(DeleteObject(fresh));
    EXPECT_FALSE(DeleteObject(fresh));
  }

  // Calls that take objects as parameters refuse them too.
  HBRUSH brush = CreateSolidBrush(RGB(7, 7, 7));
  HRGN rgn = CreateRectRgn(0, 0, 2, 2);
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
  DeleteObject(brush);
  DeleteObject(rgn);
  DeleteObject(bm);
  HBRUSH brush2 = CreateSolidBrush(RGB(8, 8, 8));
  HRGN rgn2 = CreateRectRgn(0, 0, 2, 2);
  HBITMAP bm2 = CreateBitmap(2, 2, 1, 32, nullptr);
  RECT r{0, 0, 1, 1};
  EXPECT_FALSE(FillRect(dc, &r, brush));
  EXPECT_FALSE(FillRgn(dc, rgn, brush2));
  EXPECT_EQ(GetRgnBox(rgn, &r), ERROR);
  EXPECT_EQ(CombineRgn(rgn, rgn2, nullptr, RGN_COPY), ERROR);
  EXPECT_EQ(CreatePatternBrush(bm), nullptr);
  EXPECT_EQ(GetBitmapBits(bm, 0, nullptr), 0);
  DeleteObject(brush2);
  DeleteObject(rgn2);
  DeleteObject(bm2);

  // A DC's handle goes the same way.
  ASSERT_TRUE(DeleteDC(dc));
  HDC dc2 = CreateCompatibleDC(nullptr);
  EXPECT_EQ(qv::gdi::HandleSlot(dc2), qv::gdi::HandleSlot(dc));
  EXPECT_EQ(GetObjectType(dc), 0u);
  EXPECT_EQ(GetObjectType(dc2), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_TRUE(DeleteDC(dc2));
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

// An object deleted while selected keeps its handle until it is deselected; then the handle is
// stale like any other.
TEST(Handles, DeferredDeleteEndsInAStaleHandle) {
  size_t before = qv::gdi::LiveObjectCount();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
  HGDIOBJ oldBm = SelectObject(dc, bm);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  SaveDC(dc);  // the saved state references the pen too
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 2, 0);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(200, 0, 0));
  SelectObject(dc, oldPen);
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));  // still in the saved state
  RestoreDC(dc, -1);
  SelectObject(dc, oldPen);
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(SelectObject(dc, pen), nullptr);
  EXPECT_EQ(SelectObject(dc, oldBm), bm);
  EXPECT_EQ(GetObjectType(bm), 0u);
  EXPECT_FALSE(DeleteObject(bm));
  DeleteDC(dc);
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

// Two threads create, select, draw and delete in a loop; each also uses, and deletes, the
// other's objects while the other works with them, and keeps the other's handles from the round
// before (deleted by then, their slots likely reused), which must be refused.
TEST(Handles, TwoThreadsShareAndDeleteObjects) {
  constexpr int kRounds = 300;
  size_t before = qv::gdi::LiveObjectCount();

  struct Published {
    std::atomic<HGDIOBJ> pen{nullptr}, brush{nullptr}, font{nullptr}, bitmap{nullptr},
        region{nullptr};
  };
  Published pub[2];
  // Successful DeleteObject calls on each round's pen and region of each thread: one each.
  std::vector<std::atomic<int>> penDeletes(2 * kRounds), rgnDeletes(2 * kRounds);
  std::barrier sync(2);
  std::atomic<int> failures{0};
  auto fail = [&] { failures.fetch_add(1, std::memory_order_relaxed); };

  auto worker = [&](int me) {
    const int other = 1 - me;
    const COLORREF penColor = RGB(10 + me, 0, 0), brushColor = RGB(0, 20 + me, 0);
    HGDIOBJ prevOther[5] = {};
    for (int round = 0; round < kRounds; ++round) {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
      HPEN pen = CreatePen(PS_SOLID, 1, penColor);
      HBRUSH brush = CreateSolidBrush(brushColor);
      HFONT font = CreateFontW(-10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Sans");
      HRGN rgn = CreateRectRgn(0, 0, 4, 4);
      HGDIOBJ oldBm = SelectObject(dc, bm);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      HGDIOBJ oldFont = SelectObject(dc, font);
      if (!oldBm || !oldPen || !oldBrush || !oldFont) fail();
      pub[me].pen = pen;
      pub[me].brush = brush;
      pub[me].font = font;
      pub[me].bitmap = bm;
      pub[me].region = rgn;
      sync.arrive_and_wait();

      // Own drawing: the pen may be deleted by the other thread, but stays usable while selected.
      RECT all{0, 0, 8, 8};
      if (!FillRect(dc, &all, brush) || GetPixel(dc, 5, 5) != brushColor) fail();
      MoveToEx(dc, 0, 7, nullptr);
      if (!LineTo(dc, 8, 7) || GetPixel(dc, 3, 7) != penColor) fail();
      Rectangle(dc, 1, 1, 6, 6);
      TextOutW(dc, 0, 0, u"ab", 2);
      FillRgn(dc, rgn, brush);  // false once the other deleted the region

      // The other's objects of this round: live or deleted meanwhile, never another object.
      HGDIOBJ theirs[5] = {pub[other].pen.load(), pub[other].brush.load(), pub[other].font.load(),
                           pub[other].bitmap.load(), pub[other].region.load()};
      const DWORD types[5] = {OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION};
      for (int i = 0; i < 5; ++i) {
        DWORD t = GetObjectType(theirs[i]);
        if (t != 0 && t != types[i]) fail();
      }
      LOGPEN lp{};
      if (GetObjectW(theirs[0], sizeof lp, &lp) && lp.lopnColor != RGB(10 + other, 0, 0)) fail();
      HDC scratch = CreateCompatibleDC(nullptr);  // draws into their bitmap if it gets it
      for (int i : {3, 0, 1, 2}) {
        HGDIOBJ prev = SelectObject(scratch, theirs[i]);
        if (!prev) continue;
        Rectangle(scratch, 2, 2, 5, 5);
        TextOutW(scratch, 0, 0, u"c", 1);
        if (i != 3 && SelectObject(scratch, prev) != theirs[i]) fail();
      }
      if (!DeleteDC(scratch)) fail();  // lets go of their bitmap
      RECT box;
      GetRgnBox(static_cast<HRGN>(theirs[4]), &box);
      penDeletes[2 * round + other] += DeleteObject(theirs[0]);
      rgnDeletes[2 * round + other] += DeleteObject(theirs[4]);

      // The other's objects of the round before are gone everywhere.
      for (int i = 0; i < 5 && round > 0; ++i) {
        if (GetObjectType(prevOther[i]) != 0 || SelectObject(dc, prevOther[i]) != nullptr ||
            GetObjectW(prevOther[i], sizeof lp, &lp) != 0 || DeleteObject(prevOther[i]))
          fail();
      }
      std::copy(std::begin(theirs), std::end(theirs), prevOther);

      SelectObject(dc, oldFont);
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBm);
      penDeletes[2 * round + me] += DeleteObject(pen);
      rgnDeletes[2 * round + me] += DeleteObject(rgn);
      if (!DeleteObject(brush) || !DeleteObject(font)) fail();
      DeleteObject(bm);  // the other may hold it selected: then it goes when deselected there
      if (!DeleteDC(dc)) fail();
      sync.arrive_and_wait();  // both rounds' objects are gone before the next round
    }
  };
  {
    // The font libraries under the text calls set themselves up on first use, with atomics
    // the thread checker cannot see; that happens here, before the threads.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Sans");
    HGDIOBJ old = SelectObject(dc, font);
    TextOutW(dc, 0, 0, u"abc", 3);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  std::thread a(worker, 0), b(worker, 1);
  a.join();
  b.join();

  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < 2 * kRounds; ++i) {
    EXPECT_EQ(penDeletes[i].load(), 1) << "pen " << i;
    EXPECT_EQ(rgnDeletes[i].load(), 1) << "region " << i;
  }
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

// A thread keeps a pin on the DC it drew on last; deleting that DC on the same thread still
// frees it at once (its slot is the next one handed out), and its handle is refused after.
TEST(Handles, DeletedDrawingDCGoesAtOnce) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = qv::gdi::NewDib32(8, 8, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  MoveToEx(dc, 1, 0, nullptr);
  EXPECT_TRUE(LineTo(dc, 1, 8));
  EXPECT_EQ(GetPixel(dc, 1, 7), RGB(0, 0, 0));
  SelectObject(dc, old);
  const uint32_t slot = qv::gdi::HandleSlot(dc);
  ASSERT_TRUE(DeleteDC(dc));
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_EQ(qv::gdi::HandleSlot(pen), slot);
  EXPECT_FALSE(MoveToEx(dc, 0, 0, nullptr));
  EXPECT_FALSE(LineTo(dc, 2, 2));
  EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN));
  DeleteObject(pen);
  DeleteObject(bm);
}

// One thread draws bars with MoveToEx and LineTo while the other churns the table (its own DC
// and pens, whose slots the drawer's old handles then name), deletes the drawer's pen while it is
// selected (it stays usable) or deletes the drawer's DC itself (later calls on it fail). A DC
// deleted elsewhere lets go of its objects at once, so in those rounds the pen stays the drawer's.
TEST(Handles, BarsWhileAnotherThreadDeletes) {
  constexpr int kRounds = 200, kBars = 3000, kSize = 64;
  size_t before = qv::gdi::LiveObjectCount();
  std::atomic<HDC> theirDC{nullptr};
  std::atomic<HPEN> theirPen{nullptr};
  std::barrier sync(2);
  std::atomic<int> failures{0};
  auto fail = [&] { failures.fetch_add(1, std::memory_order_relaxed); };

  std::thread drawer([&] {
    HDC prev = nullptr;
    for (int round = 0; round < kRounds; ++round) {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bm = qv::gdi::NewDib32(kSize, kSize, nullptr);
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, round % 256));
      HGDIOBJ oldBm = SelectObject(dc, bm), oldPen = SelectObject(dc, pen);
      theirDC = dc;
      theirPen = pen;
      sync.arrive_and_wait();
      bool refused = false;
      for (int i = 0; i < kBars; ++i) {
        const int x = i % kSize;
        const bool ok = MoveToEx(dc, x, i % 7, nullptr) && LineTo(dc, x, kSize - i % 5);
        if (refused && ok) fail();  // a deleted DC stays refused
        refused = refused || !ok;
        if (prev && (MoveToEx(prev, 0, 0, nullptr) || LineTo(prev, 1, 1))) fail();
      }
      sync.arrive_and_wait();  // the other is done with this round's handles
      const bool dcDeleted = round % 2 == 1;
      if (dcDeleted) {
        if (MoveToEx(dc, 0, 0, nullptr) || LineTo(dc, 1, 1) || DeleteDC(dc)) fail();
        if (!DeleteObject(pen)) fail();
      } else {
        if (refused || GetPixel(dc, 3, kSize - 8) != RGB(200, 0, round % 256)) fail();
        SelectObject(dc, oldPen);  // frees the pen the other deleted
        SelectObject(dc, oldBm);
        if (GetObjectType(pen) != 0 || !DeleteDC(dc)) fail();
      }
      if (!DeleteObject(bm)) fail();
      prev = dc;
    }
  });
  std::thread other([&] {
    HDC mine = CreateCompatibleDC(nullptr);
    for (int round = 0; round < kRounds; ++round) {
      sync.arrive_and_wait();
      HDC dc = theirDC;
      for (int i = 0; i < 20; ++i) {
        HPEN p = CreatePen(PS_SOLID, 1, RGB(i, 0, 0));
        HGDIOBJ old = SelectObject(mine, p);
        LineTo(mine, i, i);
        SelectObject(mine, old);
        if (!DeleteObject(p)) fail();
        if (i == 10 && !(round % 2 == 1 ? DeleteDC(dc) : DeleteObject(theirPen.load()))) fail();
      }
      sync.arrive_and_wait();
    }
    DeleteDC(mine);
  });
  drawer.join();
  other.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(qv::gdi::LiveObjectCount(), before);
}

}  // namespace
