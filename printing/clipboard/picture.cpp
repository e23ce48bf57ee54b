// The enhanced metafile renderer: the copied range drawn as one page.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "framework/classobject.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/error.h"
#include "platform/kernel/registry.h"
#include "printing/clipboard/renderers.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textwriter.h"
#include "utility/resstring.h"
#include "utility/zelstring.h"
#include "views/printout/defaultprinter.h"

namespace TrevoLib::ZELRenderer {

namespace {

// The frame's extent in the device's pixels: res × frame / (size in mm × 100); 0 when the
// device reports no size.
int FrameExtent(HDC dc, int resIndex, int sizeIndex, LONG frame) {
  const double res = GetDeviceCaps(dc, resIndex);
  const double size = GetDeviceCaps(dc, sizeIndex);
  if (!(size > 0) || !(res > 0)) return 0;
  const double extent = std::trunc(res * double(frame) / (size * 100.0));
  return extent >= 1 && extent <= 1e6 ? int(extent) : 0;
}

void LogFailure(const char *what) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", VEK::BootLogElapsedMs() / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(seconds);
  line += ZEL::String(u": TrevoDataAsMetafileRenderer::Render exception : ");
  line += ZEL::String::FromUtf8(what);
  VEK::BootLogLine(line);
}

// One channel's trace across a band: the span's samples spread over [left, right), a point
// per sample while they fit, else the lowest and highest of each column.
class TraceBand {
 public:
  TraceBand(int left, int right, double top, double height, ChannelsDisplayInfo::Range range,
            ULONGLONG samples)
      : m_left(left),
        m_columns(std::max(1, right - left)),
        m_top(top),
        m_height(height),
        m_range(range),
        m_samples(samples),
        m_perColumn(samples > ULONGLONG(m_columns)) {}

  void Add(HDC dc, float value) {
    const ULONGLONG index = m_index++;
    if (std::isnan(value)) {
      Flush(dc);
      Break(dc);
      return;
    }
    if (!m_perColumn) {
      const double x = m_samples > 1 ? double(index) * (m_columns - 1) / double(m_samples - 1) : 0;
      m_points.push_back({m_left + LONG(std::lround(x)), Y(value)});
      return;
    }
    const int column = int(index * ULONGLONG(m_columns) / m_samples);
    if (column != m_column) Flush(dc);
    m_column = column;
    if (!m_haveColumn) {
      m_low = m_high = value;
      m_haveColumn = true;
    } else {
      m_low = std::min(m_low, value);
      m_high = std::max(m_high, value);
    }
  }

  // Ticks without values: a gap in the trace.
  void Skip(HDC dc, ULONGLONG count) {
    Flush(dc);
    Break(dc);
    m_index += count;
  }

  void Finish(HDC dc) {
    Flush(dc);
    Break(dc);
  }

 private:
  LONG Y(double value) const {
    const double span = m_range[0] - m_range[1];
    double share = span != 0 && std::isfinite(span) ? (m_range[0] - value) / span : 0.5;
    share = std::clamp(std::isfinite(share) ? share : 0.5, 0.0, 1.0);
    return LONG(std::lround(m_top + share * m_height));
  }
  void Flush(HDC) {
    if (!m_haveColumn) return;
    const LONG x = m_left + m_column;
    m_points.push_back({x, Y(m_high)});
    if (m_low != m_high) m_points.push_back({x, Y(m_low)});
    m_haveColumn = false;
  }
  void Break(HDC dc) {
    if (m_points.size() == 1) m_points.push_back(m_points.front());
    if (!m_points.empty()) Polyline(dc, m_points.data(), int(m_points.size()));
    m_points.clear();
  }

  int m_left, m_columns;
  double m_top, m_height;
  ChannelsDisplayInfo::Range m_range;
  ULONGLONG m_samples, m_index = 0;
  bool m_perColumn;
  int m_column = 0;
  bool m_haveColumn = false;
  float m_low = 0, m_high = 0;
  std::vector<POINT> m_points;
};

HFONT MakeFont(int height) {
  return CreateFontW(-std::max(1, height), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, u"Arial");
}

}  // namespace

