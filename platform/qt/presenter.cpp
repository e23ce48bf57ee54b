// Top-level windows as desktop windows, the desktop's input and event loop, screens and
// session end.
#include "platform/qt/presenter.h"

#include <QtGui/qevent.h>
#include <unistd.h>
#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QPropertyAnimation>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QBackingStore>
#include <QtGui/QCursor>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QSessionManager>
#include <QtGui/QStyleHints>
#include <QtGui/QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatforminputcontext.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <map>
#include <mutex>

#include "platform/base/rowbands.h"
#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/region.h"
#include "platform/kernel/environment.h"
#include "platform/qt/internal.h"
#include "platform/qt/keymap.h"
#include "platform/qt/mime.h"
#include "platform/qt/shellopen.h"
#include "platform/win/win.h"

namespace qv::qt {

namespace {

class PresentedWindow;

struct State {
  QThread *gui = nullptr;
  QAbstractEventDispatcher *dispatcher = nullptr;
  QObject *context = nullptr;  // lives on the desktop's thread; runs queued work
  std::map<HWND, PresentedWindow *> windows;
  std::mutex dirtyMutex;  // guards dirty: surfaces change on any thread
  std::map<HWND, RECT> dirty;
  bool flushQueued = false;
  bool realPointer = false;  // the platform has a pointer (not offscreen)
  // Wayland: the compositor moves and sizes windows and never tells a client where they are,
  // so pointer positions are the window system's rectangle plus the window-local point.
  bool desktopSizeMove = false;
  POINT lastPointer{};  // Wayland: the last pointer position given to the window system
  QCursor cursor{Qt::ArrowCursor};
  int sigPipe[2] = {-1, -1};
  QSocketNotifier *sigNotifier = nullptr;
  QPointer<QObject> watcher;
};

State *g_state = nullptr;
std::atomic<void (*)(HWND)> g_firstPaintNotice{nullptr};

// Where each flush of a window's image to the display is logged, when QUORVANE_FLUSH_LOG names a
// file: a line each, its monotonic time in nanoseconds, the window's class and the rectangle put
// (left top right bottom, surface pixels). The running-program benchmark times key presses to the
// last image put, and tells which window each came from.
void LogFlush(HWND window, const QRect &rect) {
  static FILE *log = [] {
    const std::string path = qv::EnvValue("QUORVANE_FLUSH_LOG").value_or("");
    return path.empty() ? nullptr : std::fopen(path.c_str(), "a");
  }();
  if (!log) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  std::fprintf(log, "%lld %s %d %d %d %d\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
               name[0] ? qv::Utf16ToUtf8(name).c_str() : "-", rect.left(), rect.top(),
               rect.right() + 1, rect.bottom() + 1);
  std::fflush(log);
}

bool OnDesktopThread() { return g_state && QThread::currentThread() == g_state->gui; }

qreal Dpr(const QWindow *w) {
  QScreen *s = w ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1.0;
}

// The desktop's global position in device pixels (the window system's screen coordinates).
POINT DevicePoint(QPointF global, qreal dpr) {
  return {static_cast<LONG>(std::floor(global.x() * dpr)),
          static_cast<LONG>(std::floor(global.y() * dpr))};
}

// Copies the rectangles of the surface into the image, row by row.
void CopySurfaceRects(const qv::win::SurfaceView &s, QImage &to, const RECT *rects, int count) {
  int w = std::min(s.width, to.width());
  int h = std::min(s.height, to.height());
  auto *dst = to.bits();
  qsizetype dstride = to.bytesPerLine();
  for (int i = 0; i < count; ++i) {
    int l = std::max<int>(rects[i].left, 0), t = std::max<int>(rects[i].top, 0);
    int r = std::min<int>(rects[i].right, w), b = std::min<int>(rects[i].bottom, h);
    if (l >= r || t >= b) continue;
    size_t bytes = static_cast<size_t>(r - l) * 4;
    auto *src = reinterpret_cast<const uint8_t *>(s.pixels);
    qv::ForRowBands(t, b, r - l, [&](int from, int to) {
      for (int y = from; y < to; ++y)
        std::memcpy(dst + y * dstride + l * 4, src + static_cast<size_t>(y) * s.stride + l * 4,
                    bytes);
    });
  }
}

QImage::Format kSurfaceFormat = QImage::Format_ARGB32_Premultiplied;

// The shape of a window region as a Qt region (device pixels).
QRegion RegionOf(HRGN rgn) {
  QRegion out;
  DWORD size = GetRegionData(rgn, 0, nullptr);
  if (!size) return out;
  std::vector<uint8_t> buf(size);
  auto *data = reinterpret_cast<RGNDATA *>(buf.data());
  if (!GetRegionData(rgn, size, data)) return out;
  auto *rects = reinterpret_cast<const RECT *>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; ++i)
    out += QRect(rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                 rects[i].bottom - rects[i].top);
  return out;
}

// Buttons as the window system's mouse events.
bool ButtonEvent(Qt::MouseButton b, bool down, qv::win::MouseEvent *out) {
  using E = qv::win::MouseEvent;
  switch (b) {
    case Qt::LeftButton:
      *out = down ? E::LeftDown : E::LeftUp;
      return true;
    case Qt::RightButton:
      *out = down ? E::RightDown : E::RightUp;
      return true;
    case Qt::MiddleButton:
      *out = down ? E::MiddleDown : E::MiddleUp;
      return true;
    case Qt::BackButton:
      *out = down ? E::X1Down : E::X1Up;
      return true;
    case Qt::ForwardButton:
      *out = down ? E::X2Down : E::X2Up;
      return true;
    default:
      return false;
  }
}

// Qt's keys as keysyms, for events that carry no native key (synthesised ones).
uint32_t KeysymOfQtKey(int key) {
  if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>(key + 32);
    return static_cast<uint32_t>(key);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0xffbe + (key - Qt::Key_F1);
  static const std::pair<int, uint32_t> kMap[] = {
      {Qt::Key_Escape, 0xff1b},    {Qt::Key_Tab, 0xff09},        {Qt::Key_Backtab, 0xfe20},
      {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},     {Qt::Key_Enter, 0xff8d},
      {Qt::Key_Insert, 0xff63},    {Qt::Key_Delete, 0xffff},     {Qt::Key_Pause, 0xff13},
      {Qt::Key_Print, 0xff61},     {Qt::Key_Home, 0xff50},       {Qt::Key_End, 0xff57},
      {Qt::Key_Left, 0xff51},      {Qt::Key_Up, 0xff52},         {Qt::Key_Right, 0xff53},
      {Qt::Key_Down, 0xff54},      {Qt::Key_PageUp, 0xff55},     {Qt::Key_PageDown, 0xff56},
      {Qt::Key_Shift, 0xffe1},     {Qt::Key_Control, 0xffe3},    {Qt::Key_Alt, 0xffe9},
      {Qt::Key_AltGr, 0xfe03},     {Qt::Key_Meta, 0xffeb},       {Qt::Key_CapsLock, 0xffe5},
      {Qt::Key_NumLock, 0xff7f},   {Qt::Key_ScrollLock, 0xff14}, {Qt::Key_Menu, 0xff67},
  };
  for (auto &e : kMap)
    if (e.first == key) return e.second;
  return 0;
}

// The compose input context reads the user's compose table at the first key press, which
// holds that key up by several milliseconds; it is read when a window first takes the focus
// instead. A press of no key composes nothing. Other input contexts pass keys to an input
// method's server, so they are left alone.
void PrepareInputContext() {
  static bool prepared = false;
  if (prepared) return;
  QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
  QPlatformInputContext *context = integration ? integration->inputContext() : nullptr;
  if (!context || qstrcmp(context->metaObject()->className(), "QComposeInputContext") != 0) {
    prepared = true;
    return;
  }
  if (!context->inputMethodAccepted()) return;  // at the next focus
  prepared = true;
  QKeyEvent none(QEvent::KeyPress, 0, Qt::NoModifier);
  context->filterEvent(&none);
}

// The desktop window of one top-level window: shows its surface 1:1 in device pixels and
// reports the user's input to the window system.
class PresentedWindow : public QWindow {
 public:
  explicit PresentedWindow(HWND hwnd) : hwnd_(hwnd), store_(this) {
    setSurfaceType(QSurface::RasterSurface);
    setFlags(FlagsFor(hwnd));
    setCursor(g_state->cursor);
  }

