// ATL-style windows: class registration, the message map with its handled flag, the default
// procedure for what the map leaves, and the final-message hook. Also the stock icons.
#include "platform/win/atlwin.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/objects.h"
#include "platform/testing/win_testing.h"
#include "platform/win/stockicon.h"

namespace {

// Logs each message id it is given and answers three user messages itself; FALSE for the rest
// leaves them to the default procedure. The members keep what the tests compare once the window
// has gone through its messages.
class Probe
    : public ATL::CWindowImpl<Probe, ATL::CWindow, ATL::CWinTraits<WS_POPUP, WS_EX_TOOLWINDOW>> {
 public:
  DECLARE_WND_CLASS_EX(u"qv.AtlProbe", CS_DBLCLKS, COLOR_WINDOW + 1)

  explicit Probe(bool *finalSeen = nullptr, bool deleteSelf = false)
      : finalSeen(finalSeen), deleteSelf(deleteSelf) {}

  BOOL ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT &result,
                            DWORD) override {
    // Logged before any decision, so messages left to the default procedure show up as well.
    seen.push_back(msg);
    if (msg == WM_USER) {
      // A nested message sees its own flag; this one's is restored afterwards.
      SetMsgHandled(FALSE);
      // Sent synchronously, so the nested call has run to its end before the flag is read again.
      // The outer flag was set to FALSE first because a fresh message starts with TRUE: only a
      // real restore gives FALSE here.
      SendMessage(WM_USER + 1);
      flagAfterNested = IsMsgHandled();
      result = 7;
      return TRUE;
    }
    if (msg == WM_USER + 1) {
      nestedFlag = IsMsgHandled();
      result = 0;
      return TRUE;
    }
    if (msg == WM_USER + 2) {
      result = static_cast<LRESULT>(wParam) * 2;
      return TRUE;
    }
    return FALSE;
  }
  void OnFinalMessage(HWND hwnd) override {
    finalHandle = hwnd;
    // m_hWnd is read inside the hook to show that it is already cleared by then.
    handleAtFinal = m_hWnd;
    // Written through a pointer to a variable outside the object, and before the delete, since no
    // member may be touched after it.
    if (finalSeen) *finalSeen = true;
    if (deleteSelf) delete this;
  }

  std::vector<UINT> seen;
  bool nestedFlag = false, flagAfterNested = true;
  // These start at the opposite of the expected results, so a hook or nested message that did not
  // run cannot pass for a correct one.
  HWND finalHandle = nullptr, handleAtFinal = reinterpret_cast<HWND>(1);
  bool *finalSeen;
  bool deleteSelf;
};

class AtlWindow : public ::testing::Test {
 protected:
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

TEST_F(AtlWindow, ClassStylesAndTheMessageMap) {
  Probe probe;
  RECT r{10, 20, 110, 70};
  const HWND hwnd = probe.Create(nullptr, &r, u"Probe");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(probe.m_hWnd, hwnd);
  EXPECT_EQ(GetClassLongW(hwnd, GCL_STYLE) & CS_DBLCLKS, static_cast<DWORD>(CS_DBLCLKS));
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) << "the traits' style";
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT w{};
  probe.GetWindowRect(&w);
  EXPECT_EQ(w.left, 10);
  // The rectangle is left, top, right, bottom in screen coordinates, so the 50 pixel high popup
  // ends at 70.
  EXPECT_EQ(w.bottom, 70);
  EXPECT_FALSE(probe.seen.empty()) << "creation messages reach the map";
  // The map doubles wParam: 21 gives 42, which shows that result travels back through SendMessage.
  EXPECT_EQ(probe.SendMessage(WM_USER + 2, 21), 42);
  // Unhandled messages go to the default procedure.
  SetWindowTextW(hwnd, u"Changed");
  WCHAR text[32] = {};
  GetWindowTextW(hwnd, text, 32);
  EXPECT_EQ(std::u16string(text), u"Changed");
  EXPECT_EQ(probe.SendMessage(WM_USER), 7);
  EXPECT_TRUE(probe.nestedFlag) << "each message starts handled";
  EXPECT_FALSE(probe.flagAfterNested) << "the outer message's flag is restored";
  // A second window of the class registers nothing again.
  Probe second;
  EXPECT_NE(second.Create(nullptr, &r), nullptr);
  EXPECT_EQ(probe.Create(nullptr, &r), nullptr) << "one window per object";
}

