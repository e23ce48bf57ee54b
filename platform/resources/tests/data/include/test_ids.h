// Ids shared by the test script and the tests (a C header: only directives are read).
#pragma once

#define IDS_BASE 100
#define IDS_HELLO (IDS_BASE + 1)
#define IDS_LAST_IN_BLOCK 111
#define IDS_ESCAPES 200
#define IDS_LANG 300
#define IDS_LANG_GERMAN_ONLY 301
#define IDS_FRAGMENT 400

#define IDM_MAIN 10004
#define IDM_EX 10009
#define IDM_FILE_OPEN 0x1001
#define IDM_FILE_EXIT 0x1002
#define IDM_HELP 0x1003
#define IDM_VIEW_A 0x1010

#define IDD_CLASSIC 131
#define IDC_NAME 1001
#define IDC_LIST 1002
#define IDC_CHECK 1003
#define IDC_CUSTOM 1004

#define IDB_SMALL 32
#define IDI_APP 1
#define IDC_ARROW_CUR 400
#define IDP_GLYPH 104

#define MAKE_ID(a, b) ((a) * 16 + (b))

int not_a_directive = 3;  /* ignored: C code in a header */
