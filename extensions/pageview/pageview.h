// The page view: the pages of a document's page data (each page a record of it), one at a
// time, every channel in a band of its own. Page data that makes a page-mode pixel map is
// drawn through it: the current trace on top of its neighbours, the traces kept and the
// current page's average, all lined up at their trigger. Other data is drawn page by page
// with the neighbouring pages and the average of all pages. The view class has the base id
// of its id space; the library's entry points register it.
//
// The page data's events reach the pixel map through a sink the view adds to the data.
//
// Keys: Right or Page Down the next page, Left or Page Up the previous one, Home and End the
// first and last; with the pixel map Down steps into the current page's sweeps (its average
// shown over them), Up back to the page, Insert keeps the traces shown and Delete lets them
// go.
//
// Threads: GUI thread.
#pragma once

#include <vector>

#include "data/blocks/recordpixmap.h"
#include "data/pages/tracefaces.h"
#include "extensions/traceview/tracerender.h"
#include "framework/messaging/eventtable.h"
#include "framework/views/views.h"
#include "platform/owl/gdi/dc.h"

struct IRecordData;

namespace PageView {

// The average of pages, sample by sample; gaps (non-finite samples, or pages that end
// sooner) are left out, and a sample no page has is a gap.
class PageAverage {
 public:
  void Add(const float *samples, size_t count);
  std::vector<float> Result() const;

 private:
  std::vector<double> m_sum;
  std::vector<int32_t> m_count;
};

// What the page view draws: the pages of data and their averages per channel.
class PageModel {
 public:
  // neighbours: pages shown on each side of the current one.
  PageModel(IRecordData *data, int neighbours = 2);
  int Pages() const { return m_pages; }
  int Channels() const { return m_channels; }
  const std::vector<float> &Average(int channel) const { return m_averages[size_t(channel)]; }
  // The page's samples of a channel, as floats.
  std::vector<float> Samples(int page, int channel) const;
  // Draws page current with its neighbours and the averages into surface.
  void Draw(const TraceView::Surface &surface, int current) const;

  static constexpr uint32_t kCurrentColour = 0xFF000080;
  static constexpr uint32_t kNeighbourColour = 0xFFA0A0A0;
  static constexpr uint32_t kAverageColour = 0xFFC00000;

 private:
  CComPtr<IRecordData> m_data;
  int m_neighbours;
  int m_pages = 0;
  int m_channels = 0;
  std::vector<std::vector<float>> m_averages;
};

// The traces of page data's page-mode pixel map: which are shown, and their drawing. The
// axis spans the surface's width from the largest extent before the trigger to the largest
// after it.
class TraceModel {
 public:
  // pageData: the page data's records (held counted); window: traces in the neighbour window.
  explicit TraceModel(IRecordData *pageData, int window = 5);
  // Hands a page event of the page data (its code and argument) to the pixel map.
  HRESULT OnPageEvent(DWORD code, LONG_PTR value);
  // Whether the data made a page-mode pixel map.
  bool Valid() const { return m_traces && m_map && m_records; }
  IZELSetVimbeTraces *Traces() const { return m_traces; }
  IZELVimbeDataPixMap *Map() const { return m_map; }
  // The page of the current trace, -1 for none.
  int CurrentPage() const;
  int Channels() const;
  // Draws every shown trace, the current last, each channel in a band of its own.
  void Draw(const TraceView::Surface &surface) const;
  // The colour of a trace of the walk (its draw flags and stored flags).
  static uint32_t ColourOf(DWORD drawFlags, DWORD traceFlags);

  static constexpr uint32_t kKeptColour = 0xFF008000;

 private:
  CComPtr<IRecordDataPixMap> m_pixMap;
  CComPtr<IZELSetVimbeTraces> m_traces;
  CComPtr<IZELVimbeDataPixMap> m_map;
  CComPtr<IRecordData> m_records;
};

class PageViewWindow : public owl::TWindow, public VEKCppEventHandler {
 public:
  PageViewWindow(owl::TWindow *parent, IViewClass *viewClass, IDocView *view, IDocument *document,
                 owl::TModule *module);
  ~PageViewWindow() override;
  static ZEL::String DefaultTitle();

  // Shows data's pages in place of what the document gave, from the first.
  void SetData(IRecordData *data);
  int CurrentPage() const;
  void SetCurrentPage(int page);
  // The model of data without a page-mode pixel map (null otherwise).
  PageModel *Model() { return m_model.get(); }
  // The pixel map's traces (null when the data makes no pixel map).
  TraceModel *Traces() { return m_traces.get(); }

  void SetupWindow() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  bool EvEraseBkgnd(HDC) override { return true; }
  void EvKeyDown(uint key, uint repeatCount, uint flags) override;

  // A page event of the data shown: passed to the pixel map, then redrawn.
  void OnPageEvent(DWORD code, LONG_PTR value);
  // The sink the window listens to its data with (null while it listens to nothing).
  IUnknown *Sink() const;

  VEK_DECLARE_EVENT_TABLE();

 private:
  class EventSink;
  // Takes the page events of data (null: none).
  void Listen(IRecordData *data);

  CComPtr<IRecordData> m_data;
  CComPtr<IRecordData> m_listened;
  CComPtr<EventSink> m_sink;
  std::unique_ptr<PageModel> m_model;
  std::unique_ptr<TraceModel> m_traces;
  int m_current = 0;
  std::vector<uint32_t> m_pixels;
};

DWORD PageViewClassId();
IViewClass *PageViewClass();

}  // namespace PageView
