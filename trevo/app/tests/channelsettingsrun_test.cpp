// The program's Channel Settings command: the real dialog runs over the document's settings
// and answers as the user closed it; on a document, what OK sends is one step of its undo.
#include <gtest/gtest.h>

#include "data/settings/palette.h"
#include "dialogs/channels/chnsettings.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "trevo/app/trevoapp.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevodoccore/executor.h"

namespace {

class ChannelSettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    ColourPalette::ChooseForDepth(32);
    Trevo::InstallChannelSettingsDialog();
  }
  void TearDown() override {
    Trevo::SettingsDocument::SetChannelSettingsDialog({});
    qv::testing::ResetWindowSystem();
  }
};

// Once the dialog is up: it is still open (Return went to the grid's editor), then OK.
bool g_openAtOk = false;
void PressOk(HWND, UINT, UINT_PTR id, DWORD) {
  HWND window = ::FindWindowW(nullptr, u"Channel Settings");
  if (!window) return;
  ::KillTimer(nullptr, id);
  g_openAtOk = true;
  ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_F(ChannelSettingsCommand, RunsTheDialogAndAnswersItsClose) {
  for (int key : {VK_RETURN, VK_ESCAPE}) {
    Trevo::SettingsDocument doc(nullptr, nullptr);
    // The key waits in the queue for the dialog's modal loop. Escape cancels from the grid's
    // editor; Return stays in the grid, and the OK button closes.
    qv::win::InjectKey(key, true);
    qv::win::InjectKey(key, false);
    g_openAtOk = false;
    if (key == VK_RETURN) ASSERT_NE(::SetTimer(nullptr, 0, 10, &PressOk), 0u);
    EXPECT_EQ(doc.EditChannelSettings(nullptr, 8, nullptr), key == VK_RETURN) << key;
    EXPECT_EQ(g_openAtOk, key == VK_RETURN) << key;
    EXPECT_FALSE(::FindWindowW(nullptr, u"Channel Settings")) << key;
  }
}

// Edits the open Channel Settings dialog once it is up: channel 1 gets palette colour 4 and
// the title "Pressure", then OK.
void EditOpenDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND window = ::FindWindowW(nullptr, u"Channel Settings");
  auto *dialog =
      window
          ? dynamic_cast<ChannelSettingsDlg::ChnSettingsDlg *>(owl::TWindow::GetWindowPtr(window))
          : nullptr;
  if (!dialog) return;
  ::KillTimer(nullptr, id);
  ChannelSettingsDlg::ChnSettingsGrid &grid = *dialog->Grid();
  grid.ChooseColour(0, ChannelSettingsDlg::kFirstColourId + 4);
  grid.StoreCell(0, ChannelSettingsDlg::kTitleId, const_cast<char16_t *>(u"Pressure"));
  dialog->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

class ChannelSettingsOnADocument : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    ColourPalette::ChooseForDepth(32);
    Trevo::InstallChannelSettingsDialog();
    trevotest::AddRecords(doc, {trevotest::Ramp(100)});
    doc->DataInfo()->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p));
    ASSERT_TRUE(history);
  }
  void TearDown() override {
    Trevo::SettingsDocument::SetChannelSettingsDialog({});
    qv::testing::ResetWindowSystem();
    DocTest::TearDown();
  }
  std::u16string Title() {
    ZEL::String title;
    doc->DataInfo()->Display().ChannelTitle(title, 0);
    return title.c_str();
  }
  CComPtr<IUndoHistory> history;
};

TEST_F(ChannelSettingsOnADocument, OkSendsOneBlockOfChangesThatOneUndoTakesBack) {
  const WORD colourBefore = doc->DataInfo()->Display().ChannelInfo(0).paletteIndex;
  const std::u16string titleBefore = Title();
  ASSERT_NE(doc->DataInfo()->SettingsDoc(), nullptr);
  ASSERT_NE(colourBefore, 4);
  ASSERT_NE(titleBefore, u"Pressure");
  ASSERT_NE(::SetTimer(nullptr, 0, 10, &EditOpenDialog), 0u);
  doc->DataInfo()->EditChannelSettingsFromRow();
  EXPECT_FALSE(::FindWindowW(nullptr, u"Channel Settings"));
  EXPECT_EQ(doc->DataInfo()->Display().ChannelInfo(0).paletteIndex, 4);
  EXPECT_EQ(Title(), u"Pressure");

  EXPECT_EQ(history->Undo(), S_OK);
  EXPECT_EQ(doc->DataInfo()->Display().ChannelInfo(0).paletteIndex, colourBefore);
  EXPECT_EQ(Title(), titleBefore);
  VARIANT_BOOL can = VARIANT_TRUE;
  history->CanUndo(&can);
  EXPECT_EQ(can, VARIANT_FALSE) << "the dialog's changes were one step";
}

}  // namespace
