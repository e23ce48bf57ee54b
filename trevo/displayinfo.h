// The display settings of a document as far as its own handlers use them: the scalar display
// fields, the comment flags word, the per-channel display entries (a shared, copy-on-write
// array) and the display palette. A least form until the settings model supplies the full one.
//
// Threads: GUI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace Trevo {

// Comment flag bits of TrevoDisplayInfo::commentFlags.
inline constexpr DWORD kShowComments = 0x80000000u;
inline constexpr DWORD kDrawCommentLines = 0x40000000u;
inline constexpr DWORD kDrawCommentText = 0x20000000u;

// Channel line types.
inline constexpr LONG kLineTypeDots = 0;
inline constexpr LONG kLineTypeLines = 1;

struct ChannelDisplayInfo {
  LONG lineType = kLineTypeLines;
  // Extra properties by key ("InterpType").
  std::map<std::u16string, LONG> extra;
};

// Two colour lists, each a start and a count in one colour table.
struct DisplayPalette {
  std::vector<COLORREF> colours;
  WORD graticuleStart = 0, graticuleCount = 0;
  WORD channelStart = 0, channelCount = 0;

  // The entry at start + (index as u16 mod count); false for an empty list or an entry past
  // the table.
  bool Pick(WORD start, WORD count, DWORD index, COLORREF *colour) const;
};

class TrevoDisplayInfo {
 public:
  DWORD cursorStyle = 0;
  DWORD graticuleStyle = 0;
  COLORREF graticuleColour = 0;
  COLORREF secondColour = 0;
  DWORD timeMode = 0;
  DWORD valueC = 0;
  DWORD commentFlags = kShowComments | kDrawCommentLines | kDrawCommentText;
  COLORREF backgroundColour = 0x00FFFFFF;
  BYTE linesBetweenBlocks = 0;
  BYTE flag8 = 0;
  BYTE showGraticule = 1;
  BYTE displayDate = 0;
  DisplayPalette palette;

  size_t ChannelCount() const { return m_channels ? m_channels->size() : 0; }
  // Null past the end.
  const ChannelDisplayInfo *GetChannelInfo(size_t channel) const;
  // Makes the array this object's own when it is shared and grows it to channel + 1.
  ChannelDisplayInfo &GetChannelInfoForWrite(size_t channel);
  // Shares the channel array with other (as copies of the settings do).
  void ShareChannelsWith(const TrevoDisplayInfo &other) { m_channels = other.m_channels; }
  bool SharesChannelsWith(const TrevoDisplayInfo &other) const {
    return m_channels && m_channels == other.m_channels;
  }

 private:
  std::shared_ptr<std::vector<ChannelDisplayInfo>> m_channels;
};

}  // namespace Trevo
