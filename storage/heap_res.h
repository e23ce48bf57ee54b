// String ids of the persistent heap's texts in the program's string table.
#pragma once

#define IDS_ZEL_PH_SWITCHDRIVE 20002
#define IDS_ZEL_PH_NOFIXEDDISK 20003
#define IDS_ZEL_PH_CANNOTCREATE 20004
#define IDS_ZEL_PH_CANNOTMAP 20005
#define IDS_ZEL_PH_NOSPACE 20006