  HWND hwnd() const { return hwnd_; }
  QSize StoreSize() const { return store_.size(); }

  static Qt::WindowFlags FlagsFor(HWND hwnd) {
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    Qt::WindowFlags f = Qt::FramelessWindowHint;
    bool owned = GetWindow(hwnd, GW_OWNER) != nullptr;
    if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION && !(ex & WS_EX_APPWINDOW))
      f |= Qt::Tool | Qt::X11BypassWindowManagerHint;  // menus, tips: override-redirect
    else if (ex & WS_EX_TOOLWINDOW)
      f |= Qt::Tool;
    else if (owned)
      f |= Qt::Dialog;  // kept above its owner, and focused when it comes up like any window
    else
      f |= Qt::Window;
    if (ex & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    if (ex & WS_EX_NOACTIVATE) f |= Qt::WindowDoesNotAcceptFocus;
    return f;
  }

  void UpdateOwner() {
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    QWindow *parent = owner ? detail::DesktopWindowFor(owner) : nullptr;
    if (transientParent() != parent) setTransientParent(parent);
  }

  void ApplyGeometry() {
    RECT r;
    if (!GetWindowRect(hwnd_, &r) || IsIconic(hwnd_)) return;
    rect_ = r;
    RECT shown = ShownPart(hwnd_, r);
    POINT offset{shown.left - r.left, shown.top - r.top};
    if (offset.x != offset_.x || offset.y != offset_.y) {
      offset_ = offset;
      whole_ = true;  // the whole surface again, from its new origin
    }
    r = shown;
    qreal dpr = Dpr(this);
    int w = std::max<int>(1, static_cast<int>(std::ceil((r.right - r.left) / dpr)));
    int h = std::max<int>(1, static_cast<int>(std::ceil((r.bottom - r.top) / dpr)));
    QRect g(static_cast<int>(std::floor(r.left / dpr)), static_cast<int>(std::floor(r.top / dpr)),
            w, h);
    if (geometry() != g) setGeometry(g);
  }

  void ApplyRegion() {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(hwnd_, rgn) == ERROR) {
      setMask(QRegion());
    } else {
      // The mask is in the window's logical pixels.
      qreal dpr = Dpr(this);
      QRegion device = RegionOf(rgn), logical;
      for (const QRect &r : device)
        logical += QRect(QPoint(static_cast<int>(std::floor(r.left() / dpr)),
                                static_cast<int>(std::floor(r.top() / dpr))),
                         QPoint(static_cast<int>(std::ceil((r.right() + 1) / dpr)) - 1,
                                static_cast<int>(std::ceil((r.bottom() + 1) / dpr)) - 1));
      setMask(logical);
    }
    DeleteObject(rgn);
  }

