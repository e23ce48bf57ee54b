// The Configuration Information window: a tab per section in the order added, the chosen
// section's text, the widening for tabs that do not fit, Copy to Clipboard and Close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/showconfigdlg.h"
#include "config/tests/fakesection.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/stdctrl.h"
#include "platform/kernel/memory.h"
#include "platform/owl/controls/date.h"
#include "platform/testing/win_testing.h"
#include "platform/win/clipboard.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/message.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

namespace {

using config_testing::Section;
using qv::testing::PumpUntilIdle;

struct Entry {
  const char16_t *title, *key;
};

std::u16string ItemText(HWND dialog, int id) {
  WCHAR text[4096] = {};
  GetDlgItemTextW(dialog, id, text, 4096);
  return text;
}

std::vector<std::u16string> TabTitles(HWND dialog) {
  HWND tabs = GetDlgItem(dialog, ShowConfigDlg::kTabs);
  std::vector<std::u16string> out;
  const LRESULT n = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    out.emplace_back(text);
  }
  return out;
}

RECT Frame(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The distance of a child's right edge from the dialog's right edge.
LONG RightGap(HWND dialog, int id) {
  return Frame(dialog).right - Frame(GetDlgItem(dialog, id)).right;
}

std::u16string ClipboardUnicodeText() {
  std::u16string text;
  if (!OpenClipboard(nullptr)) return u"(not opened)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *chars = static_cast<const char16_t *>(GlobalLock(data))) text = chars;
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// A key with Alt held, a button's mnemonic, taken through the dialog's keyboard handling as
// the program's message loop does for a modeless dialog.
void AltKey(HWND dialog, int vk) {
  qv::win::InjectKey(VK_MENU, true);
  Key(vk);
  qv::win::InjectKey(VK_MENU, false);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  PumpUntilIdle();
}

class ConfigWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    delete dialog;
    qv::testing::ResetWindowSystem();
  }
  HWND Open(const std::vector<Entry> &entries) {
    delete dialog;
    dialog = new ShowConfigDlg(nullptr, nullptr);
    dialog->SetOwnerLink(&dialog);
    DWORD order = 10;
    for (const Entry &e : entries) {
      CComPtr<IVEKConfigInfo> section(new Section(e.title, e.key, order += 10));
      EXPECT_EQ(dialog->AddSection(section), S_OK);
    }
    EXPECT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    PumpUntilIdle();
    return dialog->GetHandle();
  }
  std::string Shot(const char *name) {
    return qv::testing::CompareSurfaceWithReference(
        dialog->GetHandle(), std::string(QV_SOURCE_DIR) + "/config/tests/data/" + name + ".png",
        std::string("qv-config-") + name);
  }

  ShowConfigDlg *dialog = nullptr;
};

TEST_F(ConfigWindow, SectionsWithTextBecomeTabsInTheOrderAdded) {
  const RECT plain = Frame(Open({}));
  const LONG copyGap = RightGap(dialog->GetHandle(), ShowConfigDlg::kCopy);

  delete dialog;
  dialog = new ShowConfigDlg(nullptr, nullptr);
  EXPECT_EQ(dialog->AddSection(nullptr), E_FAIL);
  CComPtr<IVEKConfigInfo> empty(new Section(u"Empty", u"Empty", 5, u"", true));
  EXPECT_EQ(dialog->AddSection(empty), S_OK);
  EXPECT_EQ(dialog->SectionCount(), 0u);

  HWND d = Open({{u"System", u"System"}, {u"Quorvane", u"Quorvane"}, {u"Add-Ons", u"Extensions"}});
  EXPECT_EQ(TabTitles(d), (std::vector<std::u16string>{u"System", u"Quorvane", u"Add-Ons"}));
  // The shown text is asked for without the full-text flag.
  EXPECT_EQ(ItemText(d, ShowConfigDlg::kText), u"System brief");
  // Titles that fit keep the template's width.
  EXPECT_EQ(Frame(d).right - Frame(d).left, plain.right - plain.left);
  EXPECT_EQ(Shot("showconfig_three"), "");

  // The arrow keys on the tabs choose the next section.
  SetFocus(GetDlgItem(d, ShowConfigDlg::kTabs));
  Key(VK_RIGHT);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(d, ShowConfigDlg::kText), u"Quorvane brief");

  // Many titles: everything widens by the overshoot, the buttons keep their distance from
  // the right edge, and the dialog grows by half on each side.
  std::vector<Entry> many;
  static const char16_t *const titles[] = {u"System",     u"Quorvane", u"Add-Ons",  u"Documents",
                                           u"Licences",   u"Devices",  u"Printers", u"Network",
                                           u"Extensions", u"Contacts"};
  for (const char16_t *title : titles) many.push_back({title, title});
  d = Open(many);
  EXPECT_EQ(TabTitles(d).size(), 10u);
  const RECT wide = Frame(d);
  const LONG grown = (wide.right - wide.left) - (plain.right - plain.left);
  EXPECT_GT(grown, 0);
  EXPECT_EQ(wide.left, plain.left - grown / 2);
  EXPECT_EQ(RightGap(d, ShowConfigDlg::kCopy), copyGap);
  HWND tabs = GetDlgItem(d, ShowConfigDlg::kTabs);
  RECT last{}, client{};
  SendMessageW(tabs, TCM_GETITEMRECT, 9, reinterpret_cast<LPARAM>(&last));
  GetClientRect(tabs, &client);
  EXPECT_EQ(last.right, client.right - 2);
  EXPECT_EQ(Shot("showconfig_many"), "");
}

TEST_F(ConfigWindow, CopyPutsTheWholeReportButContactsOnTheClipboard) {
  HWND d = Open({{u"System", u"System"}, {u"Contacts", u"Contacts"}, {u"Add-Ons", u"Extensions"}});
  AltKey(d, 'T');  // "Copy &to Clipboard"
  EXPECT_EQ(ClipboardUnicodeText(), u"Generated on " + owl::TDate().AsString() +
                                        u"\r\n\r\n"
                                        u"--------- System\r\nSystem full\r\n"
                                        u"--------- Add-Ons\r\nExtensions full\r\n");

  // With the clipboard held open elsewhere: the message, the dialog stays, the clipboard
  // keeps what it had.
  std::vector<std::u16string> asked;
  qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &r) {
    asked.push_back(r.text);
    EXPECT_EQ(r.owner, d);
    return IDOK;
  });
  HWND holder =
      CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(holder));
  AltKey(d, 'T');
  CloseClipboard();
  qv::win::SetMessageBoxService(nullptr);
  EXPECT_EQ(asked, std::vector<std::u16string>{u"Unable to copy to clipboard at present"});
  EXPECT_TRUE(IsWindow(d));
  EXPECT_NE(ClipboardUnicodeText().find(u"--------- System"), std::u16string::npos);

  // Close destroys the window; deleting the object then clears the owner's link.
  AltKey(d, 'C');  // "&Close"
  EXPECT_FALSE(IsWindow(d));
  delete dialog;
  EXPECT_EQ(dialog, nullptr);
}

}  // namespace
