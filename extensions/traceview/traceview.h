// The trace view: every channel of a document's recording in a band of its own with its
// amplitude scale and graticule, the comments at their positions, the document's selection
// and marker and a time scale, over one horizontal scroll through all records (laid end to
// end) and a zoom in time from one sample per pixel to all of it. The view class (class id
// Framework+2) is registered by the library's entry points; the program reaches it only
// through the view-class, client-window and display faces.
//
// Keys: Left and Right scroll a tenth of the window, Page Up and Page Down a window, Home
// and End to the ends; Up or + zooms in by 2, Down or - out by 2. The wheel scrolls, with
// Ctrl it zooms about the pointer. A drag on a channel's amplitude scale shifts its range
// (between ticks) or stretches the end nearer the pointer (near a tick), keeping the value
// first under the pointer under it. A drag over the traces selects its time span in the
// channels whose bands it covers through a selection message; the view shows the selection when the
// document's selection-changed event comes back.
//
// Threads: GUI thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/settings/displayinterfaces.h"
#include "extensions/traceview/columns.h"
#include "extensions/traceview/documentmarks.h"
#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/summaries.h"
#include "extensions/traceview/tracerender.h"
#include "framework/messaging/eventtable.h"
#include "framework/views/views.h"
#include "platform/owl/gdi/dc.h"
#include "trevodoccore/autotrevodoc.h"

struct IRecordData;
struct IScale;
struct ITrevoTimeScale;
struct IViewPosInformation;

namespace TraceView {

// What one redraw shows: the samples per pixel (num / den, at least 1) and the sample at
// pixel 0.
struct ViewSpan {
  int64_t first = 0;
  int64_t num = 1;
  int64_t den = 1;
};

// The span after a zoom by factor (2 in, 0.5 out) that keeps the sample under pixel x
// where it is, clamped to one sample per pixel and to the whole of length samples in width.
ViewSpan Zoom(const ViewSpan &span, double factor, int x, int width, int64_t length);
// The whole record in width pixels, from its start.
ViewSpan Whole(int width, int64_t length);
// The span with its first sample kept inside the record.
ViewSpan Clamp(const ViewSpan &span, int width, int64_t length);
// The span with sample at pixel x (kept inside the record).
ViewSpan Centre(const ViewSpan &span, int64_t sample, int x, int width, int64_t length);

// Where things lie in the window: the amplitude scales in a column at the left, the time
// scale in a strip at the bottom, the traces between, one band of rows per channel.
struct TraceGeometry {
  static constexpr int kScaleColumn = 64;
  static constexpr int kTimeStrip = 26;
  // A band of room for it keeps a strip of this height at its top for the channel's title
  // and readout, so that no trace runs through them.
  static constexpr int kTitleStrip = 14;

  // The layout of a client area of width by height for channels.
  static TraceGeometry Make(int width, int height, int channels);
  // The channel whose band holds row y (-1 for none).
  int ChannelAt(int y) const;

  RECT client{};
  RECT traces{};  // every band lies in it
  RECT time{};    // the time scale's strip
  struct Rows {
    int top;
    int bottom;  // inclusive
  };
  std::vector<Rows> bands;  // per channel; bottom < top when the band has no room
  std::vector<int> titles;  // per channel: the top row of its title strip, -1 for none
};

// How pixels and samples of the axis meet for a span: the pixel grid of its columns, which
// at coarse zooms steps whole cells.
struct SpanMap {
  explicit SpanMap(const ViewSpan &span);
  // The first sample of pixel p (relative to the traces' left edge).
  int64_t SampleAt(int64_t p) const { return grid.First(p); }
  // The pixel holding sample.
  int64_t PixelOf(int64_t sample) const;
  PixelGrid grid;
};

// The channels of a recording, all its records laid out end to end, and their column
// caches.
class TraceModel {
 public:
  // data: the record data (null: no channels); width: the widest window the caches serve.
  // key: the recording file data holds as it stands there (its summaries are kept), or null.
  TraceModel(IRecordData *data, int width, const SummaryKey *key = nullptr);
  int Channels() const { return int(m_channels.size()); }
  int64_t Length() const { return m_layout.Total(); }
  const RecordLayout &Layout() const { return m_layout; }
  bool IsShort(int channel) const { return bool(m_channels[size_t(channel)].shortCache); }