  void ApplyIcon() {
    HICON icon = reinterpret_cast<HICON>(SendMessageW(hwnd_, WM_GETICON, ICON_BIG, 0));
    if (!icon) icon = reinterpret_cast<HICON>(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0));
    QImage img = icon ? detail::IconImage(icon) : QImage();
    setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
  }

  // Copies the dirty part of the surface to the backing store and shows it.
  void Paint(const RECT &dirty) {
    if (!isExposed()) return;
    qv::win::SurfaceView view = Shown(qv::win::GetSurface(hwnd_));
    if (!view.pixels) return;
    qreal dpr = devicePixelRatio();
    QSize logical = size();
    RECT part = dirty;
    OffsetRect(&part, -offset_.x, -offset_.y);
    if (store_.size() != logical || whole_) {
      // A resized store keeps nothing: it takes the whole surface. (An empty size is no
      // way to forget the store: the xcb store takes it as 65535 pixels each way.)
      if (store_.size() != logical) store_.resize(logical);
      whole_ = false;
      part = {0, 0, view.width, view.height};
    }
    QRect devRect(part.left, part.top, part.right - part.left, part.bottom - part.top);
    devRect &= QRect(0, 0, view.width, view.height);
    if (devRect.isEmpty()) return;
    QRect logicalRect(QPoint(static_cast<int>(std::floor(devRect.left() / dpr)),
                             static_cast<int>(std::floor(devRect.top() / dpr))),
                      QPoint(static_cast<int>(std::ceil((devRect.right() + 1) / dpr)) - 1,
                             static_cast<int>(std::ceil((devRect.bottom() + 1) / dpr)) - 1));
    QRegion region(logicalRect);
    store_.beginPaint(region);
    auto *image = dynamic_cast<QImage *>(store_.paintDevice());
    if (image) {
      if (image->format() == kSurfaceFormat || image->format() == QImage::Format_ARGB32 ||
          image->format() == QImage::Format_RGB32) {
        RECT r{devRect.left(), devRect.top(), devRect.right() + 1, devRect.bottom() + 1};
        CopySurfaceRects(view, *image, &r, 1);
      } else {
        QPainter p(image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        QImage src(reinterpret_cast<const uchar *>(view.pixels), view.width, view.height,
                   view.stride, kSurfaceFormat);
        src.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(devRect.left() / dpr, devRect.top() / dpr), src, devRect);
      }
    }
    store_.endPaint();
    store_.flush(region);
    LogFlush(hwnd_, devRect);
    if (!painted_) {
      painted_ = true;
      if (auto notice = g_firstPaintNotice.load()) notice(hwnd_);
    }
  }

  // The compositor moves or sizes the window, holding the pointer: it sends the window no
  // pointer events until the operation is over, so the next one ends it.
  bool StartSystemOp(LRESULT hit) {
    bool ok = false;
    if (hit == HTCAPTION) {
      ok = startSystemMove();
    } else {
      Qt::Edges edges;
      if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) edges |= Qt::LeftEdge;
      if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) edges |= Qt::RightEdge;
      if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) edges |= Qt::TopEdge;
      if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) edges |= Qt::BottomEdge;
      ok = edges && startSystemResize(edges);
    }
    systemOp_ = ok;
    return ok;
  }

  void FadeIn(int ms) {
    auto *fade = new QPropertyAnimation(this, "opacity", this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(std::max(ms, 1));
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }

  void PaintAll() {
    qv::win::SurfaceView view = qv::win::GetSurface(hwnd_);
    if (view.pixels) Paint(RECT{0, 0, view.width, view.height});
  }

  // The part of a window the desktop shows: a maximised window's borders lie beyond its
  // monitor, as the window system places them, and the desktop window holds only what lies
  // on the monitor (a window manager would keep a larger window off the screen's edges).
  static RECT ShownPart(HWND hwnd, const RECT &r) {
    if (!IsZoomed(hwnd)) return r;
    MONITORINFO mi{sizeof mi, {}, {}, 0};
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) return r;
    RECT in;
    if (!IntersectRect(&in, &r, &mi.rcMonitor)) return r;
    return in;
  }

  // The surface from the shown part's corner.
  qv::win::SurfaceView Shown(qv::win::SurfaceView v) const {
    if (!v.pixels || (!offset_.x && !offset_.y)) return v;
    if (offset_.x >= v.width || offset_.y >= v.height) return {};
    v.pixels += static_cast<size_t>(offset_.y) * (v.stride / 4) + offset_.x;
    v.width -= offset_.x;
    v.height -= offset_.y;
    return v;
  }

 protected:
  bool event(QEvent *e) override {
    switch (e->type()) {
      case QEvent::Expose:
        if (isExposed()) PaintAll();
        return true;
      case QEvent::Close:
        // The desktop's close button: the window decides.
        e->ignore();
        PostMessageW(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      case QEvent::MouseButtonDblClick:
        return true;  // the window system times its own double clicks
      case QEvent::WindowStateChange: {
        // Minimised or restored from the desktop (task bar, window manager): the window
        // system's command decides.
        bool min = windowStates() & Qt::WindowMinimized;
        if (min && !IsIconic(hwnd_))
          PostMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        else if (!min && IsIconic(hwnd_))
          PostMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
        return QWindow::event(e);
      }
      case QEvent::FocusIn:
        Activated(true);
        QTimer::singleShot(0, this, PrepareInputContext);
        return QWindow::event(e);
      case QEvent::Enter:
        EndSystemOp();
        return QWindow::event(e);
      case QEvent::InputMethodQuery: {
        auto *q = static_cast<QInputMethodQueryEvent *>(e);
        if (q->queries() & Qt::ImEnabled) q->setValue(Qt::ImEnabled, true);
        q->accept();
        return true;
      }
      case QEvent::InputMethod: {
        auto *im = static_cast<QInputMethodEvent *>(e);
        for (QChar c : im->commitString()) qv::win::InjectChar(c.unicode());
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto *d = static_cast<QDropEvent *>(e);
        QByteArray list = d->mimeData()->data(QStringLiteral("text/uri-list"));
        bool local = !LocalFilesFromUriList(reinterpret_cast<const uint8_t *>(list.constData()),
                                            static_cast<size_t>(list.size()))
                          .empty();
        if (local)
          d->acceptProposedAction();
        else
          d->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(e);
        QByteArray list = d->mimeData()->data(QStringLiteral("text/uri-list"));
        auto files = LocalFilesFromUriList(reinterpret_cast<const uint8_t *>(list.constData()),
                                           static_cast<size_t>(list.size()));
        POINT pt = PointOf(d->position(), mapToGlobal(d->position()));
        if (!files.empty() && qv::win::DropFiles(pt, files))
          d->acceptProposedAction();
        else
          d->ignore();
        return true;
      }
      default:
        return QWindow::event(e);
    }
  }

  void mousePressEvent(QMouseEvent *e) override { Button(e, true); }
  void mouseReleaseEvent(QMouseEvent *e) override { Button(e, false); }
  void mouseMoveEvent(QMouseEvent *e) override {
    EndSystemOp();
    qv::win::InjectMouse(qv::win::MouseEvent::Move, PointOf(e->position(), e->globalPosition()));
    e->accept();
  }
  void wheelEvent(QWheelEvent *e) override {
    EndSystemOp();
    POINT pt = PointOf(e->position(), e->globalPosition());
    QPoint a = e->angleDelta();  // eighths of a degree: 120 a notch, as the window system
    if (a.y()) qv::win::InjectMouse(qv::win::MouseEvent::Wheel, pt, a.y());
    // Qt counts a turn to the left as positive; the window system a tilt to the right.
    if (a.x()) qv::win::InjectMouse(qv::win::MouseEvent::HWheel, pt, -a.x());
    e->accept();
  }
  void keyPressEvent(QKeyEvent *e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent *e) override { Key(e, false); }

  void exposeEvent(QExposeEvent *) override {
    if (isExposed()) PaintAll();
  }

  // A size the compositor proposes while it sizes the window goes to the size loop, which
  // answers with the window system's size (WindowMoved).
  void resizeEvent(QResizeEvent *e) override {
    if (!systemOp_) return;
    qreal dpr = Dpr(this);
    SIZE device{static_cast<LONG>(std::lround(e->size().width() * dpr)),
                static_cast<LONG>(std::lround(e->size().height() * dpr))};
    if (device.cx != rect_.right - rect_.left || device.cy != rect_.bottom - rect_.top)
      qv::win::SystemSizeMoveResize(hwnd_, device);
  }

 private:
  // The window system's screen point of a pointer event.
  POINT PointOf(QPointF local, QPointF global) {
    qreal dpr = Dpr(this);
    if (!g_state->desktopSizeMove) return DevicePoint(global, dpr);
    POINT in = DevicePoint(local, dpr);
    g_state->lastPointer = {rect_.left + offset_.x + in.x, rect_.top + offset_.y + in.y};
    return g_state->lastPointer;
  }

  void EndSystemOp() {
    if (!systemOp_) return;
    systemOp_ = false;
    qv::win::SystemSizeMoveEnded(hwnd_);
  }

  void Button(QMouseEvent *e, bool down) {
    EndSystemOp();
    qv::win::MouseEvent kind;
    if (!ButtonEvent(e->button(), down, &kind)) return;
    POINT pt = PointOf(e->position(), e->globalPosition());
    qv::win::InjectMouse(qv::win::MouseEvent::Move, pt);
    qv::win::InjectMouse(kind, pt);
    e->accept();
  }

  void Key(QKeyEvent *e, bool down) {
    // The desktop repeats a held key as releases and presses; the window system as presses.
    if (!down && e->isAutoRepeat()) return;
    uint32_t keysym = e->nativeVirtualKey();
    if (!keysym) keysym = KeysymOfQtKey(e->key());
    KeyCode k = KeyFromKeysym(keysym, e->nativeScanCode());
    ReleaseModifiersUp(e);
    if (k.vk) qv::win::InjectKey(k.vk, down, k.scan, k.extended);
    if (down)
      for (QChar c : e->text())
        if (c.unicode() != 0x7F || k.vk) qv::win::InjectChar(c.unicode());
    e->accept();
  }

  // A modifier released where the program did not see it (a window manager that takes
  // Alt+F4 keeps the release of Alt) is up in the desktop's modifiers of the next key: the
  // window system releases it first, or it would take every later key as held with it.
  static void ReleaseModifiersUp(const QKeyEvent *e) {
    switch (e->key()) {
      case Qt::Key_Alt:
      case Qt::Key_AltGr:
      case Qt::Key_Control:
      case Qt::Key_Shift:
      case Qt::Key_Meta:
        return;  // a modifier's own event carries its state either way
      default:
        break;
    }
    const Qt::KeyboardModifiers now = e->modifiers();
    if (now & Qt::GroupSwitchModifier) return;  // AltGr stands for Ctrl and Alt
    const struct {
      int vk;
      Qt::KeyboardModifier modifier;
    } keys[] = {{VK_MENU, Qt::AltModifier},
                {VK_CONTROL, Qt::ControlModifier},
                {VK_SHIFT, Qt::ShiftModifier}};
    for (const auto &m : keys)
      if ((GetAsyncKeyState(m.vk) & 0x8000) && !(now & m.modifier)) qv::win::InjectKey(m.vk, false);
  }

  void Activated(bool in) {
    if (!in) return;
    HWND h = hwnd_;
    if (!IsWindow(h) || GetWindowThreadProcessId(h, nullptr) != GetCurrentThreadId()) return;
    if (GetActiveWindow() == h) return;
    if (!IsWindowEnabled(h)) {
      // A disabled window gives the activation to its enabled popup, as the window system's
      // click does.
      HWND popup = GetLastActivePopup(h);
      if (popup && popup != h && IsWindowEnabled(popup)) qv::win::DesktopActivate(popup);
      return;
    }
    qv::win::DesktopActivate(h);
  }

  HWND hwnd_;
  QBackingStore store_;
  bool whole_ = false;    // the next paint takes the whole surface
  bool painted_ = false;  // its surface has reached the desktop once
  RECT rect_{};
  POINT offset_{};  // the shown part's corner in the window
  bool systemOp_ = false;  // the compositor is moving or sizing the window
};

