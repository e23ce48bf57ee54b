// The HTML view through real input: local links navigate, web links go to the opener and
// the page stays, "qvpage:" links queue texts and notify only from served pages, scrolling by
// wheel and keys, and the title notification.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/controls/htmlview.h"
#include "platform/controls/tests/fixture.h"
#include "platform/gdi/htmldocument.h"
#include "platform/kernel/shell.h"
#include "platform/testing/kernel_env.h"

namespace {

using namespace qv::controls;

// The pages the resource callback can serve, keyed by full address without a fragment. An address
// that is absent here makes the callback fail, which is how the missing page is produced.
const std::map<std::u16string, std::u16string> kPages = {
    {u"http://qvpages/index.html",
     u"<html><head><title>Start</title></head><body>"
     u"<p><a href=\"help/next.html#top\">next</a></p>"
     u"<p><a href=\"https://example.org/x\">out</a></p>"
     u"<p><a href=\"qvpage:text?t=one\">text one</a></p>"
     u"<p><a href=\"qvpage:text?t=two%21\">text two</a></p>"
     u"<p><a href=\"qvpage:pair?n=nm&t=va%20lue\">pair</a></p>"
     u"<p><a href=\"qvpage:close-document\">close document</a></p>"
     u"<p><a href=\"qvpage:close\">close</a></p></body></html>"},
    {u"http://qvpages/help/next.html",
     u"<html><head><title>Next</title></head><body><h1>Next page</h1></body></html>"},
    {u"http://qvpages/tall.html", u"<html><body>" +
                                      [] {
                                        // 200 paragraphs make the page far taller than the 200 px
                                        // view, so it can scroll.
                                        std::u16string rows;
                                        for (int i = 0; i < 200; ++i) rows += u"<p>row</p>";
                                        return rows;
                                      }() +
                                      u"</body></html>"},
};

// Collects what the view does to the outside: commands sent to the parent, targets handed to the
// shell opener and addresses asked of the resource callback. The tests clear or count these lists
// between steps.
class HtmlViewTest : public ctltest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // Must follow ControlTest::SetUp, which resets the hook. It returns false, so ParentProc still
    // handles the message and records its note.
    hook = [this](UINT msg, WPARAM w, LPARAM l, LRESULT *) {
      if (msg == WM_COMMAND && reinterpret_cast<HWND>(l) != nullptr)
        commands.push_back({HIWORD(w), l});
      return false;
    };
    qv::SetShellOpenHandler([this](const std::string &target) {
      opened.push_back(target);
      return true;
    });
  }
  void TearDown() override {
    // The handler and the hook capture this fixture, so both are removed before it is destroyed.
    qv::SetShellOpenHandler(nullptr);
    hook = nullptr;
    ControlTest::TearDown();
  }
  HWND View(const char16_t *start) {
    HWND view = Make(WC_QVHTMLVIEW, u"", WS_VSCROLL | WS_HSCROLL, 0, 0, 300, 200, 42);
    // The resources are set before navigating, because loading the start page already needs the
    // callback.
    HtmlViewSetResources(
        view, {u"http://qvpages/",
               [this](const std::u16string &address, std::string *bytes, std::u16string *mime) {
                 // Recorded before the lookup, so failed requests count as fetches too.
                 fetched.push_back(address);
                 auto it = kPages.find(address);
                 if (it == kPages.end()) return false;
                 *bytes = qv::Utf16ToUtf8(it->second);
                 *mime = u"text/html";
                 return true;
               }});
    HtmlViewNavigate(view, start);
    return view;
  }
  // Where a link of the page lies in the view (laid out the same way, not scrolled).
  static POINT LinkPoint(HWND view, const std::u16string &html, const std::u16string &href) {
    // A second document is laid out from the same HTML to find where a link lies, since the test
    // clicks by coordinates.
    qv::gdi::HtmlDocument doc;
    doc.SetResourceCallback([](auto &, auto *, auto *) { return false; });
    doc.SetHtml(html, u"http://qvpages/index.html");
    RECT c{};
    GetClientRect(view, &c);
    // The width has to equal the view's client width, or lines could break elsewhere and the
    // points would differ.
    doc.Layout(c.right);
    // Scans rows from the top and returns the first pixel of the link, moved 2 px inwards. A link
    // below the client area isn't found and fails the test.
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x)
        if (doc.AnchorAt(x, y) == href) return {x + 2, y + 2};
    ADD_FAILURE() << "no link " << qv::Utf16ToUtf8(href);
    return {0, 0};
  }
  void Click(HWND view, const std::u16string &href) {
    // An address outside kPages, such as a file path, is measured with pageOutside, which the test
    // has to set beforehand.
    const std::u16string html =
        kPages.count(HtmlViewAddress(view)) ? kPages.at(HtmlViewAddress(view)) : pageOutside;
    qv::testing::ClickAt(view, LinkPoint(view, html, href));
  }
  // The notification code with the lParam it came with, which is the view for most codes here but
  // the parent for kHtmlClose.
  struct Command {
    WORD code;
    LPARAM from;
    bool operator==(const Command &o) const { return code == o.code && from == o.from; }
  };
  std::vector<Command> commands;
  std::vector<std::string> opened;
  std::vector<std::u16string> fetched;
  std::u16string pageOutside;
};

