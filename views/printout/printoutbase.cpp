/*
 * Lays out and draws the frame that surrounds a printout's content. SetPrintParams has to run
 * before PrintPage: it cuts the rectangles out of the margin rectangle and creates the fonts on
 * the target DC, and PrintPage then draws from these stored members. InsetByPrintMargins turns the
 * printer's margins into device units for it. The texts come from the string table, with built-in
 * English wording for an empty result, and their %1 and %2 marks are filled in here.
 */
#include "views/printout/printoutbase.h"

#include <string>

#include "framework/owlapp.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/systime.h"
#include "utility/text/resstring.h"
#include "utility/locale/zeltime.h"
#include "views/printout/printoutbase_res.h"
#include "views/viewbase/viewadaptor.h"

ZEL::String MakePrintedOnText() {
  TimeDate now;
  ZEL::GetLocalTimeAndZone(&now);
  ZEL::String when;
  ZEL::FormatDateTime(now, when, false, 0, false);
  WCHAR user[256] = {};
  // One less than the array, so the last element stays free for the terminator set below.
  DWORD size = 255;
  if (!::GetUserNameW(user, &size)) user[0] = 0;
  user[255] = 0;
  ZEL::String format;
  ZEL::LoadResString(format, nullptr, kStringPrintedOn, true);
  if (format.IsEmpty())
    format = viewbase::DefaultViewName(kStringPrintedOn, u"Printed on %1 for %2");
  std::u16string text = format.ToStdWString();
  // The first mark of a kind is replaced; a translated format that lacks a mark is left as it is.
  if (const size_t at = text.find(u"%1"); at != std::u16string::npos)
    text.replace(at, 2, when.ToStdWString());
  if (const size_t at = text.find(u"%2"); at != std::u16string::npos) text.replace(at, 2, user);
  return ZEL::String(text.c_str());
}

owl::TPrintDialog::TData *ApplicationPrintData() {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  return printer ? &printer->GetSetup() : nullptr;
}

RECT InsetByPrintMargins(const owl::TPrintDialog::TData *data, const RECT &rect, int logPixelsX,
                         int logPixelsY) {
  if (!data) return rect;
  // Work on a copy: data is the printer's own set-up and must keep its units.
  RECT m = data->Margin;
  if (data->PageSetupFlags & PSD_INHUNDREDTHSOFMILLIMETERS) {
    // Example: 1000 hundredths of a millimetre become 393 thousandths of an inch, which at 600 dpi
    // inset the edge by 600 * 393 / 1000 = 235 units.
    m.left = LONG(m.left / 2.54);
    m.top = LONG(m.top / 2.54);
    m.right = LONG(m.right / 2.54);
    m.bottom = LONG(m.bottom / 2.54);
  }
  // The product is formed in 64 bits, so a large margin at a high resolution does not overflow
  // before the division.
  auto scale = [](long long dpi, long long v) { return LONG(dpi * v / 1000); };
  return RECT{rect.left + scale(logPixelsX, m.left), rect.top + scale(logPixelsY, m.top),
              rect.right - scale(logPixelsX, m.right), rect.bottom - scale(logPixelsY, m.bottom)};
}

namespace {

// "Page %1 of %2" from the string table with both numbers.
std::u16string PageNumberText(int page, unsigned count) {
  ZEL::String format;
  ZEL::LoadResString(format, nullptr, kStringPageOfPages, true);
  if (format.IsEmpty()) format = viewbase::DefaultViewName(kStringPageOfPages, u"Page %1 of %2");
  std::u16string text = format.ToStdWString();
  // The values are decimal digits, so widening them char by char gives correct UTF-16.
  auto put = [&text](const char16_t *mark, const std::string &value) {
    if (const size_t at = text.find(mark); at != std::u16string::npos)
      text.replace(at, 2, std::u16string(value.begin(), value.end()));
  };
  put(u"%1", std::to_string(page));
  put(u"%2", std::to_string(count));
  return text;
}

// Draws text at (x, y) with align in font; alignment and font come back.
void PutText(HDC dc, HFONT font, UINT align, int x, int y, const std::u16string &text) {
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  const UINT oldAlign = ::SetTextAlign(dc, align);
  ::TextOutW(dc, x, y, text.c_str(), int(text.size()));
  ::SetTextAlign(dc, oldAlign);
  ::SelectObject(dc, oldFont);
}

}  // namespace

