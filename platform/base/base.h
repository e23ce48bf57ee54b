// The platform's base: basic types, result codes, GUIDs and UTF-16 helpers.
#pragma once

#include "platform/base/guid.h"
#include "platform/base/hresult.h"
#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/base/wintypes.h"
