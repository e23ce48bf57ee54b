// The catalogue of script commands: the 141 class objects of commands.def, built in the
// table's order, and the order of the whole list of script commands.
//
// Threads: BuildScriptCommands runs once on the start-up thread, before the list is walked.
#pragma once

#include <vector>

#include "catalogue/classobject.h"

namespace ZEL {

// Builds, in this order, the catalogue's class objects, the four of the macro commands
// ("Wait", "WaitWhileSampling", "RepeatSelectEachBlock", "MessageBox") and that of
// "SetSelection", each a first-use static (process exit destroys them in reverse). Call it
// once the framework is loaded and before RegisterMessageClassObjects; later calls add
// nothing.
void BuildScriptCommands();

// After a CreateMessage of a catalogue command on this thread has failed: the call position
// (0 the first) of the argument whose conversion failed, or -1 when none did (a wrong count,
// the maker).
int LastFailedArgument();

// The catalogue's class objects in table order (built on first call).
const std::vector<IMsgIdMessageClassObject *> &CatalogueClassObjects();

}  // namespace ZEL
