/*
 * Keeps what a printout needs between the calls of a print or preview run. SetDCs wraps the device
 * contexts, CountPages runs Paginate and caches the count, HasPage tests against that count, and
 * PrintPage hands the drawing to DrawPage. SetDCs must come before PrintPage, and CountPages
 * before HasPage, which finds no page while the count is 0. The page selection is answered
 * separately by IsPageIncluded; PrintPage doesn't consult it.
 */
#include "views/printout/vekprintout.h"

#include "platform/com/oleauto.h"
#include "platform/owl/gdi/preview.h"

VEKPrintout::VEKPrintout(IUnknown *document, const ZEL::String &title, int options,
                         IZELBitset *pages)
    : m_pages(pages), m_title(title), m_options(options), m_document(document) {
  if (m_document) m_document->AddRef();
}

VEKPrintout::~VEKPrintout() {
  m_drawingDC.reset();
  m_attributeDC.reset();
  m_screenDC.reset();
  if (m_document) m_document->Release();
}

STDMETHODIMP VEKPrintout::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKPrintout, IVEKPrintoutEx, IVEKPrintoutType>(this, iid, out);
}

STDMETHODIMP VEKPrintout::GetOptions(int *options) {
  if (!options) return E_POINTER;
  *options = m_options;
  return S_OK;
}

STDMETHODIMP VEKPrintout::GetTitle(BSTR *title) {
  if (!title) return E_POINTER;
  // The old string is freed, so *title must hold null or a valid BSTR on entry.
  if (*title) SysFreeString(*title);
  *title = m_title.IsEmpty() ? nullptr : SysAllocString(m_title.c_str());
  return S_OK;
}

STDMETHODIMP VEKPrintout::SetDCs(const RECT *pageRect, HDC drawingDC, HDC attributeDC) {
  m_pageRect = pageRect ? *pageRect : RECT{};
  m_drawingDC.reset();
  m_attributeDC.reset();
  m_screenDC.reset();
  if (attributeDC) {
    m_attributeDC = std::make_unique<owl::TPrintDC>(attributeDC);
    m_screenDC = std::make_unique<owl::TDC>(drawingDC);
    const owl::TRect page(m_pageRect);
    m_drawingDC = std::make_unique<owl::TPrintPreviewDC>(*m_screenDC, *m_attributeDC, page, page);
  } else {
    m_drawingDC = std::make_unique<owl::TDC>(drawingDC);
  }
  return S_OK;
}

STDMETHODIMP VEKPrintout::CountPages(int *pages) {
  m_pageCount = Paginate();
  if (pages) *pages = m_pageCount;
  return S_OK;
}

STDMETHODIMP VEKPrintout::HasPage(int page) {
  // The unsigned compare also rejects negative pages: with 3 pages, 0 to 2 pass, while -1 becomes
  // 4294967295 and fails.
  return unsigned(page) < unsigned(m_pageCount) ? S_OK : S_FALSE;
}

STDMETHODIMP VEKPrintout::PrintPage(int page, const RECT *pageRect) {
  if (!m_drawingDC) return E_FAIL;
  DrawPage(page, *m_drawingDC, pageRect ? *pageRect : m_pageRect);
  m_drawingDC->RestoreObjects();
  return S_OK;
}

STDMETHODIMP VEKPrintout::GetDocument(IUnknown **document) {
  if (!document) return S_OK;
  *document = m_document;
  if (m_document) m_document->AddRef();
  return S_OK;
}

STDMETHODIMP VEKPrintout::SetPages(IZELBitset *pages) {
  m_pages = ZEL::Bitset(pages);
  return S_OK;
}

STDMETHODIMP VEKPrintout::IsPageIncluded(int page) {
  // An empty selection means every page is included.
  if (m_pages.FindFirst() == ZEL::Bitset::kNone) return S_OK;
  return m_pages.GetBit(ULONG(page)) ? S_OK : S_FALSE;
}

STDMETHODIMP VEKPrintout::SetFlags(int value, int mask) {
  // Bits outside mask survive: flags 6, mask 3 and value 1 give 4 | 1 = 5. Bits of value outside
  // mask are set too.
  m_flags = int(unsigned(value) | (unsigned(m_flags) & ~unsigned(mask)));
  return S_OK;
}

STDMETHODIMP VEKPrintout::GetFlags(int *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}
