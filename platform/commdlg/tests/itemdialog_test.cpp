// The shell-item dialogs from the class table, shown over the open and save dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/objbase.h"
#include "platform/commdlg/commdlg.h"
#include "platform/commdlg/itemdialog.h"
#include "platform/kernel/module.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/win_testing.h"

namespace {

using qv::commdlg::FileSession;

// Two client identities; the tests only need them to differ.
constexpr GUID kClient = qv::MakeGuid("{8EE654E6-5173-45C4-AE45-3768DAAB953A}");
constexpr GUID kOther = qv::MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

// Takes the interface id from the same type as the pointer, so the two cannot disagree. The caller
// owns the reference returned. EXPECT is used because ASSERT cannot appear in a function that
// returns a value.
template <class Face>
Face *Make(REFCLSID clsid) {
  Face *dialog = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Face),
                             reinterpret_cast<void **>(&dialog)),
            S_OK);
  return dialog;
}

// Turns a path into a shell item by having the desktop folder parse it into an id list. Returns
// null if the path does not parse; otherwise the caller must release the item.
IShellItem *Item(const std::u16string &path) {
  IShellFolder *desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  // ParseDisplayName takes a writable string, so it gets a copy.
  std::u16string name = path;
  PIDLIST_RELATIVE list = nullptr;
  IShellItem *item = nullptr;
  if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr)))
    SHCreateItemWithParent(nullptr, desktop, list, IID_IShellItem,
                           reinterpret_cast<void **>(&item));
  // Reached on failure too, where the list may still be null; CoTaskMemFree accepts that.
  CoTaskMemFree(list);
  desktop->Release();
  return item;
}

std::u16string PathOf(IShellItem *item) {
  LPWSTR text = nullptr;
  if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &text))) return u"<none>";
  std::u16string out(text);
  CoTaskMemFree(text);
  return out;
}

// GetFolder hands out a reference, which is released here once the path has been read.
std::u16string FolderOf(IFileDialog *dialog) {
  IShellItem *folder = nullptr;
  if (FAILED(dialog->GetFolder(&folder))) return u"<none>";
  std::u16string out = PathOf(folder);
  folder->Release();
  return out;
}

class ItemDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "sub" must exist before the loop below writes a file into it.
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_directory(dir.File("other"));
    for (const char *name : {"a.zeltvo", "b.zelset", "sub/c.zeltvo"})
      std::ofstream(dir.File(name)) << "x";
  }
  void TearDown() override {
    qv::commdlg::SetFileUser(nullptr);
    qv::testing::ResetWindowSystem();
  }
  std::u16string At(const std::u16string &name) const { return folder + u"/" + name; }

  // Declared first, so it is destroyed last, after the temporary folder.
  qv::testing::ScopedKernelFolders kernel;
  qv::testing::ScopedTempDir dir;
  std::u16string folder = dir.wpath();
};