PrintoutBase::PrintoutBase(owl::TPrintDialog::TData *data, const ZEL::String &text)
    : owl::TPrintout(text.c_str()), title(text), printData(data) {}

void PrintoutBase::SetPrintParams(owl::TPrintDC *dc, owl::TSize pageSize) {
  owl::TPrintout::SetPrintParams(dc, pageSize);
  // Without a DC nothing can be measured, and the frame of an earlier call stays in place.
  if (!dc) return;
  HDC hdc = dc->GetHDC();
  const int dpiX = ::GetDeviceCaps(hdc, LOGPIXELSX), dpiY = ::GetDeviceCaps(hdc, LOGPIXELSY);
  // With useMargins off, marginRect is used as it stands, so it has to be filled before this call;
  // all other rectangles derive from it.
  if (useMargins)
    marginRect = InsetByPrintMargins(printData, RECT{0, 0, pageSize.cx, pageSize.cy}, dpiX, dpiY);
  footerFont = std::make_unique<MetricFont>(hdc, 10);
  // Laid out even when no footer text is printed, because the body's bottom, the page number and
  // the rule are placed by it.
  footerRect = owl::TRect(marginRect.left, marginRect.bottom - footerFont->TextHeight(),
                          marginRect.right, marginRect.bottom);
  if (printTitle) {
    headerFont = std::make_unique<MetricFont>(hdc, 16);
    headerRect = owl::TRect(marginRect.left, marginRect.top, marginRect.right,
                            marginRect.top + headerFont->TextHeight());
  } else {
    headerRect = owl::TRect();
  }
  if (printPageNumbers) {
    pageNumberFont = std::make_unique<MetricFont>(hdc, 10);
    // The box is measured for four-digit numbers, as pageCount may not be known yet. The measuring
    // font is the one PrintPage draws with.
    const std::u16string widest = PageNumberText(1000, 1000);
    HGDIOBJ old = ::SelectObject(hdc, pageNumberFont->GetHandle());
    SIZE size{};
    ::GetTextExtentPoint32W(hdc, widest.c_str(), int(widest.size()), &size);
    ::SelectObject(hdc, old);
    pageNumberRect = owl::TRect(footerRect.right - size.cx, footerRect.bottom - size.cy,
                                footerRect.right, footerRect.bottom);
  } else {
    // Clears a rectangle left over from an earlier layout with other switches.
    pageNumberRect = owl::TRect();
  }
  // Vertical millimetres come from the vertical resolution.
  bodyRect = owl::TRect(marginRect.left, marginRect.top, marginRect.right, footerRect.top - 5);
  // Five millimetres at 600 dpi are int(3000 / 25.4) = 118 units. Without a title the body begins
  // at the top margin.
  if (printTitle) bodyRect.top = headerRect.bottom + int(5 * dpiY / 25.4);
}

void PrintoutBase::PrintPage(int page, owl::TRect &, owl::uint) {
  if (!DC) return;
  HDC dc = DC->GetHDC();
  // The font check covers a switch turned on after the layout: with no font made for it, the text
  // is skipped.
  if (printTitle && headerFont)
    PutText(dc, HFONT(headerFont->GetHandle()), TA_CENTER | TA_BOTTOM,
            (headerRect.left + headerRect.right) / 2, headerRect.bottom,
            std::u16string(title.c_str(), title.length()));
  if (printPageNumbers && pageNumberFont)
    PutText(dc, HFONT(pageNumberFont->GetHandle()), TA_CENTER | TA_BOTTOM,
            (pageNumberRect.left + pageNumberRect.right) / 2, pageNumberRect.bottom,
            PageNumberText(page, pageCount));
  if (printFooterText && footerFont)
    PutText(dc, HFONT(footerFont->GetHandle()), TA_BOTTOM, footerRect.left, footerRect.bottom,
            std::u16string(footerText.c_str(), footerText.length()));
  // The rule lies two units above the footer, within the five units that separate it from the
  // body.
  if (printPageNumbers || printFooterText) {
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, footerRect.left, footerRect.top - 2, nullptr);
    ::LineTo(dc, footerRect.right, footerRect.top - 2);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  }
}
