// The flags and limits of the comments the document adds.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace Trevo {

inline constexpr DWORD kCommentFlags = 0xF7F40000;
inline constexpr size_t kMaxCommentLength = 255;
// The end position of AddCommentAtEnd: record 0xFFFF, tick 0xFFFFFFFF.
inline constexpr ULONGLONG kEndPosition = 0x0000FFFFFFFFFFFFull;

}  // namespace Trevo
