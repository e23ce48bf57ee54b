// Printer DCs. Headless, a printer's pages are drawn at its resolution and written to a PDF
// file as vectors and text; the file appears complete at EndDoc (never half-written).
#pragma once

#include <string>

#include "platform/gdi/gdidefs.h"

inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;
inline constexpr int SP_USERABORT = -3;
inline constexpr int SP_OUTOFDISK = -4;

int StartDocW(HDC dc, const DOCINFOW *doc);
inline int StartDoc(HDC dc, const DOCINFOW *doc) { return StartDocW(dc, doc); }
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);

namespace qv::gdi {
// The file a printer DC writes (after StartDocW); empty before.
std::u16string PrinterOutputPath(HDC dc);
// The resolution of printer DCs made from now on (default 300 dpi; a device mode's print
// quality, when positive, wins).
void SetDefaultPrinterDpi(int dpi);
}  // namespace qv::gdi
