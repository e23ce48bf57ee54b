// The settings store: keys and kinds, value texts, context enumeration, and the file it
// reads and writes.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "framework/testing/messaging_fixtures.h"
#include "framework/settings/xmlsettings.h"
#include "platform/com/atlbase.h"
#include "platform/testing/kernel_env.h"
#include "platform/testing/powercut_folder.h"
#include "utility/text/zelstring.h"

namespace {

// The pointer is passed on without a reference taken here. A temporary text lives until the end of
// the full expression, so K belongs inside the call that uses its result.
IZELString *K(const ZEL::String &text) { return text.AsInterface(); }

struct Store {
  explicit Store(const std::string &path = std::string()) : settings(new XMLSettings(path)) {
    // The new object already has one reference and the smart pointer adds another. Dropping one
    // leaves the pointer as sole owner, so the store ends with this struct; tests count on that,
    // because the destructor writes unsaved changes.
    settings.p->Release();  // the pointer took a second reference
  }
  // Goes back to the concrete class, which gives tests Root, Changed and Save as well as the
  // interface.
  XMLSettings *operator->() const { return static_cast<XMLSettings *>(settings.p); }
  CComPtr<IXMLSettings> settings;
};

std::string ReadAll(const std::string &path) {
  // Binary mode keeps line ends and zero bytes as they are, which the comparisons byte for byte
  // need.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a text as a settings file holds them: FF FE and UTF-16LE.
std::string Utf16File(const std::u16string &text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // The low byte goes first: U+4E2D becomes 2D 4E.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::u16string ElementText(const FXMLElement *root, std::initializer_list<const char16_t *> path) {
  const FXMLElement *at = root;
  // Goes down one level for each name. Where several children share a name the last one wins,
  // since the inner loop does not stop at a match.
  for (const char16_t *name : path) {
    const FXMLElement *next = nullptr;
    for (const FXMLElement *child : at->Children())
      if (child->Name() == name) next = child;
    // This text differs from every expected value, the empty one included, so a missing element
    // cannot pass for an empty one.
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

  // The same key with another kind adds a second value beside the number instead of replacing it.
  EXPECT_EQ(store->SetString(K(u"zel\\display\\width"), K(u"wide")), S_OK);
  EXPECT_EQ(store->GetInt32(K(u"zel\\display\\width"), &width), S_OK);
  EXPECT_EQ(width, 640);
  ZEL::String text;
  EXPECT_EQ(store->GetString(K(u"ZEL\\DISPLAY\\WIDTH"), text.Out()), S_OK);
  EXPECT_EQ(text, u"wide");

  // A value no getter would return here: it has to survive both failed reads, so a caller can
  // preset a default.
  width = 7;
  EXPECT_EQ(store->GetInt32(K(u"zel\\display\\missing"), &width), E_FAIL);
  EXPECT_EQ(width, 7);
  EXPECT_EQ(store->SetString(K(u"only\\text"), K(u"x")), S_OK);
  // The key exists, but only as a string, and the getter neither converts it nor falls back to it.
  EXPECT_EQ(store->GetInt32(K(u"only\\text"), &width), E_FAIL);
  EXPECT_EQ(width, 7);

  // Root, then zel, then display. It holds two children of the same name, one for each kind, and
  // the names are stored in lower case although the first key was written with capitals.
  const FXMLElement *display = store->Root()->Children()[0]->Children()[0];
  ASSERT_EQ(display->Children().size(), 2u);
  EXPECT_EQ(display->Children()[0]->Name(), u"width");
  EXPECT_EQ(display->Children()[1]->Name(), u"width");
}

TEST(SettingsStore, ValueTextsAsTable) {
  Store store;
  const RECT rect{-5, 10, 300, 200};
  store->SetDouble(K(u"v\\pi"), 3.14159265);
  // Doubles are written with six significant digits, so 1234567 becomes 1.23457e+06 and reads back
  // below as 1234570. Code that needs every digit cannot rely on SetDouble.
  store->SetDouble(K(u"v\\big"), 1234567);
  store->SetDouble(K(u"v\\small"), 2.5e-07);
  store->SetDouble(K(u"v\\tenth"), 0.1);
  store->SetBoolean(K(u"v\\yes"), true);
  store->SetBoolean(K(u"v\\no"), false);
  store->SetRect(K(u"v\\rect"), &rect);
  // Written as a difference because 2147483648 does not fit an int, so the lowest value has no
  // plain literal of that type.
  store->SetInt32(K(u"v\\negative"), -2147483647 - 1);
  store->SetInt64(K(u"v\\wide"), -1234567890123LL);
  // A null string is stored as an empty element, not refused.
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
  // Removal goes by kind as well: the string under the same key stays and is read just below.
  EXPECT_EQ(store->RemoveBoolean(K(u"a\\flag")), S_OK);
  ZEL::String text;
  EXPECT_EQ(store->GetString(K(u"a\\flag"), text.Out()), S_OK);
  bool flag = false;
  EXPECT_EQ(store->GetBoolean(K(u"a\\flag"), &flag), E_FAIL);
  // Removing what is already gone is reported as a failure.
  EXPECT_EQ(store->RemoveBoolean(K(u"a\\flag")), E_FAIL);

  store->SetBoolean(K(u"zel\\extensions\\_x_\\ext_enable"), false);
  store->SetInt64(K(u"zel\\extensions\\_x_\\ext_version"), 5);
  store->SetInt32(K(u"zel\\kept"), 1);
  // A key that ends in a backslash names a context, and the whole of it goes whatever the kinds
  // inside. RemoveBoolean takes the int64 here too, while zel\kept beside it stays.
  EXPECT_EQ(store->RemoveBoolean(K(u"zel\\extensions\\")), S_OK);
  LONGLONG version = 0;
  EXPECT_EQ(store->GetInt64(K(u"zel\\extensions\\_x_\\ext_version"), &version), E_FAIL);
  LONG kept = 0;
  EXPECT_EQ(store->GetInt32(K(u"zel\\kept"), &kept), S_OK);
  // Delete takes no kind, so the int32 goes without its type being named.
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
  // The string b between a and c is stepped over without an error.
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_OK);
  EXPECT_EQ(name, u"c");
  EXPECT_EQ(value, 3);
  // The inner context is passed over as well, so S_FALSE marks the end of the list.
  EXPECT_EQ(items->NextInt32(name.Out(), &value), S_FALSE);

  // CComPtr expects to be empty when its address is taken for an output, so the old enumerator is
  // released before each reuse.
  items.Release();
  ASSERT_EQ(store->EnumContext(K(u"C\\"), &items), S_OK);
  ZEL::String text;
  EXPECT_EQ(items->NextString(name.Out(), text.Out()), S_OK);
  EXPECT_EQ(text, u"bee");
  // A nested context is handed out as a string item with an empty name and its full path, with a
  // closing backslash, as the text. That path can be given to EnumContext to go one level down.
  EXPECT_EQ(items->NextString(name.Out(), text.Out()), S_OK);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(text, u"c\\inner\\");
  EXPECT_EQ(items->NextString(name.Out(), text.Out()), S_FALSE);

  items.Release();
  ASSERT_EQ(store->EnumContext(K(u"d\\"), &items), S_OK);
  // An int64 is not skipped as a string is: it costs one E_FAIL. The enumerator has moved on all
  // the same, so the next call finds 6, and a loop that stopped at the first failure would miss
  // it.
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
    // No file exists yet, so a new store counts as changed and will be written even if nothing is
    // set.
    EXPECT_TRUE(store->Changed());
    store->SetInt32(K(u"zel\\new_document\\clone_current"), 1);
    store->SetInt32(K(u"zel\\new_document\\close_current"), 0);
    store->SetString(K(u"zel\\welcome_center\\gallery\\last_open_tab"), K(u""));
    EXPECT_EQ(store->Save(), S_OK);
    EXPECT_FALSE(store->Changed());
  }
  std::u16string text;
  ASSERT_EQ(FXMLDocument::ReadFile(path, &text), 0);
  // The root is a context named settings, and each level of a key becomes an element of type
  // context. Values keep the order in which they were set, and an empty string is written as a
  // closed tag.
  EXPECT_EQ(text,
            u"<?xml version='1.0'?>\r\n<settings type=\"context\">\r\n<zel type=\"context\">\r\n"
            u"<new_document type=\"context\">\r\n<clone_current type=\"int32\">1</clone_current>\r\n"
            u"<close_current type=\"int32\">0</close_current>\r\n</new_document>\r\n"
            u"<welcome_center type=\"context\">\r\n<gallery type=\"context\">\r\n"
            u"<last_open_tab type=\"string\"/>\r\n</gallery>\r\n</welcome_center>\r\n</zel>\r\n"
            u"</settings>\r\n");
  {
    Store store(path);
    // Reading a file back is not a change, so merely opening a store does not cause a write.
    EXPECT_FALSE(store->Changed());
    LONG value = 5;
    EXPECT_EQ(store->GetInt32(K(u"zel\\new_document\\close_current"), &value), S_OK);
    EXPECT_EQ(value, 0);
    store->SetBoolean(K(u"zel\\later"), true);  // written by the destructor
  }
  // Opened after the block has ended, because the value is on disk only once the earlier store has
  // been destroyed.
  Store again(path);
  bool later = false;
  EXPECT_EQ(again->GetBoolean(K(u"zel\\later"), &later), S_OK);
  EXPECT_TRUE(later);
}

TEST(SettingsStore, DamagedOrForeignFiles) {
  qv::testing::ScopedTempDir folder;
  const std::string damaged = folder.File("damaged.zelpset");
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the store opens it.
  std::ofstream(damaged) << "<settings type=\"context\"><zel";
  {
    Store store(damaged);
    // An unreadable file gives an empty tree with the usual root, and the store counts as changed
    // so that a good file will replace it.
    EXPECT_TRUE(store->Changed());
    EXPECT_EQ(store->Root()->Name(), u"settings");
    EXPECT_TRUE(store->Root()->Children().empty());
  }
  const std::string foreign = folder.File("foreign.zelpset");
  std::ofstream(foreign) << "<prefs><note>kept</note><x type=\"int32\">4</x></prefs>";
  {
    Store store(foreign);
    // The text is well formed, so another root name is accepted and the tree is used as it stands.
    EXPECT_FALSE(store->Changed());
    LONG x = 0;
    EXPECT_EQ(store->GetInt32(K(u"x"), &x), S_OK);
    EXPECT_EQ(x, 4);
    LONG note = 0;
    // The element has no type attribute, so it is not an int32 and is not found as one.
    EXPECT_EQ(store->GetInt32(K(u"note"), &note), E_FAIL);
    // The end of this block saves the change. The checks below look for the untyped note, which
    // must survive the rewrite under its old root.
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
  // Without a path there is nothing to write, yet the call succeeds and clears the change mark.
  EXPECT_EQ(memory->Save(), S_OK);
  EXPECT_FALSE(memory->Changed());
}

TEST(SettingsStore, DamagedFilesAreKeptAsideByteForByteAndLogged) {
  // Has to come before the captures below, or the start-up lines would end up in the text that is
  // compared.
  fwtest::EnsureFramework();  // the start-up log of the core library writes to stderr
  struct Case {
    const char *what;
    std::string bytes;
  };
  const std::string good =
      Utf16File(u"<settings type=\"context\"><a type=\"int32\">1</a></settings>");
  // The length of 10 is given for the big-endian bytes because they contain zeros, at which a
  // plain literal would end. The odd count comes from one byte added to a good file, which leaves
  // half a UTF-16 unit at the end.
  const Case cases[] = {
      {"cut inside a tag", Utf16File(u"<settings type=\"context\"><zel type=\"cont")},
      {"big-endian", std::string("\xFE\xFF\0<\0s\0/\0>", 10)},
      {"unmatched end tag",
       Utf16File(u"<settings type=\"context\">\r\n<a>\r\n</b>\r\n</settings>")},
      {"odd byte count", good + "x"},
      {"empty", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qv::testing::ScopedTempDir folder;
    const std::string path = folder.File("TrevoSettings.zelpset");
    // An older set-aside file is already there, so the case also shows that the newer damage
    // replaces it.
    std::ofstream(path + ".damaged") << "an older damaged file";
    std::ofstream(path, std::ios::binary) << c.bytes;
    ::testing::internal::CaptureStderr();
    {
      Store store(path);
      EXPECT_TRUE(store->Root()->Children().empty());
      // The damaged file is moved and not copied, so nothing stands at the path until Save writes
      // a new one.
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_EQ(store->SetInt32(K(u"zel\\kept"), 7), S_OK);
      EXPECT_EQ(store->Save(), S_OK);
    }
    // Fetched after the block, so output from the store's destructor is included.
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Saving the new settings must not touch the file set aside; it still holds the damaged bytes
    // unchanged.
    EXPECT_EQ(ReadAll(path + ".damaged"), c.bytes);
    EXPECT_NE(said.find("Settings file " + path + " could not be read ("), std::string::npos)
        << said;
    EXPECT_NE(said.find("kept as " + path + ".damaged\n"), std::string::npos) << said;
    Store again(path);
    EXPECT_FALSE(again->Changed());
    LONG kept = 0;
    EXPECT_EQ(again->GetInt32(K(u"zel\\kept"), &kept), S_OK);
    EXPECT_EQ(kept, 7);
  }
  // The reader's code, text and line are named.
  qv::testing::ScopedTempDir folder;
  const std::string path = folder.File("s.zelpset");
  std::ofstream(path, std::ios::binary)
      << Utf16File(u"<settings type=\"context\">\r\n<a>\r\n</b>\r\n</settings>");
  ::testing::internal::CaptureStderr();
  { Store store(path); }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "(error -7 at line 3: FXML reports parsing error.  Unmatched tag: Expecting a but "
                "encountered b at line: 3)"),
            std::string::npos);
  // A missing file is no damage.
  ::testing::internal::CaptureStderr();
  { Store store(folder.File("missing.zelpset")); }
  // A first start without settings is normal: nothing is logged and no set-aside file appears.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("missing.zelpset.damaged")));
}

TEST(SettingsStore, TextsReadBackAsWrittenAndBadKeysAreRefused) {
  qv::testing::ScopedTempDir folder;
  const std::string path = folder.File("s.zelpset");
  const std::u16string texts[] = {
      u" leading blank",  u"\tleading tab", u"two\r\nlines\n",       u"  \t mixed \r\n\t",
      u"<&>'\" entities", u"]]> not cdata", u"\u00B5 \u00E9 \u4E2D", u"",
      u"trailing  ",
  };
  {
    Store store(path);
    for (size_t i = 0; i < std::size(texts); ++i)
      EXPECT_EQ(store->SetString(K(ZEL::String::FromUtf8("t\\n" + std::to_string(i))),
                                 K(ZEL::String::FromStdWString(texts[i]))),
                S_OK);
  }
  Store store(path);
  for (size_t i = 0; i < std::size(texts); ++i) {
    ZEL::String back;
    EXPECT_EQ(store->GetString(K(ZEL::String::FromUtf8("t\\n" + std::to_string(i))), back.Out()),
              S_OK);
    // Compared as whole strings, so a lost blank or a CR LF turned into LF would show. An XML
    // reader turns a literal CR LF into LF, which is why line ends are written as references.
    EXPECT_EQ(back.ToStdWString(), texts[i]) << i;
  }
  // Only what needs it is written as references.
  const std::string bytes = ReadAll(path);
  // The helper puts a byte order mark in front; substr(2) cuts it off, since the mark occurs only
  // at the start of the file and not before this text.
  EXPECT_NE(bytes.find(Utf16File(u">&#32;leading blank<").substr(2)), std::string::npos);
  EXPECT_NE(bytes.find(Utf16File(u">two&#13;&#10;lines&#10;<").substr(2)), std::string::npos);
  // Blanks at the end stay as they are, unlike the leading one above, which becomes &#32;.
  EXPECT_NE(bytes.find(Utf16File(u">trailing  <").substr(2)), std::string::npos);

  // CDATA holding its own end is split over two sections.
  FXMLElement root;
  root.SetName(u"r");
  // A CDATA section ends at the first ]]>, so this text cannot stand in a single section. The
  // reader has to join the parts again into one text.
  FXMLElement::AddChild(&root, u"c", std::u16string())->SetCDataText(u"a]]>b]]>");
  FXMLDocument writer;
  ASSERT_TRUE(writer.Save(folder.File("c.xml"), &root));
  std::u16string text;
  ASSERT_EQ(FXMLDocument::ReadFile(folder.File("c.xml"), &text), 0);
  FXMLDocument reader;
  // The caller owns the tree that Load returns.
  std::unique_ptr<FXMLElement> read(reader.Load(text));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Children()[0]->Text(), u"a]]>b]]>");

