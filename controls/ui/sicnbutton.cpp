#include "controls/ui/sicnbutton.h"

#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/owl/menus/uihelper.h"

TSICNButton::TSICNButton(owl::TWindow *parent, int id, int bitmapId)
    : owl::TButton(parent, id, u"", 0, 0, 0, 0), bitmapId(bitmapId) {
  Attr.Style |= BS_OWNERDRAW;
}

TSICNButton::~TSICNButton() {
  if (theme) ZELLinkingUtils::UxThemeDLL::CloseThemeData(theme);
}

void TSICNButton::SetupWindow() {
  owl::TButton::SetupWindow();
  if (ZEL::VisualStylesVersion())
    theme = ZELLinkingUtils::UxThemeDLL::OpenThemeData(GetHandle(), u"Button");
}

int TSICNButton::BitmapFor(bool disabled, UINT itemState) const {
  if (disabled && (variants & DisabledVariant)) return bitmapId + 3;
  if ((itemState & ODS_SELECTED) && (variants & PressedVariant)) return bitmapId + 1;
  return bitmapId;
}

void TSICNButton::DrawItem(const DRAWITEMSTRUCT &info) {
  owl::TControl::DrawItem(info);
  HDC dc = info.hDC;
  RECT item = info.rcItem;
  bool disabled = !IsWindowEnabled();
  if (theme) {
    int state = disabled                          ? 4
                : (info.itemState & ODS_SELECTED) ? 3
                : (info.itemState & ODS_HOTLIGHT) ? 2
                                                  : 1;
    ZELLinkingUtils::UxThemeDLL::DrawThemeBackground(theme, dc, 1, state, &item);
  } else {
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawFrameControl(dc, &item, DFC_BUTTON, DFCS_BUTTONCHECK);
  }
  HINSTANCE module = GetModule() ? GetModule()->GetHandle() : nullptr;
  std::unique_ptr<owl::TBtnBitmap> bitmap;
  try {
    bitmap =
        std::make_unique<owl::TBtnBitmap>(module, owl::TResId(BitmapFor(disabled, info.itemState)));
  } catch (const owl::TXGdi &) {
    return;  // a missing image leaves the bare button face
  }
  BITMAP size{};
  ::GetObjectW(bitmap->GetHandle(), sizeof size, &size);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(memory, bitmap->GetHandle());
  int width = item.right - item.left, height = item.bottom - item.top;
  ::BitBlt(dc, item.left + (width - size.bmWidth) / 2, item.top + (height - size.bmHeight) / 2,
           size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}
