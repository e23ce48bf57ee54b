/*
 * Runs a framework printout inside a frame of decorators and drives it from the GUI print loop.
 * The constructor collects the decorators once; SetDCs runs them in measuring mode and PrintPage
 * in drawing mode, both starting from m_pageRect, and the wrapped printout gets the rectangle they
 * leave. SetDCs must therefore come before PrintPage. On the loop's side, Printout hands over the
 * DCs, asks for the page count, and then passes the begin, page and end calls on, with page
 * numbers lowered by one. Both classes accept a null printout.
 */
#include "printing/printout/decoratedprintout.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "framework/vekcore.h"
#include "platform/com/oleauto.h"
#include "platform/owl/gdi/preview.h"
#include "printing/printout/decorators.h"
#include "views/printout/printoutbase.h"

// ---- DecoratedPrintout

namespace {

// The decorator to use from one class object of the category: a fresh one where the class
// object makes them, else the class object's own face; null for objects that decorate nothing.
CComPtr<IVEKPrintoutDecorator> DecoratorOf(IUnknown *item, DWORD *classId) {
  CComPtr<IVEKPrintoutDecorator> own;
  if (FAILED(item->QueryInterface(IID_IVEKPrintoutDecorator, reinterpret_cast<void **>(&own.p))) ||
      !own)
    return nullptr;
  *classId = 0;
  // The id stays 0 where the object has no class id to give; the constructor's filters read 0 as
  // unknown.
  CComPtr<IVEKClassObject> classObject;
  if (SUCCEEDED(item->QueryInterface(IID_IVEKClassObject,
                                     reinterpret_cast<void **>(&classObject.p))) &&
      classObject)
    classObject->GetClassId(classId);
  // The text decorators keep fonts and rectangles from the measuring pass until they draw, so a
  // shared class object would be overwritten by another printout measured in between. It is used
  // only when no instance can be made.
  CComPtr<IGenericClassObject> maker;
  CComPtr<IVEKPrintoutDecorator> fresh;
  if (SUCCEEDED(item->QueryInterface(IID_IGenericClassObject, reinterpret_cast<void **>(&maker.p))) &&
      maker &&
      SUCCEEDED(maker->CreateInstance(nullptr, IID_IVEKPrintoutDecorator,
                                      reinterpret_cast<void **>(&fresh.p))) &&
      fresh)
    return fresh;
  return own;
}

// A decorator that can't tell its order gets 0 and so runs before the title, footers and
// separator, whose orders start at 100.
int OrderOf(IVEKPrintoutDecorator *decorator) {
  int order = 0;
  if (FAILED(decorator->GetOrder(&order))) order = 0;
  return order;
}

}  // namespace

DecoratedPrintout::DecoratedPrintout(owl::TPrintDialog::TData *printData, IVEKPrintout *printout)
    : m_printData(printData), m_printout(printout) {
  if (m_printout) {
    m_printout->QueryInterface(IID_IVEKPrintoutEx, reinterpret_cast<void **>(&m_printoutEx.p));
    m_printout->QueryInterface(IID_IVEKPrintoutType, reinterpret_cast<void **>(&m_printoutType.p));
    if (FAILED(m_printout->GetOptions(&m_options))) m_options = 0;
    BSTR title = nullptr;
    if (SUCCEEDED(m_printout->GetTitle(&title)) && title) m_title = ZEL::String::FromBSTR(&title);
    if (title) SysFreeString(title);
  }
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IEnumUnknown> items;
  if (!registry || FAILED(registry->EnumCategory(kPrintoutDecoratorCategory, &items.p)) || !items)
    return;
  const DWORD titleId = VEK::PrintoutDecoratorClassId(VEK::kTitleN);
  const DWORD footerId = VEK::PrintoutDecoratorClassId(VEK::kStandardFooterN);
  const DWORD separatorId = VEK::PrintoutDecoratorClassId(VEK::kFooterSeparatorN);
  const bool footers = (m_options & (kPrintoutNumberPages | kPrintoutFooterText)) != 0;
  std::vector<std::pair<int, CComPtr<IVEKPrintoutDecorator>>> kept;
  for (;;) {
    CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1 || !item) break;
    DWORD classId = 0;
    CComPtr<IVEKPrintoutDecorator> decorator = DecoratorOf(item, &classId);
    if (!decorator) continue;
    // PrintoutDecoratorClassId gives 0 when it finds no id space, and an object's id may be 0 too.
    // Without the test for 0, two unknown ids would match and an untitled printout would lose
    // unrelated decorators.
    if (classId != 0 && classId == titleId && m_title.IsEmpty()) continue;
    if (classId != 0 && (classId == footerId || classId == separatorId) && !footers) continue;
    kept.emplace_back(OrderOf(decorator), decorator);
  }
  // The order decides who takes space first: with 100, 190, 200 and 300 the title comes first and
  // the separator last. The sort is stable, so equal orders keep the order of the enumeration.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  m_decorators.reserve(std::max<size_t>(8, kept.size()));
  for (auto &entry : kept) m_decorators.push_back(entry.second);
}

