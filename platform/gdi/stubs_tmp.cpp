// Temporary: engines not yet wired.
#include "platform/gdi/drawimpl.h"
#include "platform/gdi/emfimpl.h"
#include "platform/gdi/printimpl.h"

namespace qv::gdi {
HDC CreatePrinterDC(const char16_t *, const char16_t *, const DEVMODEW *) { return nullptr; }
void AbortPrinting(DC *) {}
}  // namespace qv::gdi
