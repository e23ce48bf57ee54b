// The owner of a dialog when the caller has none: the main window, else the lowest of the
// process's top-level windows, else none.
#include "framework/views/topmostwindow.h"

#include "framework/tests/uiservices_fixtures.h"

namespace {

class DialogParentTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"QvDialogParentProbe";
    RegisterClassExW(&wc);
  }
  void TearDown() override {
    for (HWND w : made) DestroyWindow(w);
  }
  HWND Make(DWORD style, HWND parent = nullptr) {
    HWND w = CreateWindowExW(0, u"QvDialogParentProbe", u"", style, 0, 0, 10, 10, parent, nullptr,
                             nullptr, nullptr);
    made.push_back(w);
    return w;
  }
  std::vector<HWND> made;
};

TEST_F(DialogParentTest, TheMainWindowElseTheLowestTopLevelWindowElseNone) {
  EXPECT_EQ(TopmostWindow().Last(), nullptr);
  EXPECT_EQ(GetDialogParentWindow(), nullptr);

  HWND first = Make(WS_POPUP);
  HWND second = Make(WS_OVERLAPPEDWINDOW);
  Make(WS_CHILD, second);  // children are not listed
  ASSERT_EQ(TopmostWindow().Windows().size(), 2u);
  // The later window lies above the earlier one: the earlier is the lowest.
  EXPECT_EQ(TopmostWindow().Last(), first);
  EXPECT_EQ(GetDialogParentWindow(), first);

  app->mainWindow = second;
  EXPECT_EQ(GetDialogParentWindow(), second);
}

}  // namespace
