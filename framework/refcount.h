// The reference count of the framework's own COM objects that write their AddRef and Release
// out (see qv::ObjectCount): atomic, from 0 (the first reference is the first holder's), and
// destroying its object once (qv::DeleteOnce). Classes that can take it as a base use
// qv::SharedObject instead.
#pragma once

#include "platform/com/refcount.h"

using VEKObjectCount = qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteOnce<>>;
