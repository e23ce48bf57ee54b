// The settings store: keys and kinds, value texts, context enumeration, and the file it
// reads and writes.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "framework/xmlsettings.h"
#include "platform/com/atlbase.h"
#include "platform/testing/kernel_env.h"
#include "utility/zelstring.h"

namespace {

IZELString *K(const ZEL::String &text) { return text.AsInterface(); }

struct Store {
  explicit Store(const std::string &path = std::string()) : settings(new XMLSettings(path)) {
    settings.p->Release();  // the pointer took a second reference
  }
  XMLSettings *operator->() const { return static_cast<XMLSettings *>(settings.p); }
  CComPtr<IXMLSettings> settings;
};

std::u16string ElementText(const FXMLElement *root, std::initializer_list<const char16_t *> path) {
  const FXMLElement *at = root;
  for (const char16_t *name : path) {
    const FXMLElement *next = nullptr;
    for (const FXMLElement *child : at->Children())
      if (child->Name() == name) next = child;
    if (!next) return u"<missing>";
    at = next;
  }
  return at->Text();
}

TEST(SettingsStore, KeysAreCaseBlindAndKindsSeparate) {
  Store store;
  EXPECT_EQ(store->SetInt32(K(u"Zel\\Display\\Width"), 640), S_OK);
  LONG width = 0;
  EXPECT_EQ(store->GetInt32(K(u"zel\\display\\width"), &width), S_OK);
  EXPECT_EQ(width, 640);

  EXPECT_EQ(store->SetString(K(u"zel\\display\\width"), K(u"wide")), S_OK);
  EXPECT_EQ(store->GetInt32(K(u"zel\\display\\width"), &width), S_OK);
  EXPECT_EQ(width, 640);
  ZEL::String text;
  EXPECT_EQ(store->GetString(K(u"ZEL\\DISPLAY\\WIDTH"), text.Out()), S_OK);
  EXPECT_EQ(text, u"wide");

  width = 7;
  EXPECT_EQ(store->GetInt32(K(u"zel\\display\\missing"), &width), E_FAIL);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(store->SetString(K(u"only\\text"), K(u"x")), S_OK);
  EXPECT_EQ(store->GetInt32(K(u"only\\text"), &width), E_FAIL);
  EXPECT_EQ(width, 7);

  const FXMLElement *display = store->Root()->Children()[0]->Children()[0];
  ASSERT_EQ(display->Children().size(), 2u);
  EXPECT_EQ(display->Children()[0]->Name(), u"width");
  EXPECT_EQ(display->Children()[1]->Name(), u"width");
}

TEST(SettingsStore, ValueTextsAsTable) {
  Store store;
  const RECT rect{-5, 10, 300, 200};
  store->SetDouble(K(u"v\\pi"), 3.14159265);
  store->SetDouble(K(u"v\\big"), 1234567);
  store->SetDouble(K(u"v\\small"), 2.5e-07);
  store->SetDouble(K(u"v\\tenth"), 0.1);
  store->SetBoolean(K(u"v\\yes"), true);
  store->SetBoolean(K(u"v\\no"), false);
  store->SetRect(K(u"v\\rect"), &rect);
  store->SetInt32(K(u"v\\negative"), -2147483647 - 1);
  store->SetInt64(K(u"v\\wide"), -1234567890123LL);
  store->SetString(K(u"v\\empty"), nullptr);
  struct Case {
    const char16_t *name;
    const char16_t *text;
  };
  const Case cases[] = {{u"pi", u"3.14159"},       {u"big", u"1.23457e+06"},
                        {u"small", u"2.5e-07"},     {u"tenth", u"0.1"},
                        {u"yes", u"1"},             {u"no", u"0"},
                        {u"rect", u"-5 10 300 200"}, {u"negative", u"-2147483648"},
                        {u"wide", u"-1234567890123"}, {u"empty", u""}};
  for (const Case &c : cases)
    EXPECT_EQ(ElementText(store->Root(), {u"v", c.name}), c.text) << ZEL::String(c.name).ToUtf8();

  double value = 0;
  EXPECT_EQ(store->GetDouble(K(u"v\\big"), &value), S_OK);
  EXPECT_DOUBLE_EQ(value, 1.23457e6);
  RECT back{};
  EXPECT_EQ(store->GetRect(K(u"v\\rect"), &back), S_OK);
  EXPECT_EQ(back.left, -5);
  EXPECT_EQ(back.bottom, 200);
  bool flag = true;
  EXPECT_EQ(store->GetBoolean(K(u"v\\no"), &flag), S_OK);
  EXPECT_FALSE(flag);
  LONGLONG wide = 0;
  EXPECT_EQ(store->GetInt64(K(u"v\\wide"), &wide), S_OK);
  EXPECT_EQ(wide, -1234567890123LL);
}

TEST(SettingsStore, RemovalAndContexts) {
  Store store;
  store->SetBoolean(K(u"a\\flag"), true);
  store->SetString(K(u"a\\flag"), K(u"text"));
  EXPECT_EQ(store->RemoveBoolean(K(u"a\\flag")), S_OK);
  ZEL::String text;
  EXPECT_EQ(store->GetString(K(u"a\\flag"), text.Out()), S_OK);
  bool flag = false;
  EXPECT_EQ(store->GetBoolean(K(u"a\\flag"), &flag), E_FAIL);
  EXPECT_EQ(store->RemoveBoolean(K(u"a\\flag")), E_FAIL);

  store->SetBoolean(K(u"zel\\extensions\\_x_\\ext_enable"), false);
  store->SetInt64(K(u"zel\\extensions\\_x_\\ext_version"), 5);
  store->SetInt32(K(u"zel\\kept"), 1);
  EXPECT_EQ(store->RemoveBoolean(K(u"zel\\extensions\\")), S_OK);
  LONGLONG version = 0;
  EXPECT_EQ(store->GetInt64(K(u"zel\\extensions\\_x_\\ext_version"), &version), E_FAIL);
  LONG kept = 0;
  EXPECT_EQ(store->GetInt32(K(u"zel\\kept"), &kept), S_OK);
  EXPECT_EQ(store->Delete(K(u"zel\\kept")), S_OK);
  EXPECT_EQ(store->GetInt32(K(u"zel\\kept"), &kept), E_FAIL);
  EXPECT_EQ(store->Delete(K(u"")), E_FAIL);  // never the root
}

TEST(SettingsStore, ContextEnumeration) {
  Store store;
  store->SetInt32(K(u"c\\a"), 1);
  store->SetString(K(u"c\\b"), K(u"bee"));
  store->SetInt32(K(u"c\\c"), 3);
  store->SetInt32(K(u"c\\inner\\x"), 9);
  store->SetInt64(K(u"d\\wide"), 5);
  store->SetInt32(K(u"d\\after"), 6);

  CComPtr<IContextEnum> items;
  ASSERT_EQ(store->EnumContext(K(u"c"), &items), S_OK);  // no trailing "\" needed
  ZEL::String name;
  LONG value = 0;
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_OK);
  EXPECT_EQ(name, u"a");
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_OK);
  EXPECT_EQ(name, u"c");
  EXPECT_EQ(value, 3);
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_FALSE);

  items.Release();
  ASSERT_EQ(store->EnumContext(K(u"C\\"), &items), S_OK);
  ZEL::String text;
  EXPECT_EQ(items->NextString(name.Out(), text.Out()), S_OK);
  EXPECT_EQ(text, u"bee");
  EXPECT_EQ(items->NextString(name.Out(), text.Out()), S_OK);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(text, u"c\\inner\\");
  EXPECT_EQ(items->NextString(name.Out(), text.Out()), S_FALSE);

  items.Release();
  ASSERT_EQ(store->EnumContext(K(u"d\\"), &items), S_OK);
  EXPECT_EQ(items->NextInt32(name.Out(), &value), E_FAIL);
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_OK);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_FALSE);
  items.Release();
  EXPECT_EQ(store->EnumContext(K(u"nothing\\"), &items), E_FAIL);
}

