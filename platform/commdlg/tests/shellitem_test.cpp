// The shell namespace over file-system paths.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/com/objbase.h"
#include "platform/commdlg/itemdialog.h"
#include "platform/kernel/module.h"
#include "platform/testing/kernel_env.h"

namespace {

// Checks how file-system paths turn into shell items and back. A path goes through the desktop
// folder's ParseDisplayName to an item id list, and SHCreateItemWithParent makes an IShellItem
// from that list; NameOf then reads the item's name in the form asked for. The tests own what they
// receive: lists and strings go back through CoTaskMemFree, and interfaces through Release. Bad
// input is checked by error code and by the output pointer being nulled.
std::u16string NameOf(IShellItem *item, SIGDN form) {
  LPWSTR text = nullptr;
  if (FAILED(item->GetDisplayName(form, &text))) return u"<failed>";
  std::u16string out(text);
  CoTaskMemFree(text);
  return out;
}

TEST(ShellNamespace, PathsBecomeItemsThroughTheExportFoundByName) {
  qv::testing::ScopedTempDir dir;
  // The file has to exist, since parsing a path that is not there fails. The temporary stream is
  // closed at the end of this statement.
  std::ofstream(dir.File("run1.zeltvo")) << "x";
  std::u16string file = dir.wpath() + u"/run1.zeltvo";

  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  // ParseDisplayName takes a writable string, so it gets a copy and file stays intact for the
  // comparisons.
  std::u16string name = file;
  ULONG eaten = 0;
  PIDLIST_RELATIVE list = nullptr;
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, name.data(), &eaten, &list, nullptr), S_OK);
  // The whole path is consumed, not just its first component.
  EXPECT_EQ(eaten, file.size());

  // Found as the program finds it: by name in the module that holds it.
  auto make = reinterpret_cast<SHCreateItemWithParentFn>(
      GetProcAddress(qv::ModuleFromAddress(reinterpret_cast<const void *>(&SHCreateItemWithParent)),
                     "SHCreateItemWithParent"));
  ASSERT_EQ(make, &SHCreateItemWithParent);
  IShellItem *item = nullptr;
  ASSERT_EQ(make(nullptr, desktop, list, IID_IShellItem, reinterpret_cast<void **>(&item)), S_OK);
  EXPECT_EQ(NameOf(item, SIGDN_FILESYSPATH), file);
  EXPECT_EQ(NameOf(item, SIGDN_NORMALDISPLAY), u"run1.zeltvo");
  IShellItem *parent = nullptr;
  ASSERT_EQ(item->GetParent(&parent), S_OK);
  EXPECT_EQ(NameOf(parent, SIGDN_FILESYSPATH), dir.wpath());
  int order = 1;
  // Compare returns S_FALSE for items that differ and gives their order through the last argument,
  // where 0 would mean equal.
  EXPECT_EQ(parent->Compare(item, 0, &order), S_FALSE);
  EXPECT_NE(order, 0);
  parent->Release();
  item->Release();
  CoTaskMemFree(list);
  desktop->Release();
}

TEST(ShellNamespace, BadNamesAndListsAreRefused) {
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  struct Case {
    std::u16string name;
    HRESULT hr;
  } cases[] = {
      {u"relative/path", E_INVALIDARG},
      {u"", E_INVALIDARG},
      {u"/no/such/place/here", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (Case &c : cases) {
    // Starts from a value that is not null, so the later check proves the call cleared it on
    // failure.
    PIDLIST_RELATIVE list = reinterpret_cast<PIDLIST_RELATIVE>(1);
    EXPECT_EQ(desktop->ParseDisplayName(nullptr, nullptr, c.name.data(), nullptr, &list, nullptr),
              c.hr);
    EXPECT_EQ(list, nullptr);
  }
  char16_t root[] = u"/";
  EXPECT_EQ(desktop->ParseDisplayName(nullptr, nullptr, root, nullptr, nullptr, nullptr),
            E_POINTER);

  // A record of odd size, and one not ended by an empty record, make no item.
  alignas(2) BYTE odd[] = {3, 0, 'x', 0, 0};
  // The first record of 4 bytes is well formed, but the next size is 2 rather than 0, so the list
  // has no end mark.
  alignas(2) BYTE unended[] = {4, 0, '/', 0, 2, 0};
  void *out = reinterpret_cast<void *>(1);
  for (BYTE *bytes : {odd, unended}) {
    EXPECT_EQ(SHCreateItemWithParent(nullptr, desktop, reinterpret_cast<PCUITEMID_CHILD>(bytes),
                                     IID_IShellItem, &out),
              E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(SHCreateItemWithParent(nullptr, desktop, nullptr, IID_IShellItem, nullptr), E_POINTER);
  desktop->Release();
}

// The desktop folder and its items each start with the creator's one reference, answer
// IUnknown and their own face, and end with the last release.
TEST(ShellNamespace, FolderAndItemsCountFromOneAndAnswerTheirFace) {
  IShellFolder *desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  char16_t root[] = u"/";
  PIDLIST_RELATIVE list = nullptr;
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, root, nullptr, &list, nullptr), S_OK);
  IShellItem *item = nullptr;
  ASSERT_EQ(SHCreateItemWithParent(nullptr, desktop, list, IID_IShellItem,
                                   reinterpret_cast<void **>(&item)),
            S_OK);
  // Freed while the item is still in use: the item does not depend on the list it was made from.
  CoTaskMemFree(list);

  struct Case {
    const char *what;
    IUnknown *object;
    REFIID face;
    REFIID other;
  } cases[] = {
      {"desktop", desktop, IID_IShellFolder, IID_IShellItem},
      {"item", item, IID_IShellItem, IID_IShellFolder},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // AddRef answering 2 proves the count stood at 1. For the desktop this also shows that the
    // living item holds no counted reference to it.
    EXPECT_EQ(c.object->AddRef(), 2u);
    EXPECT_EQ(c.object->Release(), 1u);
    void *out = nullptr;
    ASSERT_EQ(c.object->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, c.object);
    // A successful QueryInterface adds a reference, and this Release takes it back, so the count
    // is 1 again for the next check.
    EXPECT_EQ(c.object->Release(), 1u);
    ASSERT_EQ(c.object->QueryInterface(c.face, &out), S_OK);
    EXPECT_EQ(out, c.object);
    EXPECT_EQ(c.object->Release(), 1u);
    // A refused interface must null the output and add no reference, so no Release follows.
    out = reinterpret_cast<void *>(1);
    EXPECT_EQ(c.object->QueryInterface(c.other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(c.object->QueryInterface(c.face, nullptr), E_POINTER);
  }
  IShellItem *parent = reinterpret_cast<IShellItem *>(1);
  EXPECT_EQ(item->GetParent(&parent), MK_E_NOOBJECT) << "the root has no parent";
  EXPECT_EQ(parent, nullptr);
  // A final Release returning 0 shows that none of the calls above left a reference behind.
  EXPECT_EQ(item->Release(), 0u);
  EXPECT_EQ(desktop->Release(), 0u);
}

}  // namespace
