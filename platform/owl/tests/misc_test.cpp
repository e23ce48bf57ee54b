#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/utf16.h"
#include "platform/owl/owl.h"

using namespace owl;

namespace {

TEST(FileName, PartsOfPosixAndServerNames) {
  struct Case {
    const char16_t *name;
    const char16_t *server, *device, *path, *file, *ext;
  } cases[] = {
      {u"/data/rec/night.eeg", u"", u"", u"/data/rec/", u"night", u".eeg"},
      {u"night.eeg", u"", u"", u"", u"night", u".eeg"},
      {u"/data/archive.tar.gz", u"", u"", u"/data/", u"archive.tar", u".gz"},
      {u"/home/u/.profile", u"", u"", u"/home/u/", u".profile", u""},
      {u"/data/rec/", u"", u"", u"/data/rec/", u"", u""},
      {u"//lab/share/rec/a.eeg", u"//lab", u"/share", u"/rec/", u"a", u".eeg"},
      {u"/data/rec/..", u"", u"", u"/data/rec/..", u"", u""},
  };
  for (const Case &c : cases) {
    TFileName f(c.name);
    EXPECT_EQ(f.GetParts(TFileName::Server), c.server) << qv::Utf16ToUtf8(c.name);
    EXPECT_EQ(f.GetParts(TFileName::Device), c.device) << qv::Utf16ToUtf8(c.name);
    EXPECT_EQ(f.GetParts(TFileName::Path), c.path) << qv::Utf16ToUtf8(c.name);
    EXPECT_EQ(f.GetParts(TFileName::File), c.file) << qv::Utf16ToUtf8(c.name);
    EXPECT_EQ(f.GetParts(TFileName::Ext), c.ext) << qv::Utf16ToUtf8(c.name);
    EXPECT_EQ(f.GetFullFileName(), c.name);
  }
  TFileName f(u"/data/rec/night.eeg");
  EXPECT_EQ(f.GetParts(TFileName::File | TFileName::Ext), u"night.eeg");
  f.SetPart(TFileName::Ext, u"bak").SetPart(TFileName::Path, u"/tmp");
  EXPECT_EQ(f.GetFullFileName(), u"/tmp/night.bak");
  EXPECT_TRUE(f.HasParts(TFileName::Ext));
  f.StripParts(TFileName::Ext);
  EXPECT_FALSE(f.HasParts(TFileName::Ext));
  EXPECT_EQ(TFileName(u"/a/./b/../c.txt").Squeeze().GetFullFileName(), u"/a/c.txt");
  EXPECT_EQ(TFileName(u"/../x").Squeeze().GetFullFileName(), u"/x");
}

TEST(FileName, FilesOnDisk) {
  TFileName dir(TFileName::TempDir);
  EXPECT_TRUE(dir.IsDir());
  TFileName temp(TFileName::TempFile);
  EXPECT_TRUE(temp.Exists());
  TFileName moved(temp);
  moved.SetPart(TFileName::Ext, u".moved");
  EXPECT_TRUE(temp.Move(moved));
  EXPECT_FALSE(temp.Exists());
  EXPECT_TRUE(moved.Remove());
  EXPECT_FALSE(moved.Exists());
  EXPECT_FALSE(TFileName(u"").Exists());
}

TEST(CmdLine, OptionsValuesAndNames) {
  TCmdLine cmd(u"-open=\"/data/my rec.eeg\" -v /abs/path \"two words\" -x:1");
  std::vector<std::pair<TCmdLine::TKind, tstring>> got;
  for (TCmdLine::TKind k = cmd.NextToken(); k != TCmdLine::Done; k = cmd.NextToken())
    got.push_back({k, cmd.Token});
  EXPECT_EQ(got, (std::vector<std::pair<TCmdLine::TKind, tstring>>{
                     {TCmdLine::Option, u"open"},
                     {TCmdLine::Value, u"/data/my rec.eeg"},
                     {TCmdLine::Option, u"v"},
                     {TCmdLine::Name, u"/abs/path"},
                     {TCmdLine::Name, u"two words"},
                     {TCmdLine::Option, u"x"},
                     {TCmdLine::Value, u"1"},
                 }));
  // Removing a token takes it out of the line.
  TCmdLine rm(u"-embedding file.eeg");
  EXPECT_EQ(rm.NextToken(), TCmdLine::Option);
  EXPECT_EQ(rm.NextToken(true), TCmdLine::Name);
  EXPECT_EQ(rm.GetLine(), u"file.eeg");
  rm.Reset();
  EXPECT_EQ(rm.NextToken(), TCmdLine::Name);
}

TEST(Module, StringsAndVersionInformation) {
  TModule exe(u"exe", static_cast<HINSTANCE>(nullptr), false);
  EXPECT_EQ(exe.LoadString(101), u"Framework message");
  EXPECT_EQ(exe.LoadString(999), u"");
  char16_t buf[8];
  EXPECT_EQ(exe.LoadString(101, buf, 8), 7);
  EXPECT_EQ(tstring(buf), u"Framewo");
  EXPECT_FALSE(exe.GetModuleFileName().empty());

  TModuleVersionInfo info(static_cast<HINSTANCE>(nullptr));
  EXPECT_EQ(info.GetFileVersionMS(), 0x00090001u);
  EXPECT_EQ(info.GetFileVersionLS(), 0x00020003u);
  EXPECT_EQ(info.GetProductVersionMS(), 0x00090001u);
  EXPECT_EQ(info.GetLanguage(), 0x1409);
  EXPECT_TRUE(info.IsPreRelease());
  EXPECT_EQ(info.GetProductName(), u"Quorvane");
  EXPECT_EQ(info.GetProductVersion(), u"9.1");
  EXPECT_EQ(info.GetFileVersion(), u"9.1.2.3");
  EXPECT_EQ(info.GetLegalCopyright(), u"Copyright test");
  EXPECT_EQ(info.GetSpecialBuild(), u"Nightly");
  tstring absent;
  EXPECT_FALSE(info.GetInfoString(u"Comments", absent));
  EXPECT_THROW(TModuleVersionInfo(tstring(u"/nonexistent/file")), TXOwl);
}

TEST(Module, LibrariesAndEntryPoints) {
  EXPECT_THROW(TModule(u"/nonexistent/libnothing.so"), TModule::TXInvalidModule);
  TModule optional(u"/nonexistent/libnothing.so", true, false);
  EXPECT_FALSE(optional.GetHandle());
  TModule libc(u"libc.so.6");
  ASSERT_TRUE(libc.GetHandle());
  TModuleProcT<int(const char *)> atoi_(libc, "atoi");
  EXPECT_EQ(atoi_("42"), 42);
  EXPECT_THROW(TModuleProc(libc, "no_such_entry_point"), TXOwl);
}

TEST(Exceptions, MessagesCloneAndCount) {
  int before = TXBase::InstanceCount;
  {
    TXOwl x(u"Ünïcode failure");
    EXPECT_EQ(x.Why(), u"Ünïcode failure");
    EXPECT_STREQ(x.what(), "Ünïcode failure");
    std::unique_ptr<TXBase> copy(x.Clone());
    EXPECT_EQ(TXBase::InstanceCount, before + 2);
    EXPECT_THROW(copy->Throw(), TXOwl);
  }
  EXPECT_EQ(TXBase::InstanceCount, before);
  TModule exe(u"exe", static_cast<HINSTANCE>(nullptr), false);
  EXPECT_EQ(TXOwl(101, &exe).Why(), u"Framework message");
  EXPECT_EQ(TXOwl(4321, &exe).Why(), u"Exception #4321");
  xmsg m("ZEL::String size too big");
  EXPECT_EQ(m.why(), "ZEL::String size too big");
  EXPECT_THROW(TXOle::Check(static_cast<HRESULT>(0x80004005)), TXOle);
  EXPECT_NO_THROW(TXOle::Check(0));
}

}  // namespace