  // What a channel's band shows: valueTop at its top row, valueBottom at its bottom row. A
  // fitted band takes the extent of the columns drawn (float channels fit by default).
  struct BandRange {
    double top;
    double bottom;
    bool fit;
  };
  BandRange Range(int channel) const { return m_channels[size_t(channel)].range; }
  void SetRange(int channel, const BandRange &range) { m_channels[size_t(channel)].range = range; }

  // Draws every channel's trace into its rows of the columns [x0, x0 + width) of surface, in
  // its colour of colours (0xAARRGGBB; navy past the end); fitted bands take the values drawn
  // (see Fitted).
  // widths: each channel's pen in pixels (1 past the end).
  void Draw(const Surface &surface, int x0, int width, const std::vector<TraceGeometry::Rows> &rows,
            const ViewSpan &span, const std::vector<uint32_t> &colours = {},
            const std::vector<int> &widths = {});
  // A channel's trace for pixels [0, width) of span as lines in its rows, pixel p at
  // x0 + p * step / steps, from exact columns (see ColumnsOf); a fitted band takes the values
  // drawn, as at Draw.
  std::vector<std::vector<POINT>> Polylines(int channel, const ViewSpan &span, int width, int x0,
                                            int step, int steps, const TraceGeometry::Rows &rows);
  // The values a fitted channel's band showed at the last draw.
  BandRange Fitted(int channel) const { return m_channels[size_t(channel)].fitted; }
  // The columns of a channel that Draw shows for pixels [0, width) of span, once every
  // summary they need is made.
  std::vector<Column<double>> ColumnsOf(int channel, const ViewSpan &span, int width);
  // The column of pixel x that Draw shows, when it is exact without waiting for the summaries'
  // workers (the few blocks one column lacks are summarised here); false when it is empty or
  // not yet exact.
  bool ColumnAt(int channel, const ViewSpan &span, int width, int x, Column<double> *out);
  // Whether the last Draw showed every column exactly; where not, its summaries are being
  // made, and Generation changes as they come.
  bool Complete() const { return m_complete; }
  uint64_t Generation() const { return m_summaries ? m_summaries->Generation() : 0; }
  bool Wanting() const { return m_summaries && m_summaries->Wanting(); }
  // The summaries shared with the other views of the data (null without data).
  DocumentSummaries *Summaries() const { return m_summaries.get(); }

 private:
  // The columns' bounds on the stored axis for pixels [0, width) of span.
  void Bounds(const ViewSpan &span, int width);
  // A channel's columns for the bounds: summaries at stepped zooms, the cache's samples else.
  template <class T>
  bool ColumnsFor(int channel, ColumnCache<T> &cache, int width, Column<T> *out, int from = 0);

  struct Channel {
    std::unique_ptr<ChannelSource<int16_t>> shorts;
    std::unique_ptr<ColumnCache<int16_t>> shortCache;
    std::unique_ptr<ChannelSource<float>> floats;
    std::unique_ptr<ColumnCache<float>> floatCache;
    BandRange range{32767, -32768, false};
    BandRange fitted{32767, -32768, false};
  };
  RecordLayout m_layout;
  std::vector<Channel> m_channels;
  std::vector<Column<int16_t>> m_shortColumns;
  std::vector<Column<float>> m_floatColumns;
  std::vector<Run> m_runs;
  std::vector<char> m_exact;  // per channel: whether its last columns were exact
  std::vector<int64_t> m_bounds;
  bool m_stepped = false;
  bool m_complete = true;
  std::shared_ptr<DocumentSummaries> m_summaries;
};

class TraceViewWindow : public owl::TWindow, public VEKCppEventHandler {
 public:
  TraceViewWindow(owl::TWindow *parent, IViewClass *viewClass, IDocView *view, IDocument *document,
                  owl::TModule *module);
  ~TraceViewWindow() override;
  static ZEL::String DefaultTitle();

