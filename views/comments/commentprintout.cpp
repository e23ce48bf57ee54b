/*
 * Prints the comments flagged for printing as a table of number, channel, time and text. The table
 * object measures its fonts and columns on the printer DC, gathers the comments and fixes where
 * each page starts, all in its constructor; drawing a page then only walks on from that start
 * until no further row fits. The printout builds a new table whenever the print parameters are
 * set, so measurements and page starts belong to the current DC, and pages are drawn only after
 * that.
 */
#include "views/comments/commentprintout.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "controls/ui/metricfont.h"
#include "data/comments/commentiter.h"
#include "data/recording/trevomemdata.h"
#include "platform/kernel/localeinfo.h"
#include "views/comments/commentsgrid.h"
#include "views/comments/commenttext.h"

namespace CommentTextPrintout {

namespace {

constexpr int kPoints = 10;

// Measures with the font now selected in dc, so the row's font must be selected first. An empty
// text has width 0.
int Extent(HDC dc, std::u16string_view text) {
  SIZE size{};
  if (!text.empty()) ::GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size);
  return int(size.cx);
}

// The text cut so that it and "..." fit width; the whole text when it fits.
std::u16string Shortened(HDC dc, const std::u16string &text, int width) {
  if (Extent(dc, text) <= width) return text;
  // Drops one character more each time, down to "..." alone. When even that is too wide the result
  // is empty and nothing is drawn.
  for (size_t keep = text.size(); keep-- > 0;) {
    std::u16string cut = text.substr(0, keep) + u"...";
    if (Extent(dc, cut) <= width) return cut;
  }
  return {};
}

// Takes the first character of the user's separator, or a point when the locale query fails or
// gives an empty text.
char16_t DecimalSeparator() {
  WCHAR sep[8] = {};
  return ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8) > 0 && sep[0] ? sep[0]
                                                                                      : u'.';
}

}  // namespace

CommentInfoArray::CommentInfoArray(HDC dc, IUnknown *data, DWORD timeFormat, ULONGLONG start,
                                   ULONGLONG end, const RECT &rect, const ZEL::Bitset &channels,
                                   int orientation, int firstPageOffset)
    : m_timeFormat(timeFormat),
      m_rect(rect),
      m_orientation(orientation),
      m_firstPageOffset(firstPageOffset) {
  CComPtr<IRecordData> records;
  if (data &&
      SUCCEEDED(data->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p))))
    m_data = dynamic_cast<ZELData::TrevoMemData *>(records.p);
  // Escapement counts tenths of a degree, so 900 makes the text run upwards for a turned table.
  const int escapement = orientation ? 900 : 0;
  MetricFont numbers(dc, kPoints, escapement), texts(dc, kPoints, escapement);
  m_numberHeight = numbers.TextHeight();
  m_textHeight = texts.TextHeight();
  // A gap of 0.8 mm in device pixels: at 600 dpi, 600 / 25.4 * 0.8 gives 18 after truncation.
  m_rowGap = int(::GetDeviceCaps(dc, LOGPIXELSX) / 25.4 * 0.8);
  m_rowHeight = std::max(m_numberHeight, m_textHeight + m_rowGap);

  CommentRangeIter walk(data, start, end, channels);
  while (ITrevoComment *c = walk.Next()) {
    DWORD flags = 0;
    c->GetFlags(&flags);
    if (flags & CommentFlags::kPrinted) m_printed.emplace_back(c);
  }
  // Uses the row height and page length set above, so it must come after the measuring and the
  // gathering. A negative start gives a page without a comment, which PrintPage leaves without
  // rows.
  for (long first :
       comments::PageStarts(m_printed.size(), m_rowHeight, PageLength(), firstPageOffset)) {
    CommentInfo info;
    info.index = first;
    if (first >= 0) info.comment = m_printed[size_t(first)];
    m_pages.push_back(info);
  }

  HGDIOBJ old = ::SelectObject(dc, numbers.GetHandle());
  SIZE zero{};
  ::GetTextExtentPoint32W(dc, u"0", 1, &zero);
  ::SelectObject(dc, old);
  // Column widths count in digits "0" of the number font: 4 + 5 + 19 = 28, and the text takes the
  // rest. With w = 50 and 4000 pixels across, the columns are 200, 250, 950 and 2600 wide. On a
  // narrow page the text width can turn negative.
  const int w = int(zero.cx);
  const int across = orientation ? rect.bottom - rect.top : rect.right - rect.left;
  m_numberWidth = 4 * w;
  m_channelWidth = 5 * w;
  m_timeWidth = 19 * w;
  m_textWidth = across - 28 * w;
}

