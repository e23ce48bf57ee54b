// The two wrappers the printer object puts around every framework printout:
// DecoratedPrintout takes the decorators' bands (title, footers, separator) from the
// printable area and hands the rest to the printout; Printout adapts the GUI framework's print
// loop (one-based pages, TPrintDC, preview DCs) to the framework interfaces (zero-based
// indices, plain HDCs).
//
// A decorated printout takes its own decorator from every class object that makes one, so
// that several decorated printouts may be laid out in turn. A measuring pass (SetDCs) must
// come before drawing. Threads: GUI thread only. The print data is borrowed.
#pragma once

#include <memory>
#include <vector>

#include "framework/printinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/gdi/printer.h"
#include "utility/text/zelstring.h"

class DecoratedPrintout final
    : public qv::HeapObject<IVEKPrintoutEx, IVEKDecoratedPrintout, IVEKPrintoutType> {
 public:
  // Reads the printout's options and title and gathers the decorators of the category from
  // the class registry, sorted by order. printData: the margins' source (null: none).
  DecoratedPrintout(owl::TPrintDialog::TData *printData, IVEKPrintout *printout);
  DecoratedPrintout(const DecoratedPrintout &) = delete;
  DecoratedPrintout &operator=(const DecoratedPrintout &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  STDMETHODIMP GetOptions(int *options) override;
  STDMETHODIMP GetTitle(BSTR *title) override;
  STDMETHODIMP SetDCs(const RECT *pageRect, HDC drawingDC, HDC attributeDC) override;
  STDMETHODIMP CountPages(int *pages) override;
  STDMETHODIMP BeginPrinting() override;
  STDMETHODIMP BeginDocument(int firstPage, int lastPage) override;
  STDMETHODIMP HasPage(int page) override;
  STDMETHODIMP PrintPage(int page, const RECT *pageRect) override;
  STDMETHODIMP EndDocument() override;
  STDMETHODIMP EndPrinting() override;
  STDMETHODIMP GetFooterText(IZELString **text) override;
  STDMETHODIMP GetDocument(IUnknown **document) override;

  STDMETHODIMP SetPageRect(const RECT *rect) override;
  STDMETHODIMP GetPrintableRect(HDC printerDC, RECT *rect) override;

  STDMETHODIMP SetPages(IZELBitset *pages) override;
  STDMETHODIMP IsPageIncluded(int page) override;
  STDMETHODIMP SetFlags(int value, int mask) override;
  STDMETHODIMP GetFlags(int *flags) override;

  // The decorators in the order they are called.
  const std::vector<CComPtr<IVEKPrintoutDecorator>> &Decorators() const { return m_decorators; }
  const RECT &PageRect() const { return m_pageRect; }

 private:
  ~DecoratedPrintout() override;
  // The wrapped printout's own footer text, else a fresh "Printed on" text.
  ZEL::String FooterText();
  // The decorators' attribute DC: the printer's while previewing, else the drawing DC.
  HDC DecoratorAttributeDC() const;
  void RunDecorators(int page, RECT &area, int mode);

  int m_options = 0;
  owl::TPrintDialog::TData *m_printData;
  RECT m_pageRect{};
  ZEL::String m_title;
  int m_pageCount = 0;
  CComPtr<IVEKPrintout> m_printout;
  CComPtr<IVEKPrintoutEx> m_printoutEx;
  CComPtr<IVEKPrintoutType> m_printoutType;
  // The drawing DC is destroyed before the DCs a preview DC draws through.
  std::unique_ptr<owl::TDC> m_screenDC;
  std::unique_ptr<owl::TPrintDC> m_attributeDC;
  std::unique_ptr<owl::TDC> m_drawingDC;
  std::vector<CComPtr<IVEKPrintoutDecorator>> m_decorators;
  bool m_applyMargins = true;
};

// The print loop's printout over a framework printout (usually a DecoratedPrintout).
class Printout : public owl::TPrintout {
 public:
  explicit Printout(IVEKPrintout *printout);
  ~Printout() override = default;

  void SetPrintParams(owl::TPrintDC *dc, owl::TSize pageSize) override;
  void GetDialogInfo(int &minPage, int &maxPage, int &selFromPage, int &selToPage) override;
  void BeginPrinting() override;
  void BeginDocument(int startPage, int endPage, owl::uint flags) override;
  // Page 0 is always there; others ask the printout for page - 1.
  bool HasPage(int page) override;
  // Page 0 draws nothing; others print page - 1 over the page rectangle.
  void PrintPage(int page, owl::TRect &rect, owl::uint flags) override;
  void EndDocument() override;
  void EndPrinting() override;

  int PageCount() const { return m_pageCount; }
  const RECT &PageRect() const { return m_pageRect; }

 private:
  CComPtr<IVEKPrintout> m_printout;
  CComPtr<IVEKPrintoutEx> m_printoutEx;
  CComPtr<IVEKPrintoutType> m_printoutType;
  int m_pageCount = 0;
  RECT m_pageRect{};
};