DecoratedPrintout::~DecoratedPrintout() {
  m_drawingDC.reset();
  m_attributeDC.reset();
  m_screenDC.reset();
}

STDMETHODIMP DecoratedPrintout::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKPrintout, IVEKPrintoutEx, IVEKDecoratedPrintout,
                                IVEKPrintoutType>(this, iid, out);
}

// Decorators are given the wrapped printout, not this object, so they see its options and not this
// 0.
STDMETHODIMP DecoratedPrintout::GetOptions(int *options) {
  if (options) *options = 0;
  return E_NOTIMPL;
}

STDMETHODIMP DecoratedPrintout::GetTitle(BSTR *title) {
  return m_printout ? m_printout->GetTitle(title) : E_FAIL;
}

ZEL::String DecoratedPrintout::FooterText() {
  if (m_printoutEx) {
    ZEL::String text;
    // Only S_OK counts: S_FALSE would pass SUCCEEDED, but here it leads to the default text.
    if (m_printoutEx->GetFooterText(text.Out()) == S_OK) return text;
  }
  return MakePrintedOnText();
}

HDC DecoratedPrintout::DecoratorAttributeDC() const {
  if (m_attributeDC) return m_attributeDC->GetHDC();
  return m_drawingDC ? m_drawingDC->GetHDC() : nullptr;
}

void DecoratedPrintout::RunDecorators(int page, RECT &area, int mode) {
  const HDC drawing = m_drawingDC ? m_drawingDC->GetHDC() : nullptr;
  const HDC attribute = DecoratorAttributeDC();
  for (IVEKPrintoutDecorator *decorator : m_decorators) {
    CComPtr<IVEKPrintoutFooterDecorator> footer;
    // The text goes in before Decorate, which may draw it. It is a temporary that ends with the
    // statement, so a decorator has to keep its own copy or reference.
    if (SUCCEEDED(decorator->QueryInterface(IID_IVEKPrintoutFooterDecorator,
                                            reinterpret_cast<void **>(&footer.p))) &&
        footer)
      footer->SetFooterText(FooterText().AsInterface());
    // m_printoutEx is null when the printout lacks that interface, so decorators have to cope with
    // a null printout.
    decorator->Decorate(m_printoutEx, page, &area, drawing, attribute, mode);
  }
}