PresentedWindow *Find(HWND hwnd) {
  if (!g_state) return nullptr;
  auto it = g_state->windows.find(hwnd);
  return it == g_state->windows.end() ? nullptr : it->second;
}

PresentedWindow *Ensure(HWND hwnd) {
  if (PresentedWindow *w = Find(hwnd)) return w;
  if (!IsWindow(hwnd) || GetAncestor(hwnd, GA_ROOT) != hwnd) return nullptr;
  auto *w = new PresentedWindow(hwnd);
  g_state->windows[hwnd] = w;
  w->UpdateOwner();
  w->ApplyGeometry();
  WCHAR text[512];
  int n = GetWindowTextW(hwnd, text, 512);
  w->setTitle(QString::fromUtf16(reinterpret_cast<const char16_t *>(text), n));
  return w;
}

void Destroy(HWND hwnd) {
  auto it = g_state->windows.find(hwnd);
  if (it == g_state->windows.end()) return;
  PresentedWindow *w = it->second;
  g_state->windows.erase(it);
  for (auto &kv : g_state->windows)
    if (kv.second->transientParent() == w) kv.second->setTransientParent(nullptr);
  delete w;
}

void FlushDirty() {
  std::map<HWND, RECT> dirty;
  {
    std::lock_guard<std::mutex> lock(g_state->dirtyMutex);
    dirty.swap(g_state->dirty);
    g_state->flushQueued = false;
  }
  for (auto &kv : dirty)
    if (PresentedWindow *w = Find(kv.first)) w->Paint(kv.second);
}