// The extent along which rows stack: the body's height, or its width when the table is turned.
int CommentInfoArray::PageLength() const {
  return m_orientation ? m_rect.right - m_rect.left : m_rect.bottom - m_rect.top;
}

void CommentInfoArray::PrintPage(int page, HDC dc) const {
  if (page < 0 || page >= PageCount() || m_pages[size_t(page)].index < 0) return;
  // page counts from 0 here, and only the first page starts below the offset.
  int offset = page == 0 ? m_firstPageOffset : 0;
  for (size_t i = size_t(m_pages[size_t(page)].index); i < m_printed.size(); ++i) {
    if (offset + m_rowHeight > PageLength()) break;
    // The offset advances even when DrawRow draws nothing because the comment can't be read, so
    // such a row stays blank and the following ones keep their places.
    DrawRow(dc, offset, m_printed[i]);
    offset += m_rowHeight;
  }
}

void CommentInfoArray::DrawRow(HDC dc, int offset, ITrevoComment *comment) const {
  if (!comment) return;
  ULONGLONG position = 0;
  INT32 channel = -2, number = -1;
  ZEL::String text;
  if (FAILED(comment->GetComment(&position, &channel, &number, ZEL::String::OutParam(text))))
    return;
  MetricFont font(dc, kPoints, m_orientation ? 900 : 0);
  HGDIOBJ old = ::SelectObject(dc, font.GetHandle());
  const int bkMode = ::SetBkMode(dc, TRANSPARENT);
  // Cells as (start across, width across); rows along offset .. offset + height - gap.
  const int along0 = offset, along1 = offset + m_rowHeight - m_rowGap;
  // The across direction starts at the left edge, or at the bottom edge when turned. With bottom =
  // 1000, a turned cell from 0 of width 40 spans y 960 to 1000.
  const int across0 = m_orientation ? m_rect.bottom : m_rect.left;
  auto cell = [&](int from, int width) {
    if (!m_orientation)
      return RECT{across0 + from, m_rect.top + along0, across0 + from + width, m_rect.top + along1};
    // Turned: rows run left to right, the across direction bottom to top.
    return RECT{m_rect.left + along0, across0 - from - width, m_rect.left + along1, across0 - from};
  };
  // Turned text runs bottom to top from (x, y), its foot at the row's right edge; it is
  // clipped to its cell.
  auto turned = [&](const RECT &r, int y, std::u16string_view s) {
    ::SaveDC(dc);
    ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    ::TextOutW(dc, r.right - m_textHeight, y, s.data(), int(s.size()));
    ::RestoreDC(dc, -1);
  };
  // DT_NOPREFIX keeps an "&" in a comment as it is. The turned branch has to work out the
  // alignment itself, since it draws with TextOutW.
  auto put = [&](const RECT &r, std::u16string_view s, UINT align) {
    if (s.empty()) return;
    if (!m_orientation) {
      RECT box = r;
      ::DrawTextW(dc, s.data(), int(s.size()), &box,
                  align | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
    } else {
      // Centring leaves half the spare room below the text: in a cell 100 high, a text 60 long
      // starts 20 above the bottom.
      const int room = (r.bottom - r.top) - Extent(dc, s);
      turned(r, align == DT_CENTER ? r.bottom - room / 2 : r.bottom, s);
    }
  };
  const RECT numberCell = cell(0, m_numberWidth);
  put(numberCell, comments::NumberMark(number), DT_LEFT);
  const RECT channelCell = cell(m_numberWidth, m_channelWidth);
  put(channelCell, comments::ChannelMark(channel), DT_CENTER);
  ::FrameRect(dc, &channelCell, HBRUSH(::GetStockObject(BLACK_BRUSH)));
  const RECT timeCell = cell(m_numberWidth + m_channelWidth, m_timeWidth);
  const std::u16string time = comments::TimeText(m_data, position, m_timeFormat, 0);
  if (!time.empty()) {
    // The decimal point at the cell's centre across the row.
    const size_t anchor = comments::DecimalAnchor(time, DecimalSeparator());
    // The width before the anchor is how far the text must start ahead of the centre: with the
    // centre at 500 and lead 80 it starts at 420. Times thus line up at their decimal points,
    // however many digits precede them.
    const int lead = Extent(dc, time.substr(0, anchor));
    if (!m_orientation) {
      const int x = (timeCell.left + timeCell.right) / 2 - lead;
      ::SaveDC(dc);
      ::IntersectClipRect(dc, timeCell.left, timeCell.top, timeCell.right, timeCell.bottom);
      ::TextOutW(dc, x, timeCell.bottom - m_textHeight, time.c_str(), int(time.size()));
      ::RestoreDC(dc, -1);
    } else {
      // Turned text runs towards smaller y, so the lead is added instead of subtracted.
      turned(timeCell, (timeCell.top + timeCell.bottom) / 2 + lead, time);
    }
  }
  const RECT textCell = cell(m_numberWidth + m_channelWidth + m_timeWidth, m_textWidth);
  // A negative width counts as 0, so a non-empty text then shortens to nothing.
  put(textCell, Shortened(dc, text.c_str(), std::max(m_textWidth, 0)), DT_LEFT);
  ::SetBkMode(dc, bkMode);
  ::SelectObject(dc, old);
}

}  // namespace CommentTextPrintout

