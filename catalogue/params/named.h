// The messages of the commands whose message class is written by hand, from automation
// arguments: each checks its count (DISP_E_BADPARAMCOUNT before anything is read), converts
// its arguments in its own order (the first failure decides) and constructs its message,
// handing out the caller's one reference.
//
// Threads: the GUI thread.
#pragma once

#include "platform/com/oaidl.h"
#include "platform/vek/vek.h"

namespace ZEL::catalogue_params {

// "Find": nine arguments, converted last first.
HRESULT MakeFindMessage(DISPPARAMS *args, IMessage **message);
// "SetMarker": seven arguments.
HRESULT MakeMarkerMessage(DWORD flags, DISPPARAMS *args, IMessage **message);
// The drag-rectangle commands: the positions and the view id; withView admits a third
// argument, a view name that replaces the view id.
HRESULT MakeDragRectsMessage(DWORD id, bool withView, DISPPARAMS *args, IMessage **message);
// "SetChannelCalculation": calculation type, channel and settings object (or none).
HRESULT MakeChanCalcMessage(DWORD flags, DISPPARAMS *args, IMessage **message);
// "ShowComment": the comment number.
HRESULT MakeShowCommentMessage(DWORD flags, DISPPARAMS *args, IMessage **message);
// "SelectInSeconds": one bool.
HRESULT MakeSelectInSecondsMessage(DWORD id, DWORD flags, DISPPARAMS *args, IMessage **message);

}  // namespace ZEL::catalogue_params