QCursor CursorFor(HCURSOR c) {
  if (!c) return QCursor(Qt::BlankCursor);
  auto v = reinterpret_cast<uintptr_t>(c);
  if (v >= 0x20000 + 32512 && v <= 0x20000 + 32651) {
    switch (v - 0x20000) {
      case 32513:
        return QCursor(Qt::IBeamCursor);
      case 32514:
        return QCursor(Qt::WaitCursor);
      case 32515:
        return QCursor(Qt::CrossCursor);
      case 32516:
        return QCursor(Qt::UpArrowCursor);
      case 32642:
        return QCursor(Qt::SizeFDiagCursor);
      case 32643:
        return QCursor(Qt::SizeBDiagCursor);
      case 32644:
        return QCursor(Qt::SizeHorCursor);
      case 32645:
        return QCursor(Qt::SizeVerCursor);
      case 32646:
        return QCursor(Qt::SizeAllCursor);
      case 32648:
        return QCursor(Qt::ForbiddenCursor);
      case 32649:
        return QCursor(Qt::PointingHandCursor);
      case 32650:
        return QCursor(Qt::BusyCursor);
      case 32651:
        return QCursor(Qt::WhatsThisCursor);
      default:
        return QCursor(Qt::ArrowCursor);
    }
  }
  POINT hot{0, 0};
  QImage img = detail::IconImage(reinterpret_cast<HICON>(c), &hot);
  if (img.isNull()) return QCursor(Qt::ArrowCursor);
  return QCursor(QPixmap::fromImage(img), hot.x, hot.y);
}

// Follows the window system's top-level windows; every change is carried out on the
// desktop's thread.
class Presenter : public qv::win::IPresenter {
 public:
  void WindowCreated(HWND) override {}
  void WindowShown(HWND hwnd, bool visible) override {
    detail::RunOnDesktop([hwnd, visible] {
      if (!visible || !IsWindow(hwnd)) {
        if (PresentedWindow *w = Find(hwnd)) w->hide();
        return;
      }
      if (!IsWindowVisible(hwnd)) return;
      PresentedWindow *w = Ensure(hwnd);
      if (!w) return;
      w->setFlags(PresentedWindow::FlagsFor(hwnd));
      w->UpdateOwner();
      w->ApplyGeometry();
      w->ApplyRegion();
      if (IsIconic(hwnd)) {
        w->showMinimized();
        return;
      }
      w->show();
      // A window the window system activated before it showed (a dialog, a message box)
      // takes the desktop's focus with it: the desktop need not focus a new owned window.
      const bool active = GetForegroundWindow() == hwnd ||
                          (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId() &&
                           GetActiveWindow() == hwnd);
      // (isActive() holds for a window whose transient parent has the focus.)
      if (active && !(w->flags() & Qt::WindowDoesNotAcceptFocus) &&
          QGuiApplication::focusWindow() != w)
        w->requestActivate();
    });
  }
  void WindowMoved(HWND hwnd, const RECT &) override {
    detail::RunOnDesktop([hwnd] {
      if (PresentedWindow *w = Find(hwnd)) w->ApplyGeometry();
    });
  }
  void WindowDestroyed(HWND hwnd) override {
    detail::RunOnDesktop([hwnd] { Destroy(hwnd); });
  }
  void SurfaceUpdated(HWND hwnd, const RECT &dirty) override {
    bool queue;
    {
      std::lock_guard<std::mutex> lock(g_state->dirtyMutex);
      auto it = g_state->dirty.find(hwnd);
      if (it == g_state->dirty.end()) {
        g_state->dirty[hwnd] = dirty;
      } else {
        RECT u;
        UnionRect(&u, &it->second, &dirty);
        it->second = u;
      }
      queue = !g_state->flushQueued;
      g_state->flushQueued = true;
    }
    if (queue) detail::RunOnDesktop(FlushDirty);
  }
  void TextChanged(HWND hwnd) override {
    detail::RunOnDesktop([hwnd] {
      PresentedWindow *w = Find(hwnd);
      if (!w) return;
      WCHAR text[512];
      int n = GetWindowTextW(hwnd, text, 512);
      w->setTitle(QString::fromUtf16(reinterpret_cast<const char16_t *>(text), n));
    });
  }
  void CursorChanged(HCURSOR cursor) override {
    detail::RunOnDesktop([cursor] {
      g_state->cursor = CursorFor(cursor);
      for (auto &kv : g_state->windows) kv.second->setCursor(g_state->cursor);
    });
  }
  void CaptureChanged(HWND hwnd) override {
    if (!g_state->realPointer) return;  // nothing to grab
    detail::RunOnDesktop([hwnd] {
      HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
      for (auto &kv : g_state->windows) {
        bool grab = kv.first == root;
        if (kv.second->isVisible()) kv.second->setMouseGrabEnabled(grab);
      }
    });
  }
  void WindowActivated(HWND hwnd) override {
    detail::RunOnDesktop([hwnd] {
      if (PresentedWindow *w = Find(hwnd))
        if (w->isVisible() && QGuiApplication::focusWindow() != w) w->requestActivate();
    });
  }
  void ZOrderChanged(HWND hwnd, HWND) override {
    detail::RunOnDesktop([hwnd] {
      // The window system's order from the bottom up.
      std::vector<HWND> order;
      for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        order.push_back(h);
      PresentedWindow *moved = Find(hwnd);
      if (!moved) return;
      // WS_EX_TOPMOST may have come or gone with the move.
      Qt::WindowFlags f = PresentedWindow::FlagsFor(hwnd);
      if (moved->flags() != f) moved->setFlags(f);
      for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (PresentedWindow *w = Find(*it))
          if (w->isVisible()) w->raise();
    });
  }
  void ShowStateChanged(HWND hwnd, int) override {
    detail::RunOnDesktop([hwnd] {
      PresentedWindow *w = Find(hwnd);
      if (!w || !IsWindowVisible(hwnd)) return;
      if (IsIconic(hwnd)) {
        if (!(w->windowStates() & Qt::WindowMinimized)) w->showMinimized();
      } else if (w->windowStates() & Qt::WindowMinimized) {
        w->showNormal();
        w->ApplyGeometry();
      }
    });
  }
  void OwnerChanged(HWND hwnd, HWND) override {
    detail::RunOnDesktop([hwnd] {
      if (PresentedWindow *w = Find(hwnd)) {
        w->UpdateOwner();
        Qt::WindowFlags f = PresentedWindow::FlagsFor(hwnd);
        if (w->flags() != f) w->setFlags(f);
      }
    });
  }
  void RegionChanged(HWND hwnd) override {
    detail::RunOnDesktop([hwnd] {
      if (PresentedWindow *w = Find(hwnd)) w->ApplyRegion();
    });
  }
  void IconChanged(HWND hwnd) override {
    detail::RunOnDesktop([hwnd] {
      if (PresentedWindow *w = Find(hwnd)) w->ApplyIcon();
    });
  }
  void Animated(HWND hwnd, DWORD flags, DWORD ms) override {
    if (!(flags & AW_BLEND) || (flags & AW_HIDE)) return;  // a fade-in: from clear to opaque
    detail::RunOnDesktop([hwnd, ms] {
      PresentedWindow *w = Ensure(hwnd);
      if (w) w->FadeIn(static_cast<int>(std::min<DWORD>(ms, 2000)));
    });
  }
  void Flash(HWND hwnd, DWORD flags, UINT) override {
    detail::RunOnDesktop([hwnd, flags] {
      PresentedWindow *w = Find(hwnd);
      if (w && flags) w->alert(0);
    });
  }
  bool QueryCursorPos(POINT *pt) override {
    if (!OnDesktopThread() || !g_state->realPointer) return false;
    *pt =
        g_state->desktopSizeMove ? g_state->lastPointer : DevicePoint(QCursor::pos(), Dpr(nullptr));
    return true;
  }
  bool StartSystemSizeMove(HWND hwnd, LRESULT hit) override {
    if (!g_state || !g_state->desktopSizeMove) return false;  // X11: the window system's loop
    if (!OnDesktopThread()) {
      // The window's thread waits in its loop; a refusal ends it at once.
      detail::RunOnDesktop([hwnd, hit] {
        PresentedWindow *w = Find(hwnd);
        if (!w || !w->isVisible() || !w->StartSystemOp(hit)) qv::win::SystemSizeMoveEnded(hwnd);
      });
      return true;
    }
    PresentedWindow *w = Find(hwnd);
    return w && w->isVisible() && w->StartSystemOp(hit);
  }
  bool MoveCursor(POINT pt) override {
    // A Wayland client cannot move the pointer.
    if (!OnDesktopThread() || !g_state->realPointer || g_state->desktopSizeMove) return false;
    qreal dpr = Dpr(nullptr);
    QCursor::setPos(QPoint(static_cast<int>(pt.x / dpr), static_cast<int>(pt.y / dpr)));
    return true;
  }
};

