// The messages the recording data shows the user, through a sink the application sets (the
// data sits below the framework that shows boxes). Without a sink nothing is shown and the
// answer is IDOK, as when there is no application object.
#pragma once

#include "platform/base/wintypes.h"

namespace ZELData {

// A null caption stands for the application's name.
using DataMessageSink = int (*)(const WCHAR *text, const WCHAR *caption, UINT style, DWORD boxId);
// Sets the sink (null: none); answers the previous one.
DataMessageSink SetDataMessageSink(DataMessageSink sink);
int ShowDataMessage(const WCHAR *text, const WCHAR *caption, UINT style, DWORD boxId);

}  // namespace ZELData
