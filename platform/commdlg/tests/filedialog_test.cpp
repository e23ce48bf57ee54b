/*
 * Runs the open and save dialogs without a screen: a callback given to SetFileUser plays the user
 * on a FileSession while GetOpenFileNameW or GetSaveFileNameW is running. Each fixture test fills
 * a request over a temporary folder, installs its callback, makes the call, and then compares the
 * buffer, offsets, flags and extended error. Message boxes go to a service that records their text
 * and gives a preset answer. The hook test adds a second party, which gets notifications during
 * the same call and changes the dialog through messages to its parent. Filter parsing and shell
 * settings are tested directly, with no dialog.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "form_script.h"
#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/commdlg/commdlg.h"
#include "platform/commdlg/shellflags.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace {

using qv::commdlg::FileSession;

// The buffer's NUL-separated strings up to the empty one.
std::vector<std::u16string> Strings(const char16_t *p) {
  // The input must end in an empty string, since that alone stops the loop. "a", NUL, "b", NUL,
  // NUL gives two strings; a leading NUL gives none.
  std::vector<std::u16string> out;
  while (*p) {
    out.emplace_back(p);
    // The extra one steps over the terminator to the start of the next string.
    p += out.back().size() + 1;
  }
  return out;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Touch("a.log");
    Touch("b.log");
    Touch("notes.txt");
    std::filesystem::create_directory(dir.File("sub"));
    // The service captures this and reads boxAnswer when a box appears, so a test can change the
    // answer between dialogs. TearDown must remove it before the fixture goes away.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      boxes.push_back(qv::Utf16ToUtf8(r.text));
      return boxAnswer;
    });
  }
  void TearDown() override {
    qv::commdlg::SetFileUser(nullptr);
    qv::win::SetMessageBoxService(nullptr);
    qv::testing::ResetWindowSystem();
  }
  // The temporary stream closes at the end of the statement, so the one-byte file is on disk when
  // this returns.
  void Touch(const std::string &name) { std::ofstream(dir.File(name)) << "x"; }
  // The request holds bare pointers to buffer and folder. Both are members so that they outlive
  // the dialog call.
  OPENFILENAMEW Request(DWORD flags, const char16_t *defExt = nullptr) {
    return qv::commdlg::testing::LogRequest(buffer, folder, flags, defExt);
  }

  qv::testing::ScopedTempDir dir;
  // Initialised from dir, so it has to be declared after it.
  std::u16string folder = dir.wpath();
  char16_t buffer[260] = u"";
  std::vector<std::string> boxes;
  int boxAnswer = IDNO;
};

// Each case types a name (a type chosen first when type > 0) and presses OK once; a refused
// OK cancels afterwards.
TEST_F(FileDialogTest, OkChecksTheNameAndFillsTheResult) {
  struct Case {
    const char *what;
    bool save;
    DWORD flags;
    const char16_t *defExt;
    // Counts from 1 in filter order, so 2 is the *.txt type; 0 leaves the request's first type in
    // place.
    DWORD type;
    std::u16string typed;
    int boxAnswer;
    bool ok;
    std::u16string result;  // relative to the folder
    size_t boxes;
    // Expected only where a default extension was given and the result ends in another one:
    // "new.dat" against "log" is true, while "a.log" with no default is false.
    bool extensionDifferent;
  };
  const Case cases[] = {
      {"default extension added", true, 0, u"log", 0, u"new", IDNO, true, u"new.log", 0, false},
      {"own extension kept", true, 0, u"log", 0, u"new.dat", IDNO, true, u"new.dat", 0, true},
      {"existing name kept as is", false, 0, u"txt", 0, u"a.log", IDNO, true, u"a.log", 0, true},
      {"file must exist", false, OFN_FILEMUSTEXIST, nullptr, 0, u"gone.log", IDNO, false, u"", 1,
       false},
      {"path must exist", true, OFN_PATHMUSTEXIST, nullptr, 0, u"nowhere/x.log", IDNO, false, u"",
       1, false},
      {"overwrite declined", true, OFN_OVERWRITEPROMPT, nullptr, 0, u"a.log", IDNO, false, u"", 1,
       false},
      {"overwrite accepted", true, OFN_OVERWRITEPROMPT, nullptr, 0, u"a.log", IDYES, true, u"a.log",
       1, false},
      {"create declined", false, OFN_CREATEPROMPT, nullptr, 0, u"fresh.log", IDNO, false, u"", 1,
       false},
      {"create accepted", false, OFN_CREATEPROMPT, nullptr, 0, u"fresh.log", IDYES, true,
       u"fresh.log", 1, false},
      {"type changed", true, 0, u"log", 2, u"memo.txt", IDNO, true, u"memo.txt", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    boxAnswer = c.boxAnswer;
    // The buffer also carries the initial file name into the dialog, so the previous case's result
    // must not stay in it.
    buffer[0] = 0;
    OPENFILENAMEW ofn = Request(c.flags, c.defExt);
    bool pressed = false;
    // Runs inside the dialog call below, which is why it may capture the loop's locals by
    // reference.
    qv::commdlg::SetFileUser([&](FileSession &s) {
      if (c.type) {
        EXPECT_TRUE(s.SelectType(c.type));
      }
      s.TypeName(c.typed);
      pressed = s.PressOk();
      if (!pressed) s.Cancel();
    });
    BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    EXPECT_EQ(ok != FALSE, c.ok);
    EXPECT_EQ(pressed, c.ok);
    // Zero for the refused cases too: they end by Cancel, and a cancelled dialog is told from a
    // failed one by this value.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(boxes.size(), c.boxes);
    if (!c.ok) continue;
    std::u16string full = folder + u"/" + c.result;
    EXPECT_EQ(std::u16string(buffer), full);
    // With a folder "/t" and the result "/t/new.log", the name starts at 3 and the extension,
    // after the last dot, at 7.
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
    EXPECT_EQ(std::u16string(buffer + ofn.nFileExtension), full.substr(full.rfind(u'.') + 1));
    EXPECT_EQ((ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0, c.extensionDifferent);
    EXPECT_EQ(ofn.nFilterIndex, c.type ? c.type : 1u);
  }
}

TEST_F(FileDialogTest, MultiSelectListsTheFolderThenTheNames) {
  OPENFILENAMEW ofn = Request(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  qv::commdlg::SetFileUser([](FileSession &s) {
    // Quotes separate the names. The result is then folder, NUL, "a.log", NUL, "b.log" and two
    // NULs, so nFileOffset steps over a NUL where a single result has a slash.
    s.TypeName(u"\"a.log\" \"b.log\"");
    EXPECT_TRUE(s.PressOk());
  });
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(Strings(buffer), (std::vector<std::u16string>{folder, u"a.log", u"b.log"}));
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
}

TEST_F(FileDialogTest, AResultThatDoesNotFitIsNeverCut) {
  OPENFILENAMEW ofn = Request(0);
  // Only the stated size shrinks; the array behind it still has 260 characters.
  ofn.nMaxFile = 8;
  qv::commdlg::SetFileUser([](FileSession &s) {
    s.TypeName(u"a.log");
    EXPECT_TRUE(s.PressOk());  // the dialog ends with the error
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(buffer[0], folder.size() + 1 + 5 + 1);  // folder, "/", name, terminator
  EXPECT_EQ(buffer[1], 0);

  // The path provider gets room for a long answer, and the same refusal.
  qv::commdlg::SetFileUser(nullptr);
  qv::commdlg::SetFileForm([](OPENFILENAMEW &o, bool) {
    // The path has 23 characters. Had the provider been handed the caller's 8, _TRUNCATE would
    // have cut it, and the size reported below could not be 24, which is the path plus its
    // terminator.
    wcsncpy_s(o.lpstrFile, o.nMaxFile, u"/a/much/longer/path.log", _TRUNCATE);
    return true;
  });
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(buffer[0], 24);
  // TearDown resets the file user but not the form, so it is put back here for later tests.
  qv::commdlg::SetFileForm(nullptr);
}

TEST_F(FileDialogTest, ListShowsFoldersThenFilesOfTheType) {
  OPENFILENAMEW ofn = Request(0);
  qv::commdlg::SetFileUser([](FileSession &s) {
    EXPECT_EQ(s.List(), (std::vector<std::u16string>{u"sub/", u"a.log", u"b.log"}));
    EXPECT_TRUE(s.SelectType(2));
    EXPECT_EQ(s.List(), (std::vector<std::u16string>{u"sub/", u"notes.txt"}));
    EXPECT_TRUE(s.SelectItem(u"notes.txt"));
    EXPECT_EQ(s.NameText(), u"notes.txt");
    // The request offers three types, so a fourth is refused.
    EXPECT_FALSE(s.SelectType(4));
    // A folder typed and accepted opens it.
    s.TypeName(u"sub");
    // False because no file was chosen; the session goes on inside "sub", which is empty in this
    // fixture.
    EXPECT_FALSE(s.PressOk());
    EXPECT_EQ(s.List(), std::vector<std::u16string>{});
    s.Cancel();
  });
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(FileFilter, IsReadOnlyToItsEnd) {
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  struct Case {
    const char16_t *filter;
    Pairs pairs;
  };
  // The literal's own terminator supplies the closing empty string, so one written \0 after the
  // last pattern is enough.
  const Case cases[] = {
      {u"A\0*.a\0B\0*.b\0", {{u"A", u"*.a"}, {u"B", u"*.b"}}},
      {u"A\0*.a\0B\0", {{u"A", u"*.a"}}},  // odd count: the lone description ends it
      {u"", {}},
      {nullptr, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(qv::commdlg::ReadFilter(c.filter), c.pairs);
}

TEST(ShellSettings, ExtensionsAreShownWhenAsked) {
  SHELLFLAGSTATE state;
  // Set beforehand to show that a field not asked for is cleared, not left alone.
  state.fShowAllObjects = 1;
  SHGetSettings(&state, SSF_SHOWEXTENSIONS);
  EXPECT_TRUE(state.fShowExtensions);
  EXPECT_FALSE(state.fShowAllObjects);
  SHGetSettings(&state, SSF_SHOWALLOBJECTS);
  EXPECT_FALSE(state.fShowExtensions);
  SHGetSettings(nullptr, SSF_SHOWEXTENSIONS);
}

// A hook that renames on a type change and refuses the first OK, as the program's save
// dialog does; messages go to the hook's parent, the dialog.
struct HookLog {
  std::vector<UINT> codes;
  // How many more OKs the hook turns down.
  int refusals = 1;
} g_log;

UINT_PTR RenamingHook(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_NOTIFY) return 0;
  auto *n = reinterpret_cast<OFNOTIFYW *>(lParam);
  g_log.codes.push_back(n->hdr.code);
  HWND dialog = GetParent(hwnd);
  if (n->hdr.code == CDN_TYPECHANGE) {
    char16_t spec[64];
    // A buffer too small still yields the size needed: "draft.log" is 9 characters plus the
    // terminator. This ties the hook to the name its test types.
    EXPECT_EQ(SendMessageW(dialog, CDM_GETSPEC, 3, reinterpret_cast<LPARAM>(spec)), 10);
    SendMessageW(dialog, CDM_GETSPEC, 64, reinterpret_cast<LPARAM>(spec));
    std::u16string name(spec);
    // The length test keeps substr in range and leaves a bare ".log" alone; "draft.log" becomes
    // "draft.txt".
    if (name.size() > 4 && name.substr(name.size() - 4) == u".log")
      name = name.substr(0, name.size() - 4) + u".txt";
    SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(u"txt"));
    SendMessageW(dialog, CDM_HIDECONTROL, chx1, 0);
  }
  if (n->hdr.code == CDN_FILEOK && g_log.refusals > 0) {
    --g_log.refusals;
    EXPECT_EQ(std::u16string(n->lpOFN->lpstrFile).substr(n->lpOFN->nFileOffset), u"draft.txt");
    // Refusing takes both steps: a nonzero message result and a nonzero return keep the dialog
    // open.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
    return 1;
  }
  return 0;
}

TEST_F(FileDialogTest, HookSeesNotificationsAndAnswersThroughTheDialog) {
  // The log is global, so it is reset here, which also restores the single refusal.
  g_log = {};
  OPENFILENAMEW ofn = Request(OFN_ENABLEHOOK | OFN_EXPLORER, u"log");
  ofn.lpfnHook = reinterpret_cast<void *>(&RenamingHook);
  qv::commdlg::SetFileUser([](FileSession &s) {
    s.TypeName(u"draft.log");
    EXPECT_TRUE(s.SelectType(2));
    EXPECT_EQ(s.NameText(), u"draft.txt");
    EXPECT_EQ(s.DefaultExtension(), u"txt");
    EXPECT_TRUE(s.IsHidden(chx1));
    EXPECT_FALSE(s.PressOk());  // refused by the hook: still open
    EXPECT_TRUE(s.PressOk());
  });
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(buffer), folder + u"/draft.txt");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);  // the hook's default extension counts
  // Both presses of OK notify the hook, the refused one included.
  EXPECT_EQ(g_log.codes, (std::vector<UINT>{CDN_INITDONE, CDN_TYPECHANGE, CDN_FILEOK, CDN_FILEOK}));
}

}  // namespace