TEST_F(ItemDialogTest, OptionsTypesPlacesAndTheChoice) {
  IFileOpenDialog *open = Make<IFileOpenDialog>(CLSID_FileOpenDialog);
  ASSERT_NE(open, nullptr);
  FILEOPENDIALOGOPTIONS options = 0;
  ASSERT_EQ(open->GetOptions(&options), S_OK);
  EXPECT_EQ(options, FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_NOCHANGEDIR);
  // SetOptions replaces the whole set, so the defaults just read are passed back along with the
  // additions.
  open->SetOptions(options | FOS_DEFAULTNOMINIMODE | FOS_CREATEPROMPT);
  const COMDLG_FILTERSPEC types[] = {{u"Data", u"*.zeltvo"}, {u"Settings", u"*.zelset"}};
  ASSERT_EQ(open->SetFileTypes(2, types), S_OK);
  EXPECT_EQ(open->SetFileTypes(2, types), E_UNEXPECTED);  // once only
  // Counts from 1, so the dialog starts on the "Settings" type.
  open->SetFileTypeIndex(2);
  open->SetTitle(u"Choose");
  IShellItem *sub = Item(At(u"sub")), *other = Item(At(u"other")), *start = Item(folder);
  ASSERT_TRUE(sub && other && start);
  // Added first but at the bottom; "other", added afterwards at the top, comes before it in
  // Places().
  open->AddPlace(sub, FDAP_BOTTOM);
  open->AddPlace(other, FDAP_TOP);
  open->SetFolder(start);
  IShellItem *result = reinterpret_cast<IShellItem *>(1);
  EXPECT_EQ(open->GetResult(&result), E_UNEXPECTED);  // not shown yet

  DWORD flags = 0;
  std::vector<std::u16string> seen;
  qv::commdlg::SetFileUser([&](FileSession &s) {
    flags = s.Request().Flags;
    EXPECT_EQ(std::u16string(s.Request().lpstrTitle), u"Choose");
    EXPECT_EQ(s.Places(), (std::vector<std::u16string>{At(u"other"), At(u"sub")}));
    EXPECT_EQ(s.Folder(), folder);
    EXPECT_EQ(s.TypeIndex(), 2u);
    // Taken before the folder and type change, so it shows the start folder under *.zelset: both
    // folders and "b.zelset", without "a.zeltvo".
    seen = s.List();
    // Place 1 is "sub". Opening it first lets the bare name typed below be found there.
    ASSERT_TRUE(s.OpenFolder(s.Places()[1]));
    s.SelectType(1);
    s.TypeName(u"c.zeltvo");
    s.PressOk();
  });
  ASSERT_EQ(open->Show(nullptr), S_OK);
  // The item dialog's options must reach the underlying request as the matching OFN flags.
  EXPECT_EQ(flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_CREATEPROMPT | OFN_NOCHANGEDIR),
            OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_CREATEPROMPT | OFN_NOCHANGEDIR);
  EXPECT_EQ(flags & (OFN_ENABLEHOOK | OFN_ALLOWMULTISELECT), 0u);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"other/", u"sub/", u"b.zelset"}));
  ASSERT_EQ(open->GetResult(&result), S_OK);
  EXPECT_EQ(PathOf(result), At(u"sub/c.zeltvo"));
  result->Release();
  UINT index = 0;
  open->GetFileTypeIndex(&index);
  EXPECT_EQ(index, 1u);
  // After a choice GetFolder reports the folder of the result, not the one given to SetFolder.
  EXPECT_EQ(FolderOf(open), At(u"sub"));
  EXPECT_EQ(open->Show(nullptr), E_UNEXPECTED);  // a dialog shows once
  for (IShellItem *i : {sub, other, start}) i->Release();
  open->Release();

  // Cancel, and a type list never given.
  IFileOpenDialog *cancelled = Make<IFileOpenDialog>(CLSID_FileOpenDialog);
  qv::commdlg::SetFileUser([](FileSession &s) { s.Cancel(); });
  // Cancelling is reported as a failure code, so a caller that tests only for success does not go
  // on to use a result.
  EXPECT_EQ(cancelled->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));
  EXPECT_EQ(cancelled->GetResult(&result), E_UNEXPECTED);
  cancelled->GetFileTypeIndex(&index);
  // With no type list there is no type to count, so the index is 0 and not 1.
  EXPECT_EQ(index, 0u);
  cancelled->Release();
}