HENHMETAFILE TrevoDataAsMetafileRenderer::RenderHandle(SelectedData *owner) {
  const std::unique_ptr<owl::TDC> reference = CreateDefaultPrinterDC();
  HDC printer = reference ? reference->GetHDC() : nullptr;
  HDC dc = nullptr;
  HENHMETAFILE picture = nullptr;
  try {
    if (!printer) throw std::runtime_error("no reference device");
    const int height = FrameExtent(printer, VERTRES, VERTSIZE, kPictureFrame.bottom);
    const int width = FrameExtent(printer, HORZRES, HORZSIZE, kPictureFrame.right);
    if (width == 0 || height == 0) throw std::runtime_error("the reference device has no size");
    dc = CreateEnhMetaFileW(printer, nullptr, &kPictureFrame, nullptr);
    if (!dc) throw std::runtime_error("the metafile cannot be made");
    if (!DrawPicture(dc, RECT{0, 0, width, height}, owner)) {
      char text[48];
      std::snprintf(text, sizeof text, "HRESULT 0x%08X",
                    unsigned(HRESULT_FROM_WIN32(GetLastError())));
      throw std::runtime_error(text);
    }
    picture = CloseEnhMetaFile(dc);
    dc = nullptr;
  } catch (const std::exception &e) {
    LogFailure(e.what());
    if (dc) DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    picture = nullptr;
  }
  return picture;
}

bool TrevoDataAsMetafileRenderer::DrawPicture(HDC dc, const RECT &rect, SelectedData *owner) {
  IRecordData *data = owner ? owner->GetRecordData() : nullptr;
  ULONGLONG start = 0, end = 0;
  if (!dc || !data || !owner->GetSpan(&start, &end) || end < start) return false;
  const DWORD firstRecord = DWORD(start >> 32), lastRecord = DWORD(end >> 32);
  const DWORD records = Trevo::NumRecords(data);

  // The span's ticks, record by record.
  struct Piece {
    DWORD record;
    LONG from, to;
  };
  std::vector<Piece> pieces;
  ULONGLONG samples = 0;
  for (DWORD r = firstRecord; r <= lastRecord && r < records; ++r) {
    const LONG length = Trevo::RecordLength(data, r);
    const LONG from = r == firstRecord ? std::min(LONG(DWORD(start)), length) : 0;
    const LONG to = r == lastRecord ? std::min(LONG(DWORD(end)), length) : length;
    if (to > from) {
      pieces.push_back({r, from, to});
      samples += ULONGLONG(to - from);
    }
  }

  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  const int titleHeight = std::max(1, height / 12);
  const int labelWidth = width / 6;
  const int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, GetStockObject(BLACK_PEN));

  static const ZEL::String title = ZEL::GetResString(nullptr, kStringPictureTitle, true);
  HFONT titleFont = MakeFont(titleHeight * 2 / 3);
  HGDIOBJ oldFont = SelectObject(dc, titleFont);
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  TextOutW(dc, rect.left + width / 2, rect.top + titleHeight / 6, title.c_str(),
           int(title.length()));

  const ChannelsDisplayInfo &display = owner->DisplayInfo();
  const double bandsTop = rect.top + titleHeight;
  const double bandsHeight = height - titleHeight;
  double top = bandsTop;
  HFONT labelFont = MakeFont(std::max(1, titleHeight / 3));
  SelectObject(dc, labelFont);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  for (size_t c = 0; c < display.Count(); ++c) {
    if (!display.Shown(c)) continue;
    const double bandHeight = double(display.Height(c)) * bandsHeight;
    ZEL::String name;
    if (FAILED(data->QueryChannelTitle(Trevo::kAllKinds, DWORD(c), 0, &name))) name = ZEL::String();
    TextOutW(dc, rect.left + 2, LONG(std::lround(top + bandHeight / 2)) - titleHeight / 6,
             name.c_str(), int(name.length()));
    TraceBand band(rect.left + labelWidth, rect.right, top, bandHeight, display.RangeOf(c),
                   samples);
    for (const Piece &piece : pieces) {
      IEnumFloatEx *values = nullptr;
      const ULONGLONG from = ULONGLONG(piece.record) << 32 | DWORD(piece.from);
      LONG read = 0;
      if (SUCCEEDED(
              data->MakeFloatEnum(Trevo::kAllKinds, DWORD(c), from, piece.to, nullptr, &values)) &&
          values) {
        float chunk[1024];
        ULONG got = 0;
        while (read < piece.to - piece.from &&
               SUCCEEDED(values->Next(ULONG(std::size(chunk)), chunk, &got)) && got > 0) {
          for (ULONG i = 0; i < got && read < piece.to - piece.from; ++i, ++read)
            band.Add(dc, chunk[i]);
        }
        values->Release();
      }
      // A channel without data here leaves a gap of its ticks.
      if (read < piece.to - piece.from) band.Skip(dc, ULONGLONG(piece.to - piece.from - read));
    }
    band.Finish(dc);
    top += bandHeight;
    const LONG line = LONG(std::lround(top));
    MoveToEx(dc, rect.left + labelWidth, line, nullptr);
    LineTo(dc, rect.right, line);
  }

  SelectObject(dc, oldFont);
  DeleteObject(titleFont);
  DeleteObject(labelFont);
  RestoreDC(dc, saved);
  return true;
}

}  // namespace TrevoLib::ZELRenderer
