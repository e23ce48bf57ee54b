// Dialogs from templates and the dialog manager's keyboard interface.
#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "test_controls.h"
#include "test_util.h"

using namespace wintest;

namespace {

constexpr int kLabel = 100, kName = 101, kRed = 102, kGreen = 103, kBlue = 104, kCheck = 105;

struct Script {
  std::vector<std::function<void(HWND dialog)>> steps;
  size_t next = 0;
  std::vector<UINT> dialogMessages;
  HWND dialog = nullptr;
};
Script *g_script = nullptr;

INT_PTR ScriptedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  if (g_script) g_script->dialogMessages.push_back(msg);
  if (msg == WM_INITDIALOG) {
    g_script->dialog = hwnd;
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

// An owner whose WM_ENTERIDLE runs the script one step at a time.
HWND ScriptedOwner(Script &s) {
  HWND owner = Make("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400);
  Recorder::Get().handlers[owner] = [&s](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT *) {
    if (msg == WM_ENTERIDLE && wp == static_cast<WPARAM>(MSGF_DIALOGBOX)) {
      HWND dlg = reinterpret_cast<HWND>(lp);
      if (s.next < s.steps.size())
        s.steps[s.next++](dlg);
      else
        EndDialog(dlg, -2);  // a script that ran out ends the dialog
      return true;
    }
    return false;
  };
  return owner;
}

void Key(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}
void ShiftKey(int vk) {
  qv::win::InjectKey(VK_SHIFT, true);
  Key(vk);
  qv::win::InjectKey(VK_SHIFT, false);
}
void AltKey(int vk) {
  qv::win::InjectKey(VK_MENU, true);
  Key(vk);
  qv::win::InjectKey(VK_MENU, false);
}
void Char(char16_t c) { qv::win::InjectChar(c); }

class DialogTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    RegisterTestControls();
    g_script = &script;
  }
  void TearDown() override {
    g_script = nullptr;
    WinTest::TearDown();
  }
  int Id(HWND h) { return h ? GetDlgCtrlID(h) : 0; }
  Script script;
};

TEST_F(DialogTest, KeyboardNavigationThroughTabOrderGroupsAndDefaultButton) {
  HWND owner = ScriptedOwner(script);
  script.steps = {
      [&](HWND dlg) {
        // The first tab stop has the focus; the owner is disabled while the dialog runs.
        EXPECT_EQ(Id(GetFocus()), kName);
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
        Key(VK_TAB);
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), kRed);
        Key(VK_DOWN);  // within the radio group, checking as it goes
        (void)dlg;
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), kGreen);
        EXPECT_EQ(IsDlgButtonChecked(dlg, kGreen), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, kRed), BST_UNCHECKED);
        Key(VK_DOWN);
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), kBlue);
        Key(VK_DOWN);  // wraps inside the group
        (void)dlg;
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), kRed);
        Key(VK_TAB);  // the group is one tab stop
        (void)dlg;
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), kCheck);
        Key(VK_SPACE);
        Key(VK_TAB);
        (void)dlg;
      },
      [&](HWND dlg) {
        EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
        EXPECT_EQ(Id(GetFocus()), IDOK);
        Key(VK_TAB);
      },
      [&](HWND dlg) {
        // The default push button follows the focus to Cancel.
        EXPECT_EQ(Id(GetFocus()), IDCANCEL);
        EXPECT_TRUE(SendDlgItemMessageW(dlg, IDCANCEL, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        EXPECT_FALSE(SendDlgItemMessageW(dlg, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        Key(VK_TAB);  // wraps to the first stop
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), kName);
        // Back on the edit control the default returns to OK.
        EXPECT_TRUE(SendDlgItemMessageW(dlg, IDOK, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        ShiftKey(VK_TAB);
      },
      [&](HWND dlg) {
        EXPECT_EQ(Id(GetFocus()), IDCANCEL);
        AltKey('N');  // the label's mnemonic gives the focus to the edit control
        (void)dlg;
      },
      [&](HWND) {
        EXPECT_EQ(Id(GetFocus()), kName);
        Char(u'x');
        Char(u'b');  // typed into the edit control: it wants characters
      },
      [&](HWND dlg) {
        EXPECT_EQ(EditTyped(GetDlgItem(dlg, kName)), u"xb");
        EXPECT_EQ(Id(GetFocus()), kName);
        Key(VK_RETURN);  // the default button's command
      },
  };
  INT_PTR r = DialogBoxParamW(nullptr, u"NAVDLG", owner, &ScriptedProc, 0);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(script.dialog));
}

TEST_F(DialogTest, EscapeCancelsAndMnemonicsClickButtons) {
  HWND owner = ScriptedOwner(script);
  script.steps = {[](HWND) { Key(VK_ESCAPE); }};
  EXPECT_EQ(DialogBoxParamW(nullptr, u"NAVDLG", owner, &ScriptedProc, 0), IDCANCEL);

  Script second;
  g_script = &second;
  HWND owner2 = ScriptedOwner(second);
  second.steps = {
      [](HWND) { Char(u'c'); },  // focus on the edit: characters go there, not to &Check
      [](HWND dlg) {
        EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_UNCHECKED);
        AltKey('C');  // with Alt the mnemonic clicks the check box
      },
      [](HWND dlg) {
        EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), kCheck);
        AltKey('B');
      },
      [](HWND dlg) {
        EXPECT_EQ(IsDlgButtonChecked(dlg, kBlue), BST_CHECKED);
        // WM_NEXTDLGCTL moves back and forth.
        SendMessageW(dlg, WM_NEXTDLGCTL, 0, FALSE);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), kCheck);
        SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
        Key(VK_RETURN);  // a focused push button answers Enter itself
      },
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, u"NAVDLG", owner2, &ScriptedProc, 0), IDCANCEL);
  EXPECT_EQ(second.next, second.steps.size());
}