Presenter *g_presenter = nullptr;

// Screens as the window system's monitors, the primary first.
void UpdateMonitors() {
  std::vector<qv::win::MonitorConfig> mons;
  QScreen *primary = QGuiApplication::primaryScreen();
  auto add = [&mons](QScreen *s) {
    qreal dpr = s->devicePixelRatio();
    auto dev = [dpr](QRect r) {
      return RECT{static_cast<LONG>(std::lround(r.left() * dpr)),
                  static_cast<LONG>(std::lround(r.top() * dpr)),
                  static_cast<LONG>(std::lround((r.left() + r.width()) * dpr)),
                  static_cast<LONG>(std::lround((r.top() + r.height()) * dpr))};
    };
    mons.push_back({dev(s->geometry()), dev(s->availableGeometry()),
                    static_cast<UINT>(std::lround(96 * dpr))});
  };
  if (primary) add(primary);
  for (QScreen *s : QGuiApplication::screens())
    if (s != primary) add(s);
  if (mons.empty())
    qv::win::ResetMonitors();
  else
    qv::win::SetMonitors(mons.data(), static_cast<int>(mons.size()));
}

void UpdateHints() {
  QStyleHints *h = QGuiApplication::styleHints();
  SetDoubleClickTime(static_cast<UINT>(h->mouseDoubleClickInterval()));
  // Keyboard delay 0..3 is 250..1000 ms; speed 0..31 is about 2.5..30 repeats a second.
  int rate = h->keyboardAutoRepeatRate();
  if (rate > 0) {
    UINT speed = static_cast<UINT>(std::clamp((rate * 31 + 15) / 30 - 2, 0, 31));
    SystemParametersInfoW(SPI_SETKEYBOARDSPEED, speed, nullptr, 0);
  }
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> v;
  EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&v));
  return v;
}

// The desktop event filter: palette and screen changes, activation leaving the program.
class Watcher : public QObject {
 public:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (o == qApp && e->type() == QEvent::ApplicationPaletteChange) {
      for (HWND h : TopLevelWindows()) PostMessageW(h, WM_SYSCOLORCHANGE, 0, 0);
    }
    return false;
  }
};

