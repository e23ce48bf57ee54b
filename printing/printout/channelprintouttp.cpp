/*
 * Prints a span of recorded channels as a single page. The constructor turns the options into the
 * base's flag bits and takes a reference on the record data; Paginate builds the span layout for
 * the current drawing DC; DrawPage lets a page object work out its data area, fits the shared
 * layout to it and draws. DrawPage can come first, since it paginates when there is no layout yet.
 */
#include "printing/printout/channelprintouttp.h"

#include "framework/documents/documentinterfaces.h"
#include "platform/win/paint.h"

namespace TrevoLib {

namespace {

int OptionFlags(const PrintOutOptions &options) {
  return (options.pageNumbers ? kPrintoutNumberPages : 0) |
         (options.footerDecoration ? kPrintoutFooterText : 0);
}

// The document the data belongs to, with a reference; null when none.
IUnknown *DocumentOf(IRecordData *data) {
  IUnknown *document = nullptr;
  if (!data || FAILED(data->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&document))))
    return nullptr;
  return document;
}

// The document for the base, without the reference DocumentOf took (the base takes its own).
IUnknown *Borrowed(IUnknown *document) {
  if (document) document->Release();
  return document;
}

}  // namespace

TrevoChannelPrintoutTP::TrevoChannelPrintoutTP(const PrintOutOptions &options,
                                               const ChannelsDisplayInfo &channels,
                                               ItfTrevoDisplaySettings *settings,
                                               IRecordData *data, SegPos start, SegPos end,
                                               const RECT &target,
                                               ZELData::TrevoMemData *commentData)
    : VEKPrintout(Borrowed(DocumentOf(data)), options.title, OptionFlags(options), nullptr),
      PrintOutOptions(options),
      m_channels(channels),
      m_data(data),
      m_start(start),
      m_end(end),
      m_settings(settings),
      m_target(target),
      m_commentData(commentData) {
  if (m_data) m_data->AddRef();
}

TrevoChannelPrintoutTP::~TrevoChannelPrintoutTP() {
  // The layout was built on m_data, and as a member it would only be destroyed after this body, so
  // it goes before the reference is released.
  m_layout.reset();
  if (m_data) m_data->Release();
}

int TrevoChannelPrintoutTP::Paginate() {
  HDC dc = DrawingDC() ? DrawingDC()->GetHDC() : nullptr;
  m_layout = std::make_unique<RecordSpanLayout>(m_data, m_start, m_end, dc);
  // With no drawing DC the metrics are taken from the screen DC, which is held only for this and
  // handed back.
  HDC screen = dc ? nullptr : GetDC(nullptr);
  TrevoDraw::TrevoChannelMetrics metrics;
  metrics.LayoutScaleAndTrace(dc ? dc : screen, m_target);
  if (screen) ReleaseDC(nullptr, screen);
  m_layout->FitToWidth(int(metrics.dataRect.right - metrics.dataRect.left));
  m_pageCount = 1;
  return 1;
}

void TrevoChannelPrintoutTP::DrawPage(int page, owl::TDC &dc, const RECT &) {
  if (!m_layout) Paginate();
  PageHeaderInfo header;
  header.title = title;
  header.showTitle = false;  // title and footer are the decorated printout's
  header.showChannelTitles = true;
  header.showScales = showScales;
  header.overlay = overlayChannels;
  header.pageNumber = page + 1;
  header.pageCount = m_pageCount;
  TrevoPageTP pageTP(m_layout.get(), m_channels, &header, m_settings, m_commentData);
  pageTP.SetBounds(PageRect());
  pageTP.Layout(dc.GetHDC());
  // Layout has to run first, because the width comes from it; this replaces the fit Paginate made
  // from m_target.
  m_layout->FitToWidth(int(pageTP.FirstDataWidth()));
  pageTP.SetDrawFromX(0);
  pageTP.Draw(dc, 0);
}

}  // namespace TrevoLib
