// Channel lists as text: "1-3,5" names channels 1, 2, 3 and 5 (bit k of a set is channel
// k + 1). Items are joined by the user's list separator; a range is written with "-".
#pragma once

#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"

namespace ZEL {

template <class Set>
class bitsetparser;

// The grammar of a channel list: item (list separator, item)*, where an item is a range
// "a-b" or a number. No white space is skipped; reading stops at the first character that
// does not fit and keeps every item read before it.
template <>
class bitsetparser<Bitset> {
 public:
  // Channels above this position are ignored, so that a text cannot grow a set without bound.
  static constexpr ULONG kMaxPosition = 65535;

  // One number: sets the bit of that channel (0 names none). When given, position receives
  // the number read.
  struct set_bitpos {
    Bitset &target;
    ULONG *number = nullptr;
    void operator()(unsigned n) const;
  };
  // One range: sets the channels from its smaller end to its larger one.
  struct set_range {
    Bitset &target;
    const String &rangeSep;
    void operator()(const WCHAR *first, const WCHAR *last) const;
  };

  bitsetparser(Bitset &target, const String &listSep, const String &rangeSep);
  // Applies the grammar to a NUL-terminated text (null reads as empty).
  void Parse(const WCHAR *text);

 private:
  Bitset &m_target;
  String m_listSep;
  String m_rangeSep;
};

}  // namespace ZEL

namespace ZELControls {

// True for a set meaning all channels: its fill and every word set.
bool MeansAllChannels(const ZEL::Bitset &set);
// A two-word set meaning all channels.
ZEL::Bitset AllChannelsSet();
// The word that names every channel ("All"), loaded once.
ZEL::String AllChannelsWord();
// The set a text names. A text holding the all-channels word anywhere (any case) means all
// channels: fill and every word set. An empty word means AllChannelsWord().
ZEL::Bitset ParseChannelList(const ZEL::String &text, const ZEL::String &allWord);
// The text of a set: allWord for a set meaning all channels, else the runs of channels
// ("1-2", "4") joined by the list separator. A set whose fill is set is read up to its words.
ZEL::String FormatChannelList(ZEL::Bitset set, const ZEL::String &allWord);

}  // namespace ZELControls