CommentsViewPrintout::CommentsViewPrintout(const ZEL::String &title, IUnknown *data,
                                           DWORD timeFormat, const ZEL::Bitset &channels,
                                           ULONGLONG start, ULONGLONG end)
    : PrintoutBase(ApplicationPrintData(), title),
      m_data(data),
      m_timeFormat(timeFormat),
      m_channels(channels),
      m_start(start),
      m_end(end) {
  SetFooterText(MakePrintedOnText());
  printFooterText = true;
}

void CommentsViewPrintout::SetPrintParams(owl::TPrintDC *dc, owl::TSize pageSize) {
  PrintoutBase::SetPrintParams(dc, pageSize);
  // The old table goes first, so a call without a DC leaves none behind and PrintPage then adds no
  // rows.
  m_table.reset();
  m_pageCount = 0;
  if (!dc) return;
  // This printout always asks for an upright table with no offset on the first page.
  m_table = std::make_unique<CommentTextPrintout::CommentInfoArray>(
      dc->GetHDC(), m_data, m_timeFormat, m_start, m_end, bodyRect, m_channels, 0, 0);
  m_pageCount = m_table->PageCount();
  pageCount = unsigned(m_pageCount);
}

void CommentsViewPrintout::GetDialogInfo(int &minPage, int &maxPage, int &selFromPage,
                                         int &selToPage) {
  if (DC) {
    minPage = selFromPage = 1;
    maxPage = selToPage = m_pageCount;
  } else {
    // Without a DC nothing has been measured, so the upper limit stays open.
    minPage = selFromPage = 1;
    maxPage = selToPage = INT_MAX;
  }
}

void CommentsViewPrintout::PrintPage(int page, owl::TRect &rect, owl::uint flags) {
  PrintoutBase::PrintPage(page, rect, flags);
  // Printout pages count from 1, the table's from 0.
  if (m_table && DC) m_table->PrintPage(page - 1, DC->GetHDC());
}