TEST(SettingsStore, FileWrittenOnSaveAndReadBack) {
  qv::testing::ScopedTempDir folder;
  const std::string path = folder.File("TrevoSettings.zelpset");
  {
    Store store(path);
    EXPECT_TRUE(store->Changed());
    store->SetInt32(K(u"zel\\new_document\\clone_current"), 1);
    store->SetInt32(K(u"zel\\new_document\\close_current"), 0);
    store->SetString(K(u"zel\\welcome_center\\gallery\\last_open_tab"), K(u""));
    EXPECT_EQ(store->Save(), S_OK);
    EXPECT_FALSE(store->Changed());
  }
  std::u16string text;
  ASSERT_EQ(FXMLDocument::ReadFile(path, &text), 0);
  EXPECT_EQ(text,
            u"<?xml version='1.0'?>\r\n<settings type=\"context\">\r\n<zel type=\"context\">\r\n"
            u"<new_document type=\"context\">\r\n<clone_current type=\"int32\">1</clone_current>\r\n"
            u"<close_current type=\"int32\">0</close_current>\r\n</new_document>\r\n"
            u"<welcome_center type=\"context\">\r\n<gallery type=\"context\">\r\n"
            u"<last_open_tab type=\"string\"/>\r\n</gallery>\r\n</welcome_center>\r\n</zel>\r\n"
            u"</settings>\r\n");
  {
    Store store(path);
    EXPECT_FALSE(store->Changed());
    LONG value = 5;
    EXPECT_EQ(store->GetInt32(K(u"zel\\new_document\\close_current"), &value), S_OK);
    EXPECT_EQ(value, 0);
    store->SetBoolean(K(u"zel\\later"), true);  // written by the destructor
  }
  Store again(path);
  bool later = false;
  EXPECT_EQ(again->GetBoolean(K(u"zel\\later"), &later), S_OK);
  EXPECT_TRUE(later);
}

