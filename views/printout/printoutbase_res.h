// String ids of the texts the printout base writes. The texts themselves are in the
// printouts' string table (printing/printout/printout.rc), which the program's script includes.
#pragma once

inline constexpr unsigned kStringPrintedOn = 25034;    // "Printed on %1 for %2"
inline constexpr unsigned kStringPageOfPages = 26580;  // "Page %1 of %2"
