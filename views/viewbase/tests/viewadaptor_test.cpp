/*
 * Runs the view class adaptor over two small views built on ViewBase. The tests cover the class
 * ids, the interface a target document must answer, and the title a view gives before, during and
 * after the life of its window.
 */
#include <gtest/gtest.h>

#include "framework/testing/views_fixtures.h"
#include "views/viewbase/viewadaptor.h"

namespace {

// A view of the program as the adaptor makes it; Default* names its name before a window.
template <int K>
class AdaptedView final : public ViewBase {
 public:
  AdaptedView(owl::TWindow *parent, IViewClass *viewClass, IDocView *view, IDocument *document,
              owl::TModule *module)
      : ViewBase(parent, viewClass, view, document, module) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
  }
  ZEL::String GetCopyCommandText() override { return ZEL::String(u"&Copy"); }
  ZEL::String GetPrintCommandText() override { return ZEL::String(u"&Print..."); }
  static ZEL::String DefaultTitle() {
    // Each instance of the template has its own static, so the zoom and comments names are looked
    // up once each and do not mix.
    static const ZEL::String name =
        viewbase::DefaultViewName(K == 3 ? 20201 : 18556, K == 3 ? u"Zoom View" : u"Comments");
    return name;
  }
};

using ZoomClass = TrevoOwlViewClass<AdaptedView<3>, viewbase::kZoomViewClassNumber>;
using CommentsClass = TrevoOwlViewClass<AdaptedView<5>, viewbase::kCommentsViewClassNumber>;

std::u16string TitleOf(IDocView *view) {
  CComPtr<IZELString> title;
  // EXPECT, because the fatal ASSERT form cannot be used in a function that returns a value.
  EXPECT_EQ(view->GetTitle(&title.p), S_OK);
  return std::u16string(ZEL::String::FromInterface(title).c_str());
}

class ViewAdaptor : public viewtest::ViewTest {};

TEST_F(ViewAdaptor, ClassIdsAreMadeOnceAndDifferOnlyInTheirNumber) {
  ZoomClass zoom(&app, ZEL::String(u"ZoomView"), nullptr, 0);
  CommentsClass comments(&app, ZEL::String(u"CommentsView"), nullptr, 0);
  DWORD z1 = 0, z2 = 0, c1 = 0;
  ASSERT_EQ(zoom.GetClassId(&z1), S_OK);
  ASSERT_EQ(zoom.GetClassId(&z2), S_OK);
  ASSERT_EQ(comments.GetClassId(&c1), S_OK);
  EXPECT_EQ(z1, z2);
  // The low word is the class number, 3 or 5; the high word is the id space, which both classes
  // share.
  EXPECT_EQ(z1 & 0xFFFF, 3u);
  EXPECT_EQ(c1 & 0xFFFF, 5u);
  EXPECT_EQ(z1 >> 16, c1 >> 16);
  EXPECT_EQ(z1 >> 16, VEK::IdSpaceOf(GUID_VEKFrameworkSpace));
  // Equal high words would also be seen if no space had been assigned at all, so 0 is ruled out.
  EXPECT_NE(z1 >> 16, 0u);
}

TEST_F(ViewAdaptor, TargetDocumentsMustAnswerTheDocumentDataFace) {
  CommentsClass comments(&app, ZEL::String(u"CommentsView"), nullptr, 0);
  CComPtr<IEnumInterface> items;
  ASSERT_EQ(comments.EnumInterfaces(&items.p), S_OK);
  const GUID *ids[2] = {};
  ULONG fetched = 0;
  // Two are asked for and one exists: the enumerator answers S_FALSE and reports one fetched.
  EXPECT_EQ(items->Next(2, ids, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(*ids[0], viewbase::kDocumentDataIid);
  EXPECT_EQ(comments.EnumInterfaces(nullptr), E_POINTER);
}

TEST_F(ViewAdaptor, NameIsTheDefaultUntilTheWindowThenTheViewClassName) {
  // The frame deletes the view windows: it goes before the classes and the document.
  viewtest::Document document;
  ZoomClass zoom(&app, ZEL::String(u"ZoomView"), nullptr, 0);
  CommentsClass comments(&app, ZEL::String(u"CommentsView"), nullptr, 0);
  // Locals are destroyed in reverse order, so declaring the frame after the document and the
  // classes makes it go first.
  auto frame = std::make_unique<owl::TWindow>(nullptr, u"Frame");
  ASSERT_TRUE(frame->Create());
  viewtest::Site site;
  site.parent = frame->GetHandle();

  struct Case {
    std::u16string before;
    std::u16string after;
  } cases[] = {{u"Zoom View", u"ZoomView"}, {u"Comments", u"CommentsView"}};
  // The same index picks the class here and its expected titles in cases, so both arrays keep the
  // order zoom, comments.
  IViewClass *classes[] = {&zoom, &comments};
  for (int i = 0; i < 2; ++i) {
    CComPtr<IDocView> view;
    ASSERT_EQ(classes[i]->CreateView(0, &document, &view.p), S_OK);
    EXPECT_EQ(TitleOf(view), cases[i].before);
    CComPtr<IClientWindow> client;
    ASSERT_EQ(view->QueryInterface(&client.p), S_OK);
    HWND window = nullptr;
    ASSERT_EQ(client->CreateWindow(&site, &window), S_OK);
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_EQ(TitleOf(view), cases[i].after);
    EXPECT_EQ(client->DestroyWindow(), S_OK);
    // Once the window is gone the default name is back, so the title follows the window's present
    // state.
    EXPECT_EQ(TitleOf(view), cases[i].before);
  }
}

}  // namespace
