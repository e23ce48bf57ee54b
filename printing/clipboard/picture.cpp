// The enhanced metafile renderer: the copied range drawn as one page.
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "data/settings/displayinfo.h"
#include "framework/classobject.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/error.h"
#include "platform/kernel/registry.h"
#include "platform/owl/gdi/dc.h"
#include "printing/clipboard/renderers.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textwriter.h"
#include "printing/printout/channelpagetp.h"
#include "utility/text/resstring.h"
#include "utility/text/zelstring.h"
#include "views/printout/defaultprinter.h"
#include "views/printout/recordspanlayout.h"

namespace TrevoLib::ZELRenderer {

namespace {

// The frame's extent in the device's pixels: res × frame / (size in mm × 100); 0 when the
// device reports no size.
int FrameExtent(HDC dc, int resIndex, int sizeIndex, LONG frame) {
  // A device with 4960 pixels over 210 mm and a frame of 19000 (190 mm) give 4960 × 19000 / 21000
  // = 4487.6, cut to 4487.
  const double res = GetDeviceCaps(dc, resIndex);
  const double size = GetDeviceCaps(dc, sizeIndex);
  if (!(size > 0) || !(res > 0)) return 0;
  const double extent = std::trunc(res * double(frame) / (size * 100.0));
  // An extent below one pixel or above a million counts as no size, which also keeps the
  // conversion to int within range.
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

}  // namespace

HENHMETAFILE TrevoDataAsMetafileRenderer::RenderHandle(SelectedData *owner) {
  // Held until the function returns, since the frame is measured and the metafile recorded against
  // this device.
  const std::unique_ptr<owl::TDC> reference = CreateDefaultPrinterDC();
  HDC printer = reference ? reference->GetHDC() : nullptr;
  HDC dc = nullptr;
  HENHMETAFILE picture = nullptr;
  try {
    // Failures are thrown even within this function, so that one handler logs them and disposes of
    // a half-made metafile.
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
    // Closing has used up the recording context; null tells the handler that nothing is left to
    // close.
    dc = nullptr;
  } catch (const std::exception &e) {
    LogFailure(e.what());
    // A metafile that is still recording has no handle to delete, so it is closed first and the
    // resulting handle deleted.
    if (dc) DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    picture = nullptr;
  }
  return picture;
}

bool TrevoDataAsMetafileRenderer::DrawPicture(HDC dc, const RECT &rect, SelectedData *owner) {
  IRecordData *data = owner ? owner->GetRecordData() : nullptr;
  ULONGLONG start = 0, end = 0;
  if (!dc || !data || !owner->GetSpan(&start, &end) || end < start) return false;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  // A span end packs two 32-bit halves: the record in the high one, the position within it in the
  // low one. 0x0000000200000064 becomes record 2, position 100.
  const SegPos from{LONG(DWORD(start >> 32)), LONG(DWORD(start))};
  const SegPos to{LONG(DWORD(end >> 32)), LONG(DWORD(end))};
  RecordSpanLayout layout(data, from, to, dc);

  static const ZEL::String title = ZEL::GetResString(nullptr, kStringPictureTitle, true);
  PageHeaderInfo header;
  header.title = title;
  header.showTitle = true;
  header.secondFlag = false;
  header.showChannelTitles = true;
  header.showScales = true;
  header.overlay = false;
  header.pageNumber = 0;
  header.pageCount = 0;

  // The document's display settings; without them defaults titled as the data's channels.
  ItfTrevoDisplaySettings *settings = dynamic_cast<ItfTrevoDisplaySettings *>(owner->Settings());
  // Declared outside the branch because settings points into it, and the page and the band use
  // settings until the function ends.
  std::unique_ptr<TrevoDisplayInfo> defaults;
  if (!settings) {
    LONG channels = 0;
    // A failed or negative count becomes 0, so the defaults are built without channels and the
    // loop below does not run.
    if (FAILED(data->GetNumChannels(Trevo::kAllKinds, &channels)) || channels < 0) channels = 0;
    defaults = std::make_unique<TrevoDisplayInfo>(DWORD(channels));
    for (LONG c = 0; c < channels; ++c) {
      ZEL::String name;
      // A channel whose title cannot be read keeps what the defaults hold for it; the picture is
      // still drawn.
      if (SUCCEEDED(data->QueryChannelTitle(Trevo::kAllKinds, DWORD(c), 0, &name)))
        defaults->StoreChannelTitle(UINT(c), name);
    }
    settings = defaults.get();
  }
  TrevoPageTP page(&layout, owner->DisplayInfo(), &header, settings);
  {
    // The data's width comes from a band measured over the whole rectangle.
    TrevoChannelTP band(&layout, 0, settings, ChannelsDisplayInfo::kFullRange);
    band.SetBounds(rect);
    band.Layout(dc);
    // The fit has to precede page.Layout, which works from the same layout object. The band serves
    // only to learn the data width and is gone before the page is laid out.
    layout.FitToWidth(int(band.dataWidth));
  }
  page.SetBounds(rect);
  page.Layout(dc);
  page.SetDrawFromX(0);
  owl::TDC tdc(dc);
  page.Draw(tdc, 0);
  return true;
}

}  // namespace TrevoLib::ZELRenderer
