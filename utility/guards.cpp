/*
 * Frees platform resources for the scope guards and holders declared in the header, and starts and
 * stops GDI+ for the process.
 */
#include "utility/guards.h"

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/objects.h"
#include "platform/win/msgbox.h"

namespace ZEL {

void CriticalSectionLock::Unlock(CRITICAL_SECTION **variable) {
  // The variable is null once the section was left, so calling Unlock early and then letting the
  // destructor run leaves it only once.
  if (!variable || !*variable) return;
  LeaveCriticalSection(*variable);
  *variable = nullptr;
}

void DeleteCriticalSectionGuard(CRITICAL_SECTION *section) {
  if (section) DeleteCriticalSection(section);
}

void FreeBstrGuard(BSTR *variable) {
  if (!variable) return;
  SysFreeString(*variable);
  *variable = nullptr;
}

void CloseHandleGuard(HANDLE *variable) {
  if (!variable || *variable == INVALID_HANDLE_VALUE) return;
  CloseHandle(*variable);
  *variable = INVALID_HANDLE_VALUE;
}

void GdiObject::Release() {
  if (m_object && DeleteObject(m_object)) m_object = nullptr;
}

int LoaderMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return MessageBoxExW(owner, text, caption, style, 0);
}

}  // namespace ZEL

GdiplusStarter::GdiplusStarter() {
  Gdiplus::GdiplusStartupInput input;
  m_started = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusStarter::~GdiplusStarter() {
  // Shutdown is paired with a successful start only, since the token is not valid otherwise.
  if (m_started) Gdiplus::GdiplusShutdown(m_token);
}

GdiplusStarter &GdiplusStarter::Instance() {
  static GdiplusStarter holder;
  return holder;
}
