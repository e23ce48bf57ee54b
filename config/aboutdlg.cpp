/*
 * Loads a picture and shows it as a modal dialog sized to fit it. The constructor takes the
 * picture from a file or from the module's resources, and Execute refuses to open the dialog
 * unless that worked. DialogProc is static, so the object travels in as the creation parameter and
 * is kept in DWLP_USER for later messages. SetupWindow must run before the first Paint, because
 * m_dialog is set just ahead of it.
 */
#include "config/aboutdlg.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

bool ZEL::ReadPictureFile(const String &path, owl::TDib &picture) {
  if (path.IsEmpty()) return false;
  std::ifstream file(path.ToUtf8(), std::ios::binary);
  if (!file) return false;
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  // A bitmap file starts with a 14-byte file header that packed DIB bytes lack, so a 1078-byte
  // file beginning with "BM" is parsed from offset 14 as 1064 bytes. The size test comes first, so
  // short or empty files are never indexed.
  const size_t skip = bytes.size() > 14 && bytes[0] == 'B' && bytes[1] == 'M' ? 14 : 0;
  try {
    owl::TDib own(bytes.data() + skip, bytes.size() - skip);
    if (!own.IsOK() || own.Width() <= 0 || own.Height() <= 0) return false;
    // Assigned only after the checks, so a rejected picture leaves the caller's image as it was.
    picture = own;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

TrevoAboutDlg::TrevoAboutDlg(const ZEL::String &imagePath, HWND parent, HINSTANCE module,
                             ZEL::IAboutTextPainter *painter)
    : m_parent(parent), m_module(module), m_painter(painter) {
  if (!imagePath.IsEmpty()) {
    // A custom picture that fails to load does not fall back to the built-in one: m_hasImage stays
    // false and Execute returns -1.
    m_hasImage = ZEL::ReadPictureFile(imagePath, m_image);
    return;
  }
  try {
    owl::TDib builtIn(module, owl::TResId(28));
    if (builtIn.IsOK()) {
      m_image = builtIn;
      m_hasImage = true;
    }
  } catch (const std::exception &) {
  }
  HDC screen = GetDC(nullptr);
  m_usePalette = screen && GetDeviceCaps(screen, BITSPIXEL) <= 8;
  if (screen) ReleaseDC(nullptr, screen);
}

INT_PTR TrevoAboutDlg::Execute() {
  if (!m_hasImage) return -1;
  return DialogBoxParamW(m_module, u"ABOUTDLG", m_parent, &DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR TrevoAboutDlg::DialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  // Null for messages that arrive before WM_INITDIALOG has stored the pointer.
  auto *self = reinterpret_cast<TrevoAboutDlg *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<TrevoAboutDlg *>(lp);
      SetWindowLongPtrW(dialog, DWLP_USER, lp);
      self->m_dialog = dialog;
      self->SetupWindow();
      return TRUE;
    case WM_PAINT:
      if (!self) return FALSE;
      self->Paint();
      return TRUE;
    case WM_ERASEBKGND:
      // Claims the background as erased, so it is not filled before Paint covers it with the
      // picture.
      return TRUE;
    case WM_TIMER:
      InvalidateRect(dialog, nullptr, FALSE);
      return TRUE;
    case WM_LBUTTONUP:
      EndDialog(dialog, IDOK);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wp));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void TrevoAboutDlg::SetupWindow() {
  // The client area becomes the picture's size, centred on the owner.
  RECT frame{0, 0, m_image.Width(), m_image.Height()};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(m_dialog, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(m_dialog, GWL_EXSTYLE)));
  // The adjusted rectangle can have negative left and top, so the outer size is taken from
  // differences.
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT around{};
  if (!m_parent || !GetWindowRect(m_parent, &around))
    around = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // With an owner spanning 100 to 900 and w of 300, x is 100 + (800 - 300) / 2 = 350.
  int x = around.left + (around.right - around.left - w) / 2;
  int y = around.top + (around.bottom - around.top - h) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(m_dialog, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  const ZEL::String caption = ZEL::GetResString(m_module, kCaptionId, true);
  if (!caption.IsEmpty()) SetWindowTextW(m_dialog, caption.c_str());
}

void TrevoAboutDlg::Paint() {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_dialog, &ps);
  if (!dc) return;
  const int w = m_image.Width(), h = m_image.Height();
  HDC memory = m_usePalette ? CreateCompatibleDC(dc) : nullptr;
  HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (memory && bitmap) {
    // Drawn off screen, then copied, so the texts never flicker over the bare picture.
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetDIBitsToDevice(memory, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), m_image.GetBits(),
                      m_image.GetInfo(), DIB_RGB_COLORS);
    if (m_painter) m_painter->PaintAboutText(memory, m_image);
    BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
    // The bitmap must be deselected before DeleteObject below can free it.
    SelectObject(memory, old);
  } else {
    SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), m_image.GetBits(),
                      m_image.GetInfo(), DIB_RGB_COLORS);
    if (m_painter) m_painter->PaintAboutText(dc, m_image);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  EndPaint(m_dialog, &ps);
}
