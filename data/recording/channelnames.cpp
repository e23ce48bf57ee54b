/*
 * Builds default channel names from a resource string and streams an array of names behind a
 * self-checking count.
 */
#include "data/recording/channelnames.h"

#include <string>

#include "data/recording/recording_res.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

ZEL::String DefaultChannelName(INT32 index) {
  if (index < 0) return ZEL::String();
  // Loaded on the first call and kept from then on.
  static const ZEL::String format = ZEL::GetResString(nullptr, IDS_CHANNEL_DEFAULT_NAME, false);
  // Widened before the addition, so index 0x7FFFFFFF gives 2147483648 without overflow.
  return ZEL::String::ReplaceAll(format, ZEL::String(u"%1"),
                                 ZEL::String::FromUtf8(std::to_string(int64_t(index) + 1)));
}

namespace ZEL {

void ChannelNamesArray::Write(BinOStream &out) const {
  const DWORD n = GetCount();
  out.PutLong(n);
  // Three names write 3 and 0xFFFFFFFD, which wrap to 0 when Read adds them.
  out.PutLong(DWORD(0u - n));
  for (const ChannelName &name : *this) out.WriteString(name);
}

void ChannelNamesArray::Read(BinIStream &in) {
  const DWORD n = in.GetLong();
  const DWORD check = in.GetLong();
  if (!in.Good()) return;
  if (DWORD(n + check) != 0) throw XZEL(kErrBadCount);
  // The count comes from the stream: the block grows as names arrive.
  ResetForRead(0);
  for (DWORD i = 0; i < n; ++i) {
    ChannelName name;
    in.ReadString(name);
    if (!in.Good()) return;
    Add(name);
  }
}

}  // namespace ZEL
