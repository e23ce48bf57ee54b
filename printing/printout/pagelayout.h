// The page layout dialog: the current printer's sheet as a scaled paper with a box on it that
// holds a live picture of the first page. The user moves and sizes the box; OK gives its area,
// in printer device units, to the decorated printout in place of the page margins.
//
// The geometry is kept in free functions so that it can be checked without windows.
// Threads: GUI thread only; modal. The printer and the printout are borrowed.
#pragma once

#include <memory>

#include "framework/printinterfaces.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/gdi/printer.h"
#include "platform/owl/windows/window.h"

namespace PageLayout {

// Grip bits of the box's edges; 0 moves the whole box.
inline constexpr int kGripLeft = 1, kGripRight = 2, kGripTop = 4, kGripBottom = 8;
inline constexpr int kGripBand = 5;     // pixels of an edge's band
inline constexpr int kMinimumSide = 20;  // pixels

// The paper fitted into space (x, y, w, h) with the shape width / height: as high as space when
// space is relatively wider, else as wide. A shape that is 0 or not finite counts as 1.
RECT FitPaper(const RECT &space, float shape);
// The sheet's shape: HORZSIZE / VERTSIZE, or HORZRES / VERTRES when that is 0 or not finite.
float SheetShape(int horzSize, int vertSize, int horzRes, int vertRes);
// The box in a paper of w × h from the margins' fractions of the printable size, clamped.
RECT BoxFromFractions(int w, int h, double left, double top, double right, double bottom);
// OK's area in printer device units from the box (paper coordinates) on a w × h paper.
RECT ResultRect(const RECT &box, int w, int h, int horzRes, int vertRes);
// The grip at point p of a w × h box.
int HitTest(POINT p, int w, int h);
// The cursor of a grip (IDC_SIZEALL, IDC_SIZEWE, ...).
LPCWSTR CursorOf(int grip);
// The box moved by (dx, dy) and pushed back inside the w × h paper, its size kept.
RECT Moved(const RECT &box, int dx, int dy, int w, int h);
// The box with the gripped edges at the mouse (paper coordinates), 20 pixels at least, the
// shape kept when ratio is not 0, clamped to the w × h paper.
RECT Sized(const RECT &box, int grip, POINT mouse, float ratio, int w, int h);

}  // namespace PageLayout

class PaperWindow;
class MetafileRBWnd;

class PageLayoutDialog : public owl::TDialog {
 public:
  // printout: the decorated printout's IVEKPrintoutEx face.
  PageLayoutDialog(owl::TWindow *parent, owl::TPrinter &printer, IVEKPrintoutEx *printout,
                   LPCWSTR templateName = u"PageLayoutDlg");
  ~PageLayoutDialog() override;

  void SetupWindow() override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  const RECT &Result() const { return m_result; }
  PaperWindow &Paper() { return *m_paper; }
  MetafileRBWnd &Box();
  float Shape() const { return m_shape; }

 private:
  void PrinterChanged();
  void MetricsChanged();
  void KeepShapeClicked();
  void SetupClicked();
  void Accept();
  void PaintShadow();

  std::unique_ptr<owl::TPrintDC> m_printerDC;
  IVEKPrintoutEx *m_printout;
  owl::TPrinter &m_printer;
  PaperWindow *m_paper;
  float m_shape = 0.5f;
  int m_horzRes = 0, m_vertRes = 0;
  RECT m_result{};
};

class PaperWindow : public owl::TWindow {
 public:
  PaperWindow(owl::TWindow *parent, IVEKPrintoutEx *printout);
  MetafileRBWnd &Box() { return *m_box; }
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;

 private:
  MetafileRBWnd *m_box;
};

class MetafileRBWnd : public owl::TWindow {
 public:
  MetafileRBWnd(PaperWindow *paper, IVEKPrintoutEx *printout);
  LPCWSTR GetClassName() override { return u"ZEL:PageLayoutRBWnd"; }
  void SetPrinterDC(owl::TPrintDC *dc) { m_printerDC = dc; }
  void SetKeepShape(bool keep);
  bool KeepShape() const { return m_keepShape; }
  float Ratio() const { return m_ratio; }
  bool Dragging() const { return m_dragging; }
  // The box's rectangle in paper coordinates.
  RECT PaperRect() const;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  PaperWindow *m_paper;
  IVEKPrintoutEx *m_printout;
  CComPtr<IVEKDecoratedPrintout> m_decorated;
  owl::TPrintDC *m_printerDC = nullptr;
  int m_w = 0, m_h = 0;
  POINT m_start{};
  int m_grip = 0;
  float m_ratio = 0;
  bool m_dragging = false;
  bool m_keepShape = false;
};
