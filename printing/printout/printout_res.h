// Resource ids of the printouts' texts and the print dialog.
#pragma once

// "Page %1 of %2" (kStringPageOfPages) and "Printed on %1 for %2" (kStringPrintedOn).
#include "views/printout/printoutbase_res.h"

inline constexpr unsigned kStringTitleBrand = 26581;      // "OEM TREVOFORWINDOWS"
inline constexpr unsigned kStringDownloadNotice = 26582;  // "Download TREVOFORWINDOWS from: …"
inline constexpr unsigned kStringMakerLine = 26583;       // the maker's one-line description
inline constexpr unsigned kStringVimbePages = 26585;      // "Vimbe pages"
inline constexpr unsigned kStringInvalidPageRange = 26586;
inline constexpr unsigned kStringPageListForm = 26587;
inline constexpr unsigned kStringPageListRange = 26588;  // "Page numbers must be between %1 and %2."

// The print dialog's template and its own controls.
inline constexpr const char16_t *kPrintDialogTemplate = u"TREVOPRINTDLG";
inline constexpr int kIdOptionsGroup = 101;
inline constexpr int kIdPrintComments = 102;
inline constexpr int kIdCurrentPage = 1104;
inline constexpr int kIdPageList = 1105;
inline constexpr int kIdPageListEdit = 1106;
inline constexpr int kIdPageListError = 1107;
inline constexpr int kIdSelection = 1108;
