// String ids of the document's saving texts (docsave.rc).
#pragma once

#define IDS_SAVE_REOPEN_FAILED 18706
#define IDS_SAVE_ADD_MACROS 18694
#define IDS_SAVE_SAMPLING_TOO_FAST 18633
#define IDS_SAVE_NO_DATA 25035
#define IDS_SAVE_EXPORT_TEXT 18718