TEST(SettingsStore, DamagedOrForeignFiles) {
  qv::testing::ScopedTempDir folder;
  const std::string damaged = folder.File("damaged.zelpset");
  std::ofstream(damaged) << "<settings type=\"context\"><zel";
  {
    Store store(damaged);
    EXPECT_TRUE(store->Changed());
    EXPECT_EQ(store->Root()->Name(), u"settings");
    EXPECT_TRUE(store->Root()->Children().empty());
  }
  const std::string foreign = folder.File("foreign.zelpset");
  std::ofstream(foreign) << "<prefs><note>kept</note><x type=\"int32\">4</x></prefs>";
  {
    Store store(foreign);
    EXPECT_FALSE(store->Changed());
    LONG x = 0;
    EXPECT_EQ(store->GetInt32(K(u"x"), &x), S_OK);
    EXPECT_EQ(x, 4);
    LONG note = 0;
    EXPECT_EQ(store->GetInt32(K(u"note"), &note), E_FAIL);
    store->SetInt32(K(u"x"), 5);
  }
  std::u16string text;
  ASSERT_EQ(FXMLDocument::ReadFile(foreign, &text), 0);
  EXPECT_NE(text.find(u"<prefs>\r\n<note>kept</note>"), std::u16string::npos);

  // A store that cannot write keeps its changes for a later save; one without a path
  // never writes.
  Store unwritable(folder.File("no/such/folder/s.zelpset"));
  unwritable->SetInt32(K(u"a"), 1);
  EXPECT_EQ(unwritable->Save(), E_FAIL);
  EXPECT_TRUE(unwritable->Changed());
  Store memory;
  memory->SetInt32(K(u"a"), 1);
  EXPECT_EQ(memory->Save(), S_OK);
  EXPECT_FALSE(memory->Changed());
}

}  // namespace
