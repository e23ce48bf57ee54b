// The printout of the comment list: one row per printable comment (number, channel, time,
// text), rows stacked on pages without splitting one, normally top to bottom or turned by
// 90 degrees (rows left to right) for landscape output on portrait paper.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "data/comments/comment.h"
#include "utility/arrays/bitset.h"
#include "views/printout/printoutbase.h"

namespace ZELData {
class TrevoMemData;
}

namespace CommentTextPrintout {

// A page start: the comment that begins the page (none for an empty first page) and its
// index among the printed comments.
struct CommentInfo {
  CComPtr<ITrevoComment> comment;
  long index = -1;
};

class CommentInfoArray {
 public:
  // Lays out the printable comments of [start, end] (record positions) of data for the
  // channel set on dc within rect; orientation 1 stacks rows left to right.
  CommentInfoArray(HDC dc, IUnknown *data, DWORD timeFormat, ULONGLONG start, ULONGLONG end,
                   const RECT &rect, const ZEL::Bitset &channels, int orientation,
                   int firstPageOffset);

  int PageCount() const { return int(m_pages.size()); }
  const std::vector<CommentInfo> &Pages() const { return m_pages; }
  // Prints page (0-based) on dc; nothing for a page beyond the pages or without a comment.
  void PrintPage(int page, HDC dc) const;
  // One row at offset along the rows.
  void DrawRow(HDC dc, int offset, ITrevoComment *comment) const;

  int RowHeight() const { return m_rowHeight; }
  int RowGap() const { return m_rowGap; }
  int NumberWidth() const { return m_numberWidth; }
  int ChannelWidth() const { return m_channelWidth; }
  int TimeWidth() const { return m_timeWidth; }
  int TextWidth() const { return m_textWidth; }

 private:
  int PageLength() const;

  ZELData::TrevoMemData *m_data = nullptr;
  DWORD m_timeFormat;
  RECT m_rect;
  int m_orientation;
  int m_firstPageOffset;
  std::vector<CComPtr<ITrevoComment>> m_printed;
  std::vector<CommentInfo> m_pages;
  int m_numberHeight = 0;
  int m_textHeight = 0;
  int m_rowHeight = 0;
  int m_rowGap = 0;
  int m_numberWidth = 0;
  int m_channelWidth = 0;
  int m_timeWidth = 0;
  int m_textWidth = 0;
};

}  // namespace CommentTextPrintout

class CommentsViewPrintout : public PrintoutBase {
 public:
  // data: the record data (borrowed); the channel set is copied.
  CommentsViewPrintout(const ZEL::String &title, IUnknown *data, DWORD timeFormat,
                       const ZEL::Bitset &channels, ULONGLONG start, ULONGLONG end);

  void SetPrintParams(owl::TPrintDC *dc, owl::TSize pageSize) override;
  void GetDialogInfo(int &minPage, int &maxPage, int &selFromPage, int &selToPage) override;
  bool HasPage(int pageNumber) override { return pageNumber <= m_pageCount; }
  int PageCount() const { return m_pageCount; }

 // The frame, then the table's page (1-based) in the body rectangle.
  void PrintPage(int page, owl::TRect &rect, owl::uint flags) override;

 private:
  IUnknown *m_data;
  DWORD m_timeFormat;
  ZEL::Bitset m_channels;
  ULONGLONG m_start;
  ULONGLONG m_end;
  std::unique_ptr<CommentTextPrintout::CommentInfoArray> m_table;
  int m_pageCount = 0;
};
