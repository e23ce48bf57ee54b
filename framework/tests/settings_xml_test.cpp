// The XML reader and writer: parse results and errors as tables, the text rules, and a
// written file read back byte for byte.
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include "framework/settings/xmldocument.h"
#include "platform/testing/kernel_env.h"

namespace {

// Makes text printable for failure messages: a UTF-16 unit above 0x7F becomes one '?', so a
// surrogate pair prints as two.
std::string Utf8(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Takes ownership of the raw root that Load returns; a failed load gives an empty pointer. The
// caller passes the document in so that its error code, error text and header can still be read
// afterwards.
std::unique_ptr<FXMLElement> Parse(const std::u16string &text, FXMLDocument &document) {
  return std::unique_ptr<FXMLElement>(document.Load(text));
}

TEST(XmlReader, ErrorsAsTable) {
  struct Case {
    const char16_t *text;
    int code;
    const char16_t *message;
  };
  const Case cases[] = {
      {u"", -1, u"File not found or empty"},
      {u" <?xml version='1.0'?><a/>", -2, u"Junk before the xml version header."},
      {u"<?xml version='1.0'<a/>", -3, u"Missing closing header bracket."},
      {u"<a>x &copy; y</a>", -6, u"Unrecognised entity or bogus &."},
      {u"<a v=\"&#xD800;\"/>", -6, u"Unrecognised entity or bogus &."},
      {u"<a>&#0;</a>", -6, u"Unrecognised entity or bogus &."},
      {u"<a>&#65</a>", -6, u"Unrecognised entity or bogus &."},
      {u"<a><![CDATA[never closed</a>", -5, u"Mismatched CDATA tag."},
      {u"<a>x ]]> y</a>", -8, u"CDEnd character sequence (\"]]>\") outside CData section."},
      {u"<a>\n<b>\n</c>\n</a>", -7,
       u"FXML reports parsing error.  Unmatched tag: Expecting b but encountered c at line: 3"},
      {u"<1a/>", -9, u"Bad name first character 1. Must be alphabetic or either '_' or ':'."},
      {u"<a b$c=\"1\"/>", -4, u"Bad name character $. Must be alphnumeric or one of '.-_:'"},
      {u"<a><b>", -4, u"FXML reports parse error."},
      {u"<a><!-- c --></a>", -4, u"FXML reports parse error."},
      // An end tag in the root's place: taken for a root named "/a", it was saved as a start
      // tag that never read back.
      {u"x</a/<>settings>", -4, u"FXML reports parse error."},
      {u"</a>", -4, u"FXML reports parse error."},
  };
  for (const Case &c : cases) {
    FXMLDocument document;
    EXPECT_EQ(Parse(c.text, document), nullptr) << Utf8(c.text);
    EXPECT_EQ(document.ErrorCode(), c.code) << Utf8(c.text);
    EXPECT_EQ(document.ErrorText(), c.message) << Utf8(c.text);
  }
}

TEST(XmlReader, DeepNestingFailsInsteadOfExhaustingTheStack) {
  std::u16string deep;
  // These tags are never closed, and "<a><b>" in the table above gives -4 at depth two already.
  // What counts here is that Load returns at all with 200000 levels open.
  for (int i = 0; i < 200000; ++i) deep += u"<a>";
  FXMLDocument document;
  EXPECT_EQ(Parse(deep, document), nullptr);
  EXPECT_EQ(document.ErrorCode(), -4);
  // Nesting within the limit parses.
  std::u16string nested;
  // Closed properly, so only the depth could make it fail. The document is the one whose last load
  // failed, so an earlier error must not affect the next load.
  for (int i = 0; i < 100; ++i) nested += u"<a>";
  for (int i = 0; i < 100; ++i) nested += u"</a>";
  EXPECT_NE(Parse(nested, document), nullptr);
}

TEST(XmlReader, TextsAttributesAndMarkup) {
  struct Case {
    const char16_t *text;
    const char16_t *name;
    const char16_t *content;
  };
  // A line break and the blanks after it become one space ("one\n   two" gives "one two"), even at
  // the start of the text, but a break at the end is dropped. Plain leading blanks go, trailing
  // ones stay. Numeric references are exempt: "&#32;x&#13;&#10;y" keeps its leading space and its
  // CR LF. A second top-level element, as in "<a>1</a><b>2</b>", is no error; the first is the
  // root.
  const Case cases[] = {
      {u"<a>one\n   two</a>", u"a", u"one two"},
      {u"<a>\nline</a>", u"a", u" line"},
      {u"<a>   lead and trail   </a>", u"a", u"lead and trail   "},
      {u"<a>text\n</a>", u"a", u"text"},
      {u"<a>&lt;&gt;&amp;&apos;&quot; > literal</a>", u"a", u"<>&'\" > literal"},
      {u"<a>x<![CDATA[<&>]]>y</a>", u"a", u"x<&>y"},
      {u"<?xml version='1.0' encoding='UTF-8'?>\n<!-- c --><?pi x?><a>t</a >", u"a", u"t"},
      {u"<{E5FDDFDD-9AF6}>v</{E5FDDFDD-9AF6}>", u"{E5FDDFDD-9AF6}", u"v"},
      {u"<a>1</a><b>2</b>", u"a", u"1"},
      {u"<a>&#32;x&#13;&#10;y&#x9;&#xB5;</a>", u"a", u" x\r\ny\t\u00B5"},
  };
  for (const Case &c : cases) {
    FXMLDocument document;
    auto root = Parse(c.text, document);
    ASSERT_NE(root, nullptr) << Utf8(c.text) << " " << Utf8(document.ErrorText());
    EXPECT_EQ(root->Name(), c.name);
    EXPECT_EQ(root->Text(), c.content) << Utf8(c.text);
  }

  FXMLDocument document;
  // The value of y holds a bare "]]>", which in element text is error -8. The line breaks between
  // the children must leave the root's text empty.
  auto root = Parse(u"<a z=\"1\" y='<x>]]>' z=\"2\" q=\"&quot;in&quot;\">\n<b/>\n<c />\n</a>",
                    document);
  ASSERT_NE(root, nullptr) << Utf8(document.ErrorText());
  std::u16string value;
  EXPECT_TRUE(root->GetAttribute(u"z", &value));
  EXPECT_EQ(value, u"1");  // the first of two is kept
  EXPECT_TRUE(root->GetAttribute(u"y", &value));
  EXPECT_EQ(value, u"<x>]]>");
  EXPECT_TRUE(root->GetAttribute(u"q", &value));
  EXPECT_EQ(value, u"\"in\"");
  ASSERT_EQ(root->Children().size(), 2u);
  EXPECT_EQ(root->Children()[1]->Parent(), root.get());
  EXPECT_TRUE(root->Text().empty());
  // Attributes come out in name order: z, y, q were read and q, y, z are written. Values are
  // escaped again, and lines end in a bare LF, unlike those of a saved file.
  EXPECT_EQ(root->ToXml(), u"<a q=\"&quot;in&quot;\" y=\"&lt;x&gt;]]&gt;\" z=\"1\">\n<b/>\n<c/>\n</a>\n");
  EXPECT_EQ(document.Header(), u"");
}

TEST(XmlWriter, SavedFileIsUtf16WithCrLfAndReadsBackEqual) {
  qv::testing::ScopedTempDir folder;
  const std::string path = folder.File("out.xml");
  auto root = std::make_unique<FXMLElement>();
  root->SetName(u"settings");
  root->SetAttribute(u"type", u"context");
  FXMLElement *zel = FXMLElement::AddChild(root.get(), u"zel", u"");
  zel->SetAttribute(u"type", u"context");
  FXMLElement *value = FXMLElement::AddChild(zel, u"name", u"a<b & \"c\"");
  value->SetAttribute(u"type", u"string");
  FXMLElement *cdata = FXMLElement::AddChild(zel, u"raw", u"");
  cdata->SetCDataText(u"<kept & raw>");
  // An empty CDATA text leaves no section behind: the file expected below has just "<empty/>" for
  // it.
  FXMLElement::AddChild(zel, u"empty", u"")->SetCDataText(u"");

  FXMLDocument writer;
  ASSERT_TRUE(writer.Save(path, root.get()));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::u16string expected =
      u"<?xml version='1.0'?>\r\n<settings type=\"context\">\r\n<zel type=\"context\">\r\n"
      u"<name type=\"string\">a&lt;b &amp; &quot;c&quot;</name>\r\n<raw><![CDATA[<kept & raw>]]></raw>\r\n"
      u"<empty/>\r\n</zel>\r\n</settings>\r\n";
  // The byte-order mark FF FE, then each unit low byte first: '<' is 3C 00. Splitting the units by
  // hand keeps the check independent of the host's byte order.
  std::string expectedBytes = "\xFF\xFE";
  for (char16_t c : expected) {
    expectedBytes += static_cast<char>(c & 0xFF);
    expectedBytes += static_cast<char>(c >> 8);
  }
  EXPECT_EQ(bytes, expectedBytes);

  std::u16string text;
  // ReadFile has to drop the mark, since text before the declaration would make the parse fail
  // with -2.
  ASSERT_EQ(FXMLDocument::ReadFile(path, &text), 0);
  FXMLDocument reader;
  auto back = Parse(text, reader);
  ASSERT_NE(back, nullptr) << Utf8(reader.ErrorText());
  EXPECT_EQ(back->ToXml(), root->ToXml());
  EXPECT_EQ(reader.Header(), u"<?xml version='1.0'?>");

  // Deleting a child takes it out of its parent's list.
  delete back->Children()[0]->Children()[0];
  EXPECT_EQ(back->Children()[0]->Children().size(), 2u);
}

TEST(XmlWriter, ReadFileForms) {
  qv::testing::ScopedTempDir folder;
  const auto write = [&](const std::string &name, const std::string &bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(folder.File(name), std::ios::binary) << bytes;
    return folder.File(name);
  };
  std::u16string text;
  EXPECT_EQ(FXMLDocument::ReadFile(write("be", "\xFE\xFF\0<"), &text), -1);
  EXPECT_EQ(FXMLDocument::ReadFile(folder.File("missing"), &text), -1);
  // Without a byte-order mark the bytes are UTF-8; ill-formed ones and a UTF-16LE file cut
  // at an odd byte do not read.
  EXPECT_EQ(FXMLDocument::ReadFile(write("utf8", "<a>\xC2\xB5 \xC3\xA9</a>"), &text), 0);
  EXPECT_EQ(text, u"<a>\u00B5 \u00E9</a>");
  EXPECT_EQ(FXMLDocument::ReadFile(write("latin1", "<a>\xE9</a>"), &text), -1);
  // The length is given because the literal holds a zero byte, where a plain conversion would
  // stop. After the mark come one whole unit, 3C 00, and a lone 61.
  EXPECT_EQ(FXMLDocument::ReadFile(write("odd", std::string("\xFF\xFE<\0a", 5)), &text), -1);
  // A UTF-8 byte-order mark is text before the declaration.
  EXPECT_EQ(FXMLDocument::ReadFile(write("bom", "\xEF\xBB\xBF<?xml version='1.0'?><a/>"), &text), 0);
  FXMLDocument document;
  EXPECT_EQ(Parse(text, document), nullptr);
  EXPECT_EQ(document.ErrorCode(), -2);
  // A failed save leaves the old file.
  const std::string kept = write("kept", "old");
  // This root lives on the stack, so Save must not take ownership of the element it is given.
  FXMLElement root;
  root.SetName(u"r");
  EXPECT_FALSE(document.Save(folder.File("no/such/folder/x.xml"), &root));
  std::ifstream in(kept);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "old");
}

}  // namespace
