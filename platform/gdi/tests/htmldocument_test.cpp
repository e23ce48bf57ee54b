// HTML pages through the rich-text engine: resources only through the callback, resolved
// against the base, the title, anchors at points, scaled layout and drawing into a DC.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/htmldocument.h"
#include "platform/testing/gdi_canvas.h"

namespace {

using qv::gdi::HtmlDocument;

// A 4 x 4 red PNG.
std::string RedPng() {
  qv::testing::GdiCanvas canvas(4, 4, RGB(255, 0, 0));
  const std::string path = ::testing::TempDir() + "/red.png";
  EXPECT_TRUE(canvas.SavePng(path));
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char16_t kPage[] =
    u"<html><head><title>Help Page</title><style>h1 { color: #0000ff }</style></head><body>"
    u"<h1>Heading</h1><table border=1><tr><td>cell</td></tr></table>"
    u"<p><img src=\"images/red.png\" width=40 height=40></p>"
    u"<p><a href=\"other.html#part\">a link</a></p></body></html>";

TEST(HtmlDocument, ResourcesTitleAnchorsAndDrawing) {
  HtmlDocument doc;
  std::vector<std::u16string> asked;
  const std::string png = RedPng();
  doc.SetResourceCallback(
      [&](const std::u16string &address, std::string *bytes, std::u16string *mime) {
        asked.push_back(address);
        if (address != u"http://qvpages/help/images/red.png") return false;
        *bytes = png;
        *mime = u"image/png";
        return true;
      });
  doc.SetHtml(kPage, u"http://qvpages/help/page.html");
  doc.Layout(300);
  EXPECT_EQ(doc.Title(), u"Help Page");
  EXPECT_EQ(doc.Resolve(u"other.html"), u"http://qvpages/help/other.html");
  const SIZE size = doc.ContentSize();
  EXPECT_LE(size.cx, 300);
  EXPECT_GT(size.cy, 100);
  qv::testing::GdiCanvas canvas(300, size.cy, RGB(0, 255, 0));
  doc.Draw(canvas.dc(), 0, 0, {0, 0, 300, size.cy});
  // The image drawn in red, the heading in blue, the ground white; an anchor on the link.
  int red = 0, blue = 0, white = 0;
  int linkY = -1;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < 300; ++x) {
      const COLORREF c = canvas.At(x, y);
      red += c == RGB(255, 0, 0);
      blue += GetBValue(c) > 200 && GetRValue(c) < 80 && GetGValue(c) < 80;
      white += c == RGB(255, 255, 255);
      if (linkY < 0 && !doc.AnchorAt(x, y).empty()) linkY = y;
    }
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], u"http://qvpages/help/images/red.png");
  EXPECT_GE(red, 40 * 40 - 40);
  EXPECT_GT(blue, 20);
  EXPECT_GT(white, 300 * size.cy / 2);
  ASSERT_GE(linkY, 0);
  EXPECT_EQ(doc.AnchorAt(12, linkY + 3), u"other.html#part");
  EXPECT_EQ(doc.AnchorAt(290, 2), u"");

  // Drawn at an offset, only the clipped part.
  qv::testing::GdiCanvas part(100, 100, RGB(0, 255, 0));
  doc.Draw(part.dc(), -10, -20, {10, 20, 60, 70});
  int differing = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) differing += part.At(x, y) != canvas.At(x + 10, y + 20);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(part.At(55, 55), RGB(0, 255, 0));
  EXPECT_EQ(part.At(5, 55), RGB(0, 255, 0));
}

TEST(HtmlDocument, ScaledLayoutAndMissingResources) {
  HtmlDocument doc;
  doc.SetResourceCallback(
      [](const std::u16string &, std::string *, std::u16string *) { return false; });
  doc.SetHtml(u"<p><img src=\"missing.gif\" width=10 height=10>text</p>", u"http://qvpages/");
  doc.Layout(200);
  const SIZE normal = doc.ContentSize();
  doc.SetScale(1.5);
  doc.Layout(300);
  const SIZE scaled = doc.ContentSize();
  EXPECT_NEAR(scaled.cy, normal.cy * 1.5, 2);
  EXPECT_EQ(doc.Title(), u"");
  doc.SetPlainText(u"<b>as text</b>", u"http://qvpages/a.txt");
  doc.Layout(300);
  EXPECT_EQ(doc.AnchorAt(10, 10), u"");
}

// Thirty nested tables took the engine hours to lay out; those past the depth limit are read
// as blocks, and what they hold stays on the page.
TEST(HtmlDocument, DeeplyNestedTablesLayOutAndKeepTheirContent) {
  std::u16string page;
  for (int i = 0; i < 30; ++i) page += i % 2 ? u"<TABLE border=1><tr><td>" : u"<table\n><tr><td>";
  page += u"<a href=\"deep.html\">deep</a>";
  for (int i = 0; i < 30; ++i) page += i % 2 ? u"</td></tr></Table >" : u"</td></tr></table>";
  HtmlDocument doc;
  doc.SetHtml(page, u"http://qvpages/");
  doc.Layout(400);
  const SIZE size = doc.ContentSize();
  bool found = false;
  for (int y = 0; y < size.cy && !found; ++y)
    for (int x = 0; x < size.cx && !found; x += 2) found = doc.AnchorAt(x, y) == u"deep.html";
  EXPECT_TRUE(found);
}

}  // namespace
