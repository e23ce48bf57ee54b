// Owner links: who destroys the window, and a window going first.
#include <gtest/gtest.h>

#include "config/ownerlink.h"
#include "platform/win/win.h"

namespace {

// A top-level window that tells its owner at WM_DESTROY and deletes itself afterwards.
class Owned : public OwnedBase {
 public:
  Owned() {
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = u"OwnerLinkTestWindow";
      return RegisterClassW(&wc);
    }();
    (void)atom;
    hwnd = CreateWindowExW(0, u"OwnerLinkTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                           nullptr, nullptr, nullptr, this);
  }
  HWND OwnedWindow() const override { return hwnd; }
  HWND hwnd = nullptr;

 private:
  static LRESULT Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(
          w, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lp)->lpCreateParams));
    auto *self = reinterpret_cast<Owned *>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (msg == WM_DESTROY && self) self->TellOwnerGone();
    if (msg == WM_NCDESTROY && self) delete self;
    return DefWindowProcW(w, msg, wp, lp);
  }
};

TEST(OwnerLink, AssignReleaseAndTheWindowGoingFirst) {
  {  // Assigning to a sole owner closes the old window.
    OwnerLinkHandle link;
    auto *first = new Owned;
    const HWND old = first->hwnd;
    link.Assign(first);
    link.Assign(new Owned);
    EXPECT_FALSE(IsWindow(old));
    EXPECT_TRUE(IsWindow(link.Window()));
  }
  {  // Releasing one of two copies keeps the window; the last closes it.
    HWND window = nullptr;
    {
      OwnerLinkHandle link;
      link.Assign(new Owned);
      window = link.Window();
      {
        OwnerLinkHandle copy = link;
        EXPECT_EQ(copy.Rep()->owners, 2);
        EXPECT_EQ(copy.Rep()->references, 2);
      }
      EXPECT_TRUE(IsWindow(window));
      EXPECT_EQ(link.Rep()->owners, 1);
    }
    EXPECT_FALSE(IsWindow(window));
  }
  {  // A shared handle given a new window leaves the old one to the other copy.
    OwnerLinkHandle link;
    link.Assign(new Owned);
    const HWND shared = link.Window();
    OwnerLinkHandle copy = link;
    copy.Assign(new Owned);
    EXPECT_TRUE(IsWindow(shared));
    EXPECT_EQ(link.Window(), shared);
    EXPECT_NE(copy.Window(), shared);
    EXPECT_EQ(copy.Rep()->owners, 1);
  }
  {  // The window going first empties the link; releases destroy nothing.
    OwnerLinkHandle link;
    link.Assign(new Owned);
    OwnerLinkHandle copy = link;
    DestroyWindow(link.Window());
    EXPECT_EQ(link.Get(), nullptr);
    EXPECT_EQ(copy.Window(), nullptr);
  }
}

}  // namespace
