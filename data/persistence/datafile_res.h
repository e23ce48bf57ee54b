// String ids of the data file.
#pragma once

#define IDS_SAVING_DATA 1
#define IDS_NOT_A_DATA_FILE 31
#define IDS_UNREADABLE_VERSION 32
