// The COM layer: IUnknown and the core, automation types and interfaces, the ATL-style
// object model, persistence and connection points, and the structured-storage interfaces.
#pragma once

#include "platform/com/atlbase.h"
#include "platform/com/atlcom.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/oaidl.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl.h"
#include "platform/com/objidl_data.h"
#include "platform/com/objidl_moniker.h"
#include "platform/com/objidl_storage.h"
#include "platform/com/ocidl.h"
#include "platform/com/oleauto.h"
#include "platform/com/oleidl.h"
#include "platform/com/stg_api.h"
#include "platform/com/unknwn.h"
