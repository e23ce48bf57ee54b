// The zoom view's window: the view base over the zoom view's controller. It measures the
// scale font, feeds the controller sizes, mouse and key input and the document's events,
// paints through it, and reaches the document (selection, record data, channels, marker,
// times) through the document data's automation face.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "controls/ui/bitmapcursor.h"
#include "trevodoccore/executor.h"
#include "views/viewbase/trevoviewbase.h"
#include "zoomview/channelbuttons.h"
#include "zoomview/markerhomewindow.h"
#include "zoomview/zoomcontroller.h"
#include "zoomview/zoomdragscale.h"
#include "zoomview/zoomtoolbar.h"

class TrevoZoomView : public TrevoViewBase,
                      public ZoomView::MarkerTargetWnd,
                      private ZoomView::ZoomViewHost,
                      private ZoomView::ZoomScaleHooks {
 public:
  // The height the channel-button row takes under the time scale.
  static constexpr int kButtonRowHeight = 20;

  TrevoZoomView(owl::TWindow *parent, IViewClass *viewClass, IDocView *docView, IDocument *document,
                owl::TModule *module = nullptr);
  ~TrevoZoomView() override;

  // The view's name before it has a window: string 20201, "Zoom View".
  static ZEL::String DefaultTitle();
  ZEL::String GetCopyCommandText() override;
  ZEL::String GetPrintCommandText() override;
  bool CanCopy() override { return m_controller->Panes().PaneCount() > 0; }
  // A printer and a selection range.
  bool CanPrint() override;
  // The Auto Scale command: enabled for a selection range.
  HRESULT CeAutoScale(IVEKCommandEnabler *enabler);
  // "AutoScale": the document scales the channel (-1 all).
  int OnAutoScale(LONG channel);

  LPCWSTR GetClassName() override { return u"ZEL:TrevoZoomView"; }
  void GetWindowClass(WNDCLASSW &wndClass) override;
  void SetupWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override;
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;
  void EvMouseMove(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) override;
  void EvRButtonUp(owl::uint modKeys, const owl::TPoint &p) override;
  void EvKeyUp(owl::uint key, owl::uint repeatCount, owl::uint flags) override;
  bool EvEraseBkgnd(HDC) override { return false; }
  // Colour changes need nothing: every paint reads the system colours.
  void EvSysColorChange() override {}
  // Static children are drawn on the button face.
  HBRUSH EvCtlColor(HDC dc, HWND child, owl::uint ctlType) override;
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint &p) override;
  // In the client area: the cross over the data (off the marker), else the arrow.
  bool EvSetCursor(HWND window, owl::uint hitTest, owl::TMsgId mouseMsg) override;

  // MarkerTargetWnd: the controller's.
  bool CanDropAt(POINT point) override { return m_controller->CanDropAt(point); }
  bool DropPositionAt(POINT point, DataSpaceId &space, ULONGLONG &position,
                      LONG &channel) override {
    return m_controller->DropPositionAt(point, space, position, channel);
  }
  bool PositionInRange(LONG channel, ULONGLONG position) override {
    return m_controller->PositionInRange(channel, position);
  }
  POINT PointOfPosition(LONG channel, ULONGLONG position) override {
    return m_controller->PointOfPosition(channel, position);
  }
  ZoomView::MarkerHomeWindow *Home() { return m_home; }
  ZoomView::ChannelButtons *Buttons() { return m_buttons; }
  ZoomView::ZoomToolbar *Toolbar() { return m_toolbar; }
  // A channel's drag scale; null when the channel has none.
  ZoomView::ZoomViewDragScale *DragScaleOf(LONG channel) const;
  // Shows a context menu at a screen point and answers the command chosen (0 for none); the
  // default tracks it as a popup.
  std::function<UINT(HMENU menu, POINT screen)> showMenu;
  // The comment edit dialog over a comment's text: true on OK with the new text. A new view
  // takes the process-wide editor (SetDefaultCommentEditor), run on its own window; without
  // one it answers cancel.
  std::function<bool(std::u16string &text)> editComment;
  // The editor new views take: the parent window and the text to edit; true on OK with the
  // new text. The program's start-up installs the comment edit dialog; null removes it.
  using CommentEditor = std::function<bool(HWND parent, std::u16string &text)>;
  static void SetDefaultCommentEditor(CommentEditor editor);
  // Where the marker's tip is drawn in the panes; false when it is not drawn.
  bool MarkerTip(POINT &tip);
  // Draws the tracking cursor where the controller puts it (erasing it where it was first),
  // clipped to the active channel's pane; hide: only erase it.
  void MoveTrackingCursor(bool hide);
  // The controller's readouts into the toolbar.
  void ShowReadouts();
  // The buttons again for the channels shown, placed under the home window's right.
  void RebuildButtons();
  // Inverts the band's rectangles (drawing them, or taking them away).
  void InvertBand(const std::vector<RECT> &rects);

  // The framework's messages and the document's events (0: taken).
  int OnPrint();
  int OnCopy();
  int OnDisplayMode(DWORD mode);
  int OnSetCursorChannel(DWORD channel);
  // "SetCursorStyle": the tracking cursor hidden, its shape style + 1.
  int OnSetCursorStyle(DWORD style);
  bool IdleAction(long idleCount) override;
  // Where the tracking cursor is drawn; false when it is not.
  bool TrackingCursor(POINT &at) const;
  LONG OnSelectionChanged();
  LONG OnDataReset();
  LONG OnMarkerChanged();
  // The display settings of the document or of a channel changed: the panes take them.
  LONG OnDisplayChanged();
  // A channel's name changed: the value label again.
  LONG OnChannelNameChanged();
  LONG OnRestoreSettings();
  // Comments added, removed or changed (a count and a list) and a comment moved.
  LONG OnCommentList(ISubject *subject, void *args);
  LONG OnCommentMoved(ISubject *subject, void *args);
  // A channel's settings changed (args: the channel as a DWORD): its scale turns to the
  // orientation of the channel's displayed range.
  LONG OnSettingsChanged(ISubject *subject, void *args);

  ZoomView::ZoomViewController &Controller() { return *m_controller; }

 private:
  // ZoomViewHost
  IAutoTrevoSelection *CurrentSelection() override;
  IRecordData *RecordDataOf(const DataSpaceId &space) override;
  LONG ChannelCount() override;
  void Send(DWORD id, DWORD flags, const std::vector<LONG> &arguments) override;
  void SendSelection(IAutoTrevoSelection *selection) override;
  bool CanGoBack() override;
  bool CanGoForward() override;
  TMarkerInfo Marker() override;
  bool StoredDisplayMode(DWORD &mode) override;
  void Invalidate(const RECT *rect) override;
  std::u16string ChannelName(LONG channel) override;
  std::u16string ViewTitle() override;
  bool FormatMarkerTime(ULONGLONG position, std::u16string &text) override;
  void SetMarker(LONG channel, ULONGLONG position, const DataSpaceId &space) override;
  void RemoveScales() override;
  void MakeScale(LONG channel, const UnitConvHandle &units, const std::u16string &name, double top,
                 double bottom) override;
  void SetScaleBand(LONG channel, double top, double bottom) override;
  void PlaceScale(LONG channel, const ZoomView::ScalePlace &place) override;
  void DeleteComment(ITrevoComment *comment) override;
  void MoveComment(DWORD flags, ITrevoComment *comment, ULONGLONG position) override;
  void InvertDragLine(int index, LONG x) override;
  bool ShowCommentPopup(ITrevoComment *comment, const CommentDrawRequest &request,
                        ULONGLONG position) override;
  void EndCommentPopup() override;
  void FlashComment(ITrevoComment *comment, const CommentDrawRequest &request,
                    DWORD milliseconds) override;
  void SetCommentText(ITrevoComment *comment, const std::u16string &text) override;
  bool EditCommentText(std::u16string &text) override { return editComment && editComment(text); }
  // An action run through the document's undo history; nothing without one.
  void RunAction(IAction *action);

  // ZoomScaleHooks
  void ScaleMappingChanged(LONG channel, double factor, double origin, int height) override;
  void ScaleBandSet(LONG channel, double top, double bottom) override;
  void ScaleDragStarted() override;
  void ScaleAutoScale(LONG channel) override;

  CComPtr<IUnknown> m_displayFace;
  CComPtr<IRecordData> m_recordData;
  // The screen DC the controller measures and hit-tests on, for as long as the controller.
  TrevoDraw::MeasureDC m_screen{nullptr};
  std::unique_ptr<ZoomView::ZoomViewController> m_controller;
  ZoomView::MarkerHomeWindow *m_home = nullptr;   // a child window, deleted with the view
  ZoomView::ChannelButtons *m_buttons = nullptr;  // likewise
  ZoomView::ZoomToolbar *m_toolbar = nullptr;     // likewise
  std::vector<ZoomView::ZoomViewDragScale *> m_scales;  // by channel; child windows
  int m_scaleFontHeight = 12;
  int m_markWidth = 42;
  HMENU m_commentMenu = nullptr;  // resources 10004 and 10011
  HMENU m_paneMenu = nullptr;
  ZEL::MarkerDrawState m_markerState;
  std::vector<RECT> m_band;  // the rubber band as inverted on the screen
  BitmapCursor m_cursor{1, nullptr, 8, 8};
  bool m_cursorDrawn = false;
  RECT m_cursorClip{};
  bool m_capture = false;
  CComPtr<ICommentPopupWindow> m_commentPopup;  // the comment's, while the button is held

  VEK_DECLARE_EVENT_TABLE();
  DECLARE_RESPONSE_TABLE(TrevoZoomView);
};
