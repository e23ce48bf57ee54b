// The document's Save message: a commit to the document's own file, a failure answered with
// the commit's code, an untitled document left alone without a manager to ask for a path.
#include "trevo/testing/docsave_fixtures.h"

namespace {

using namespace savetest;

TEST_F(SaveTest, TheSaveMessageCommitsInPlace) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  const std::vector<double> expected = Samples(*data);
  CComPtr<Site> site;
  site.Attach(new Site);
  data->SetDocumentSite(site);
  const struct {
    DWORD mode;
    DWORD relayed;  // what the site hears of the commit
  } cases[] = {{0x80000000, 0x80000000}, {0xC0000000, 0xC0000000}};
  for (const auto &c : cases) {
    site->notices.clear();
    data->SetDirty(true);
    EXPECT_EQ(data->SaveInPlace(c.mode, 0, 0), S_OK);
    EXPECT_FALSE(Dirty());
    ASSERT_FALSE(site->notices.empty());
    EXPECT_EQ(site->notices[0].a, c.relayed);
  }
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"doc.zeltvo"});
  Drop();
  Open("doc.zeltvo");
  EXPECT_EQ(Samples(*data), expected);
}

TEST_F(SaveTest, AFailedSaveMessageIsReportedOnceAndAnswered) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  data->writeFault = [] { return E_ACCESSDENIED; };
  data->SetDirty(true);
  EXPECT_EQ(data->SaveInPlace(0x80000000, 0, 0), ZEL::kErrReported);
  EXPECT_TRUE(Dirty());
  EXPECT_EQ(data->boxes.size(), 1u);
}

TEST_F(SaveTest, AnUntitledDocumentWithoutAManagerIsNotSaved) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  data->SetDocPath(ZEL::String());
  data->SetDirty(true);
  EXPECT_EQ(data->SaveInPlace(0x80000000, 0, 0), S_FALSE);
  EXPECT_TRUE(data->boxes.empty()) << "no failed commit to report";
  EXPECT_TRUE(Dirty());
}

}  // namespace
