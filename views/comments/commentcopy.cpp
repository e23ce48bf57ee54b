/*
 * Builds the finished text in a movable global block first, then opens, empties and fills the
 * clipboard, freeing the block on each failure path.
 */
#include "views/comments/commentcopy.h"

#include <cstring>

#include "platform/kernel/memory.h"
#include "platform/win/clipboard.h"

namespace comments {

ClipboardCopy PutTextOnClipboard(HWND owner, std::u16string_view text) {
  // Includes the NUL: "abc" takes 8 bytes, an empty text 2.
  const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, bytes);
  if (!block) return ClipboardCopy::NoMemory;
  auto *chars = static_cast<char16_t *>(::GlobalLock(block));
  if (!chars) {
    ::GlobalFree(block);
    return ClipboardCopy::NoMemory;
  }
  if (!text.empty()) std::memcpy(chars, text.data(), text.size() * sizeof(char16_t));
  chars[text.size()] = 0;
  ::GlobalUnlock(block);
  if (!::OpenClipboard(owner)) {
    ::GlobalFree(block);
    return ClipboardCopy::NotOpened;
  }
  ::EmptyClipboard();
  // On success the system owns the block, so only a failed call frees it here.
  if (!::SetClipboardData(CF_UNICODETEXT, block)) {
    ::GlobalFree(block);
    ::CloseClipboard();
    return ClipboardCopy::NoMemory;
  }
  ::CloseClipboard();
  return ClipboardCopy::Copied;
}

}  // namespace comments
