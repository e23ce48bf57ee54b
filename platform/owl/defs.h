// Basic types of the application framework.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/base.h"

namespace owl {

using tchar = char16_t;
using tstring = std::u16string;
using uint = unsigned int;
using uint8 = uint8_t;
using uint16 = uint16_t;
using uint32 = uint32_t;
using int16 = int16_t;
using int32 = int32_t;
using TResult = LRESULT;
using TParam1 = WPARAM;
using TParam2 = LPARAM;
using TMsgId = UINT;

// Unscoped, so NoAutoDelete converts to 0 and AutoDelete to 1. Keep this order: a value tested as
// a condition, or compared with a bool, depends on it.
enum TAutoDelete { NoAutoDelete, AutoDelete };

// Transfer directions.
enum TTransferDirection { tdGetData, tdSetData, tdSizeData };

}  // namespace owl
