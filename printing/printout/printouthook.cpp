/*
 * Turns a view's ViewPrintout into channel pages, either printed through the application's printer
 * or drawn on a DC the caller supplies. Both routes build the channel table with ChannelsOf and
 * unpack flags from the settings words with ByteOf, but they give the bytes of settingsWord1
 * different meanings, so a change to one mapping must not be copied to the other.
 */
#include "printing/printout/printouthook.h"

#include "framework/application.h"
#include "printing/printout/channelprintouttp.h"
#include "views/printout/defaultprinter.h"
#include "views/printout/printoutbase.h"

namespace TrevoLib {

namespace {

BYTE ByteOf(DWORD word, int n) { return BYTE(word >> (8 * n)); }

ChannelsDisplayInfo ChannelsOf(const ViewPrintout &p) {
  ChannelsDisplayInfo info(p.visible.size());
  for (size_t i = 0; i < p.visible.size(); ++i) {
    (*info.shown)[i] = p.visible[i] ? 1 : 0;
    (*info.heights)[i] = i < p.weights.size() ? p.weights[i] : 0.0f;
    // The ranges lie flat, two numbers a channel: channel 1 takes elements 2 and 3. A channel
    // without a full pair keeps the range ChannelsDisplayInfo gave it.
    if (2 * i + 1 < p.ranges.size()) (*info.ranges)[i] = {p.ranges[2 * i], p.ranges[2 * i + 1]};
  }
  return info;
}

// Null when there is no data or when the data is of another class.
ZELData::TrevoMemData *CommentsOf(const ViewPrintout &p) {
  return p.data ? dynamic_cast<ZELData::TrevoMemData *>(p.data) : nullptr;
}

}  // namespace

bool ProgramPrintoutHook::Print(const ViewPrintout &p) {
  IVEKApplication *application = VEK::GetApplication();
  CComPtr<IVEKPrinter> printer;
  if (!application || FAILED(application->GetPrinter(&printer)) || !printer || !p.data)
    return false;
  // The settings words hold the options' flags byte by byte.
  PrintOutOptions options;
  options.title = ZEL::String(p.title.c_str());
  options.showScales = ByteOf(p.settingsWord1, 0) != 0;
  options.overlayChannels = p.overlay;
  options.commentList = ByteOf(p.settingsWord1, 2) != 0;
  options.reserved1 = ByteOf(p.settingsWord1, 3) != 0;
  options.pageNumbers = ByteOf(p.settingsWord2, 0) != 0;
  options.reserved2 = ByteOf(p.settingsWord2, 1) != 0;
  options.footerText = MakePrintedOnText();
  options.footerDecoration = true;
  CComPtr<TrevoChannelPrintoutTP> printout;
  printout.Attach(new TrevoChannelPrintoutTP(options, ChannelsOf(p), p.settings, p.data, p.start,
                                             p.end, RECT{}, CommentsOf(p)));
  // Only S_OK counts as printed; other success codes such as S_FALSE also give false.
  return printer->Print(printout, kPrintPageLayoutFirst) == S_OK;
}

HDC ProgramPrintoutHook::ReferenceDC() {
  // The hook keeps ownership of the DC, so callers must not delete the handle. A failed creation
  // is tried again at the next call.
  if (!m_reference) m_reference = CreateDefaultPrinterDC();
  return m_reference ? m_reference->GetHDC() : nullptr;
}

bool ProgramPrintoutHook::Render(const ViewPrintout &p, HDC dc, const RECT &rect) {
  if (!dc || !p.data) return false;
  RecordSpanLayout layout(p.data, p.start, p.end, dc);
  if (!layout.HasTable()) return false;
  // The settings words of a picture: title, a second flag, channel titles, scales.
  PageHeaderInfo header;
  header.title = ZEL::String(p.title.c_str());
  header.showTitle = ByteOf(p.settingsWord1, 0) != 0;
  header.secondFlag = ByteOf(p.settingsWord1, 1) != 0;
  header.showChannelTitles = true;
  header.showScales = ByteOf(p.settingsWord1, 3) != 0;
  header.overlay = p.overlay;
  TrevoPageTP page(&layout, ChannelsOf(p), &header, p.settings, CommentsOf(p));
  page.SetBounds(rect);
  page.Layout(dc);
  // The data width is known only after Layout, and SetDrawFromX comes after the span has been
  // fitted to that width.
  layout.FitToWidth(int(page.FirstDataWidth()));
  page.SetDrawFromX(0);
  owl::TDC tdc(dc);
  page.Draw(tdc, 0);
  return true;
}

void InstallPrintoutHook() {
  static ProgramPrintoutHook hook;
  SetPrintoutHook(&hook);
}

}  // namespace TrevoLib
