// What the automation objects share inside trevo/: the type information of one type of
// the library and small helpers over the document manager and the message queue.
// Threads: GUI thread.
#pragma once

#include <string>

#include "platform/com/atlbase.h"
#include "platform/com/atlcom.h"
#include "trevo/automation/autotypelib.h"
#include "utility/text/zelstring.h"

class DTrevoDocument;
struct IDocManager;

namespace ZEL {

// The type information of one interface or coclass of the library, loaded on first use
// (registering the library when it is not yet) and kept.
struct LibraryTypeInfo : ATL::CComTypeInfoHolder {
  explicit LibraryTypeInfo(const GUID &guid)
      : CComTypeInfoHolder(&guid, &LIBID_ZELTrevo, kTypeLibMajor, kTypeLibMinor,
                           &RegisterTypeLibrary) {}
};

namespace auto_detail {

// The application's document manager (not counted); null without one.
IDocManager *DocManager();
// The open document whose data object has this identity; null when none.
DTrevoDocument *FindDocument(IUnknown *face);
void PumpWaitingMessages();
// One turn of the application's message loop: the waiting messages dispatched (the idle count
// back to 0), or else the application's idle work with the count rising and, once that asks
// for no more, a wait for the next message.
void RunMessageLoopTurn(long &idleCount);
bool MacroPlaying();
ZEL::String Text(BSTR text);
HRESULT GiveText(const std::u16string &text, BSTR *out);

}  // namespace auto_detail
}  // namespace ZEL
