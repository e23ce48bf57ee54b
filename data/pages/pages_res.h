// String ids of the page data.
#pragma once

#define IDS_PAGIFY_CAPTION 37
#define IDS_PAGIFY_TEXT 38
#define IDS_LAYOUT_OTHER_DATA 39
#define IDS_AVERAGING_MEMORY 40
#define IDS_PAGIFY_EVENT 45
#define IDS_PAGIFY_COMMENT 46
