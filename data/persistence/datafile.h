// The data-file header at the start of every map stream, and the map and block streams of a
// recording ("Map" and "Blocks_0") as the data object writes and reads them.
#pragma once

#include "storage/binstream.h"
#include "utility/progress.h"

namespace ZELData {

inline constexpr WORD kMapFlagDiskBuffer = 0x8000;
inline constexpr WORD kMapFlagChained = 0x4000;
inline constexpr WORD kMapFlagVariant = 0x2000;
inline constexpr WORD kMapVersionFull = 7;
inline constexpr WORD kMapVersionCompact = 5;
inline constexpr DWORD kEndOfRecords = 0xFFFFFFFF;
inline constexpr ULONGLONG kWholeDataEnd = 0x7FFFFFFF7FFFFFFFull;
// A save refused because the target still holds blocks the data has not loaded.
inline constexpr HRESULT kErrSaveOverBlocks = static_cast<HRESULT>(0x80030020);

// Writes the header with version word flags | 3; errors only set the stream's state.
void WriteVersionInfo(ZEL::BinOStream &out, WORD flags);
// Reads and checks the header; stores word & 0xFF00 as the stream's map flags. Throws XZEL
// 0xA0048210 (not a data file, or an unreadable version 1) and 0xA0048205 (newer).
void ReadVersionInfo(ZEL::BinIStream &in, WORD *word, DWORD *formatVersion);

// A progress indicator titled caption with a cancel button and one reference, made through
// the component framework's progress class (headless until the program installs the one on
// the screen, which shows itself once the work lasts); null when none can be made.
IProgress *MakeProgress(const ZEL::String &caption, LONG steps);

}  // namespace ZELData
