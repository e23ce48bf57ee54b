// The trace view: every channel of a document's recording in a band of its own, over one
// horizontal scroll through the whole record and a zoom in time from one sample per pixel to
// all of it. The view class (class id Framework+2) is registered by the library's entry
// points; the program reaches it only through the view-class and client-window faces.
//
// Keys: Left and Right scroll a tenth of the window, Page Up and Page Down a window, Home
// and End to the ends; Up or + zooms in by 2, Down or - out by 2. The wheel scrolls, with
// Ctrl it zooms about the pointer.
//
// Threads: GUI thread.
#pragma once

#include <memory>
#include <vector>

#include "extensions/traceview/columns.h"
#include "extensions/traceview/tracerender.h"
#include "framework/eventtable.h"
#include "framework/views.h"
#include "platform/owl/dc.h"

struct IRecordData;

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

// The channels of a record and their column caches.
class TraceModel {
 public:
  // data: the record data (null: no channels); record: the record shown.
  TraceModel(IRecordData *data, DWORD record, int width);
  int Channels() const { return int(m_channels.size()); }
  int64_t Length() const { return m_length; }
  // Draws every channel into its band of surface, over the full width.
  void Draw(const Surface &surface, const ViewSpan &span);

 private:
  struct Channel {
    std::unique_ptr<ChannelSource<int16_t>> shorts;
    std::unique_ptr<ColumnCache<int16_t>> shortCache;
    std::unique_ptr<ChannelSource<float>> floats;
    std::unique_ptr<ColumnCache<float>> floatCache;
    double top = 32767, bottom = -32768;
  };
  std::vector<Channel> m_channels;
  int64_t m_length = 0;
  std::vector<Column<int16_t>> m_shortColumns;
  std::vector<Column<float>> m_floatColumns;
  std::vector<Run> m_runs;
};

class TraceViewWindow : public owl::TWindow, public VEKCppEventHandler {
 public:
  TraceViewWindow(owl::TWindow *parent, IViewClass *viewClass, IDocView *view, IDocument *document,
                  owl::TModule *module);
  ~TraceViewWindow() override;
  static ZEL::String DefaultTitle();

  // Shows data (record 0) in place of what the document gave, from its whole length.
  void SetData(IRecordData *data);
  const ViewSpan &Span() const { return m_span; }
  void SetSpan(const ViewSpan &span);
  TraceModel *Model() { return m_model.get(); }

  void SetupWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  bool EvEraseBkgnd(HDC) override { return true; }
  void EvSize(uint sizeType, const owl::TSize &size) override;
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;
  void EvMouseWheel(uint modKeys, int zDelta, const owl::TPoint &p) override;
  void EvHScroll(uint scrollCode, uint thumbPos, HWND control) override;

  VEK_DECLARE_EVENT_TABLE();

 private:
  int Width() const;
  void UpdateScrollBar();

  CComPtr<IRecordData> m_data;
  std::unique_ptr<TraceModel> m_model;
  ViewSpan m_span;
  bool m_whole = true;  // showing the whole record since the data came
  std::vector<uint32_t> m_pixels;
};

// The view class, and the class id it registers under.
DWORD TraceViewClassId();
IViewClass *TraceViewClass();

}  // namespace TraceView
