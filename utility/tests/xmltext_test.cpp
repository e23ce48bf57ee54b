// The indented text of XML settings descriptions and the nesting check before reading.
#include "utility/text/xmltext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlSettingsText, NodeLinesByLevel) {
  struct Case {
    const char *what;
    const char16_t *xml;
    const char16_t *indent;
    const char16_t *text;
  };
  const Case cases[] = {
      {"texts, nesting and blanks dropped",
       u"<?xml version=\"1.0\"?>\n<Input>\n  <Range> 10 V </Range>\n"
       u"  <Filter><Low>1 Hz</Low><High/></Filter>\n</Input>",
       u"  ", u"Input\r\n  Range: 10 V\r\n  Filter\r\n    Low: 1 Hz\r\n    High\r\n"},
      {"attributes before the children, comments left out",
       u"<Output mode=\"pulse\" rate=\"5\"><!-- note --><Level>2</Level></Output>", u"  ",
       u"Output\r\n  mode: pulse\r\n  rate: 5\r\n  Level: 2\r\n"},
      {"the indent given", u"<a><b><c>x</c></b></a>", u"->", u"a\r\n->b\r\n->->c: x\r\n"},
      {"text beside children", u"<a>top<b>1</b></a>", u"  ", u"a: top\r\n  b: 1\r\n"},
      {"entities and text outside ASCII", u"<Unit>&lt;\u00b5V&gt;</Unit>", u"  ",
       u"Unit: <\u00b5V>\r\n"},
      {"empty", u"", u"  ", u""},
      {"no XML", u"just words", u"  ", u""},
      {"unclosed", u"<a><b>1</b>", u"  ", u""},
      {"a comment alone", u"<!-- nothing -->", u"  ", u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(std::u16string(GetXMLSettingsNodeTextString(c.xml, c.indent).c_str()), c.text)
        << c.what;
}

TEST(XmlSettingsText, DeepNestingGivesNoTextInsteadOfRecursing) {
  auto nested = [](int levels) {
    std::u16string xml;
    for (int i = 0; i < levels; ++i) xml += u"<a>";
    for (int i = 0; i < levels; ++i) xml += u"</a>";
    return xml;
  };
  const ZEL::String limit = GetXMLSettingsNodeTextString(nested(256).c_str(), u"");
  EXPECT_EQ(std::u16string(limit.c_str()).size(), 256u * 3);
  EXPECT_TRUE(GetXMLSettingsNodeTextString(nested(257).c_str(), u"").IsEmpty());
  EXPECT_TRUE(GetXMLSettingsNodeTextString(nested(100000).c_str(), u"").IsEmpty());
  // Closed and self-closed elements count down again.
  EXPECT_FALSE(ZEL::XmlMayNestDeeperThan("<a/><a></a><a/>", 1));
  EXPECT_TRUE(ZEL::XmlMayNestDeeperThan("<a><a/>", 1));
}

}  // namespace
