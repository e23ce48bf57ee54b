// Print preview: DCs that draw a printer's page on the screen at preview scale, the page
// windows that show one page of a printout each, and the frame around them.
#pragma once

#include "platform/owl/windows/decframe.h"
#include "platform/owl/gdi/printer.h"

namespace owl {

// A DC that draws on a screen DC and answers attribute questions (caps, metrics) from a
// printer DC.
class TPreviewDCBase : public TPrintDC {
 public:
  TPreviewDCBase(TDC &screen, TPrintDC &printer);
  HDC GetAttributeHDC() const override { return PrnDC.GetHDC(); }

 protected:
  TPrintDC &PrnDC;
};

// Printer device units mapped onto the screen rectangle client: a drawing made for the
// printer's page shows whole in it. The screen DC's state comes back on destruction.
class TPrintPreviewDC : public TPreviewDCBase {
 public:
  TPrintPreviewDC(TDC &screen, TPrintDC &printer, const TRect &client, const TRect &clip);
  ~TPrintPreviewDC() override;
  // The printer's page in its device units.
  TSize GetPageSize() const { return PageSize; }

 private:
  TSize PageSize;
  int Saved = 0;
};

// One page of the printout, painted through a preview DC.
class TPreviewPage : public TWindow {
 public:
  TPreviewPage(TWindow *parent, TPrintout &printout, TPrintDC &printDC, TSize &printExtent,
               int pageNum = 1);
  void SetPageNumber(int pageNum);
  int GetPageNumber() const { return PageNum; }
  // Paints the page into client of dc (white paper, then the printout's page when it has one).
  void PaintPage(TDC &dc, const TRect &client);
  void Paint(TDC &dc, bool erase, TRect &rect) override;

 protected:
  int PageNum;
  TPrintout &Printout;
  TPrintDC &PrintDC;
  TSize PrintExtent;
};

// The preview bar's commands.
inline constexpr uint CM_PREVPAGE = 24500;
inline constexpr uint CM_NEXTPAGE = 24501;
inline constexpr uint CM_ONEUP = 24502;
inline constexpr uint CM_TWOUP = 24503;
inline constexpr uint CM_PREVIEWDONE = 24505;

class TPreviewWin : public TDecoratedFrame {
 public:
  TPreviewWin(TWindow *parent, TPrinter &printer, TPrintout &printout, TWindow &dataWindow,
              LPCWSTR title, TLayoutWindow *client);
  ~TPreviewWin() override;

  TPreviewPage *GetPage1() const { return Page1; }
  TPreviewPage *GetPage2() const { return Page2; }
  TControlBar *GetPreviewBar() const { return PreviewBar; }
  TWindow &GetDataWindow() const { return DataWindow; }
  TPrinter &GetPrinter() const { return Printer; }
  TPrintout &GetPrintout() const { return Printout; }
  TSize GetPrinterPageSize() const { return PrinterPageSize; }
  int GetFirstPage() const { return FirstPage; }

  // Places the page windows in the client (one centred page, or two side by side, each
  // keeping the page's aspect ratio).
  virtual void LayoutPages();

  void CmPrevious();
  void CmNext();
  void CmOneUp();
  void CmTwoUp();
  void CmDone();
  void CePrevious(TCommandEnabler &ce);
  void CeNext(TCommandEnabler &ce);
  void CeOneUp(TCommandEnabler &ce);
  void CeTwoUp(TCommandEnabler &ce);
  void EvSize(uint sizeType, const TSize &size) override;
  // Escape in the preview (its pages and bar too) closes it, as its Close button does.
  bool PreProcessMsg(MSG &msg) override;

  DECLARE_RESPONSE_TABLE(TPreviewWin);

 protected:
  void SetupWindow() override;
  virtual TPreviewPage *NewPage(int pageNum);
  void ShowPages();

  TPrinter &Printer;
  TPrintout &Printout;
  TWindow &DataWindow;
  TLayoutWindow *Client;
  TControlBar *PreviewBar = nullptr;
  TPreviewPage *Page1 = nullptr;
  TPreviewPage *Page2 = nullptr;
  TPrintDC *PrnDC = nullptr;
  TSize PrinterPageSize;
  int FirstPage = 1;
  int MinPage = 1, MaxPage = 1;
};

}  // namespace owl