TEST_F(DialogTest, DialogUnitsFontAndItemHelpers) {
  HWND dlg = CreateDialogParamW(nullptr, u"NAVDLG", nullptr, &ScriptedProc, 0);
  ASSERT_NE(dlg, nullptr);
  // Created from the template: class, caption, controls, a font sent to each.
  WCHAR cls[32];
  GetClassNameW(dlg, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"#32770");
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  EXPECT_NE(font, nullptr);
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -MulDiv(8, 96, 72));
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg 2");
  // Dialog units: the template's client size through MapDialogRect.
  RECT units{0, 0, 200, 100};
  ASSERT_TRUE(MapDialogRect(dlg, &units));
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, units.right);
  EXPECT_EQ(client.bottom, units.bottom);
  RECT item{50, 7, 150, 21};
  MapDialogRect(dlg, &item);
  RECT edit;
  GetWindowRect(GetDlgItem(dlg, kName), &edit);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&edit), 2);
  EXPECT_EQ(edit.left, item.left);
  EXPECT_EQ(edit.top, item.top);
  EXPECT_EQ(edit.right, item.right);
  EXPECT_GT(LOWORD(GetDialogBaseUnits()), 0);
  EXPECT_GT(HIWORD(GetDialogBaseUnits()), 0);
  // DS_CENTER without an owner: centred in the work area.
  RECT wr;
  GetWindowRect(dlg, &wr);
  EXPECT_NEAR((wr.left + wr.right) / 2, 960, 1);
  EXPECT_NEAR((wr.top + wr.bottom) / 2, 520, 1);

  // Item helpers.
  EXPECT_TRUE(SetDlgItemInt(dlg, kName, static_cast<UINT>(-42), TRUE));
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, kName, &ok, TRUE)), -42);
  EXPECT_TRUE(ok);
  EXPECT_EQ(GetDlgItemInt(dlg, kName, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  struct Case {
    const char16_t *text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  } cases[] = {{u" 17 ", FALSE, 17, TRUE},
               {u"4294967295", FALSE, 0xFFFFFFFFu, TRUE},
               {u"4294967296", FALSE, 0, FALSE},
               {u"2147483648", TRUE, 0, FALSE},
               {u"-2147483648", TRUE, 0x80000000u, TRUE},
               {u"12a", FALSE, 0, FALSE},
               {u"", FALSE, 0, FALSE}};
  for (const Case &c : cases) {
    SetDlgItemTextW(dlg, kName, c.text);
    EXPECT_EQ(GetDlgItemInt(dlg, kName, &ok, c.isSigned), c.value) << qv::Utf16ToUtf8(c.text);
    EXPECT_EQ(ok, c.ok) << qv::Utf16ToUtf8(c.text);
  }
  SetDlgItemTextW(dlg, kName, u"hello");
  WCHAR buf[16];
  EXPECT_EQ(GetDlgItemTextW(dlg, kName, buf, 16), 5u);
  EXPECT_EQ(std::u16string(buf), u"hello");
  EXPECT_EQ(GetDlgItemTextW(dlg, 999, buf, 16), 0u);
  CheckRadioButton(dlg, kRed, kBlue, kBlue);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kBlue), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRed), BST_UNCHECKED);
  CheckDlgButton(dlg, kCheck, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_INDETERMINATE);
  // DM_GETDEFID/DM_SETDEFID.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDCANCEL, DC_HASDEFID));
  EXPECT_TRUE(SendDlgItemMessageW(dlg, IDCANCEL, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
  // DWLP_MSGRESULT carries a handled message's answer.
  SetWindowLongPtrW(dlg, DWLP_USER, 77);
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 77);
  EXPECT_TRUE(DestroyWindow(dlg));
}