TEST_F(HtmlViewTest, LocalLinksNavigateAndWebLinksGoToTheOpener) {
  HWND view = View(u"http://qvpages/index.html");
  const LPARAM self = reinterpret_cast<LPARAM>(view);
  EXPECT_EQ(HtmlViewTitle(view), u"Start");
  // The hook is in place before View creates the window, so the notification of the first load is
  // caught, exactly once.
  EXPECT_EQ(commands, (std::vector<Command>{{kHtmlTitleKnown, self}}));

  commands.clear();
  Click(view, u"help/next.html#top");
  EXPECT_EQ(HtmlViewAddress(view), u"http://qvpages/help/next.html#top");
  // The view's address keeps "#top", but the callback is asked for the page without the fragment.
  EXPECT_EQ(fetched.back(), u"http://qvpages/help/next.html");
  EXPECT_EQ(HtmlViewTitle(view), u"Next");
  EXPECT_EQ(commands, (std::vector<Command>{{kHtmlTitleKnown, self}}));

  // The web link is on the start page, so that is loaded again. The count is taken after this
  // load, so a fetch caused by the click would show.
  HtmlViewNavigate(view, u"http://qvpages/index.html");
  const size_t fetches = fetched.size();
  Click(view, u"https://example.org/x");
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/x"});
  EXPECT_EQ(HtmlViewAddress(view), u"http://qvpages/index.html");
  EXPECT_EQ(fetched.size(), fetches);

  // A web start address is opened outside too, never fetched.
  HWND other = View(u"https://example.org/start");
  EXPECT_EQ(opened.back(), "https://example.org/start");
  EXPECT_EQ(HtmlViewAddress(other), u"");
  // A missing page under the prefix stays inside and shows an error page.
  HtmlViewNavigate(other, u"http://qvpages/missing.html");
  // Still the two web addresses opened above: the missing page was not passed to the opener.
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(HtmlViewTitle(other), u"Page not found");
}

