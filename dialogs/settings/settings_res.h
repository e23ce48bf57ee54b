// Ids of the settings dialogs' string resources (dialogs/settings/settings.rc).
#pragma once

inline constexpr unsigned kGuideLinesCaption = 137;
inline constexpr unsigned kOutOfRangeTitle = 142;
inline constexpr unsigned kOutOfRangeText = 143;
inline constexpr unsigned kNothingEnabledTitle = 144;
inline constexpr unsigned kNothingEnabledText = 145;
inline constexpr unsigned kShowLine1 = 147;
inline constexpr unsigned kShowLine2 = 148;
