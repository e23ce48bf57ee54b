// VEKPrintout: the common implementation of the framework printout, from which concrete
// printouts derive (they draw a page in DrawPage and lay their pages out in Paginate).
//
// Two faces: the primary answers IVEKPrintout and IVEKPrintoutEx, the second
// IVEKPrintoutType. The object owns its drawing and attribute DC wrappers (never the HDCs
// handed in) and holds a reference on its document. Threads: GUI thread only; no lock.
#pragma once

#include <memory>

#include "framework/printinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/owl/gdi/dc.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

class VEKPrintout
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>, IVEKPrintoutEx,
                            IVEKPrintoutType> {
 public:
  // document may be null; pages is copied (null: every page).
  VEKPrintout(IUnknown *document, const ZEL::String &title, int options, IZELBitset *pages);
  VEKPrintout(const VEKPrintout &) = delete;
  VEKPrintout &operator=(const VEKPrintout &) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void **out) override;

  STDMETHOD(GetOptions)(int *options) override;
  STDMETHOD(GetTitle)(BSTR *title) override;
  STDMETHOD(SetDCs)(const RECT *pageRect, HDC drawingDC, HDC attributeDC) override;
  STDMETHOD(CountPages)(int *pages) override;
  STDMETHOD(BeginPrinting)() override { return S_OK; }
  STDMETHOD(BeginDocument)(int, int) override { return S_OK; }
  STDMETHOD(HasPage)(int page) override;
  STDMETHOD(PrintPage)(int page, const RECT *pageRect) override;
  STDMETHOD(EndDocument)() override { return S_OK; }
  STDMETHOD(EndPrinting)() override { return S_OK; }
  STDMETHOD(GetFooterText)(IZELString **) override { return E_NOTIMPL; }
  STDMETHOD(GetDocument)(IUnknown **document) override;

  STDMETHOD(SetPages)(IZELBitset *pages) override;
  STDMETHOD(IsPageIncluded)(int page) override;
  STDMETHOD(SetFlags)(int value, int mask) override;
  STDMETHOD(GetFlags)(int *flags) override;

  // The page (zero-based) on dc in rect.
  virtual void DrawPage(int page, owl::TDC &dc, const RECT &rect) = 0;
  // Lays the pages out on the DCs set; answers the page count.
  virtual int Paginate() { return 1; }

  // The drawing DC (a preview DC while an attribute DC is set) and the printer DC of a
  // preview (else null); both null before SetDCs.
  owl::TDC *DrawingDC() const { return m_drawingDC.get(); }
  owl::TPrintDC *AttributeDC() const { return m_attributeDC.get(); }
  const RECT &PageRect() const { return m_pageRect; }
  const ZEL::Bitset &Pages() const { return m_pages; }
  const ZEL::String &Title() const { return m_title; }
  int Flags() const { return m_flags; }
  int PageCount() const { return m_pageCount; }
  IUnknown *Document() const { return m_document; }

 protected:
  ~VEKPrintout() override;

 private:
  ZEL::Bitset m_pages;
  RECT m_pageRect{};
  ZEL::String m_title;
  // The drawing DC is destroyed before the DCs a preview DC draws through.
  std::unique_ptr<owl::TDC> m_screenDC;
  std::unique_ptr<owl::TPrintDC> m_attributeDC;
  std::unique_ptr<owl::TDC> m_drawingDC;
  int m_options;
  int m_flags = 0;
  IUnknown *m_document;
  int m_pageCount = 0;
};
