// String ids of the sample blocks' texts in the program's string table.
#pragma once

#define IDS_BLOCK_CORRUPTED 6
#define IDS_BLOCK_INVALID_LENGTH 7
#define IDS_BLOCK_CHECKSUM_FAILURE 8
#define IDS_BLOCK_STREAM_CORRUPTED 9
