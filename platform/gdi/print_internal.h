// Printer DCs (pages rasterised at the printer's resolution, written to PDF).
#pragma once

#include "platform/gdi/internal.h"

namespace qv::gdi {
HDC CreatePrinterDC(const char16_t *device, const char16_t *output, const DEVMODEW *mode);
void AbortPrinting(DC *dc);
}  // namespace qv::gdi
