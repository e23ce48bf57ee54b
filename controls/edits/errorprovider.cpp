#include "controls/edits/errorprovider.h"

namespace ZELControls {

ErrorProvider::ErrorProvider(owl::TWindow *parent, int resourceId)
    : owl::TStatic(parent, resourceId) {
  Attr.Style &= ~WS_VISIBLE;
  Attr.ExStyle |= WS_EX_TRANSPARENT;
}

void ErrorProvider::SetupWindow() {
  owl::TStatic::SetupWindow();
  ::SetWindowLongW(GetHandle(), GWL_EXSTYLE,
                   ::GetWindowLongW(GetHandle(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void ErrorProvider::SetError(const ZEL::String &newTitle, const ZEL::String &newText, bool show) {
  title = newTitle;
  text = newText;
  shown = show;
  if (GetHandle()) ShowWindow(show ? SW_SHOW : SW_HIDE);
}

bool ErrorProvider::IsShown() const {
  return GetHandle() ? (::GetWindowLongW(GetHandle(), GWL_STYLE) & WS_VISIBLE) != 0 : shown;
}

}  // namespace ZELControls
