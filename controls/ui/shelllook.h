// The look of the program's dialogs, set once at start-up.
#pragma once

// True when dialogs and cell controls draw in the newer flat shell look (grey dialog
// background, the program's own check-box images). False until start-up sets it.
extern bool NewShellLook;

// The start-up's name for the same switch: set when the system's major version is 4 or more.
inline bool &UseNewLookControls = NewShellLook;
