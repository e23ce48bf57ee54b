// The shell's stock icons: the standard error, warning and information glyphs as icons the
// caller owns.
#pragma once

#include "platform/base/hresult.h"
#include "platform/win/types.h"

enum SHSTOCKICONID { SIID_WARNING = 78, SIID_INFO = 79, SIID_ERROR = 80 };

inline constexpr UINT SHGSI_LARGEICON = 0x0000;
inline constexpr UINT SHGSI_SMALLICON = 0x0001;
inline constexpr UINT SHGSI_ICON = 0x0100;

struct SHSTOCKICONINFO {
  DWORD cbSize;
  HICON hIcon;
  int iSysImageIndex;
  int iIcon;
  WCHAR szPath[MAX_PATH];
};

// cbSize must be sizeof(SHSTOCKICONINFO) (E_INVALIDARG otherwise, and for an id without an
// icon). With SHGSI_ICON, hIcon is a new icon the caller destroys with DestroyIcon: 16 x 16
// with SHGSI_SMALLICON, else 32 x 32. No file holds the glyphs: szPath is empty, the
// indices are -1.
HRESULT SHGetStockIconInfo(SHSTOCKICONID id, UINT flags, SHSTOCKICONINFO *info);
