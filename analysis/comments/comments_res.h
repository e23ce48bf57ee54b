// Resource ids of the comment dialogs.
#pragma once

// The Add Comment dialog and its controls.
#define IDD_ADD_COMMENT u"ADDCMTDLG"
#define IDC_ADDCMT_TEXT 101
#define IDC_ADDCMT_CHANNEL 102
#define IDC_ADDCMT_AT_SELECTION 103
#define IDC_ADDCMT_AT_END 104
#define IDC_ADDCMT_AT_CURSOR 105
#define IDC_ADDCMT_ADD 106
#define IDC_ADDCMT_CANCEL 8

// The comment edit dialog and its controls.
#define IDD_EDIT_COMMENT 202
#define IDC_EDITCMT_LABEL 1011
#define IDC_EDITCMT_TEXT 1005

#define IDS_NEW_COMMENT 19381
#define IDS_CANNOT_BE_EMPTY 19386
#define IDS_PROVIDE_NEW_TEXT 19387
#define IDS_COMMENT_NOUN 19388
