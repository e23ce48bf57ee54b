// String ids of the document library's texts.
#pragma once

#define IDS_DEFAULTS_SAVE_FAILED 18532
#define IDS_DEFAULTS_UNREADABLE 18590
