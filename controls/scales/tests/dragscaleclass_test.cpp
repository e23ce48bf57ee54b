// The "DragScale" class object: its name and faces, the scales it makes and its label height.
#include "controls/scales/dragscaleclass.h"

#include <gtest/gtest.h>

#include "platform/testing/win_testing.h"

namespace {

TEST(DragScaleClass, NameFacesAndWindowlessScales) {
  IDragScaleClassObject *cls = ZELControls::GetDragScaleClass();
  IVEKClassObject *base = nullptr;
  ASSERT_EQ(cls->QueryInterface(IID_IVEKClassObject, reinterpret_cast<void **>(&base)), S_OK);
  IDragScaleClassObject *again = nullptr;
  // Going to the base interface and back must return the same pointer. Each successful query adds
  // a reference, hence the two Release calls below.
  ASSERT_EQ(base->QueryInterface(IID_IDragScaleClassObject, reinterpret_cast<void **>(&again)),
            S_OK);
  EXPECT_EQ(again, cls);
  again->Release();
  base->Release();
  IZELString *name = nullptr;
  ASSERT_EQ(cls->GetName(&name), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(name), ZEL::String(u"DragScale"));
  name->Release();

  IScale *scale = nullptr;
  ASSERT_EQ(cls->CreateScale(0, 0, 0, &scale), S_OK);
  IScaleEx *ex = nullptr;
  EXPECT_EQ(scale->QueryInterface(IID_IScaleEx, reinterpret_cast<void **>(&ex)), S_OK);
  if (ex) ex->Release();
  // Release returns the count that is left, so zero shows that CreateScale handed over a single
  // reference. The IScaleEx reference has to be gone by now, or the count would be one higher.
  EXPECT_EQ(scale->Release(), 0u) << "one reference to the caller";

  IColourScale *colour = nullptr;
  ASSERT_EQ(cls->CreateColourScale(0, 0, 0, 1, &colour), S_OK);
  int scheme = 0, count = 0;
  EXPECT_EQ(colour->GetScheme(&scheme), S_OK);
  EXPECT_EQ(colour->GetColourCount(&count), S_OK);
  EXPECT_EQ(scheme, 1);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(colour->Release(), 0u);

  int height = 0;
  EXPECT_EQ(cls->GetDefaultLabelHeight(&height), S_OK);
  EXPECT_EQ(height, Scale::SharedLabelHeight());
  EXPECT_GT(height, 0);
  EXPECT_EQ(cls->GetDefaultLabelHeight(nullptr), E_POINTER);

  // A non-null marker goes in, so the null found after the call can only have been written by it:
  // a refused creation still clears the out parameter. The marker is never dereferenced.
  colour = reinterpret_cast<IColourScale *>(1);
  EXPECT_EQ(cls->CreateColourDragScale(nullptr, 0, 0, 0, 1, 1, &colour), E_INVALIDARG)
      << "a colour drag scale needs a window";
  EXPECT_EQ(colour, nullptr);
  EXPECT_EQ(cls->Reserved12(), E_NOTIMPL);
  EXPECT_EQ(cls->Reserved13(), E_NOTIMPL);
}

TEST(DragScaleClass, DragScaleWithItsWindow) {
  owl::TWindow frame{static_cast<owl::TWindow *>(nullptr), u"Frame"};
  frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  frame.Attr.W = 300;
  frame.Attr.H = 300;
  ASSERT_TRUE(frame.Create());
  IDragScale *drag = nullptr;
  ASSERT_EQ(ZELControls::GetDragScaleClass()->CreateDragScale(frame.GetHandle(), 0, 0, 0, 7, &drag),
            S_OK);
  IOleWindow *window = nullptr;
  ASSERT_EQ(drag->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window)), S_OK);
  HWND hwnd = nullptr;
  EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
  EXPECT_TRUE(::IsWindow(hwnd));
  EXPECT_EQ(::GetParent(hwnd), frame.GetHandle());
  // The extra interface reference is dropped first, otherwise the drag scale's own Release below
  // could not reach zero. Both go while the frame, the parent of the scale's window, still exists.
  window->Release();
  EXPECT_EQ(drag->Release(), 0u);
  frame.Destroy();
  qv::testing::ResetWindowSystem();
}

}  // namespace