void FocusWindowChanged(QWindow *now) {
  if (now && dynamic_cast<PresentedWindow *>(now)) return;  // FocusIn activates it
  // Another program (or nothing) has the desktop: check once pending focus changes settled.
  QTimer::singleShot(50, g_state->context, [] {
    if (!g_state) return;
    QWindow *f = QGuiApplication::focusWindow();
    if (f && dynamic_cast<PresentedWindow *>(f)) return;
    HWND active = GetActiveWindow();
    if (active && GetWindowThreadProcessId(active, nullptr) == GetCurrentThreadId() &&
        !QGuiApplication::platformName().startsWith(QLatin1String("offscreen")))
      qv::win::DesktopActivate(nullptr);
  });
}

void OnSigterm(int) {
  if (g_state && g_state->sigPipe[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = write(g_state->sigPipe[1], &c, 1);
  }
}

void InstallSignal() {
  if (pipe(g_state->sigPipe) != 0) return;
  g_state->sigNotifier =
      new QSocketNotifier(g_state->sigPipe[0], QSocketNotifier::Read, g_state->context);
  QObject::connect(g_state->sigNotifier, &QSocketNotifier::activated, g_state->context, [] {
    char buf[16];
    [[maybe_unused]] ssize_t n = read(g_state->sigPipe[0], buf, sizeof buf);
    EndSession(true);
  });
  struct sigaction sa {};
  sa.sa_handler = OnSigterm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
}

void RemoveSignal() {
  signal(SIGTERM, SIG_DFL);
  delete g_state->sigNotifier;
  g_state->sigNotifier = nullptr;
  for (int &fd : g_state->sigPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// The font list is read once, by the first text. A thread reads it as soon as the presenter is
// set up, while the start goes on, through Qt's font database: the database reads it under
// its own lock, so a text drawn meanwhile waits for that one reading instead of starting a
// second one beside it (the font configuration's first load is not safe from two threads).
// The thread is joined when the application goes or at exit, before the database does.
std::thread *g_fontReader = nullptr;

void JoinFontReader() {
  if (g_fontReader && g_fontReader->joinable()) g_fontReader->join();
}

void ReadFontsAhead() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The database is made here, without its list, so that it is torn down after the join.
    QFontDatabase::applicationFontFamilies(-1);
    g_fontReader = new std::thread([] { QFontDatabase::families(); });
    qAddPostRoutine(JoinFontReader);
    std::atexit(JoinFontReader);
  });
}

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    // X11 is the target; a display that cannot be reached leaves the program headless
    // instead of ending it.
    bool display =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", display ? "xcb;wayland;offscreen" : "offscreen");
  }
  static int argc = 1;
  static char name[] = "quorvane";
  static char *argv[] = {name, nullptr};
  detail::NoSessionBusLaunch noLaunch;
  new QApplication(argc, argv);  // lives for the process; widgets give the tray
  noLaunch.ApplicationMade();
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

namespace detail {

QWindow *DesktopWindowFor(HWND hwnd) { return Find(hwnd); }

QSize DesktopStoreSizeFor(HWND hwnd) {
  PresentedWindow *w = Find(hwnd);
  return w ? w->StoreSize() : QSize();
}

void RunOnDesktop(std::function<void()> fn) {
  if (!g_state) return;
  QMetaObject::invokeMethod(
      g_state->context,
      [fn = std::move(fn)] {
        if (g_state) fn();
      },
      Qt::QueuedConnection);
}

QImage IconImage(HICON icon, POINT *hotspot) {
  ICONINFO ii{};
  if (!icon || !GetIconInfo(icon, &ii)) return {};
  if (hotspot) *hotspot = {static_cast<LONG>(ii.xHotspot), static_cast<LONG>(ii.yHotspot)};
  BITMAP bm{};
  HBITMAP src = ii.hbmColor ? ii.hbmColor : ii.hbmMask;
  QImage out;
  if (src && GetObjectW(src, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0 &&
      bm.bmWidth <= 256 && bm.bmHeight <= 512) {
    int w = bm.bmWidth;
    int h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;  // a mask alone holds AND over XOR
    auto read = [w](HBITMAP b, int lines, std::vector<uint32_t> *px) {
      BITMAPINFO bmi = TopDown32(w, lines);
      px->assign(static_cast<size_t>(w) * lines, 0);
      HDC dc = GetDC(nullptr);
      int got = GetDIBits(dc, b, 0, static_cast<UINT>(lines), px->data(), &bmi, DIB_RGB_COLORS);
      ReleaseDC(nullptr, dc);
      return got == lines;
    };
    std::vector<uint32_t> color, mask;
    bool ok = read(ii.hbmMask, ii.hbmColor ? h : 2 * h, &mask);
    if (ii.hbmColor) ok = ok && read(ii.hbmColor, h, &color);
    if (ok) {
      out = QImage(w, h, QImage::Format_ARGB32);
      // The colour bitmap's alpha means something only when it varies: a picture without
      // alpha comes back all opaque (or all clear), and then the mask holds the shape.
      bool clear = false, opaque = false, partial = false;
      for (uint32_t c : color) {
        uint32_t a = c >> 24;
        clear |= a == 0;
        opaque |= a == 0xFF;
        partial |= a != 0 && a != 0xFF;
      }
      bool alpha = partial || (clear && opaque);
      for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
          size_t i = static_cast<size_t>(y) * w + x;
          bool transparent = (mask[i] & 0xFFFFFF) != 0;
          if (ii.hbmColor) {
            uint32_t c = color[i];
            row[x] = alpha ? c : (transparent ? 0 : (c | 0xFF000000u));
          } else {
            bool xorBit = (mask[i + static_cast<size_t>(w) * h] & 0xFFFFFF) != 0;
            row[x] =
                transparent ? (xorBit ? 0xFF000000u : 0) : (xorBit ? 0xFFFFFFFFu : 0xFF000000u);
          }
        }
      }
    }
  }
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return out;
}

}  // namespace detail

