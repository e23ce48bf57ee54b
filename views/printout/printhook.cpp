/*
 * One unowned pointer holds the current hook, and installing another returns its predecessor.
 */
#include "views/printout/printhook.h"

namespace TrevoLib {

namespace {
PrintoutHook *g_hook = nullptr;
}

PrintoutHook *SetPrintoutHook(PrintoutHook *hook) {
  PrintoutHook *old = g_hook;
  g_hook = hook;
  return old;
}

PrintoutHook *GetPrintoutHook() { return g_hook; }

}  // namespace TrevoLib
