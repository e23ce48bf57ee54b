// String ids of the document library's texts.
#pragma once

#define IDS_DEFAULTS_SAVE_FAILED 18532
#define IDS_DEFAULTS_UNREADABLE 18590

// The document manager's texts.
#define IDS_FILE_APPEND 18557
#define IDS_DATA_FILE 18579
#define IDS_DOCUMENT_LIMIT 18625
#define IDS_DOCMANAGER_CAPTION 18626
#define IDS_CANNOT_OPEN_SAMPLING 18697
#define IDS_STOP_SAMPLING 18698
#define IDS_VIEW_LIMIT 18724
#define IDS_OPEN_ERROR 18725