TEST_F(ItemDialogTest, SaveDialogNamesTheFileAndAddsTheExtension) {
  IFileSaveDialog *save = Make<IFileSaveDialog>(CLSID_FileSaveDialog);
  ASSERT_NE(save, nullptr);
  FILEOPENDIALOGOPTIONS options = 0;
  save->GetOptions(&options);
  EXPECT_EQ(options,
            FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
  // One item supplies two things: its parent becomes the start folder and its name fills the name
  // box.
  IShellItem *as = Item(At(u"a.zeltvo"));
  ASSERT_EQ(save->SetSaveAsItem(as), S_OK);
  // Given with its dot, yet "fresh" has to become "fresh.zeltvo" with a single one.
  save->SetDefaultExtension(u".zeltvo");
  std::u16string name;
  qv::commdlg::SetFileUser([&](FileSession &s) {
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(s.Folder(), folder);
    name = s.NameText();
    s.TypeName(u"fresh");
    s.PressOk();
  });
  ASSERT_EQ(save->Show(nullptr), S_OK);
  EXPECT_EQ(name, u"a.zeltvo");
  IShellItem *result = nullptr;
  ASSERT_EQ(save->GetResult(&result), S_OK);
  EXPECT_EQ(PathOf(result), At(u"fresh.zeltvo"));  // need not exist yet
  LPWSTR fileName = nullptr;
  ASSERT_EQ(save->GetFileName(&fileName), S_OK);
  EXPECT_EQ(std::u16string(fileName), u"fresh.zeltvo");
  CoTaskMemFree(fileName);
  result->Release();
  as->Release();
  save->Release();
}

// The folder chosen in one dialog is where the next of the same client starts, until the
// client's data is cleared; other clients and SetFolder are not affected.
TEST_F(ItemDialogTest, ClientGuidRemembersTheFolder) {
  std::error_code ec;
  // Where a dialog starts when it has no folder, no default and nothing remembered for its client.
  std::u16string working = qv::Utf8ToUtf16(std::filesystem::current_path(ec).string());
  // Shows one dialog, picks a file by full path, and returns the folder the dialog started in. It
  // also checks that GetFolder already named that folder before Show.
  auto run = [&](const GUID *client, const std::u16string &pick) {
    IFileOpenDialog *d = Make<IFileOpenDialog>(CLSID_FileOpenDialog);
    if (client) d->SetClientGuid(*client);
    // Must follow SetClientGuid, because the client decides which remembered folder is reported.
    std::u16string before = FolderOf(d), started;
    qv::commdlg::SetFileUser([&](FileSession &s) {
      started = s.Folder();
      s.TypeName(pick);
      s.PressOk();
    });
    EXPECT_EQ(d->Show(nullptr), S_OK);
    EXPECT_EQ(started, before);
    d->Release();
    return started;
  };
  // Each call leaves its pick's folder for the next: the first starts in the working directory and
  // picks in "sub", the second starts in "sub" and picks one level up, and the third starts there.
  EXPECT_EQ(run(&kClient, At(u"sub/c.zeltvo")), working);
  EXPECT_EQ(run(&kClient, At(u"a.zeltvo")), At(u"sub"));
  EXPECT_EQ(run(&kClient, At(u"a.zeltvo")), folder);
  EXPECT_EQ(run(&kOther, At(u"a.zeltvo")), working);
  // With no client GUID nothing is looked up, so the earlier picks have no effect.
  EXPECT_EQ(run(nullptr, At(u"a.zeltvo")), working);

  IFileOpenDialog *d = Make<IFileOpenDialog>(CLSID_FileOpenDialog);
  EXPECT_EQ(d->ClearClientData(), E_UNEXPECTED);  // no client yet
  d->SetClientGuid(kClient);
  IShellItem *sub = Item(At(u"sub"));
  d->SetDefaultFolder(sub);
  EXPECT_EQ(FolderOf(d), folder);  // the remembered one wins over the default
  ASSERT_EQ(d->ClearClientData(), S_OK);
  // With the remembered folder gone, the default set above takes over.
  EXPECT_EQ(FolderOf(d), At(u"sub"));
  d->SetFolder(sub);
  EXPECT_EQ(FolderOf(d), At(u"sub"));
  sub->Release();
  d->Release();
  // The default folder belonged to that one dialog, so a new one for the cleared client is back at
  // the working directory.
  EXPECT_EQ(run(&kClient, At(u"a.zeltvo")), working);
}

// The program finds SHCreateItemWithParent by the shell library's Windows name.
TEST(ShellLibrary, ShellNameAnswersThisLibrary) {
  // Upper case and a missing ".dll" must both find the same module.
  for (const char16_t *name : {u"shell32.dll", u"SHELL32.DLL", u"shell32"}) {
    HMODULE shell = GetModuleHandleW(name);
    ASSERT_NE(shell, nullptr);
    // Compares addresses: the exported name has to lead to the very function linked into this
    // test.
    EXPECT_EQ(
        reinterpret_cast<SHCreateItemWithParentFn>(GetProcAddress(shell, "SHCreateItemWithParent")),
        &SHCreateItemWithParent);
  }
  // A name that differs by one digit must not match, so the lookup is by exact name and not by a
  // prefix.
  EXPECT_EQ(GetModuleHandleW(u"shell33.dll"), nullptr);
}

}  // namespace
