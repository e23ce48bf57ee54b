#include "trevo/frames/mdiclient.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "controls/ui/gdiplusbitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/docview/docview.h"
#include "platform/owl/menus/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "trevo/frames/mdichild.h"
#include "trevo/views/frametrace.h"
#include "trevo/views/hostedview.h"
#include "utility/guards.h"

namespace {

// A copy of the picture resource in its own bitmap, or null when it does not load.
Gdiplus::Bitmap *LoadPicture(int id, HINSTANCE module) {
  GdiplusStarter::Instance();
  TGdiPlusBitmapResource loaded(id, u"PNG", module);
  Gdiplus::Bitmap *source = loaded.GetBitmap();
  if (!source || source->GetWidth() == 0 || source->GetHeight() == 0) return nullptr;
  const INT w = INT(source->GetWidth()), h = INT(source->GetHeight());
  auto copy = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics g(copy.get());
    if (g.DrawImage(source, 0, 0, w, h) != Gdiplus::Ok) return nullptr;
  }
  return copy.release();
}

// The picture drawn once over a solid colour into a 32-bit bitmap of its size, so that an
// erase copies it instead of blending it again; null when no bitmap could be made. Any thread:
// the memory DC is the calling thread's own.
HBITMAP ComposePicture(Gdiplus::Bitmap *picture, COLORREF colour) {
  const int w = int(picture->GetWidth()), h = int(picture->GetHeight());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  HBRUSH brush = ::CreateSolidBrush(colour);
  const RECT all{0, 0, w, h};
  ::FillRect(dc, &all, brush);
  ::DeleteObject(brush);
  Gdiplus::Status drawn;
  {
    Gdiplus::Graphics graphics(dc);
    drawn = graphics.DrawImage(picture, 0, 0, w, h);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  if (drawn != Gdiplus::Ok) {
    ::DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

// The small and the large picture, each decoded once for the process and kept: ahead on a
// thread of their own when the start-up asks for it, else by the first paint that shows it.
// With each, its latest composition over a colour (the workspace colour), kept while that
// colour holds.
struct Pictures {
  static constexpr int kIds[2] = {33, 37};
  std::once_flag made[2];
  std::atomic<Gdiplus::Bitmap *> bitmap[2] = {nullptr, nullptr};
  std::mutex composing;
  HBITMAP composed[2] = {nullptr, nullptr};
  COLORREF composedOver[2] = {0, 0};
  std::thread ahead;

  ~Pictures() { Join(); }
  void Join() {
    if (ahead.joinable()) ahead.join();
  }
  Gdiplus::Bitmap *Get(bool large, HINSTANCE module) {
    std::call_once(made[large], [&] { bitmap[large] = LoadPicture(kIds[large], module); });
    return bitmap[large];
  }
  // The picture when it has been made, else null; never makes it.
  Gdiplus::Bitmap *Kept(bool large) const { return bitmap[large].load(); }
  // The picture over the colour; made when the colour changed (the one before is deleted:
  // only the GUI thread draws with it, and it asks here before each erase).
  HBITMAP Composed(bool large, COLORREF colour, HINSTANCE module) {
    Gdiplus::Bitmap *picture = Get(large, module);
    if (!picture) return nullptr;
    std::lock_guard<std::mutex> hold(composing);
    if (composed[large] && composedOver[large] == colour) return composed[large];
    if (composed[large]) ::DeleteObject(composed[large]);
    composed[large] = ComposePicture(picture, colour);
    composedOver[large] = colour;
    return composed[large];
  }
};

Pictures &ThePictures() {
  static Pictures pictures;
  return pictures;
}
}  // namespace

TrevoMDIClient::TrevoMDIClient(owl::TModule *module, owl::TDocManager *manager)
    : owl::TMDIClient(module), m_manager(manager) {}

TrevoMDIClient::~TrevoMDIClient() {
  ThePictures().Join();
  if (m_composed) ::DeleteObject(m_composed);
}

void TrevoMDIClient::DecodePicturesAhead(HINSTANCE module) {
  static std::once_flag once;
  std::call_once(once, [module] {
    GdiplusStarter::Instance();
    Pictures &pictures = ThePictures();
    // The large one only where a client can be that large: a desktop smaller than it never
    // shows it, and its decoding would only compete with the first paint.
    const bool large = ::GetSystemMetrics(SM_CXVIRTUALSCREEN) >= kLargePicture.cx &&
                       ::GetSystemMetrics(SM_CYVIRTUALSCREEN) >= kLargePicture.cy;
    const COLORREF workspace = ::GetSysColor(COLOR_APPWORKSPACE);
    pictures.ahead = std::thread([&pictures, module, large, workspace] {
      pictures.Composed(false, workspace, module);
      if (large) pictures.Composed(true, workspace, module);
    });
  });
}

owl::TDocManager *TrevoMDIClient::Manager() const {
  if (m_manager) return m_manager;
  owl::TApplication *app = GetApplication();
  return app ? app->GetDocManager() : nullptr;
}

bool TrevoMDIClient::CloseChildren() {
  owl::TDocManager *manager = Manager();
  if (!manager) return true;
  if (!manager->EvCanClose()) return false;
  while (!manager->GetDocList().empty()) {
    owl::TDocument *doc = manager->GetDocList().front();
    if (!doc->Close()) return false;
    delete doc;
    if (owl::TApplication *app = GetApplication()) app->PumpWaitingMessages();
  }
  return true;
}

HINSTANCE TrevoMDIClient::PictureModule() const {
  owl::TApplication *app = GetApplication();
  return app && app->GetHandle() ? app->GetHandle() : ::GetModuleHandleW(nullptr);
}

Gdiplus::Bitmap *TrevoMDIClient::Picture(bool large) {
  // Only the one the first paint shows is made then; both are kept for the life of the process.
  return ThePictures().Get(large, PictureModule());
}

HBITMAP TrevoMDIClient::ComposedPicture(Gdiplus::Bitmap *picture, bool large, COLORREF colour) {
  // The process's own picture is composed once for every client (ahead, at start-up); one a
  // derived client gives is composed for this client.
  if (picture == ThePictures().Kept(large))
    return ThePictures().Composed(large, colour, PictureModule());
  if (m_composed && (m_composedOf != picture || m_composedOver != colour)) {
    ::DeleteObject(m_composed);
    m_composed = nullptr;
  }
  if (!m_composed) {
    m_composed = ComposePicture(picture, colour);
    m_composedOf = picture;
    m_composedOver = colour;
  }
  return m_composed;
}

POINT TrevoMDIClient::PicturePlace(SIZE client, SIZE picture) {
  const int x = (client.cx - picture.cx) / 2, y = (client.cy - picture.cy) / 2;
  return {x < 1 ? 0 : x, y < 1 ? 0 : y};
}

void TrevoMDIClient::PaintBackground(HDC dc) {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const SIZE size{client.right - client.left, client.bottom - client.top};
  if (!m_pictureChosen && ::IsWindowVisible(GetHandle()) && size.cx > 0 && size.cy > 0) {
    // The resources' sizes are fixed, so the choice needs no decoding.
    m_useLarge = kLargePicture.cx <= size.cx && kLargePicture.cy <= size.cy && Picture(true);
    m_pictureChosen = true;
  }
  Gdiplus::Bitmap *picture = Picture(m_useLarge);
  POINT at{};
  SIZE extent{};
  if (picture) {
    extent = {LONG(picture->GetWidth()), LONG(picture->GetHeight())};
    at = PicturePlace(size, extent);
    ::ExcludeClipRect(dc, at.x, at.y, at.x + extent.cx, at.y + extent.cy);
  }
  const COLORREF workspace = ::GetSysColor(COLOR_APPWORKSPACE);
  HBRUSH brush = ::CreateSolidBrush(workspace);
  const COLORREF oldBack = ::SetBkColor(dc, workspace);
  HGDIOBJ oldBrush = ::SelectObject(dc, brush);
  ::PatBlt(dc, client.left, client.top, size.cx, size.cy, PATCOPY);
  ::SelectObject(dc, oldBrush);
  ::SetBkColor(dc, oldBack);
  ::DeleteObject(brush);
  if (!picture) return;
  ::SelectClipRgn(dc, nullptr);
  // The picture's composition over the workspace colour is copied: the same pixels as drawing
  // it there, without blending it at every erase.
  if (HBITMAP composed = ComposedPicture(picture, m_useLarge, workspace)) {
    if (HDC source = ::CreateCompatibleDC(dc)) {
      HGDIOBJ old = ::SelectObject(source, composed);
      const BOOL copied = ::BitBlt(dc, at.x, at.y, extent.cx, extent.cy, source, 0, 0, SRCCOPY);
      ::SelectObject(source, old);
      ::DeleteDC(source);
      if (copied) return;
    }
  }
  Gdiplus::Graphics graphics(dc);
  graphics.DrawImage(picture, INT(at.x), INT(at.y), INT(extent.cx), INT(extent.cy));
}

owl::TResult TrevoMDIClient::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  switch (msg) {
    case WM_DROPFILES:
      if (HWND parent = ::GetParent(GetHandle())) return ::SendMessageW(parent, msg, p1, p2);
      return 0;
    case WM_ERASEBKGND:
      PaintBackground(reinterpret_cast<HDC>(p1));
      return TRUE;
    case WM_SIZE:
      ::InvalidateRect(GetHandle(), nullptr, TRUE);
      break;
    default:
      break;
  }
  return owl::TMDIClient::WindowProc(msg, p1, p2);
}

TrevoMDIChild *TrevoMDIClient::MakeDockedChild(HostedView *view, bool hideOnClose) {
  return new TrevoMDIChild(*this, nullptr, view, hideOnClose, false);
}

bool TrevoMDIClient::DockView(Trevo::docking::AbstractDockSource &source, const RECT *rect,
                              bool rectIsClient) {
  HostedView *view = source.GetHostedView();
  if (!view || !view->Window() || !GetHandle()) return false;
  const bool hideOnClose = (view->ViewClassFlags() & 0x08) != 0;
  TrevoMDIChild *child = MakeDockedChild(view, hideOnClose);
  if (rect) {
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    if (!rectIsClient) ::MapWindowPoints(nullptr, GetHandle(), corners, 2);
    child->Attr.X = corners[0].x;
    child->Attr.Y = corners[0].y;
    child->Attr.W = corners[1].x - corners[0].x;
    child->Attr.H = corners[1].y - corners[0].y;
    child->SetExplicitPosition(true);
  }
  child->SetIcon(GetModule(), owl::TResId(kDockedChildIcon));
  child->SetIconSm(GetModule(), owl::TResId(kDockedChildIcon));
  if (auto *ownView = dynamic_cast<owl::TView *>(view->Window()))
    if (const owl::TMenuDescr *menu = ownView->GetViewMenu()) child->SetMenuDescr(*menu);
  if (!child->Create()) {
    // The child holds the view now: it stays, without a window.
    Trevo::frames::Trace(u"TrevoApp", "TrevoMDIClient::DockView - the child was not created");
    return false;
  }
  child->RecordPosition(false);
  return true;
}