  // A key that is no element name is refused by every setter, and nothing is written.
  EXPECT_FALSE(store->Changed());
  const RECT rect{1, 2, 3, 4};
  // In turn: a blank, an empty level between two backslashes, a leading digit, a letter outside
  // ASCII, a markup character, and a blank in a context key.
  for (const char16_t *key : {u"zel\\with space", u"zel\\\\double", u"9lives", u"zel\\caf\u00E9",
                              u"zel\\a<b", u"bad key\\"}) {
    EXPECT_EQ(store->SetString(K(key), K(u"x")), E_INVALIDARG);
    EXPECT_EQ(store->SetInt32(K(key), 1), E_INVALIDARG);
    EXPECT_EQ(store->SetInt64(K(key), 1), E_INVALIDARG);
    EXPECT_EQ(store->SetDouble(K(key), 1), E_INVALIDARG);
    EXPECT_EQ(store->SetBoolean(K(key), true), E_INVALIDARG);
    EXPECT_EQ(store->SetRect(K(key), &rect), E_INVALIDARG);
  }
  // The first part, zel, is a valid name in several of these keys. The store still being unchanged
  // shows that the whole key is checked before any element is made.
  EXPECT_FALSE(store->Changed());
  // Digits, dots, hyphens and underscores are accepted after the first letter, and so are a name
  // in braces and one with a colon.
  for (const char16_t *key : {u"zel\\Name_1.x-y", u"zel\\{E5FDDFDD-9AF6}\\", u"a:b"})
    EXPECT_EQ(store->SetInt32(K(key), 1), S_OK);
}

