// String ids of the document library's texts.
#pragma once

#define IDS_DEFAULTS_SAVE_FAILED 18532
#define IDS_DEFAULTS_UNREADABLE 18590

// The document manager's texts.
#define IDS_FILE_APPEND 18557
#define IDS_DATA_FILE 18579

// The built-in file kinds' descriptions (IDS_DATA_FILE is the native kind's).
#define IDS_TEXT_FILE 18580
#define IDS_SETTINGS_FILE 18581

#define IDS_DOCUMENT_LIMIT 18625
#define IDS_DOCMANAGER_CAPTION 18626
#define IDS_CANNOT_OPEN_SAMPLING 18697
#define IDS_STOP_SAMPLING 18698
#define IDS_VIEW_LIMIT 18724
#define IDS_OPEN_ERROR 18725
#define IDS_DEVICE_IN_USE 18727

// The manager's menu groups and commands.
#define IDS_GROUP_FILE 12403
#define IDS_GROUP_WINDOW 12407
#define IDS_GROUP_LAYOUT 12408
#define IDS_CMD_NEW 12414
#define IDS_CMD_NEW_STATUS 12415
#define IDS_CMD_NEW_TIP 12416
#define IDS_CMD_OPEN 12417
#define IDS_CMD_OPEN_STATUS 12418
#define IDS_CMD_OPEN_TIP 12419
#define IDS_CMD_CLOSE 12426
#define IDS_CMD_CLOSE_STATUS 12427
#define IDS_CMD_CLOSE_TIP 12428
