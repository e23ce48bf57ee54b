// The comment table of the comments view: an owner-data report list of the document's
// numbered comments (channel, number, date, time, text) with the text filter and the channel
// set, in-place editing of a comment's text, drag selection, the Delete key and the copy of
// the selected rows as tab-separated text.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/datainterfaces.h"
#include "framework/vekids.h"
#include "platform/owl/controls/commctrl.h"
#include "utility/arrays/bitset.h"

class CommentsView;
struct IAutoTrevoDoc;
namespace ZELData {
class TrevoMemData;
}

namespace comments {

// The messages of the comments view and its table.
inline constexpr DWORD kShowCommentMsg = 0x800C0034;
inline constexpr DWORD kDeleteCommentsMsg = 0x800C004D;
inline constexpr DWORD kSelectCommentMsg = 0x800C0060;
inline constexpr DWORD kShowTimesMsg = 0x800C0088;
inline constexpr DWORD kShowDatesMsg = 0x800C0089;
inline constexpr DWORD kSetFilterTextMsg = 0x800C008C;

enum Column : int { kChannelColumn, kNumberColumn, kDateColumn, kTimeColumn, kCommentColumn };

inline constexpr int kGridId = 100;
inline constexpr DWORD kGridStyle = 0x50009209;  // child, visible, report, owner data, ...
inline constexpr DWORD kGridExStyle = 0x61;      // grid lines, full row, one-click activate

// The numbered comments of data (any face of the record data) on the channels of the set or
// on all channels, in order, whose text holds filter in any case (every one for an empty
// filter).
std::vector<CComPtr<ITrevoComment>> ListComments(IRecordData *data, const ZEL::Bitset &channels,
                                                 std::u16string_view filter);

// The time and date of a comment's position as the table shows them.
std::u16string TimeText(ZELData::TrevoMemData *data, ULONGLONG blockPosition, DWORD timeFormat,
                        ULONG extraFlags);
std::u16string DateText(ZELData::TrevoMemData *data, ULONGLONG blockPosition);

// The list's own label-edit window, taken over while a comment's text is edited: it keeps
// the x position it was given whenever the list moves it.
class SubEdit {
 public:
  SubEdit(HWND edit, int pinnedX);
  ~SubEdit();
  SubEdit(const SubEdit &) = delete;
  SubEdit &operator=(const SubEdit &) = delete;
  HWND Handle() const { return m_edit; }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
  HWND m_edit;
  int m_x;
  WNDPROC m_old;
};

}  // namespace comments

class CommentsViewGrid : public owl::TListWindow {
 public:
  // view: sends the table's messages and gives the filter; document data: the data object
  // (borrowed, may be null).
  CommentsViewGrid(CommentsView *view, IUnknown *documentData);
  ~CommentsViewGrid() override;

  // The listed comments again from the data: numbered comments of the channel set (and of
  // all channels) whose text holds the view's filter.
  void Rebuild();
  // Invalidates and updates the window once it is made.
  void Repaint();
  // Appends comments as they are (the document added them) and raises the row count.
  void Append(DWORD count, ITrevoComment *const *comments);
  // Takes comments the document removes off the list.
  void Remove(DWORD count, ITrevoComment *const *comments);
  // The document's record data (any face), null without one.
  IRecordData *RecordData() const { return m_recordData; }

  ZEL::Bitset &Channels() { return m_channels; }
  void SetChannel(ULONG channel, bool on) { m_channels.SetBit(channel, on); }
  const std::vector<CComPtr<ITrevoComment>> &Comments() const { return m_comments; }
  int Count() const { return int(m_comments.size()); }
  // The comment of a row; null beyond the list.
  ITrevoComment *CommentAt(int row) const;
  bool IsMade() const { return m_made; }

  // Selected rows in ascending order; selection of rows.
  std::vector<int> SelectedRows() const;
  void SelectRow(int row, bool on);
  void ClearSelection();
  void SelectAll();

  // A cell's text; empty beyond the list or when the comment cannot report it.
  std::u16string CellText(int row, int column) const;
  // The selected rows as the copy writes them (ended by CR LF each, no terminator).
  std::u16string CopyText(bool showTimes, bool showDates) const;
  // Lets the framework's data object go of the clipboard, then puts CopyText on it; when
  // that fails the user is told and false comes back.
  bool Copy(bool showTimes, bool showDates);

  // Opens the in-place editor over the comment cell of row.
  void EditRow(int row);
  comments::SubEdit *Editor() const { return m_editor.get(); }
  int EditRowIndex() const { return m_editRow; }

  bool PreProcessMsg(MSG &msg) override;
  void SetupWindow() override;

 protected:
  LPCWSTR GetClassName() override { return u"SysListView32"; }
  void EvMouseMove(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) override;

 private:
  void OnDoubleClick(owl::TNotify &n);
  bool OnEndLabelEdit(owl::TNotify &n);
  bool OnBeginLabelEdit(owl::TNotify &n);
  void OnItemActivate(owl::TNotify &n);
  void OnGetDispInfo(owl::TNotify &n);
  void OnBeginDrag(owl::TNotify &n);
  // The row under a client point, -1 for none.
  int RowAt(POINT p) const;
  bool Info(int row, LONG *channel, LONG *number, std::u16string *text, ULONGLONG *position) const;

  CommentsView *m_view;
  CComPtr<IAutoTrevoDoc> m_doc;
  CComPtr<IRecordData> m_recordData;
  ZELData::TrevoMemData *m_data = nullptr;
  ZEL::Bitset m_channels;
  bool m_made = false;
  bool m_dragging = false;
  int m_dragRow = -1;
  POINT m_dragStart{};
  POINT m_dragLast{};
  std::unique_ptr<comments::SubEdit> m_editor;
  int m_editRow = -1;
  int m_editColumn = 0;
  CComPtr<ITrevoComment> m_editComment;
  std::vector<CComPtr<ITrevoComment>> m_comments;

  DECLARE_RESPONSE_TABLE(CommentsViewGrid);
};
