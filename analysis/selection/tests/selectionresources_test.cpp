// The Set Selection dialog's resources: its texts, and each template with the fields its
// layout names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/selection/selection_res.h"
#include "analysis/selection/setselectionmodes.h"
#include "platform/controls/controls.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "utility/text/resstring.h"

namespace {

// Answers TRUE for WM_INITDIALOG, which leaves the first focus to the dialog manager, and 0 for
// everything else, which gives each message its default handling. Nothing here fills or ends a
// dialog, so the templates are seen just as they load.
INT_PTR Quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

struct Layout {
  const char16_t *name;
  int height;  // dialog units
  std::vector<int> fields;
};

TEST(SetSelectionResources, TextsAndTemplatesCarryTheirIds) {
  qv::testing::ResetWindowSystem();
  // Registers the common control classes before a template is loaded: CreateDialogParamW gives
  // null when a control's class is unknown, unless the template has DS_NOFAILCREATE.
  InitCommonControls();
  const std::pair<int, const char16_t *> texts[] = {{107, u"From Start of Block"},
                                                    {108, u"From Start of File"},
                                                    {109, u"Time of Day"},
                                                    {114, u"Discontinuous Selection"},
                                                    {115, u"&Start:"},
                                                    {118, u"No selection"},
                                                    {119, u"Ac&tive point"},
                                                    {120, u"&Locked"},
                                                    {121, u"&As seconds"},
                                                    {122, u"&Channels:"},
                                                    {123, u"Set Selection"}};
  for (const auto &[id, text] : texts)
    EXPECT_EQ(ZEL::GetResString(nullptr, UINT(id), false), ZEL::String(text)) << id;

  HWND dialog = CreateDialogParamW(nullptr, u"SETSELECTION", nullptr, &Quiet, 0);
  ASSERT_NE(dialog, nullptr);
  for (int id : {1050, 1051, 1052, 1053, 1056, 1057, 1035, 1059, 9, 1036, 1072, 1073, 1074, 1075})
    EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
  // The size is in dialog units. MapDialogRect turns it into pixels by the dialog's own font, so
  // the check doesn't depend on which font is in use. With left and top at 0, right and bottom are
  // the width and height.
  RECT size{0, 0, 244, 122};
  MapDialogRect(dialog, &size);
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  const std::vector<Layout> layouts = {
      {u"STARTOFBLOCKVIEWSECS", 56, {1009, 1011, 1010, 1015, 1016, 1070, 1071}},
      {u"STARTOFBLOCKVIEWHMS", 56, {1009, 1018, 1011, 1010, 1019, 1015, 1017, 1016, 1027, 1071}},
      {u"STARTOFFILEVIEWSECS", 56, {1011, 1015, 1016, 1070, 1071}},
      {u"STARTOFFILEVIEWHMS", 56, {1018, 1011, 1019, 1015, 1017, 1016, 1027, 1070, 1071}},
      {u"TIMEOFDAYVIEWSECS", 59, {1012, 1011, 1013, 1015, 1016, 1026, 1070, 1071}},
      {u"TIMEOFDAYVIEWHMS", 56, {1012, 1011, 1013, 1015, 1017, 1016, 1026, 1070, 1071, 1072}},
  };
  for (const Layout &layout : layouts) {
    // The dialog is the view's parent, so it is destroyed after the last view. A null view ends
    // the test, as the field checks below need a window to ask.
    HWND view = CreateDialogParamW(nullptr, layout.name, dialog, &Quiet, 0);
    ASSERT_NE(view, nullptr) << ZEL::String(layout.name).ToUtf8();
    for (int id : layout.fields)
      EXPECT_NE(GetDlgItem(view, id), nullptr) << ZEL::String(layout.name).ToUtf8() << " " << id;
    // Only the height is compared, the part that differs between the layouts: 59 units for
    // TIMEOFDAYVIEWSECS, 56 for the others.
    RECT r{0, 0, 148, layout.height};
    MapDialogRect(view, &r);
    RECT c{};
    GetClientRect(view, &c);
    EXPECT_EQ(c.bottom, r.bottom) << ZEL::String(layout.name).ToUtf8();
    DestroyWindow(view);
  }
  // The template names the dialog asks for exist.
  for (int mode = 0; mode < 3; ++mode)
    for (bool seconds : {false, true}) {
      // Three modes in two forms give six names. A missing template is reported without ending the
      // test, so the remaining names are still tried, and its null handle is kept from
      // DestroyWindow.
      HWND view = CreateDialogParamW(nullptr, SetSelection::TimeViewTemplate(mode, seconds), dialog,
                                     &Quiet, 0);
      EXPECT_NE(view, nullptr) << mode << seconds;
      if (view) DestroyWindow(view);
    }
  DestroyWindow(dialog);
  qv::testing::ResetWindowSystem();
}

}  // namespace