INT_PTR ResultProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_USER + 5) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1234);
    return TRUE;
  }
  if (msg == WM_INITDIALOG) {
    // Focus set by the procedure itself is kept.
    SetFocus(GetDlgItem(hwnd, IDOK));
    return FALSE;
  }
  return FALSE;
}

INT_PTR PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A popup template with no place of its own comes up centred on its owner, not over the
// owner's menu bar at its client origin; a place of its own or DS_ABSALIGN is kept.
TEST_F(DialogTest, TemplateWithoutPlaceIsCentredOnItsOwner) {
  HWND owner = Make("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150, 800, 600);
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  struct Case {
    DWORD style;
    short x, y;
    bool centred;
    POINT at;  // the top-left corner when not centred, in dialog units from where it counts
  } cases[] = {
      {0, 0, 0, true, {}},
      {DS_ABSALIGN, 0, 0, false, {0, 0}},
      {0, 20, 16, false, {20, 16}},
  };
  for (const Case &c : cases) {
    alignas(4) WORD bytes[sizeof(DLGTEMPLATE) / 2 + 3] = {};
    const DLGTEMPLATE t = {WS_POPUP | WS_CAPTION | c.style, 0, 0, c.x, c.y, 160, 80};
    std::memcpy(bytes, &t, sizeof t);
    HWND dlg = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), owner,
                                          &PlainProc, 0);
    ASSERT_NE(dlg, nullptr);
    RECT wr;
    GetWindowRect(dlg, &wr);
    if (c.centred) {
      EXPECT_NEAR((wr.left + wr.right) / 2, 600, 1) << c.style;
      EXPECT_NEAR((wr.top + wr.bottom) / 2, 450, 1) << c.style;
    } else {
      RECT units{c.at.x, c.at.y, 0, 0};
      MapDialogRect(dlg, &units);
      POINT base = (c.style & DS_ABSALIGN) ? POINT{0, 0} : origin;
      EXPECT_EQ(wr.left, base.x + units.left) << c.style << " " << c.x;
      EXPECT_EQ(wr.top, base.y + units.top) << c.style << " " << c.x;
    }
    DestroyWindow(dlg);
  }
}

