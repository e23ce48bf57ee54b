// The US-English date texts behind VarBstrFromDate and VarDateFromStr.
#pragma once

#include <string>

#include "platform/com/oleauto.h"

namespace qv {

// True inside the range of OLE dates (years 100 to 9999).
bool OleDateValid(double d);
// "M/d/yyyy h:mm:ss AM": the date alone at midnight, the time alone on day 0; ok false
// outside the range.
std::u16string FormatOleDate(double date, ULONG flags, bool &ok);
// Dates as M/d/y, yyyy-m-d, "December 19, 2026", "19 Dec 2026", optionally with a time
// h:mm[:ss] [AM|PM]; a time alone is on day 0; two-digit years 0-29 are 2000-2029.
// DISP_E_TYPEMISMATCH for any other text.
HRESULT ParseOleDate(const OLECHAR *text, double &result);

}  // namespace qv