bool DesktopAvailable() {
  if (!qEnvironmentVariableIsEmpty("QV_HEADLESS")) return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void SetFirstPaintNotice(void (*notice)(HWND)) { g_firstPaintNotice = notice; }

bool PresenterInstalled() { return g_state != nullptr; }

void InstallPresenter() {
  if (g_state) return;
  EnsureApplication();
  g_state = new State;
  g_state->gui = QThread::currentThread();
  g_state->dispatcher = QAbstractEventDispatcher::instance(g_state->gui);
  g_state->context = new QObject;
  QString platform = QGuiApplication::platformName();
  g_state->realPointer = !platform.startsWith(QLatin1String("offscreen")) &&
                         !platform.startsWith(QLatin1String("minimal"));
  g_state->desktopSizeMove = platform.startsWith(QLatin1String("wayland"));
  g_presenter = new Presenter;

  UpdateMonitors();
  UpdateHints();
  auto *app = static_cast<QGuiApplication *>(QCoreApplication::instance());
  QObject::connect(app, &QGuiApplication::screenAdded, g_state->context, UpdateMonitors);
  QObject::connect(app, &QGuiApplication::screenRemoved, g_state->context, UpdateMonitors);
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, g_state->context, UpdateMonitors);
  for (QScreen *s : QGuiApplication::screens()) {
    QObject::connect(s, &QScreen::geometryChanged, g_state->context, UpdateMonitors);
    QObject::connect(s, &QScreen::availableGeometryChanged, g_state->context, UpdateMonitors);
  }
  QObject::connect(app, &QGuiApplication::focusWindowChanged, g_state->context, FocusWindowChanged);
  QObject::connect(
      app, &QGuiApplication::commitDataRequest, g_state->context,
      [](QSessionManager &manager) {
        if (!EndSession(false)) manager.cancel();
      },
      Qt::DirectConnection);
  auto *watcher = new Watcher;
  watcher->setParent(g_state->context);
  app->installEventFilter(watcher);
  g_state->watcher = watcher;
  InstallSignal();

  if (g_state->realPointer) detail::InstallShellOpen();

  qv::win::SetDesktopText(true);
  qv::win::WaitHook hook;
  QAbstractEventDispatcher *dispatcher = g_state->dispatcher;
  hook.wait = [](DWORD timeoutMs, const std::function<bool()> &woken) {
    QDeadlineTimer deadline(timeoutMs == INFINITE ? QDeadlineTimer::Forever
                                                  : QDeadlineTimer(static_cast<qint64>(timeoutMs)));
    QTimer slice;
    slice.setSingleShot(true);
    while (!woken() && !deadline.hasExpired()) {
      // A short slice bounds the wait should a wake-up be missed.
      qint64 left = deadline.remainingTime();
      slice.start(static_cast<int>(left < 0 ? 100 : std::min<qint64>(left, 100)));
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  };
  hook.wake = [dispatcher] { dispatcher->wakeUp(); };
  hook.poll = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
  qv::win::SetWaitHook(std::move(hook));
  qv::win::SetPresenter(g_presenter);
  detail::InstallClipboardBridge();
  detail::InstallTrayHost();
  detail::InstallDialogForms();
  // After the tray's probe: an address that asks for a bus to be launched (autolaunch:) makes
  // the bus library fork a child that allocates before it runs its helper, which hangs when
  // another thread held the allocator's lock at the fork.
  if (g_state->realPointer) ReadFontsAhead();

  // Windows shown before the presenter came.
  for (HWND h : TopLevelWindows())
    if (IsWindowVisible(h)) g_presenter->WindowShown(h, true);
}

void RemovePresenter() {
  if (!g_state || !OnDesktopThread()) return;
  qv::win::SetPresenter(nullptr);
  qv::win::SetWaitHook({});
  qv::win::SetDesktopText(false);
  detail::RemoveDialogForms();
  detail::RemoveTrayHost();
  detail::RemoveClipboardBridge();
  RemoveSignal();
  if (g_state->realPointer) detail::RemoveShellOpen();
  // Work queued for the desktop is dropped with its context.
  for (auto &kv : g_state->windows) delete kv.second;
  g_state->windows.clear();
  delete g_state->context;
  delete g_presenter;
  g_presenter = nullptr;
  delete g_state;
  g_state = nullptr;
  qv::win::ResetMonitors();
}

bool EndSession(bool closeApp) {
  LPARAM flags = closeApp ? ENDSESSION_CLOSEAPP : 0;
  std::vector<HWND> asked;
  bool ok = true;
  for (HWND h : TopLevelWindows()) {
    if (!IsWindow(h)) continue;
    asked.push_back(h);
    if (!SendMessageW(h, WM_QUERYENDSESSION, 0, flags)) {
      ok = false;
      break;
    }
  }
  for (HWND h : asked)
    if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, ok ? TRUE : FALSE, flags);
  if (ok && closeApp) PostQuitMessage(0);
  return ok;
}

struct SurfaceTarget::Impl {
  QWindow window;
  std::unique_ptr<QBackingStore> store;
};

// The application exists before the target's window.
SurfaceTarget::SurfaceTarget(int width, int height) : impl_((EnsureApplication(), new Impl)) {
  impl_->window.setSurfaceType(QSurface::RasterSurface);
  qreal dpr = Dpr(&impl_->window);
  impl_->window.resize(static_cast<int>(std::ceil(width / dpr)),
                       static_cast<int>(std::ceil(height / dpr)));
  impl_->window.create();
  impl_->store = std::make_unique<QBackingStore>(&impl_->window);
  impl_->store->resize(impl_->window.size());
}

SurfaceTarget::~SurfaceTarget() = default;

void SurfaceTarget::Flush(const qv::win::SurfaceView &surface, const RECT *rects, int count) {
  QRegion region;
  for (int i = 0; i < count; ++i)
    region += QRect(rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                    rects[i].bottom - rects[i].top);
  impl_->store->beginPaint(region);
  if (auto *image = dynamic_cast<QImage *>(impl_->store->paintDevice()))
    CopySurfaceRects(surface, *image, rects, count);
  impl_->store->endPaint();
  impl_->store->flush(region);
}

uint32_t SurfaceTarget::PixelAt(int x, int y) const {
  auto *image = dynamic_cast<QImage *>(impl_->store->paintDevice());
  if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0;
  return reinterpret_cast<const uint32_t *>(image->constScanLine(y))[x];
}

}  // namespace qv::qt
