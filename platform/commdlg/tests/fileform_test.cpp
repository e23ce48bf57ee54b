// The file dialog's window-system form with a child template, driven by control id.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "form_script.h"
#include "platform/base/utf16.h"
#include "platform/commdlg/commdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

using namespace qv::commdlg::testing;

void Type(HWND dlg, const std::u16string &name) { SetDlgItemTextW(dlg, edt1, name.c_str()); }
// The index counts from 0, while nFilterIndex counts from 1: index 1 here comes back as filter 2.
void ChooseType(HWND dlg, int index) { Choose(dlg, cmb1, index); }
// LB_SETCURSEL does not notify the parent, so the WM_COMMAND a real click would cause is sent by
// hand, with the control id in the low word and the notification code in the high word.
void ListAct(HWND dlg, int index, WORD code) {
  SendDlgItemMessageW(dlg, lst1, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(lst1, code),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, lst1)));
}
// Reads the list box through its messages, so it sees what the form shows and not the form's own
// data. An error count of -1 gives an empty list.
std::vector<std::u16string> ListOf(HWND dlg) {
  std::vector<std::u16string> out;
  LRESULT n = SendDlgItemMessageW(dlg, lst1, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // LB_GETTEXT takes no buffer size, so an entry must fit in 260 characters with its terminator.
    char16_t buf[260] = {};
    SendDlgItemMessageW(dlg, lst1, LB_GETTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(buf));
    out.emplace_back(buf);
  }
  return out;
}
// Gives a window's rectangle in the dialog's client coordinates, so that controls and the child
// panel can be compared whatever their parents are.
RECT BoxIn(HWND h, HWND dlg) {
  RECT r{};
  GetWindowRect(h, &r);
  // A null source window means screen coordinates, and the count of 2 converts both corners of the
  // RECT as two POINTs.
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// What the hook saw, and how it answers.
struct HookLog {
  std::vector<UINT> codes;
  std::vector<int> clicks;  // child controls clicked
  // The child dialog, known once WM_INITDIALOG has arrived; tests click the panel's buttons
  // through it.
  HWND window = nullptr;
  // The lParam of WM_INITDIALOG, which has to be the address of the caller's own request.
  LPARAM initParam = 0;
  int refusals = 0;
  // Whether buttons 101 and 102 were checked, as read at the latest CDN_FILEOK.
  bool selection = false, unique = false;
} *g_hook = nullptr;

// Returns what follows the last dot, without the dot: "name.zelset" gives "zelset". A name with no
// dot gives an empty string.
std::u16string ExtensionOf(const std::u16string &name) {
  size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? u"" : name.substr(dot + 1);
}

// The program's save-as hook: on a type change the default extension follows the type and
// a name with one of the offered extensions takes the new one; the first OK is refused.
UINT_PTR SaveAsHook(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The hook has no argument for a test's data, so the fixture must point g_hook at its log before
  // a form opens.
  HookLog &log = *g_hook;
  if (msg == WM_INITDIALOG) {
    log.window = hwnd;
    log.initParam = lp;
  }
  if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) log.clicks.push_back(LOWORD(wp));
  if (msg != WM_NOTIFY) return 0;
  auto *n = reinterpret_cast<OFNOTIFYW *>(lp);
  // CDN codes count down from CDN_FIRST, so the range test looks reversed: CDN_INITDONE is the
  // highest value and CDN_TYPECHANGE the lowest one let through.
  if (n->hdr.code > CDN_FIRST || n->hdr.code < CDN_TYPECHANGE) return 0;  // the panel's own
  log.codes.push_back(n->hdr.code);
  HWND dialog = GetParent(hwnd);
  if (n->hdr.code == CDN_TYPECHANGE) {
    const char16_t *exts[] = {u"zeltvo", u"zelset"};
    // nFilterIndex counts from 1, and the array follows the order of the test's filter. A request
    // with more than these two types would read past its end.
    const char16_t *ext = exts[n->lpOFN->nFilterIndex - 1];
    SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext));
    char16_t spec[260] = {};
    SendMessageW(dialog, CDM_GETSPEC, 260, reinterpret_cast<LPARAM>(spec));
    std::u16string name = spec, old = ExtensionOf(name);
    // Only an offered extension is replaced. For "name.zelset" the first 11 - 6 = 5 characters,
    // "name.", are kept and the new extension follows the dot; "other.txt" stays as it is.
    if (old == u"zeltvo" || old == u"zelset") {
      name = name.substr(0, name.size() - old.size()) + ext;
      SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name.c_str()));
    }
  }
  if (n->hdr.code == CDN_FILEOK) {
    // Read before the refusal is decided, so a refused OK records the boxes as well.
    log.selection = IsDlgButtonChecked(hwnd, 101) == BST_CHECKED;
    log.unique = IsDlgButtonChecked(hwnd, 102) == BST_CHECKED;
    if (log.refusals > 0) {
      --log.refusals;
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
      return 1;
    }
  }
  return 0;
}

class FileFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"a.log", "b.log", "notes.txt", "run.zeltvo"})
      std::ofstream(dir.File(name)) << "x";
    // Has to exist before the file inside it can be created.
    std::filesystem::create_directory(dir.File("sub"));
    std::ofstream(dir.File("sub/inner.log")) << "x";
    owner = MakeScriptedOwner();
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(qv::Utf16ToUtf8(r.text));
      return boxAnswer;
    });
    // The script globals point into this fixture, and g_next carries over between tests unless it
    // is reset. TearDown clears the pointers again.
    g_steps = &steps;
    g_next = 0;
    g_hook = &hook;
  }
  void TearDown() override {
    g_steps = nullptr;
    g_hook = nullptr;
    qv::win::SetMessageBoxService(nullptr);
    qv::testing::ResetWindowSystem();
  }
  OPENFILENAMEW Request(DWORD flags, const char16_t *defExt = nullptr) {
    // Passes no flags, because the full set is assigned below: these tests always ask for the
    // Explorer style and a child template.
    OPENFILENAMEW ofn = LogRequest(buffer, folder, 0, defExt);
    // The owner receives WM_ENTERIDLE while the form waits, and that message is what runs the
    // script. Without this owner no step would be called.
    ofn.hwndOwner = owner;
    ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = u"MacroSaveAsDlg";
    return ofn;
  }

  qv::testing::ScopedTempDir dir;
  std::u16string folder = dir.wpath();
  char16_t buffer[260] = u"";
  HWND owner = nullptr;
  std::vector<Step> steps;
  std::vector<std::string> boxes;
  int boxAnswer = IDNO;
  HookLog hook;
};

