/*
 * Drives the tray's headless icon list through Shell_NotifyIconW and TrayNotify. Each test makes a
 * window, fills a notification record for it, then checks the copy that TrayIcons returns or the
 * message that lands in the window's queue. The list is shared by the whole process, so the
 * fixture empties it after each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

class TrayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qv::win::ResetTray();
    qv::testing::ResetWindowSystem();
  }
};

HWND MakeWindow() {
  // Registering a class name that exists fails, so only the first call registers it.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"QvTrayOwner");
    RegisterClassW(&wc);
    registered = true;
  }
  HWND h = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"QvTrayOwner"), nullptr, WS_POPUP, 0, 0,
                           10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(h, nullptr);
  return h;
}

// All records start with id 3. An icon is identified by window and id together, so two records for
// one window address the same icon until uID is changed.
NOTIFYICONDATAW Record(HWND h, UINT flags) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = h;
  d.uID = 3;
  d.uFlags = flags;
  d.uCallbackMessage = WM_APP + 1;
  return d;
}

TEST_F(TrayTest, IconsAreAddedModifiedAndDeletedOnce) {
  HWND h = MakeWindow();
  NOTIFYICONDATAW d = Record(h, NIF_MESSAGE | NIF_TIP);
  qv::win::CopyNotifyText(d.szTip, u"tip");
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));  // not there yet
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));  // already there
  ASSERT_EQ(qv::win::TrayIcons().size(), 1u);
  EXPECT_EQ(qv::win::TrayIcons()[0].tip, u"tip");
  // A modification changes only what its flags name.
  NOTIFYICONDATAW info = Record(h, NIF_INFO);
  qv::win::CopyNotifyText(info.szInfo, u"text");
  info.dwInfoFlags = NIIF_WARNING;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &info));
  auto r = qv::win::TrayIcons()[0];
  EXPECT_EQ(r.tip, u"tip");
  EXPECT_EQ(r.balloonText, u"text");
  EXPECT_EQ(r.balloonTitle, u"");
  EXPECT_EQ(r.balloonFlags, NIIF_WARNING);
  // The add carried no NIF_INFO, so this modification is the first one counted.
  EXPECT_EQ(r.balloonSerial, 1u);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
  EXPECT_TRUE(qv::win::TrayIcons().empty());
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
  NOTIFYICONDATAW orphan = Record(nullptr, NIF_TIP);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &orphan));  // an icon needs its window
}

TEST_F(TrayTest, TextsAreCutToTheirArrays) {
  HWND h = MakeWindow();
  NOTIFYICONDATAW d = Record(h, NIF_TIP | NIF_INFO);
  std::u16string longText(400, u'x');
  qv::win::CopyNotifyText(d.szTip, longText);
  qv::win::CopyNotifyText(d.szInfo, longText);
  // Arrays without a terminating null are read to their end, less the null's place.
  for (auto &c : d.szInfoTitle) c = u'y';
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  auto r = qv::win::TrayIcons()[0];
  // szTip has 128 units and szInfo 256; one of each is kept for the null.
  EXPECT_EQ(r.tip.size(), 127u);
  EXPECT_EQ(r.balloonText.size(), 255u);
  EXPECT_EQ(r.balloonTitle, std::u16string(63, u'y'));
  // A cut never splits a surrogate pair.
  std::u16string pairs;
  for (int i = 0; i < 100; ++i) pairs += u"\U0001F600";
  qv::win::CopyNotifyText(d.szTip, pairs);
  // The 100 characters are 200 units. A cut at 127 would end on the first half of a pair, so it
  // steps back to 126, which is 63 whole pairs.
  EXPECT_EQ(std::char_traits<char16_t>::length(reinterpret_cast<char16_t *>(d.szTip)), 126u);
}

TEST_F(TrayTest, TheTraysEventsArePostedAsTheCallback) {
  HWND h = MakeWindow();
  NOTIFYICONDATAW d = Record(h, NIF_MESSAGE);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  EXPECT_TRUE(qv::win::TrayNotify(h, 3, NIN_BALLOONUSERCLICK));
  EXPECT_FALSE(qv::win::TrayNotify(h, 4, WM_LBUTTONUP));  // no such icon
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, h, WM_APP + 1, WM_APP + 1, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(m.lParam, static_cast<LPARAM>(NIN_BALLOONUSERCLICK));
  // Without a callback message nothing is posted.
  NOTIFYICONDATAW quiet = Record(h, 0);
  // A new id makes this a second icon of the same window. With no NIF_MESSAGE flag its
  // uCallbackMessage is ignored.
  quiet.uID = 5;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &quiet));
  EXPECT_FALSE(qv::win::TrayNotify(h, 5, WM_LBUTTONUP));
}

}  // namespace
