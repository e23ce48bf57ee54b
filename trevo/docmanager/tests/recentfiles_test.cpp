// The recent files: newest first, each once, at most four, kept in the store and read back by
// the next start; the menu texts number them and show a file's "&" as itself.
#include <gtest/gtest.h>

#include "trevo/docmanager/recentfiles.h"
#include "trevo/testing/docman_fixtures.h"

namespace {

using Trevo::RecentFiles;

std::vector<std::u16string> Texts(const RecentFiles &list) {
  std::vector<std::u16string> out;
  for (const ZEL::String &f : list.Files()) out.push_back(f.ToStdWString());
  return out;
}

TEST(RecentFiles, NewestFirstEachOnceAtMostFourAndKeptForTheNextStart) {
  dmtest::Options store;
  auto source = [&store](IXMLSettings **out) {
    *out = &store;
    return S_OK;
  };
  std::vector<std::u16string> opened;
  {
    RecentFiles list([&](const ZEL::String &p) { opened.push_back(p.ToStdWString()); }, source);
    list.Load();
    EXPECT_TRUE(list.Files().empty());
    for (const char16_t *p : {u"/d/a.zeltvo", u"/d/b.zeltvo", u"/d/a.zeltvo", u"", u"/d/c.zeltvo",
                              u"/d/d.zeltvo", u"/d/e.zeltvo"})
      list.Add(ZEL::String(p));
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"/d/e.zeltvo", u"/d/d.zeltvo",
                                                        u"/d/c.zeltvo", u"/d/a.zeltvo"}));
    // A choice opens its file; one past the list opens nothing.
    EXPECT_EQ(list.DispatchCommand(0, 7, nullptr, 2), S_OK);
    EXPECT_EQ(list.DispatchCommand(0, 7, nullptr, 5), S_FALSE);
    EXPECT_EQ(list.OnCommand(RecentFiles::CommandId(3)), S_OK);
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"/d/d.zeltvo", u"/d/a.zeltvo"}));
  }
  EXPECT_EQ(store.texts[u"RecentFiles\\File1"], u"/d/e.zeltvo");
  RecentFiles next([](const ZEL::String &) {}, source);
  next.Load();
  EXPECT_EQ(Texts(next), (std::vector<std::u16string>{u"/d/e.zeltvo", u"/d/d.zeltvo",
                                                      u"/d/c.zeltvo", u"/d/a.zeltvo"}));
}

TEST(RecentFiles, MenuTextsNumberTheFileNames) {
  struct Case {
    size_t index;
    const char16_t *path;
    const char16_t *text;
  } cases[] = {{0, u"/home/u/ecg.zeltvo", u"&1 ecg.zeltvo"},
               {3, u"rat & mouse.zeltvo", u"&4 rat && mouse.zeltvo"},
               {1, u"/a/b/", u"&2 "}};
  for (const Case &c : cases)
    EXPECT_EQ(RecentFiles::MenuText(c.index, ZEL::String(c.path)).ToStdWString(), c.text)
        << ZEL::String(c.path).ToUtf8();
}

}  // namespace
