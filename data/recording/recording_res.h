// String ids of the recording data.
#pragma once

#define IDS_CHANNEL_DEFAULT_NAME 56
#define IDS_CIRCULAR_CALCULATION 3
