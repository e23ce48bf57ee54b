// The comments view: the document's numbered comments in a table, with a channel choice and
// a text filter above it and Go To, Delete, Show Times and Show Dates below it. What the user
// does goes out as a message through the view's sender; the view acts when the message comes
// back through its event table, so that user actions and scripts take one road.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/edits/channelpicker.h"
#include "controls/edits/validatededits.h"
#include "platform/owl/controls/control.h"
#include "views/comments/commentprintout.h"
#include "views/comments/commentsgrid.h"
#include "views/comments/commentsviewdoc.h"
#include "views/viewbase/trevoviewbase.h"

namespace comments {
// Control ids of the view's children.
inline constexpr int kDeleteId = 101;
inline constexpr int kGoToId = 102;
inline constexpr int kShowTimesId = 103;
inline constexpr int kFilterId = 104;
inline constexpr int kFilterLabelId = 105;
inline constexpr int kChannelsLabelId = 107;
inline constexpr int kShowDatesId = 108;
inline constexpr DWORD kFilterStyle = 0x56000000;
// The least size of the view's window.
inline constexpr int kMinWidth = 400;
inline constexpr int kMinHeight = 200;
// The channel choice shared by every comments view of the process: every channel at first.
ZEL::Bitset &SharedChannels();
}  // namespace comments

class CommentsView : public TrevoViewBase {
 public:
  CommentsView(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView, IDocument *document,
               owl::TModule *module = nullptr);
  ~CommentsView() override;

  // The view's name before it has a window: string 18556, "Comments".
  static ZEL::String DefaultTitle();
  ZEL::String GetCopyCommandText() override;
  ZEL::String GetPrintCommandText() override;
  // A printer and at least one row.
  bool CanPrint() override;

  LPCWSTR GetClassName() override { return u"ZEL:TrevoCommentsView"; }
  void GetWindowClass(WNDCLASSW &wndClass) override;
  void SetupWindow() override;
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;

  CommentsViewGrid &Grid() { return *m_grid; }
  ZELControls::ChannelPicker &Picker() { return *m_picker; }
  StringEdit &FilterEdit() { return *m_filter; }
  owl::TCheckBox &ShowTimesBox() { return *m_showTimes; }
  owl::TCheckBox &ShowDatesBox() { return *m_showDates; }
  owl::TButton &GoToButton() { return *m_goTo; }
  owl::TButton &DeleteButton() { return *m_delete; }
  int TimeColumnWidth() const { return m_timeColumnWidth; }
  int DateColumnWidth() const { return m_dateColumnWidth; }
  // The filter the table applies: the document's, kept here as well.
  const std::u16string &FilterText() const { return m_filterText; }
  // The display settings' time format.
  DWORD TimeFormat() const;
  bool ShowsTimes() const;
  bool ShowsDates() const;

  // The printout of the listed channels over the whole data, with the view's name as title.
  std::unique_ptr<CommentsViewPrintout> MakePrintout();
  // Runs a printout for Print and Print Preview; the default prints through the OWL printer
  // with its dialog and previews nothing.
  std::function<void(CommentsViewPrintout &printout, bool preview)> printHook;

  // What the table sends through the view.
  void SendShowComment(LONG number);
  void SendDeleteComments();
  void SendSetCommentText(LONG number, const std::u16string &text);

  // Control notifications.
  void OnShowTimesClicked();
  void OnShowDatesClicked();
  void OnDeleteClicked() { SendDeleteComments(); }
  void OnGoToClicked();
  void OnFilterChanged();
  void OnChannelsChanged();
  // The picker's choice into the shared set and the table's set; one rebuild.
  void ApplyChannelChoice();
  // The channel count and titles again from the document; the choice stays.
  void RefreshChannelPicker();

  // Messages and document events (0: taken).
  int OnDeleteComments();
  int OnSetCommentText(DWORD number, ZEL::String text);
  int OnSelectComment(DWORD number);
  int OnShowTimes(bool show);
  int OnShowDates(bool show);
  int OnSetFilterText(ZEL::String text);
  int OnCopy();
  int OnPrint();
  int OnSelectAll();
  LONG OnRebuild();
  LONG OnDateFormatChanged();
  LONG OnChannelCountChanged();
  LONG OnCommentsAdded(ISubject *subject, void *args);
  LONG OnCommentsRemoved(ISubject *subject, void *args);
  LONG OnCommentsChanged(ISubject *subject, void *args);
  LONG OnSizing(ISubject *subject, void *args);
  HRESULT CeUndo(IVEKCommandEnabler *enabler);
  HRESULT CeRedo(IVEKCommandEnabler *enabler);
  HRESULT CePrintComments(IVEKCommandEnabler *enabler);
  HRESULT CeSelectAll(IVEKCommandEnabler *enabler);
  HRESULT OnPrintPreview();

 private:
  // The document's own store; null when the document keeps none.
  CommentsViewDocument *ViewDocument() const;
  void SendBool(DWORD id, bool value);
  void RunPrintout(bool preview);
  // Shows or hides a column, keeping the width it had when it is hidden.
  void ShowColumn(int column, int &width, owl::TCheckBox &box, bool show);
  owl::TResult OnViewNotification(owl::TParam1 p1, owl::TParam2 p2);
  HRESULT UndoRedoEnable(IVEKCommandEnabler *enabler, bool redo);

  int m_channelCount = 0;
  CommentsViewGrid *m_grid;  // children, deleted with the view
  ZELControls::ChannelPicker *m_picker;
  owl::TButton *m_goTo;
  owl::TButton *m_delete;
  owl::TCheckBox *m_showTimes;
  StringEdit *m_filter;
  owl::TStatic *m_filterLabel;
  owl::TStatic *m_channelsLabel;
  owl::TCheckBox *m_showDates;
  HFONT m_font = nullptr;
  int m_dateColumnWidth = 0;
  int m_timeColumnWidth = 0;
  int m_filterEchoGuard = 0;
  std::u16string m_filterText;

  VEK_DECLARE_EVENT_TABLE();
  DECLARE_RESPONSE_TABLE(CommentsView);
};
