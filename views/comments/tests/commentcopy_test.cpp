// The copy onto the clipboard: the text with its NUL, an empty copy, and a clipboard another
// window holds open, which keeps what it had.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/memory.h"
#include "platform/testing/win_testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/window.h"
#include "views/comments/commentcopy.h"

namespace {

using comments::ClipboardCopy;
using comments::PutTextOnClipboard;

// The clipboard's Unicode text and the size of its block in characters.
std::pair<std::u16string, size_t> ClipboardText() {
  // Stays {u"", 0} when the clipboard cannot be opened or holds no Unicode text. That differs from
  // an empty copy, which gives {u"", 1}.
  std::pair<std::u16string, size_t> result;
  if (!OpenClipboard(nullptr)) return result;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const auto *chars = static_cast<const char16_t *>(GlobalLock(data));
    // GlobalSize counts bytes, so the division gives characters with the NUL included. The tests
    // compare this number exactly: a block with spare room after the NUL would fail.
    result.second = GlobalSize(data) / sizeof(char16_t);
    if (chars) result.first.assign(chars, std::char_traits<char16_t>::length(chars));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return result;
}

class CommentCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetClipboard();
    // A static, so the class is registered once for the process. RegisterClassW fails for a name
    // that already exists, and the second test's SetUp would then stop at the assertion.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"QvCommentCopy";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    owner = CreateWindowExW(0, u"QvCommentCopy", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
  }
  void TearDown() override {
    qv::win::ResetClipboard();
    qv::testing::ResetWindowSystem();
  }
  HWND owner = nullptr;
};

TEST_F(CommentCopy, TheTextGoesOnTheClipboardWithItsNul) {
  const std::u16string text = u"*\t7\t24/08/2015\tEyes closed\r\n1\t8\t\u00b5V\r\n";
  EXPECT_EQ(PutTextOnClipboard(owner, text), ClipboardCopy::Copied);
  EXPECT_EQ(ClipboardText(), (std::pair<std::u16string, size_t>{text, text.size() + 1}));
  EXPECT_EQ(GetClipboardOwner(), owner);
  // No selected row: only the terminating NUL.
  EXPECT_EQ(PutTextOnClipboard(owner, u""), ClipboardCopy::Copied);
  EXPECT_EQ(ClipboardText(), (std::pair<std::u16string, size_t>{u"", 1}));
}

TEST_F(CommentCopy, AClipboardHeldOpenKeepsWhatItHad) {
  ASSERT_EQ(PutTextOnClipboard(owner, u"before"), ClipboardCopy::Copied);
  HWND other = CreateWindowExW(0, u"QvCommentCopy", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  // Only one window can have the clipboard open. While this one holds it, the copy for owner
  // cannot open it and must report that without emptying anything.
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(PutTextOnClipboard(owner, u"after"), ClipboardCopy::NotOpened);
  CloseClipboard();
  // Read only after CloseClipboard: ClipboardText opens the clipboard itself and would return an
  // empty text while the other window held it.
  EXPECT_EQ(ClipboardText().first, u"before");
}

}  // namespace