// Each case chooses a type (unless -1), types a name and presses OK; a form still open
// afterwards is cancelled by the script running out.
TEST_F(FileFormTest, OkThroughTheControlsChecksAndFillsTheResult) {
  struct Case {
    const char *what;
    bool save;
    DWORD flags;
    const char16_t *defExt;
    int type;  // a cmb1 index, or -1
    std::u16string typed;
    int boxAnswer;
    bool ok;
    std::u16string result;  // relative to the folder
    // Counts from 1, so a type of 1 expects 2 here, and -1 expects the initial 1.
    DWORD filterIndex;
    size_t boxes;
  } cases[] = {
      {"open an existing file", false, OFN_FILEMUSTEXIST, nullptr, -1, u"a.log", IDNO, true,
       u"a.log", 1, 0},
      {"must exist refuses", false, OFN_FILEMUSTEXIST, nullptr, -1, u"gone.log", IDNO, false, u"",
       1, 1},
      {"default extension added", true, 0, u"log", -1, u"new", IDNO, true, u"new.log", 1, 0},
      {"default extension kept", true, 0, u"log", 1, u"new.txt", IDNO, true, u"new.txt", 2, 0},
      {"overwrite declined", true, OFN_OVERWRITEPROMPT, nullptr, -1, u"notes.txt", IDNO, false, u"",
       1, 1},
      {"overwrite accepted", true, OFN_OVERWRITEPROMPT, nullptr, 2, u"notes.txt", IDYES, true,
       u"notes.txt", 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    buffer[0] = 0;
    boxes.clear();
    boxAnswer = c.boxAnswer;
    // One step does the whole case. If OK is refused, the form goes idle again with no step left,
    // and the owner proc cancels it.
    steps = {[&](HWND dlg) {
      if (c.type >= 0) ChooseType(dlg, c.type);
      Type(dlg, c.typed);
      Click(dlg, IDOK);
    }};
    // Without this the second case would find the script used up, and its form would be cancelled
    // at once.
    g_next = 0;
    OPENFILENAMEW ofn = Request(c.flags, c.defExt);
    BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    EXPECT_EQ(ok != FALSE, c.ok);
    EXPECT_EQ(boxes.size(), c.boxes);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    if (c.ok) {
      EXPECT_EQ(std::u16string(buffer), folder + u"/" + c.result);
      EXPECT_EQ(ofn.nFilterIndex, c.filterIndex);
      EXPECT_EQ(std::u16string(buffer + ofn.nFileOffset), c.result);
    }
  }
}

// The form with its child template comes up centred on its owner.
TEST_F(FileFormTest, FormComesUpCentredOnItsOwner) {
  // The expected centre follows from these numbers: 300 + 900 / 2 = 750 across and 200 + 640 / 2 =
  // 520 down.
  MoveWindow(owner, 300, 200, 900, 640, TRUE);
  POINT centre{};
  steps = {[&](HWND dlg) {
    RECT r;
    GetWindowRect(dlg, &r);
    centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    Click(dlg, IDCANCEL);
  }};
  OPENFILENAMEW ofn = Request(0);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // Shows that the step ran; otherwise centre would still be zero.
  EXPECT_EQ(g_next, 1u);
  // The tolerance of one pixel allows for halving odd sizes in integers.
  EXPECT_NEAR(centre.x, 750, 1);
  EXPECT_NEAR(centre.y, 520, 1);
}

TEST_F(FileFormTest, MultiSelectAndATooSmallBuffer) {
  steps = {[](HWND dlg) {
    Type(dlg, u"\"a.log\" \"b.log\"");
    Click(dlg, IDOK);
  }};
  OPENFILENAMEW ofn = Request(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  // Built with an explicit length because the result holds NULs. The 14 are a NUL, 5 characters, a
  // NUL, 5 characters and the two closing NULs.
  std::u16string all(buffer, folder.size() + 14);
  EXPECT_EQ(all, folder + std::u16string(u"\0a.log\0b.log\0\0", 14));
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);

  // The result does not fit: nothing cut goes back, the size needed is in the first WORD.
  g_next = 0;
  char16_t small[8] = u"";
  ofn = Request(0);
  ofn.lpstrFile = small;
  ofn.nMaxFile = 8;
  steps = {[](HWND dlg) {
    Type(dlg, u"a.log");
    Click(dlg, IDOK);
  }};
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // The 7 added to the folder are the slash, the 5 characters of "a.log" and the terminator.
  EXPECT_EQ(static_cast<size_t>(small[0]), folder.size() + 7);
}

TEST_F(FileFormTest, ListShowsFoldersThenFilesOfTheTypeAndOpensFolders) {
  OPENFILENAMEW ofn = Request(0);
  const std::u16string top = folder;
  steps = {
      [top](HWND dlg) {
        EXPECT_EQ(Text(dlg, stc1), top);
        // Unlike FileSession's list, the form's list starts with an entry for the parent folder.
        EXPECT_EQ(ListOf(dlg),
                  (std::vector<std::u16string>{u"../", u"sub/", u"a.log", u"b.log"}));
        ChooseType(dlg, 1);
        EXPECT_EQ(ListOf(dlg), (std::vector<std::u16string>{u"../", u"sub/", u"notes.txt"}));
        // Back to the log type, so that index 3 below is "b.log" again.
        ChooseType(dlg, 0);
        ListAct(dlg, 3, LBN_SELCHANGE);  // a file: into the name box
        EXPECT_EQ(Text(dlg, edt1), u"b.log");
        ListAct(dlg, 0, LBN_SELCHANGE);  // the parent, selected: the name stays
        EXPECT_EQ(Text(dlg, edt1), u"b.log");
        ListAct(dlg, 1, LBN_DBLCLK);  // a folder: opened
        EXPECT_EQ(Text(dlg, stc1), top + u"/sub");
        EXPECT_EQ(ListOf(dlg), (std::vector<std::u16string>{u"../", u"inner.log"}));
        ListAct(dlg, 0, LBN_DBLCLK);  // the parent: back up, the path without dot parts
        EXPECT_EQ(Text(dlg, stc1), top);
        EXPECT_EQ(ListOf(dlg)[1], u"sub/");
        // The same index means two things: the first double click opens "sub/", and the second
        // lands on "inner.log" in the refilled list and ends the dialog.
        ListAct(dlg, 1, LBN_DBLCLK);
        ListAct(dlg, 1, LBN_DBLCLK);  // a file: chosen
      },
  };
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(buffer), folder + u"/sub/inner.log");
}