STDMETHODIMP DecoratedPrintout::SetDCs(const RECT *pageRect, HDC drawingDC, HDC attributeDC) {
  const RECT given = pageRect ? *pageRect : RECT{};
  m_drawingDC.reset();
  m_attributeDC.reset();
  m_screenDC.reset();
  // An attribute DC means a preview: drawing goes to the screen DC while the printer DC supplies
  // the metrics.
  if (attributeDC) {
    m_attributeDC = std::make_unique<owl::TPrintDC>(attributeDC);
    m_screenDC = std::make_unique<owl::TDC>(drawingDC);
    const owl::TRect page(given);
    m_drawingDC = std::make_unique<owl::TPrintPreviewDC>(*m_screenDC, *m_attributeDC, page, page);
  } else {
    m_drawingDC = std::make_unique<owl::TDC>(drawingDC);
  }
  // After SetPageRect the rectangle passed in is ignored and the one set there stands, with no
  // margins taken off.
  if (m_applyMargins)
    m_pageRect = InsetByPrintMargins(m_printData, given, m_drawingDC->GetDeviceCaps(LOGPIXELSX),
                                     m_drawingDC->GetDeviceCaps(LOGPIXELSY));
  // A copy, because PrintPage starts again from the full m_pageRect.
  RECT area = m_pageRect;
  RunDecorators(m_pageCount, area, kDecorateMeasure);
  return m_printout ? m_printout->SetDCs(&area, drawingDC, attributeDC) : E_FAIL;
}

STDMETHODIMP DecoratedPrintout::CountPages(int *pages) {
  if (!m_printout) return E_FAIL;
  int count = 0;
  const HRESULT hr = m_printout->CountPages(&count);
  m_pageCount = count;
  if (pages) *pages = count;
  return hr;
}

STDMETHODIMP DecoratedPrintout::BeginPrinting() {
  return m_printout ? m_printout->BeginPrinting() : E_FAIL;
}
STDMETHODIMP DecoratedPrintout::BeginDocument(int firstPage, int lastPage) {
  return m_printout ? m_printout->BeginDocument(firstPage, lastPage) : E_FAIL;
}
STDMETHODIMP DecoratedPrintout::HasPage(int page) {
  return m_printout ? m_printout->HasPage(page) : S_FALSE;
}
STDMETHODIMP DecoratedPrintout::EndDocument() {
  return m_printout ? m_printout->EndDocument() : E_FAIL;
}
STDMETHODIMP DecoratedPrintout::EndPrinting() {
  return m_printout ? m_printout->EndPrinting() : E_FAIL;
}

STDMETHODIMP DecoratedPrintout::PrintPage(int page, const RECT *) {
  if (!m_printout || !m_drawingDC) return E_FAIL;
  ::SetTextAlign(m_drawingDC->GetHDC(), TA_LEFT);
  // TA_LEFT is 0, which also means top alignment and no use of the current position, so an
  // alignment left by the page before does not shift this one's text.
  if (m_attributeDC) ::SetTextAlign(m_attributeDC->GetHDC(), TA_LEFT);
  RECT area = m_pageRect;
  RunDecorators(page, area, kDecorateDraw);
  return m_printout->PrintPage(page, &area);
}

STDMETHODIMP DecoratedPrintout::GetFooterText(IZELString **text) {
  return m_printoutEx ? m_printoutEx->GetFooterText(text) : E_NOTIMPL;
}

STDMETHODIMP DecoratedPrintout::GetDocument(IUnknown **document) {
  return m_printoutEx ? m_printoutEx->GetDocument(document) : E_NOTIMPL;
}

STDMETHODIMP DecoratedPrintout::SetPageRect(const RECT *rect) {
  if (!rect) return E_POINTER;
  m_pageRect = *rect;
  m_applyMargins = false;
  return S_OK;
}

// rect goes in as the whole page and comes out without the margins, worked out at the printer's
// resolution.
STDMETHODIMP DecoratedPrintout::GetPrintableRect(HDC printerDC, RECT *rect) {
  if (!printerDC || !rect) return E_POINTER;
  owl::TPrintDC dc(printerDC);
  *rect = InsetByPrintMargins(m_printData, *rect, dc.GetDeviceCaps(LOGPIXELSX),
                              dc.GetDeviceCaps(LOGPIXELSY));
  return S_OK;
}

