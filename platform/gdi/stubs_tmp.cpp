// Temporary: engines not yet wired.
#include "platform/gdi/drawimpl.h"
#include "platform/gdi/emfimpl.h"
#include "platform/gdi/printimpl.h"

namespace qv::gdi {
void EmfSelect(DC *, HGDIOBJ) {}
void EmfSaveDC(DC *) {}
void EmfRestoreDC(DC *, int) {}
void EmfInt(DC *, DWORD, DWORD) {}
void EmfPoint(DC *, DWORD, int, int) {}
void EmfRect(DC *, DWORD, const RECT &) {}
void EmfXform(DC *, DWORD, const XFORM &, DWORD) {}
void EmfClipRgn(DC *, const RegionData *, int) {}
void DiscardEmf(DC *) {}
void EmfPoly(DC *, DWORD, const POINT *, DWORD) {}
void EmfPolyPoly(DC *, DWORD, const POINT *, const DWORD *, DWORD) {}
void EmfArc(DC *, DWORD, const RECT &, POINT, POINT) {}
void EmfRoundRect(DC *, const RECT &, int, int) {}
void EmfFillRect(DC *, const RECT &, HBRUSH) {}
void EmfPatBlt(DC *, int, int, int, int, DWORD) {}
void EmfText(DC *, int, int, UINT, const RECT *, const char16_t *, UINT, const INT *) {}
void EmfImage(DC *, const RECT &, int, int, const uint32_t *, DWORD) {}
void EmfPixel(DC *, int, int, COLORREF) {}
HDC CreatePrinterDC(const char16_t *, const char16_t *, const DEVMODEW *) { return nullptr; }
void AbortPrinting(DC *) {}
}  // namespace qv::gdi
