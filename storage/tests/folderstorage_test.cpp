// The folder storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/kernel_env.h"
#include "storage/tests/stgtest_util.h"

using namespace zeltest;
namespace fs = std::filesystem;

namespace {

// Lacks STGM_CREATE, so a call that may make the root folder has to add it.
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

ZEL::String W(const std::string &s) { return ZEL::String::FromUtf8(s); }

// Reads the file directly from disk, past the storage. A file that cannot be opened gives an empty
// string, so a match with non-empty text also shows that the file exists.
std::string FileText(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

TEST(FolderStorage, StreamsAndSubStoragesAreFilesAndFolders) {
  qv::testing::ScopedTempDir dir;
  const std::string root = dir.File("store");
  IStorage *stg = nullptr;
  EXPECT_EQ(ZELStgOpenFolderStorage(W(root), nullptr, kRW, 0, &stg), E_FAIL);  // no folder yet
  ASSERT_EQ(ZELStgOpenFolderStorage(W(root), nullptr, kRW | STGM_CREATE, 0, &stg), S_OK);
  WriteStream(stg, u"A", "alpha");
  // The storage is still open here, so the data must reach the disk before it is released.
  EXPECT_EQ(FileText(root + "/A"), "alpha");
  IStream *s = nullptr;
  EXPECT_NE(stg->CreateStream(u"A", kRW, 0, 0, &s), S_OK);  // CREATE_NEW on an existing file
  IStorage *sub = nullptr;
  ASSERT_EQ(stg->CreateStorage(u"Sub", kRW, 0, 0, &sub), S_OK);
  WriteStream(sub, u"B", "beta");
  sub->Release();
  // The sub-storage made its folder, so releasing it removed the folder again.
  EXPECT_FALSE(fs::exists(root + "/Sub"));
  // Made outside the storage, so the object that opens it does not own the folder: unlike Sub, it
  // and its stream C outlast the release.
  fs::create_directory(root + "/Kept");
  ASSERT_EQ(stg->CreateStorage(u"Kept", kRW, 0, 0, &sub), S_OK);  // opens the existing one
  WriteStream(sub, u"C", "gamma");
  sub->Release();
  EXPECT_EQ(FileText(root + "/Kept/C"), "gamma");
  ASSERT_EQ(stg->OpenStorage(u"Kept", nullptr, kRW, nullptr, 0, &sub), S_OK);
  EXPECT_EQ(ReadStream(sub, u"C"), "gamma");
  sub->Release();
  // A is a file and Kept a folder, and each is opened as the other kind. A file is not found as a
  // storage, but a folder opened as a stream is reported as access denied.
  EXPECT_EQ(stg->OpenStorage(u"A", nullptr, kRW, nullptr, 0, &sub), STG_E_FILENOTFOUND);
  EXPECT_EQ(stg->OpenStream(u"Missing", nullptr, kRW, 0, &s), STG_E_FILENOTFOUND);
  EXPECT_EQ(stg->OpenStream(u"Kept", nullptr, kRW, 0, &s), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  // Rename replaces an existing file or moves to a free name.
  WriteStream(stg, u"Other", "other");
  // A still holds "alpha" here, so reading "other" from it afterwards shows the old file was
  // replaced.
  ASSERT_EQ(stg->RenameElement(u"Other", u"A"), S_OK);
  EXPECT_EQ(FileText(root + "/A"), "other");
  ASSERT_EQ(stg->RenameElement(u"A", u"Moved"), S_OK);
  EXPECT_EQ(FileText(root + "/Moved"), "other");
  EXPECT_FALSE(fs::exists(root + "/A"));
  // Renaming and destroying work on files; for a folder both answer E_NOTIMPL.
  EXPECT_EQ(stg->RenameElement(u"Kept", u"K2"), E_NOTIMPL);
  ASSERT_EQ(stg->DestroyElement(u"Moved"), S_OK);
  EXPECT_FALSE(fs::exists(root + "/Moved"));
  EXPECT_EQ(stg->DestroyElement(u"Kept"), E_NOTIMPL);
  STATSTG st{};
  ASSERT_EQ(stg->Stat(&st, STATFLAG_DEFAULT), S_OK);
  // The name is the full path of the folder, not its last part, and the caller frees it.
  EXPECT_EQ(ZEL::String(st.pwcsName).ToUtf8(), root);
  EXPECT_EQ(st.type, STGTY_STORAGE);
  CoTaskMemFree(st.pwcsName);
  IID iid = IID_IStream;
  EXPECT_EQ(stg->CopyTo(1, &iid, nullptr, stg), STG_E_INVALIDPARAMETER);
  stg->Release();
  // The folder still holds Kept with C in it, so the removal takes the contents too, even a folder
  // the storage did not make.
  EXPECT_FALSE(fs::exists(root));  // it created the folder, so it removed it
}

TEST(FolderStorage, ExistingFolderStaysAndNamesStayInside) {
  qv::testing::ScopedTempDir dir;
  const std::string root = dir.File("existing");
  fs::create_directory(root);
  fs::create_directory(dir.File("outside"));
  IStorage *stg = nullptr;
  ASSERT_EQ(ZELStgOpenFolderStorage(W(root), nullptr, STGM_READ | STGM_CREATE, 0, &stg), S_OK);
  STATSTG st{};
  // With STATFLAG_NONAME no name is handed out, so there is nothing to free.
  ASSERT_EQ(stg->Stat(&st, STATFLAG_NONAME), S_OK);
  // The storage was opened with STGM_READ and STGM_CREATE; the create flag makes it report
  // read-write access.
  EXPECT_EQ(st.grfMode, static_cast<DWORD>(STGM_READWRITE));
  stg->Release();
  ASSERT_EQ(ZELStgOpenFolderStorage(W(root), nullptr, kRW | STGM_CREATE, 0, &stg), S_OK);
  WriteStream(stg, u"Data", "kept");
  IStream *s = nullptr;
  IStorage *sub = nullptr;
  // The dots and the empty name would stand for the folder itself or its parent, and the slashes
  // would lead into another folder. The folder "outside" really exists, so "../outside" must be
  // refused for its form, not for a missing target.
  for (const OLECHAR *bad : {u"..", u".", u"../outside", u"a/b", u""}) {
    EXPECT_EQ(stg->CreateStream(bad, kRW, 0, 0, &s), STG_E_INVALIDNAME);
    EXPECT_EQ(stg->OpenStream(bad, nullptr, kRW, 0, &s), STG_E_INVALIDNAME);
    EXPECT_EQ(stg->CreateStorage(bad, kRW, 0, 0, &sub), STG_E_INVALIDNAME);
    EXPECT_EQ(stg->OpenStorage(bad, nullptr, kRW, nullptr, 0, &sub), STG_E_INVALIDNAME);
    EXPECT_EQ(stg->DestroyElement(bad), STG_E_INVALIDNAME);
    EXPECT_EQ(stg->RenameElement(u"Data", bad), STG_E_INVALIDNAME);
  }
  stg->Release();
  // Data is still there after the release, as the storage did not create this folder, and the
  // refused renames left it under its old name.
  EXPECT_EQ(FileText(root + "/Data"), "kept");
  EXPECT_TRUE(fs::exists(dir.File("outside")));
  // A read-only folder storage hands out read-only objects.
  ASSERT_EQ(ZELStgOpenFolderStorage(W(root), nullptr, STGM_READ, 0, &stg), S_OK);
  // Asking for read-write access succeeds here; it is the write that fails.
  ASSERT_EQ(stg->OpenStream(u"Data", nullptr, kRW, 0, &s), S_OK);
  EXPECT_NE(s->Write("x", 1, nullptr), S_OK);
  s->Release();
  stg->Release();
  EXPECT_EQ(FileText(root + "/Data"), "kept");
}