  // Shows the document data's recording, selection, marker and comments (what the
  // constructor does with the document's automation face).
  void SetDocumentData(IAutoTrevoDoc *doc);
  // Shows data in place of what the document gave, from its whole length.
  void SetData(IRecordData *data);
  const ViewSpan &Span() const { return m_span; }
  void SetSpan(const ViewSpan &span);
  TraceModel *Model() { return m_model.get(); }
  const TraceGeometry &Geometry() const { return m_geometry; }
  // The time scale (null without the scale class): seconds from the start of the data, or
  // of the record; for times of day, seconds since midnight (its labels are then the clock
  // axis's, the ticks the graticule's).
  IScale *TimeScale() const { return m_timeScale; }
  // The clock axis that draws times of day (null until they are first shown, or without the
  // program's time-scale drawing class).
  ITrevoTimeScale *ClockAxis() const { return m_clockAxis; }
  // The rows of a channel's amplitude ticks at the last paint.
  const std::vector<int> &ScaleTicks(int channel) const { return m_gridRows[size_t(channel)]; }
  // The values at the ends of a channel's amplitude scale at the last paint (top, bottom);
  // false when it showed none.
  bool ScaleRange(int channel, double out[2]) const;
  // The data position under the traces' pixel x (kNoPosition without data).
  ULONGLONG PositionAtPixel(int x) const;
  // The traces' pixel of a data position (-1 for none; may lie outside the window).
  int64_t PixelOfPosition(ULONGLONG position) const;
  // Scrolls so that position stands at the traces' pixel x, keeping the zoom.
  void ScrollTo(ULONGLONG position, int x);
  // Scrolls to the comment numbered number; false when there is none.
  bool ShowComment(DWORD number);

  // The display face (IDataDisplay) for the view's QueryInterface.
  HRESULT QueryViewInterface(REFIID iid, void **out);

  void SetupWindow() override;
  // On a printer or a metafile the drawing is made of fills, lines, polylines and text (see
  // PaintLines); on the screen of pixels.
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  bool EvEraseBkgnd(HDC) override { return true; }
  void EvSize(uint sizeType, const owl::TSize &size) override;
  void EvTimer(uint timerId) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  void EvMouseWheel(uint modKeys, int zDelta, const owl::TPoint &p) override;
  void EvHScroll(uint scrollCode, uint thumbPos, HWND control) override;
  void EvLButtonDown(uint modKeys, const owl::TPoint &point) override;
  void EvMouseMove(uint modKeys, const owl::TPoint &point) override;
  void EvLButtonUp(uint modKeys, const owl::TPoint &point) override;
  void EvMouseLeave() override;
  // A channel's menu, over its title, its scale or its trace: Auto Scale Channel and Units
  // Conversion, each a message to the document for that channel.
  void EvRButtonUp(uint modKeys, const owl::TPoint &point) override;
  // The menu's items, and what shows it (a test sets its own; 0: nothing chosen).
  static constexpr UINT kAutoScaleChannelItem = 15801;
  static constexpr UINT kUnitsConversionItem = 15820;
  std::function<UINT(HMENU menu, POINT screen)> showMenu;
  // Over the traces, the waveform cursor of the display settings.
  bool EvSetCursor(HWND window, uint hitTest, owl::TMsgId mouseMsg) override;
  // The cursor of a waveform cursor style (the cross for styles it does not know).
  static HCURSOR CursorOfStyle(DWORD style);

  // What the readouts show: the time and the channel's value under the cursor (empty when
  // the cursor is off the traces), and the time span of a range selection (empty without).
  std::u16string CursorReadout() const;
  std::u16string SelectionReadout() const;
  // A channel's name as its band shows it: the name, and its units in brackets.
  std::u16string ChannelLabel(int channel) const;
  // A channel's title: the document's display settings' (where they give one), else the
  // recording's.
  std::u16string ChannelName(int channel) const;