TEST_F(FileFormTest, TheRootListsNoParent) {
  OPENFILENAMEW ofn = Request(0);
  ofn.lpstrInitialDir = u"/";
  // Matches every name, so the list does not depend on what kinds of file the root holds.
  ofn.lpstrFilter = u"All files\0*.*\0\0";
  steps = {[](HWND dlg) {
    EXPECT_EQ(Text(dlg, stc1), u"/");
    std::vector<std::u16string> list = ListOf(dlg);
    // A failed ASSERT only leaves the lambda. The form then goes idle with no steps left and is
    // cancelled, so the test cannot hang.
    ASSERT_FALSE(list.empty());
    EXPECT_NE(list[0], u"../");
    Click(dlg, IDCANCEL);
  }};
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The save-as dialog with its child panel: the hook renames on a type change, refuses the
// first OK and reads the panel's boxes, which are clicked in the form.
TEST_F(FileFormTest, ChildTemplateBelowTheStandardControlsWithItsHook) {
  hook.refusals = 1;
  OPENFILENAMEW ofn = Request(OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, u"zeltvo");
  // The order of the types must match the extension array in SaveAsHook, which is indexed by
  // filter number.
  ofn.lpstrFilter = u"Data file (*.zeltvo)\0*.zeltvo\0Settings file (*.zelset)\0*.zelset\0\0";
  ofn.lpfnHook = reinterpret_cast<void *>(&SaveAsHook);
  std::u16string renamed, kept;
  // Everything happens in one step because the helpers send their messages, so each change and the
  // hook's reply are complete before the next line.
  steps = {[&](HWND dlg) {
    HWND child = hook.window;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), dlg);
    // The panel lies below the standard controls and the dialog holds it whole.
    RECT panel = BoxIn(child, dlg), okBox = BoxIn(GetDlgItem(dlg, IDOK), dlg);
    RECT list = BoxIn(GetDlgItem(dlg, lst1), dlg), client{};
    EXPECT_GE(panel.top, std::max(okBox.bottom, list.bottom));
    GetClientRect(dlg, &client);
    EXPECT_GE(client.bottom, panel.bottom);
    // Hidden because the request has OFN_HIDEREADONLY.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, chx1)));

    // Type index 1 asks for the extension the name already has; going back to index 0 turns it
    // into "name.zeltvo".
    Type(dlg, u"name.zelset");
    ChooseType(dlg, 1);
    ChooseType(dlg, 0);
    renamed = Text(dlg, edt1);
    Type(dlg, u"other.txt");
    ChooseType(dlg, 1);
    kept = Text(dlg, edt1);
    Click(child, 102);
    Click(child, 101);
    // Typed without an extension, so the result shows which default is in force: the type was last
    // set to index 1, so the hook's "zelset" replaces the request's "zeltvo".
    Type(dlg, u"name");
    Click(dlg, IDOK);  // refused by the hook: the form stays
    EXPECT_TRUE(IsWindow(dlg));
    Click(dlg, IDOK);
  }};
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(renamed, u"name.zeltvo");
  EXPECT_EQ(kept, u"other.txt");
  EXPECT_EQ(std::u16string(buffer), folder + u"/name.zelset");  // the hook's default extension
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(hook.initParam, reinterpret_cast<LPARAM>(&ofn));
  // In the order of the clicks, 102 before 101.
  EXPECT_EQ(hook.clicks, (std::vector<int>{102, 101}));
  EXPECT_TRUE(hook.selection);
  EXPECT_TRUE(hook.unique);
  // Three type changes were made in the step, and OK was pressed twice, once refused and once
  // accepted.
  EXPECT_EQ(hook.codes, (std::vector<UINT>{CDN_INITDONE, CDN_TYPECHANGE, CDN_TYPECHANGE,
                                           CDN_TYPECHANGE, CDN_FILEOK, CDN_FILEOK}));
}

TEST_F(FileFormTest, Stc32PlacesTheStandardControlsAndAMissingTemplateFails) {
  OPENFILENAMEW ofn = Request(0);
  ofn.lpTemplateName = u"PLACEDOPENDLG";
  steps = {[](HWND dlg) {
    RECT list = BoxIn(GetDlgItem(dlg, lst1), dlg), preview{};
    // The panel is a child of the dialog and box 201 a child of the panel, so each direct child is
    // asked for it; GetDlgItem does not search deeper.
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
      if (HWND box = GetDlgItem(h, 201)) preview = BoxIn(box, dlg);
    // The standard area starts where stc32 is, below the panel's own check box.
    EXPECT_GT(list.top, preview.bottom);
    EXPECT_GT(list.left, preview.left);
    Type(dlg, u"a.log");
    Click(dlg, IDOK);
  }};
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(buffer), folder + u"/a.log");

  ofn = Request(0);
  ofn.lpTemplateName = u"NOSUCHDLG";
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  // A missing template is a failure with its own code, unlike a cancelled form, which also returns
  // FALSE but leaves the error at 0.
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
}

}  // namespace
