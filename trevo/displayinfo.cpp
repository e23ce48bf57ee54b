/*
 * Looks up palette colours with a wrapping index and gives read and copy-on-write access to
 * channel entries. A reader may see an array shared with other settings; the write path detaches
 * it first, so references from earlier calls may go stale.
 */
#include "trevo/displayinfo.h"

namespace Trevo {

bool DisplayPalette::Pick(WORD start, WORD count, DWORD index, COLORREF *colour) const {
  if (count == 0) return false;
  // Only the low 16 bits of index count: start 4, count 3 and index 65537 give 4 + 1 % 3 = 5.
  const size_t at = size_t(start) + WORD(index) % count;
  if (at >= colours.size()) return false;
  *colour = colours[at];
  return true;
}

const ChannelDisplayInfo *TrevoDisplayInfo::GetChannelInfo(size_t channel) const {
  if (!m_channels || channel >= m_channels->size()) return nullptr;
  return &(*m_channels)[channel];
}

ChannelDisplayInfo &TrevoDisplayInfo::GetChannelInfoForWrite(size_t channel) {
  if (!m_channels)
    m_channels = std::make_shared<std::vector<ChannelDisplayInfo>>();
  else if (m_channels.use_count() > 1)
    m_channels = std::make_shared<std::vector<ChannelDisplayInfo>>(*m_channels);
  if (m_channels->size() <= channel) m_channels->resize(channel + 1);
  return (*m_channels)[channel];
}

}  // namespace Trevo
