// String ids of the macro dialogs (dialogs/macro/macro.rc).
#pragma once

#define IDS_MACROWAIT_MINUTE 19401  // the eight interval texts, 19401 to 19408
#define IDS_MACROWAIT_FOR 19409
#define IDS_MACROWAIT_UNTIL 19410
#define IDS_MACROWAIT_UNTILNEXT 19411
#define IDS_MACROWAIT_EXAMPLE 19412
#define IDS_MULTIPLEADD_CAPTION 19413

#define QV_MACRO_STRING_FIRST 19401
#define QV_MACRO_STRING_COUNT 13