TEST(SettingsStore, ABomLessUtf8FileReadsAsUtf8) {
  qv::testing::ScopedTempDir folder;
  const std::string path = folder.File("s.zelpset");
  // C2 B5 is U+00B5 and C3 A9 is U+00E9. Read one byte at a time, each pair would give two
  // characters instead.
  std::ofstream(path, std::ios::binary)
      << "<settings type=\"context\"><u type=\"string\">\xC2\xB5 and \xC3\xA9</u></settings>";
  Store store(path);
  ZEL::String text;
  EXPECT_EQ(store->GetString(K(u"u"), text.Out()), S_OK);
  EXPECT_EQ(text.ToStdWString(), u"\u00B5 and \u00E9");
  EXPECT_FALSE(store->Changed());
  // The file is still at its path, so a file without a byte order mark is not treated as damaged.
  EXPECT_TRUE(std::filesystem::exists(path));
}

// Saves a tree holding value under zel\value to path, under whatever file system is in place.
bool SaveValue(const std::string &path, const std::u16string &value) {
  // Builds the tree by hand, with the type attributes a store looks for, so that the file can be
  // read back through GetString.
  FXMLElement root;
  root.SetName(u"settings");
  root.SetAttribute(u"type", u"context");
  FXMLElement *zel = FXMLElement::AddChild(&root, u"zel", std::u16string());
  zel->SetAttribute(u"type", u"context");
  FXMLElement::AddChild(zel, u"value", value)->SetAttribute(u"type", u"string");
  return FXMLDocument().Save(path, &root);
}