STDMETHODIMP DecoratedPrintout::SetPages(IZELBitset *pages) {
  return m_printoutType ? m_printoutType->SetPages(pages) : E_FAIL;
}
STDMETHODIMP DecoratedPrintout::IsPageIncluded(int page) {
  // A printout without page selection includes every page, so this answers S_OK where SetPages and
  // SetFlags fail.
  return m_printoutType ? m_printoutType->IsPageIncluded(page) : S_OK;
}
STDMETHODIMP DecoratedPrintout::SetFlags(int value, int mask) {
  return m_printoutType ? m_printoutType->SetFlags(value, mask) : E_FAIL;
}
STDMETHODIMP DecoratedPrintout::GetFlags(int *flags) {
  if (m_printoutType) return m_printoutType->GetFlags(flags);
  if (flags) *flags = 0;
  return E_FAIL;
}

// ---- Printout

Printout::Printout(IVEKPrintout *printout) : owl::TPrintout(u"Un-named"), m_printout(printout) {
  if (!m_printout) return;
  m_printout->QueryInterface(IID_IVEKPrintoutEx, reinterpret_cast<void **>(&m_printoutEx.p));
  m_printout->QueryInterface(IID_IVEKPrintoutType, reinterpret_cast<void **>(&m_printoutType.p));
  BSTR title = nullptr;
  // An empty title leaves the name given to the base.
  if (SUCCEEDED(m_printout->GetTitle(&title)) && title && *title) Title = title;
  if (title) SysFreeString(title);
}

void Printout::SetPrintParams(owl::TPrintDC *dc, owl::TSize pageSize) {
  owl::TPrintout::SetPrintParams(dc, pageSize);
  m_pageRect = {0, 0, pageSize.cx, pageSize.cy};
  if (!m_printout || !dc) return;
  // A preview DC brings a second, attribute DC; for a plain printer DC the null tells SetDCs to
  // draw straight on the one DC.
  if (auto *preview = dynamic_cast<owl::TPreviewDCBase *>(dc))
    m_printout->SetDCs(&m_pageRect, preview->GetHDC(), preview->GetAttributeHDC());
  else
    m_printout->SetDCs(&m_pageRect, dc->GetHDC(), nullptr);
  // Counted after SetDCs, since a printout may paginate for its drawing DC, as
  // TrevoChannelPrintoutTP does. A failed count keeps the earlier one.
  int count = 0;
  if (SUCCEEDED(m_printout->CountPages(&count))) m_pageCount = count;
}

void Printout::GetDialogInfo(int &minPage, int &maxPage, int &selFromPage, int &selToPage) {
  owl::TPrintout::GetDialogInfo(minPage, maxPage, selFromPage, selToPage);
  minPage = 1;
  // Without a DC no pages have been counted for it, so the upper bound is left open. With 4 pages
  // counted, the range and the selection both become 1 to 4.
  if (DC) {
    maxPage = m_pageCount;
    selFromPage = minPage;
    selToPage = maxPage;
  } else {
    maxPage = INT_MAX;
  }
}

void Printout::BeginPrinting() {
  owl::TPrintout::BeginPrinting();
  if (m_printout) m_printout->BeginPrinting();
}

void Printout::BeginDocument(int startPage, int endPage, owl::uint flags) {
  owl::TPrintout::BeginDocument(startPage, endPage, flags);
  if (m_printout) m_printout->BeginDocument(startPage - 1, endPage - 1);
}

bool Printout::HasPage(int page) {
  if (page == 0) return true;
  return m_printout && m_printout->HasPage(page - 1) == S_OK;
}

void Printout::PrintPage(int page, owl::TRect &, owl::uint) {
  if (page == 0 || !m_printout) return;
  m_printout->PrintPage(page - 1, &m_pageRect);
}

void Printout::EndDocument() {
  owl::TPrintout::EndDocument();
  if (m_printout) m_printout->EndDocument();
}

void Printout::EndPrinting() {
  owl::TPrintout::EndPrinting();
  if (m_printout) m_printout->EndPrinting();
}
