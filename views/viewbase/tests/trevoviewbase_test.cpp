/*
 * Checks the identity and the caption that TrevoViewBase derives from its view class, view object
 * and document. The views are built from fixture objects without a parent, and both getters are
 * called directly, so no window is created.
 */
#include <gtest/gtest.h>

#include "views/testing/viewbase_fixtures.h"
#include "views/viewbase/trevoviewbase.h"

namespace {

class View final : public TrevoViewBase {
 public:
  View(IViewClass *viewClass, IDocView *docView, IDocument *document)
      : TrevoViewBase(nullptr, viewClass, docView, document, nullptr) {}
  ZEL::String GetCopyCommandText() override { return ZEL::String(); }
  ZEL::String GetPrintCommandText() override { return ZEL::String(); }
};

// The class id from the view class, the view id from the view object's identity; each is 0
// where its object gives none.
TEST(TrevoViewBase, ViewPositionIsTheClassIdThenTheViewObjectsNumbers) {
  vbtest::ViewClass viewClass;
  viewClass.classId = 0x80120003;
  vbtest::DocView docView;
  // The high half carries the view id and the low half repeats the class id, so 0x00020005 comes
  // out only if the value is shifted down by 32.
  docView.id = (ULONGLONG(0x00020005) << 32) | 0x80120003;
  vbtest::Doc doc;
  struct Case {
    IViewClass *viewClass;
    IDocView *docView;
    DWORD classId, viewId;
  } cases[] = {
      {&viewClass, &docView, 0x80120003, 0x00020005},
      {&viewClass, nullptr, 0x80120003, 0},
      {nullptr, &docView, 0, 0x00020005},
      {nullptr, nullptr, 0, 0},
  };
  for (const Case &c : cases) {
    View view(c.viewClass, c.docView, &doc);
    // Starts at 7 in both words: a part that was left unwritten would show where 0 is expected.
    TrevoViewBase::ViewPosition position{7, 7};
    view.GetViewPosition(position);
    EXPECT_EQ(position.classId, c.classId);
    EXPECT_EQ(position.viewId, c.viewId);
    EXPECT_EQ(position.Value(), (ULONGLONG(c.viewId) << 32) | c.classId);
  }
}

TEST(TrevoViewBase, CaptionIsTheDocumentsNameAndTheViewClassName) {
  struct Case {
    const WCHAR *document, *view;
    std::u16string caption;
  } cases[] = {
      {u"ecg.zeltvo", u"Comments View", u"ecg.zeltvo: Comments View"},
      {nullptr, u"Zoom View", u": Zoom View"},
      {u"ecg.zeltvo", nullptr, u"ecg.zeltvo: "},
  };
  for (const Case &c : cases) {
    vbtest::NamedDoc doc;
    doc.custom.name = c.document;
    vbtest::ViewClass viewClass;
    viewClass.name = c.view;
    View view(&viewClass, nullptr, &doc);
    // The old text must be gone afterwards, which shows that GetCaption replaces the string before
    // it appends.
    ZEL::String caption(u"old");
    view.GetCaption(caption);
    EXPECT_EQ(std::u16string(caption.c_str()), c.caption);
  }
  // A document without the program document's face counts as unnamed.
  vbtest::Doc plain;
  // With no view class either, just the separator is left.
  View view(nullptr, nullptr, &plain);
  ZEL::String caption;
  view.GetCaption(caption);
  EXPECT_EQ(std::u16string(caption.c_str()), u": ");
}

}  // namespace
