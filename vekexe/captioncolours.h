// The fixed colour table of the caption bars, the view-window frames and the layout buttons.
#pragma once

#include "platform/owl/gdi/color.h"

namespace CaptionColours {
inline constexpr int InactiveBorder = 9;
inline constexpr int ActiveBorder = 10;
inline constexpr int ButtonBackground = 11;
inline constexpr int FrameStrip = 12;
inline constexpr int LayoutButtonText = 13;
}  // namespace CaptionColours

// The first colour of the entry with that id; red when the table has none.
owl::TColor FindCaptionColour(int id);