  // What the document's display settings ask of the drawing, read at each paint; without
  // them, the view's own look.
  struct Look {
    uint32_t background = 0xFFFFFFFF;  // of the traces
    uint32_t grid = 0xFFB0B0B0;
    bool gridShown = true;
    DWORD gridStyle = 0;  // 0 dotted lines at the ticks, 1 dots where the ticks cross
    bool commentLines = true;
    bool commentLabels = true;
    // 1 from the start of the file, 2 from the start of the record, 3 time of day.
    DWORD timeFormat = 1;
    DWORD timeWord = 1;  // the whole time format (its universal-time and seconds bits)
    bool clockTimes() const { return timeFormat == 3; }
    // The waveform cursor over the traces: 0 cross, 1 target, 2 hollow target, 3 square.
    DWORD cursorStyle = 0;
    bool dark() const { return (background & 0x00FFFFFF) == 0; }
  };
  const Look &Shown() const { return m_look; }

  // Document events and messages; 0 when taken.
  LONG OnRepaint();
  LONG OnDataChanged();
  int OnShowComment(IMessage *message);
  int OnShowCommentAdvanced(DWORD number, bool bringToFront, bool scroll, bool animate);
  // Copy (0x80010008): the selection, or all of the data without one, to the clipboard.
  int OnCopy();
  // AutoScale (0x800C0050) of a channel (-1: every channel).
  int OnAutoScale(LONG channel);
  // GotoStart (0x800C002C) and GotoEnd (0x800C002D): the span moved to the record's start or
  // end, keeping the zoom.
  int OnGotoStart();
  int OnGotoEnd();
  // DynamicScale (0x800C0087): continuous fitting switched on for the channel (-1: every
  // channel), or, where it is on, off with the band kept where it last stood.
  int OnDynamicScale(LONG channel);
  // Cut (0x80010007): the selection copied to the clipboard and cut out through the document.
  int OnCut();
  // SelectAll (0x8001000E): a selection of every channel over the whole recording, sent to
  // the document.
  int OnSelectAll();
  // ClearEx (0x80010024): the selected range cut out of the data through the document, the
  // pieces left keeping their time base, or with resetBlockTime each starting its own.
  int OnClearEx(LONG resetBlockTime);

  // Commands while the view is the document's active view. Undo and Redo take their text and
  // state from the document's undo history; Copy, Auto Scale, Continuous Auto Scale and Go to
  // Start / End need data; Add Comment asks the document for its Add Comment dialog at the
  // selection.
  HRESULT CeUndo(IVEKCommandEnabler *enabler);
  HRESULT CeRedo(IVEKCommandEnabler *enabler);
  HRESULT CeNeedsData(IVEKCommandEnabler *enabler);
  // Cut and Clear Selection need data and a selected range; Select All needs data.
  HRESULT CeClear(IVEKCommandEnabler *enabler);
  HRESULT CmAddComment();

  VEK_DECLARE_EVENT_TABLE();

 private:
  class DisplayFace;

  int Width() const;
  int TraceWidth() const;
  void Relayout();
  // The document's display settings; null without them.
  CComPtr<IChannelDisplaySettings2> DisplaySettings() const;
  // The channels with a band: the recording's, no more than the display settings' count.
  int ShownChannels() const;
  // The bands' trace colours from the display settings (none without them).
  std::vector<uint32_t> TraceColours() const;
  // Each channel's line width in pixels, from its display style (1 to 8).
  std::vector<int> TraceWidths() const;
  // The look the display settings give now.
  Look ReadLook() const;
  void UpdateScrollBar();
  void Redraw();
  // The scales' geometry for the current layout and ranges; the ticks of the graticule.
  void PlaceScales();
  // The time scale's geometry and the graticule's columns (its ticks) alone.
  void PlaceTimeScale();
  void DrawBackground(const Surface &surface);
  void DrawMarks(const Surface &surface);
  // The amplitude scales into the panel left of the traces, drawn again only when one of
  // them shows another range or lies elsewhere; false when they could not be (no section
  // for them), to be drawn on the window then.
  bool DrawScales(const Surface &surface, HDC dc);
  void DrawScalesOn(HDC dc);
  // What a paint shows, drawn on a printer or a metafile as fills, lines and text, the traces
  // as polylines through columns as fine as the device's pixels under the client's.
  void PaintLines(HDC dc);
  void LineRows(LONG channel, int *top, int *bottom) const;
  // The selection's and the marks' shapes of PaintLines.
  void DrawBackgroundLines(HDC dc);
  void DrawMarkLines(HDC dc);
  void DrawTexts(HDC dc);
  // The program's time-scale drawing object over a view position of the recording, made on
  // first use; false when the program offers none.
  bool MakeClockAxis();
  // The times of day under the traces, one record at a time.
  void DrawClockAxis(HDC dc);
  int64_t SampleAtClient(int x) const;
  // The seconds of a sample from the start of the data, and the decimals its record's
  // sample interval shows.
  double SecondsOf(int64_t sample, int *decimals) const;
  // How a channel's stored values read in its units, user units where a conversion is on:
  // shown = (stored + out[1]) * out[0].
  void Scaling(int channel, double out[2]) const;
  // The value of channel at the traces' pixel x in the channel's units; false for none.
  bool ValueAt(int channel, int x, double *low, double *high) const;
  // The channel of the band nearest the client row y.
  int ChannelAtClient(int y) const;
  // A press on a channel's amplitude scale starts dragging its range; false elsewhere.
  bool StartScaleDrag(const owl::TPoint &point);
  void DragScaleTo(int y);
  HRESULT UndoRedoEnable(IVEKCommandEnabler *enabler, bool redo);
  bool HasData() const { return m_model && m_model->Channels() > 0 && m_model->Length() > 0; }