TEST_F(AtlWindow, FinalMessageAfterTheHandleIsCleared) {
  Probe probe;
  const HWND hwnd = probe.Create(nullptr);
  probe.DestroyWindow();
  EXPECT_EQ(probe.finalHandle, hwnd);
  EXPECT_EQ(probe.handleAtFinal, nullptr);
  EXPECT_EQ(probe.m_hWnd, nullptr);
  // WM_NCDESTROY is the last message the map sees; the final hook comes after it.
  EXPECT_EQ(probe.seen.back(), static_cast<UINT>(WM_NCDESTROY));
  // The object may delete itself in the hook.
  bool finalSeen = false;
  auto *self = new Probe(&finalSeen, true);
  self->Create(nullptr);
  // The close is only queued here. The pump delivers it, the default procedure destroys the window
  // and the hook deletes the object, so self must not be used after the pump.
  self->PostMessage(WM_CLOSE);
  qv::testing::PumpUntilIdle();
  EXPECT_TRUE(finalSeen);
  // Destroying the object destroys its window without calling back into it.
  finalSeen = false;
  auto *owned = new Probe(&finalSeen);
  const HWND ownedWindow = owned->Create(nullptr);
  // finalSeen was reset above, so a call into the half-destroyed object would be noticed.
  delete owned;
  EXPECT_FALSE(IsWindow(ownedWindow));
  EXPECT_FALSE(finalSeen);
}

TEST(StockIcons, SizesOwnershipAndBadArguments) {
  for (UINT flags : {SHGSI_ICON | SHGSI_SMALLICON, SHGSI_ICON}) {
    for (SHSTOCKICONID id : {SIID_ERROR, SIID_WARNING, SIID_INFO}) {
      SHSTOCKICONINFO info{};
      info.cbSize = sizeof info;
      ASSERT_EQ(SHGetStockIconInfo(id, flags, &info), S_OK);
      ASSERT_NE(info.hIcon, nullptr);
      ICONINFO ii{};
      ASSERT_TRUE(GetIconInfo(info.hIcon, &ii));
      BITMAP bm{};
      // An icon without a colour bitmap is measured by its mask. GetIconInfo makes new bitmaps,
      // which the test deletes itself.
      GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
      EXPECT_EQ(bm.bmWidth, flags & SHGSI_SMALLICON ? 16 : 32);
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
      EXPECT_TRUE(DestroyIcon(info.hIcon));
      EXPECT_FALSE(DestroyIcon(info.hIcon)) << "the caller's own icon, gone once destroyed";
    }
  }
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  // Without SHGSI_ICON the call still succeeds and only resets the fields.
  EXPECT_EQ(SHGetStockIconInfo(SIID_ERROR, 0, &info), S_OK);
  EXPECT_EQ(info.hIcon, nullptr) << "no icon asked for";
  EXPECT_EQ(SHGetStockIconInfo(static_cast<SHSTOCKICONID>(3), SHGSI_ICON, &info), E_INVALIDARG);
  // The id is valid from here on, so the wrong size alone, then the null pointer alone, must cause
  // the refusal.
  info.cbSize = 8;
  EXPECT_EQ(SHGetStockIconInfo(SIID_ERROR, SHGSI_ICON, &info), E_INVALIDARG);
  EXPECT_EQ(SHGetStockIconInfo(SIID_ERROR, SHGSI_ICON, nullptr), E_INVALIDARG);
}

}  // namespace
