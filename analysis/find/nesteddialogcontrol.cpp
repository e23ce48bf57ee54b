/*
 * Builds a hidden dialog from a template and moves its controls into the dialog that holds a
 * static placeholder. SetupWindow measures the placeholder and SetTemplate places against that
 * measure, so the control's window must exist first. The template window stays alive behind the
 * moved controls, and its procedure passes on the notifications that still reach it.
 */
#include "analysis/find/nesteddialogcontrol.h"

#include "platform/resources/resources.h"

INT_PTR NestedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && lParam) {
    HWND control = reinterpret_cast<HWND>(lParam);
    // A control still inside window is skipped: sending the message to its parent would enter this
    // procedure again without end.
    if (::IsWindow(control) && ::GetParent(control) != window)
      if (HWND now = ::GetParent(control)) ::SendMessageW(now, WM_COMMAND, wParam, lParam);
  }
  return FALSE;
}

NestedDialogControl::NestedDialogControl(owl::TWindow *parent, int resourceId)
    : owl::TStatic(parent, resourceId, 0) {
  children.reserve(10);
}

NestedDialogControl::~NestedDialogControl() {
  if (templateWindow && ::IsWindow(templateWindow)) ::DestroyWindow(templateWindow);
}

void NestedDialogControl::SetupWindow() {
  owl::TStatic::SetupWindow();
  RECT r{};
  ::GetWindowRect(GetHandle(), &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  ::ScreenToClient(::GetParent(GetHandle()), &corners[0]);
  ::ScreenToClient(::GetParent(GetHandle()), &corners[1]);
  placeholder = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void NestedDialogControl::SetTemplate(HGLOBAL resource) {
  if (templateWindow) {
    if (::IsWindow(templateWindow)) ::DestroyWindow(templateWindow);
    templateWindow = nullptr;
  }
  dialogTemplate = resource;
  // The parent dialog may have destroyed its children already, so each handle is tested first.
  for (const ChildCtrlEntrl &child : children)
    if (::IsWindow(child.window)) ::DestroyWindow(child.window);
  children.clear();
  if (!resource || !GetHandle()) return;
  const auto *bytes = static_cast<LPCDLGTEMPLATEW>(::LockResource(resource));
  if (!bytes) return;
  HWND dialog = ::GetParent(GetHandle());
  templateWindow =
      ::CreateDialogIndirectParamW(nullptr, bytes, ::GetParent(dialog), &NestedDialogProc, 0);
  if (!templateWindow) return;
  ::ShowWindow(templateWindow, SW_HIDE);
  RECT outer{};
  ::GetWindowRect(templateWindow, &outer);
  for (HWND child = ::GetWindow(templateWindow, GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetParent(child) != templateWindow) continue;
    RECT r{};
    ::GetWindowRect(child, &r);
    children.push_back({child, int(r.left - outer.left), int(r.top - outer.top)});
  }
  const auto font = reinterpret_cast<WPARAM>(
      reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
  // Moving waits until the walk is over, since SetParent takes a child out of the sibling chain
  // that GW_HWNDNEXT follows. An offset of (10, 20) with the placeholder at (50, 60) puts the
  // control at (60, 80).
  for (const ChildCtrlEntrl &child : children) {
    ::SetParent(child.window, dialog);
    ::SetWindowPos(child.window, nullptr, placeholder.left + child.x, placeholder.top + child.y, 0,
                   0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(child.window, WM_SETFONT, font, TRUE);
  }
}