TEST_F(HtmlViewTest, PageLinksQueueTextsAndNotifyOnlyFromServedPages) {
  HWND view = View(u"http://qvpages/index.html");
  const LPARAM self = reinterpret_cast<LPARAM>(view);
  // Drops the title notification of the load, so the list below holds just the five clicks.
  commands.clear();
  Click(view, u"qvpage:text?t=one");
  Click(view, u"qvpage:text?t=two%21");
  Click(view, u"qvpage:pair?n=nm&t=va%20lue");
  Click(view, u"qvpage:close-document");
  Click(view, u"qvpage:close");
  EXPECT_EQ(commands, (std::vector<Command>{{kHtmlTextsQueued, self},
                                            {kHtmlTextsQueued, self},
                                            {kHtmlTextsQueued, self},
                                            {kHtmlCloseDocument, self},
                                            {kHtmlClose, reinterpret_cast<LPARAM>(parent)}}));
  // Texts and pairs are taken from separate queues: after "one" and "two!" no text is left, yet
  // the pair is still waiting. The flag tells whether another entry follows the one taken, so it
  // is true after "one" and false after "two!". Escapes are decoded, %21 to "!" and %20 to a
  // space.
  std::u16string text, name;
  bool more = false;
  ASSERT_TRUE(HtmlViewTakeText(view, &text, &more));
  EXPECT_EQ(text, u"one");
  EXPECT_TRUE(more);
  ASSERT_TRUE(HtmlViewTakeText(view, &text, &more));
  EXPECT_EQ(text, u"two!");
  EXPECT_FALSE(more);
  EXPECT_FALSE(HtmlViewTakeText(view, &text, &more));
  ASSERT_TRUE(HtmlViewTakePair(view, &name, &text, &more));
  EXPECT_EQ(name, u"nm");
  EXPECT_EQ(text, u"va lue");
  EXPECT_FALSE(more);

  // The same links on a page read from a file do nothing.
  qv::testing::ScopedTempDir dir;
  // Click can't find a file address in kPages, so it measures with this copy, which must match
  // what is written to the file.
  pageOutside = kPages.at(u"http://qvpages/index.html");
  std::ofstream(dir.File("page.html")) << qv::Utf16ToUtf8(pageOutside);
  HtmlViewNavigate(view, dir.WFile("page.html"));
  // Proves that the file was loaded, so the silence after the clicks below isn't due to an empty
  // page.
  EXPECT_EQ(HtmlViewTitle(view), u"Start");
  commands.clear();
  Click(view, u"qvpage:text?t=one");
  Click(view, u"qvpage:close");
  EXPECT_TRUE(commands.empty());
  EXPECT_FALSE(HtmlViewTakeText(view, &text, &more));
}

TEST_F(HtmlViewTest, WheelAndKeysScroll) {
  HWND view = View(u"http://qvpages/tall.html");
  RECT c{};
  GetClientRect(view, &c);
  // The click gives the view the focus, which the key presses below depend on.
  qv::testing::ClickAt(view, {c.right - 5, 5});
  EXPECT_EQ(GetFocus(), view);
  qv::testing::MouseAt(qv::win::MouseEvent::Wheel, view, {50, 50}, -WHEEL_DELTA);
  qv::testing::PumpUntilIdle();
  // One wheel notch moves 48 px, three times the 16 px that VK_DOWN adds below.
  EXPECT_EQ(HtmlViewScroll(view).y, 48);
  // The cases run in order, each from where the previous one stopped: 48, 64, 48, one client
  // height further, 0, the end, and one client height above the end, which -2 stands for.
  struct Case {
    int vk;
    LONG y;  // -1: the end
  } cases[] = {{VK_DOWN, 64}, {VK_UP, 48},  {VK_NEXT, 48 + c.bottom},
               {VK_HOME, 0},  {VK_END, -1}, {VK_PRIOR, -2}};
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  GetScrollInfo(view, SB_VERT, &si);
  // The greatest position is nMax - nPage + 1: a range up to 999 with a page of 200 would end at
  // 800.
  const LONG end = si.nMax + 1 - static_cast<LONG>(si.nPage);
  // Makes the page tall enough that paging down from 48 and paging up from the end are not cut
  // short.
  ASSERT_GT(end, 2 * c.bottom);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.vk);
    qv::testing::PressKey(k.vk);
    const LONG want = k.y == -1 ? end : k.y == -2 ? end - c.bottom : k.y;
    EXPECT_EQ(HtmlViewScroll(view).y, want);
    // The scroll bar has to agree with the view's own scroll offset after every key.
    GetScrollInfo(view, SB_VERT, &si);
    EXPECT_EQ(si.nPos, want);
  }
}

}  // namespace
