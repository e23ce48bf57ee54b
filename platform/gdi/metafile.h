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

// One record as it is stored: type, size in bytes (a multiple of 4), then the parameters.
struct ENHMETARECORD {
  DWORD iType;
  DWORD nSize;
  DWORD dParm[1];
};
using LPENHMETARECORD = ENHMETARECORD *;

// The objects a metafile's records create while it is enumerated: as many slots as the header's
// nHandles, slot 0 holding the metafile itself.
struct HANDLETABLE {
  HGDIOBJ objectHandle[1];
};
using LPHANDLETABLE = HANDLETABLE *;

// Called for each record in order, with the handle table and its size; 0 stops the enumeration.
using ENHMFENUMPROC = int (*)(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, int handles,
                              LPARAM data);

// ref: the reference device (nullptr: the screen); file: nullptr keeps it in memory; frame in
// 0.01 mm (nullptr: from the drawing's bounds); description: "app\0title\0\0".
HDC CreateEnhMetaFileW(HDC ref, LPCWSTR file, const RECT *frame, LPCWSTR description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT *rect);
// Calls proc for each record, header to EMR_EOF. With a DC (rect then required), records that
// proc passes to PlayEnhMetaFileRecord draw into rect as PlayEnhMetaFile would; the DC's state is
// restored and the table's objects deleted afterwards. FALSE when proc stopped it or on failure.
BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID data, const RECT *rect);
// Plays one record onto dc, creating and deleting objects in table (of `handles` slots). Within
// an enumeration of that DC and table it draws into the enumeration's rectangle; elsewhere in
// metafile device units onto the DC's device. FALSE for a damaged or refused record.
BOOL PlayEnhMetaFileRecord(HDC dc, HANDLETABLE *table, const ENHMETARECORD *record, UINT handles);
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