  IDocView *m_view;  // not counted: the view owns this window
  CComPtr<IAutoTrevoDoc> m_doc;
  CComPtr<IRecordData> m_data;
  std::unique_ptr<DocumentMarks> m_marks;
  std::unique_ptr<TraceModel> m_model;
  TraceGeometry m_geometry;
  ViewSpan m_span;
  bool m_whole = true;  // showing the whole record since the data came
  bool m_dataChanged = false;  // the data is no longer as its file holds it
  uint64_t m_shownGeneration = 0;  // the summaries' generation at the last paint
  std::chrono::steady_clock::time_point m_shownAt;  // of the last paint
  bool m_refining = false;         // a timer looks for more summaries
  std::vector<uint32_t> m_pixels;
  std::vector<CComPtr<IScale>> m_scales;  // per channel; empty without the scale class
  // The amplitude scales as last drawn (a top-down 32-bit section of the panel's width),
  // with what they showed (as m_scalesPlaced; a new size starts with none).
  struct ScalePanel {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    uint32_t *bits = nullptr;
    int width = 0, height = 0;
    std::vector<double> shown;
    ~ScalePanel() { Free(); }
    void Free();
  };
  ScalePanel m_scalePanel;
  std::vector<double> m_scalesPlaced;  // by PlaceScales: each scale's rectangle and range
  CComPtr<IScale> m_timeScale;
  CComPtr<IViewPosInformation> m_clockPosition;  // the clock axis's records and zoom
  CComPtr<ITrevoTimeScale> m_clockAxis;
  std::vector<std::vector<int>> m_gridRows;  // per channel, rows of its amplitude ticks
  std::vector<int> m_gridColumns;            // columns of the time ticks
  std::vector<CommentMark> m_comments;       // of the last paint
  std::vector<std::u16string> m_names;       // per channel: the recording's titles
  Look m_look;                               // of the last paint
  std::vector<std::u16string> m_units;       // per channel: the units of its first record
  // per channel: the readout's unit, with its prefix, and the factor from the value to it
  std::vector<std::u16string> m_readoutUnits;
  std::vector<double> m_readoutFactors;
  std::optional<POINT> m_cursor;             // the mouse over the window, client coordinates
  bool m_dragging = false;
  int64_t m_dragAnchor = 0;
  int64_t m_dragEnd = 0;
  int m_dragChannel = 0;  // the bands the drag covers, from its start
  int m_dragChannelEnd = 0;
  struct ScaleDrag {
    enum Zone { kShift, kTopEnd, kBottomEnd, kEitherEnd };
    int channel = 0;
    Zone zone = kShift;
    int start = 0;               // the row in the band where it began
    double top = 0, bottom = 0;  // the band's values then
  };
  std::optional<ScaleDrag> m_scaleDrag;
  std::unique_ptr<DisplayFace> m_display;
};

// The view class, and the class id it registers under.
DWORD TraceViewClassId();
IViewClass *TraceViewClass();

}  // namespace TraceView
