// Enhanced metafiles: recording DCs, playback, bits, files, and conversion for the clipboard.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdidefs.h"

struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECT rclBounds;
  RECT rclFrame;
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZE szlDevice;
  SIZE szlMillimeters;
  DWORD cbPixelFormat;
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZE szlMicrometers;
};
static_assert(sizeof(ENHMETAHEADER) == 108);

inline constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;

struct METAFILEPICT {
  LONG mm;
  LONG xExt;
  LONG yExt;
  HMETAFILE hMF;
};

// ref: the reference device (nullptr: the screen); file: nullptr keeps it in memory; frame in
// 0.01 mm (nullptr: from the drawing's bounds); description: "app\0title\0\0".
HDC CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT *frame, LPCWSTR description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT *rect);
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data);
// A copy of well-formed EMF bytes; nullptr for damaged data.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE *data);
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR file);
HENHMETAFILE GetEnhMetaFileW(LPCWSTR file);
BOOL DeleteEnhMetaFile(HENHMETAFILE emf);
UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER *header);

// Windows metafiles, for the METAFILEPICT clipboard format. GetWinMetaFileBits converts an
// enhanced metafile for MM_ANISOTROPIC (the only mode taken): a window of the frame in the
// reference device's pixels (nullptr: the screen), holding the picture as one device-independent
// image at that resolution (at most 2048 pixels a side). size 0 or data nullptr: the size needed.
UINT GetWinMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data, INT mapMode, HDC ref);
// A copy of well-formed Windows metafile bytes; nullptr for damaged data.
HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE *data);
UINT GetMetaFileBitsEx(HMETAFILE mf, UINT size, LPVOID data);
BOOL DeleteMetaFile(HMETAFILE mf);

namespace qv::gdi {
// The picture played at w x h pixels over white, top-down ARGB; false on failure.
bool RenderEnhMetaFile(HENHMETAFILE emf, int w, int h, std::vector<uint32_t> &px);
// The picture played at w x h pixels over white, as a PNG file image; empty on failure.
std::vector<uint8_t> EnhMetaFileToPng(HENHMETAFILE emf, int w, int h);
// The picture as an SVG document: vector elements for figures and text, embedded PNG images
// for bitmaps, the frame as the document size in millimetres (w x h pixels when the metafile has
// no frame or bounds); empty on failure.
std::vector<uint8_t> EnhMetaFileToSvg(HENHMETAFILE emf, int w, int h);
}  // namespace qv::gdi
