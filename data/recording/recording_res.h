// String ids of the recording data.
#pragma once

#define IDS_CHANNEL_DEFAULT_NAME 56
