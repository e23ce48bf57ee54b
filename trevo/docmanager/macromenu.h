// The Macro menu's entries of stored macros: one command per macro of a document's library,
// at the macro's menu placement ("Macro|<name>" for a recorded one), carrying the macro's
// command id. The entries go through the document class's route to the active document,
// whose macro controller plays the macro of that id.
//
// One library is listed at a time: the last one shown, which follows the active document. GUI thread only.
#pragma once

#include "framework/commands/commands.h"
#include "utility/text/zelstring.h"

class MacroLibrary;

namespace Trevo {

inline constexpr GUID kMacroMenuSpace = qv::MakeGuid("{C75FF690-D783-4665-B6DD-5372D2438F12}");

// Lists the library's macros (null: none) and has the menus rebuilt. A macro without a
// command id has no entry.
void ShowMacroMenu(const MacroLibrary *library);
// Lists the library's macros unless they are the ones listed already.
void FollowMacroMenu(const MacroLibrary *library);
// Drops the entries when they list this library (its document goes away).
void ForgetMacroMenu(const MacroLibrary *library);

// The entry's menu path: the placement path (a one-level "Macro|item" path placed in the
// menu's group of macros), or "Macro|" and the name without one; "^" in a text becomes "_".
ZEL::String MacroMenuPath(const ZEL::String &placement, const ZEL::String &name);

}  // namespace Trevo