TEST(SettingsStore, APowerCutDuringASaveLeavesTheOldFileOrTheNewOneWhole) {
  using qv::testing::PowerCutFolder;
  using qv::testing::PowerSupply;
  qv::testing::ScopedTempDir real;
  const std::string path = real.File("TrevoSettings.zelpset");
  // A file of several sectors, so that a write can be cut inside it.
  ASSERT_TRUE(SaveValue(path, std::u16string(700, u'o')));
  // The bytes on the real disk are the starting state for each simulated folder below.
  const std::string oldText = ReadAll(path);
  const std::vector<uint8_t> old(oldText.begin(), oldText.end());
  const std::u16string newValue(900, u'n');
  uint64_t events = 0;
  std::vector<uint8_t> fresh;
  {
    // A supply made without a cut lets the save run to its end and counts its events; that count
    // sets the range of the loops below.
    auto power = std::make_shared<PowerSupply>();
    PowerCutFolder folder(power, {{path, old}});
    ASSERT_TRUE(SaveValue(path, newValue));
    events = power->Events();
    // These are the exact bytes of a complete new file, against which each survivor is compared.
    fresh = folder.Current().at(path);
  }
  // With too few events there would be hardly a moment inside the save at which to cut it.
  ASSERT_GT(events, 3u);
  // Each survivor is read by a new store as it was written.
  const auto readsWhole = [&](const std::vector<uint8_t> &bytes) {
    std::ofstream(real.File("copy.zelpset"), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    Store store(real.File("copy.zelpset"));
    ZEL::String value;
    // Changed would be true if the store had found the file unreadable and begun a new tree, so it
    // has to be false before the value counts.
    if (store->Changed() || store->GetString(K(u"zel\\value"), value.Out()) != S_OK) return false;
    return (value.ToStdWString() == newValue || value.ToStdWString() == std::u16string(700, u'o'));
  };
  int sawOld = 0, sawNew = 0;
  // The cut goes through every event of the save. The last round, events + 1, lies beyond the
  // final event, so the save itself runs through.
  for (uint64_t cut = 1; cut <= events + 1; ++cut) {
    // Each seed is given to Recover, so one moment of the cut is tried with several outcomes on
    // disk.
    for (uint64_t seed = 0; seed < 16; ++seed) {
      auto power = std::make_shared<PowerSupply>(cut);
      PowerCutFolder folder(power, {{path, old}});
      // The result is ignored, because a save that loses power is expected to fail; what counts is
      // what Recover finds.
      SaveValue(path, newValue);
      const auto files = folder.Recover(seed);
      ASSERT_TRUE(files.count(path)) << "cut " << cut << " seed " << seed;
      const auto &bytes = files.at(path);
      // Comparing with both whole files rules out a mixture, a shortened file and an empty one.
      ASSERT_TRUE(bytes == old || bytes == fresh) << "cut " << cut << " seed " << seed;
      ASSERT_TRUE(readsWhole(bytes)) << "cut " << cut << " seed " << seed;
      (bytes == old ? sawOld : sawNew)++;
    }
  }
  // Both outcomes must occur. If only one did, the cuts would all have fallen on one side of the
  // moment when the new file takes the old one's place.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  // Without the sync before the rename, some cut leaves neither: the simulation sees it.
  int broken = 0;
  for (uint64_t cut = 1; cut <= events + 1; ++cut) {
    for (uint64_t seed = 0; seed < 16; ++seed) {
      auto power = std::make_shared<PowerSupply>(cut);
      PowerCutFolder folder(power, {{path, old}});
      // The save runs as before, but the simulated folder gives its syncs no effect, so data can
      // still be unwritten when the rename takes hold.
      folder.IgnoreSyncs();
      SaveValue(path, newValue);
      const auto files = folder.Recover(seed);
      // Counts a file that is gone as well as one that is neither the old nor the new.
      if (!files.count(path) || (files.at(path) != old && files.at(path) != fresh)) ++broken;
    }
  }
  // This checks the test itself: if no cut did harm without syncs, the passes in the first loop
  // would prove nothing.
  EXPECT_GT(broken, 0);
}

}  // namespace
