// String ids of the framework's texts in the program's string table.
#pragma once

#define IDS_KEY_DEL 18212
#define IDS_KEY_LEFT 18213
#define IDS_KEY_RIGHT 18214
#define IDS_KEY_UP 18215
#define IDS_KEY_DOWN 18216
#define IDS_KEY_PRIOR 18217
#define IDS_KEY_NEXT 18218
#define IDS_KEY_SCROLL 18219
#define IDS_KEY_PAUSE 18220
#define IDS_KEY_INSERT 18221
#define IDS_KEY_HOME 18222
#define IDS_KEY_END 18223
#define IDS_KEY_SPACE 18224
#define IDS_KEY_NUMLOCK 18225
#define IDS_KEY_CLEAR 18226
#define IDS_KEY_ENTER 18227
#define IDS_KEY_WINDOWS 18228
#define IDS_KEY_CAPSLOCK 18229

// The save-as dialog.
#define IDS_FILE_REPLACE_QUESTION 4123
#define IDS_FILE_SAVE_AS 4124
#define IDS_FILE_PATH_TOO_LONG 4125
