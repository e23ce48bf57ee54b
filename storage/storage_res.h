// String ids of the compound file's texts in the program's string table.
#pragma once

#define IDS_ZEL_DISKFULL 20000
