// Channel names: a copy-on-write array whose new elements are the default names of their
// indexes, with its stream form.
#pragma once

#include "storage/binstream.h"
#include "utility/arrays/assignablearray.h"
#include "utility/text/zelstring.h"

namespace ZEL {

using ChannelName = String;

}  // namespace ZEL

// The empty string below 0; else string 56 "Channel %1" with %1 as index + 1.
ZEL::String DefaultChannelName(INT32 index);

template <>
struct AssignableArrayIndexTraits<ZEL::ChannelName> {
  static ZEL::ChannelName Make(uint32_t index) {
    return index > 0x7FFFFFFFu ? ZEL::ChannelName() : DefaultChannelName(INT32(index));
  }
};

namespace ZEL {

class ChannelNamesArray : public AssignableArrayIndexInit<ChannelName, 1> {
 public:
  using AssignableArrayIndexInit<ChannelName, 1>::AssignableArrayIndexInit;

  // uint32 n, uint32 -n, then n counted strings.
  void Write(BinOStream &out) const;
  // A count pair that does not add to 0 throws XZEL 0xA0048203, and a stream too short for
  // the pair reads nothing: both leave the names as they were. Otherwise the names are
  // replaced by those read; a short stream keeps the whole names read before it ended.
  void Read(BinIStream &in);
};

}  // namespace ZEL
