// The digital readouts of a document: small floating windows that show, large, the time or
// the date at the document's selection, or one channel's value there with its unit. One
// window per document, window id and instance; choosing its item again closes it. A readout
// reads its text again on each event of its document (a change of the selection among them).
//
// Threads: GUI thread.
#pragma once

#include <string>

#include "platform/win/types.h"
#include "trevo/commands/docuserinterface.h"
#include "trevodoccore/autotrevodoc.h"

namespace Trevo::Dvm {

bool IsDvmWindow(DWORD windowId);

// What the readout of a window id shows for the document now (channel: the channel's index
// for a channel readout); empty without a selection on the recording.
std::u16string Readout(IAutoTrevoDoc *doc, DWORD windowId, DWORD channel);
// The window's title: "Time", "Date" or the channel's name.
std::u16string Title(IAutoTrevoDoc *doc, DWORD windowId, DWORD channel);

// Opens the document's readout (owner: the window it floats over), or closes it when it is
// open already; true when it is open afterwards.
bool Toggle(const void *document, IAutoTrevoDoc *doc, DWORD windowId, DWORD instance, HWND owner);
// Closes one readout; closes all the document's when windowId is 0.
void Close(const void *document, DWORD windowId = 0, DWORD instance = 0);
// The readout's window; null when it is not open.
HWND Find(const void *document, DWORD windowId, DWORD instance);
// Reads the readout's text again (as each event of its document does) and gives what it
// shows, repainting when it changed.
std::u16string Refresh(HWND window);
// What the readout shows now.
std::u16string Shown(HWND window);

}  // namespace Trevo::Dvm
