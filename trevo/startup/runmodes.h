// What the program's entry decides before the application exists: whether the command line
// asks for an interactive run (one that needs a display), and the message boxes of a run
// without a display, which never wait for a user.
#pragma once

#include "platform/win/types.h"

// False for the unit-test ("/unit…"), version-check ("/version…") and conversion ("/conv…")
// runs, true for every other command line.
bool IsInteractiveRun(int argc, char16_t **argv);

// The default answer of a box of that type: Cancel where it has one, else No, else OK.
int DefaultBoxAnswer(UINT type);

// Every message box goes to standard error and the start-up log and answers its default.
void InstallHeadlessMessageBoxes();

// True when the first argument asks for the usage text: "--help", "-h" or "/?".
bool AsksForUsage(int argc, char16_t **argv);

// The usage text printed for AsksForUsage: the command lines, the switches read and the exit
// codes.
const char *UsageText();
