// The records that the macro dialogs edit and the macro messages carry.
#pragma once

#include "utility/text/zelstring.h"
#include "utility/locale/zeltime.h"

// The wait step of a macro: a duration, a clock time (seconds after midnight) or the
// length of the whole interval to wait for the next of.
struct MacroWaitData {
  enum WaitMode : LONG { WaitFor = 0, WaitUntil = 1, WaitUntilNext = 2 };
  TimeDate time;  // seconds; the zone not set
  WaitMode mode = WaitFor;
  bool showDialog = false;
};

// The message box of a macro: icon 0 warning, 1 information, 2 error.
struct MacroMessageData {
  ZEL::String text;
  bool showCancel = false;
  LONG icon = 0;
};