TEST_F(DialogTest, ClassicTemplateMessageResultAndChildDialogs) {
  HWND owner = Make("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400);
  HWND dlg = CreateDialogParamW(nullptr, u"CLASSICDLG", owner, &ResultProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(SendMessageW(dlg, WM_USER + 5, 0, 0), 1234);
  EXPECT_NE(GetDlgItem(dlg, IDOK), nullptr);
  // Relative to the owner's client area.
  RECT wr;
  GetWindowRect(dlg, &wr);
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  RECT units{10, 10, 0, 0};
  MapDialogRect(dlg, &units);
  EXPECT_EQ(wr.left, origin.x + units.left);
  EXPECT_EQ(wr.top, origin.y + units.top);
  DestroyWindow(dlg);

  // An extended template built in memory: a DS_CONTROL child dialog in a control parent.
  std::vector<BYTE> t;
  auto u16 = [&](WORD v) {
    t.push_back(static_cast<BYTE>(v));
    t.push_back(static_cast<BYTE>(v >> 8));
  };
  auto u32 = [&](DWORD v) {
    u16(static_cast<WORD>(v));
    u16(static_cast<WORD>(v >> 16));
  };
  u16(1);
  u16(0xFFFF);
  u32(0);
  u32(0);
  u32(DS_CONTROL | DS_SETFONT | WS_CHILD | WS_VISIBLE | WS_CAPTION);
  u16(2);
  for (WORD v : {5, 5, 100, 50}) u16(v);
  u16(0);
  u16(0);
  u16(0);
  u16(8);
  u16(400);
  t.push_back(0);
  t.push_back(1);
  for (char16_t c : std::u16string(u"Tahoma")) u16(c);
  u16(0);
  for (int id : {1, 2}) {
    while (t.size() % 4) t.push_back(0);
    u32(0);
    u32(0);
    u32(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    for (int v : {5, 5 + 20 * (id - 1), 40, 14}) u16(static_cast<WORD>(v));
    u32(static_cast<DWORD>(id));
    u16(0xFFFF);
    u16(0x0080);  // the button class by ordinal
    for (char16_t c : std::u16string(id == 1 ? u"A" : u"B")) u16(c);
    u16(0);
    u16(0);
  }
  HWND host = CreateDialogParamW(nullptr, u"CLASSICDLG", owner, &ResultProc, 0);
  ShowWindow(host, SW_SHOW);
  HWND child = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                          host, &ResultProc, 0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), host);
  LONG style = GetWindowLongW(child, GWL_STYLE);
  EXPECT_FALSE(style & WS_CAPTION);  // DS_CONTROL drops the caption
  EXPECT_TRUE(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  // Tab order runs through the nested dialog's controls.
  HWND hostOk = GetDlgItem(host, IDOK);
  HWND a = GetDlgItem(child, 1), b = GetDlgItem(child, 2);
  EXPECT_EQ(GetNextDlgTabItem(host, hostOk, FALSE), a);
  EXPECT_EQ(GetNextDlgTabItem(host, a, FALSE), b);
  EXPECT_EQ(GetNextDlgTabItem(host, b, FALSE), hostOk);
  EXPECT_EQ(GetNextDlgTabItem(host, hostOk, TRUE), b);
  // From a control's own child (as a combo box's edit) the order goes on from the control.
  HWND holder = Make("holder", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 60, 80, 20, child);
  HWND inner = Make("inner", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, holder);
  EXPECT_EQ(GetNextDlgTabItem(host, b, FALSE), holder);
  EXPECT_EQ(GetNextDlgTabItem(host, inner, FALSE), hostOk);
  EXPECT_EQ(GetNextDlgTabItem(host, inner, TRUE), b);
  EXPECT_EQ(DialogBoxParamW(nullptr, u"NO SUCH DIALOG", owner, &ResultProc, 0), -1);
}

TEST_F(DialogTest, ControlColoursAndBackground) {
  HWND dlg = CreateDialogParamW(nullptr, u"CLASSICDLG", nullptr, &ResultProc, 0);
  HDC dc = GetDC(dlg);
  struct Case {
    UINT msg;
    int color;
  } cases[] = {{WM_CTLCOLORDLG, COLOR_3DFACE},  {WM_CTLCOLORSTATIC, COLOR_3DFACE},
               {WM_CTLCOLORBTN, COLOR_3DFACE},  {WM_CTLCOLORMSGBOX, COLOR_3DFACE},
               {WM_CTLCOLOREDIT, COLOR_WINDOW}, {WM_CTLCOLORLISTBOX, COLOR_WINDOW}};
  for (const Case &c : cases) {
    auto brush =
        reinterpret_cast<HBRUSH>(SendMessageW(dlg, c.msg, reinterpret_cast<WPARAM>(dc), 0));
    LOGBRUSH lb{};
    GetObjectW(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, GetSysColor(c.color)) << c.msg;
    EXPECT_EQ(GetBkColor(dc), GetSysColor(c.color)) << c.msg;
  }
  ReleaseDC(dlg, dc);
  ShowWindow(dlg, SW_SHOW);
  UpdateWindow(dlg);
  RECT cr;
  GetClientRect(dlg, &cr);
  EXPECT_EQ(qv::testing::SurfacePixel(dlg, POINT{cr.right - 2, cr.bottom - 2}),
            GetSysColor(COLOR_3DFACE));
  DestroyWindow(dlg);
}

}  // namespace
