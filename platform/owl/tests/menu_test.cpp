#include <gtest/gtest.h>

#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

std::vector<tstring> TopLevel(const TMenu &m) {
  std::vector<tstring> v;
  for (int i = 0; i < m.GetMenuItemCount(); ++i)
    v.push_back(m.GetMenuString(static_cast<uint>(i), MF_BYPOSITION));
  return v;
}

TEST(Menu, DescriptorsSplitGroupsAtSeparatorsAndMerge) {
  TModule exe(u"exe", static_cast<HINSTANCE>(nullptr), false);
  TMenuDescr frame(u"FRAMEMENU", &exe);
  EXPECT_EQ(frame.GetGroupCount(TMenuDescr::FileGroup), 1);
  EXPECT_EQ(frame.GetGroupCount(TMenuDescr::EditGroup), 1);
  EXPECT_EQ(frame.GetGroupCount(TMenuDescr::ContainerGroup), 0);
  EXPECT_EQ(frame.GetGroupCount(TMenuDescr::WindowGroup), 1);
  EXPECT_EQ(frame.GetGroupCount(TMenuDescr::HelpGroup), 1);
  EXPECT_EQ(TopLevel(frame), (std::vector<tstring>{u"&File", u"&Edit", u"&Window", u"&Help"}));

  // The view brings its own edit group (two popups) and keeps the frame's others.
  TMenuDescr view(u"VIEWMENU", 0, 2, 0, 0, 0, 0, &exe);
  view.RemoveMenu(0, MF_BYPOSITION);  // the leading separator
  TMenu merged;
  frame.Merge(view, merged);
  EXPECT_EQ(TopLevel(merged),
            (std::vector<tstring>{u"&File", u"&Edit view", u"&Trace", u"&Window", u"&Help"}));
  EXPECT_TRUE(merged.HasItem(412));
  EXPECT_FALSE(merged.HasItem(311));
  // The copy is deep: the frame's own popups are untouched.
  EXPECT_TRUE(frame.HasItem(311));

  // A count of -1 removes the group.
  TMenuDescr noHelp(u"VIEWMENU", 0, 0, 0, 0, 0, -1, &exe);
  frame.Merge(noHelp);
  EXPECT_EQ(TopLevel(frame), (std::vector<tstring>{u"&File", u"&Edit", u"&Window"}));
  EXPECT_EQ(frame.GetGroupCount(TMenuDescr::HelpGroup), 0);
}

TEST(Menu, ItemsAndItemInfo) {
  TPopupMenu popup;
  popup.AppendMenu(MF_STRING, 10, u"&Ten");
  popup.AppendMenu(MF_SEPARATOR);
  popup.AppendMenu(MF_STRING | MF_GRAYED, 11, u"Eleven");
  EXPECT_EQ(popup.GetMenuItemCount(), 3);
  EXPECT_EQ(popup.GetMenuItemPos(11), 2);
  popup.CheckMenuItem(10, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_TRUE(popup.GetMenuState(10, MF_BYCOMMAND) & MF_CHECKED);
  TMenuItemInfo info(popup, 11, false);
  EXPECT_EQ(info.wID, 11u);
  EXPECT_EQ(info.GetText(), u"Eleven");
  EXPECT_TRUE(info.fState & MFS_GRAYED);
  TMenu copy(popup);
  EXPECT_EQ(copy.GetMenuString(0, MF_BYPOSITION), u"&Ten");
}

class TKeyTarget : public TWindow {
 public:
  TKeyTarget() : TWindow(nullptr, u"Keys") { Attr.AccelTable = TResId(u"KEYS"); }
  void CmOpen() { ++Opened; }
  int Opened = 0;
  DECLARE_RESPONSE_TABLE(TKeyTarget);
};
// clang-format off
DEFINE_RESPONSE_TABLE1(TKeyTarget, TWindow)
  EV_COMMAND(301, CmOpen),
END_RESPONSE_TABLE;
// clang-format on

TEST(Menu, TheApplicationTranslatesTheWindowsAccelerators) {
  qv::testing::ResetWindowSystem();
  {
    TApplication app(u"Keys");
    auto *w = new TKeyTarget;
    app.SetMainWindow(w);
    w->Create();
    w->ShowWindow(SW_SHOW);
    w->SetFocus();
    app.PumpWaitingMessages();
    ASSERT_TRUE(w->GetAccelerators());
    qv::win::InjectKey(VK_CONTROL, true);
    qv::win::InjectKey('O', true);
    qv::win::InjectKey('O', false);
    qv::win::InjectKey(VK_CONTROL, false);
    app.PumpWaitingMessages();
    EXPECT_EQ(w->Opened, 1);
  }
  qv::testing::ResetWindowSystem();
}

}  // namespace
