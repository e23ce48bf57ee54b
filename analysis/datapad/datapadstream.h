// The data pad's saved part: its columns and rows as a versioned stream, little-endian.
//
//   u32 magic 0x50445651 ("QVDP"), u16 version 1, u16 0
//   u32 column count C (at most kMaxSavedColumns)
//     per column: u32 function id, i32 category index, i32 channel
//   u32 row count R (at most kMaxDataPadRows)
//     per row: u32 source, u32 qualifier, u32 extra, u64 start, u64 end, then C cells:
//       u8 kind (0 empty, 1 number: f64, 2 integer: i32, 3 text: u32 length L at most
//       kMaxSavedTextLength, then L UTF-16 units)
//
// Reading checks every count against the bytes that are left, so a damaged stream never
// makes the reader allocate more than the stream could hold; it fails with
// kDataPadStreamDamaged (or kDataPadStreamNewer for a later version) and a text saying where,
// and leaves nothing half-read behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "platform/com/objidl.h"

namespace datapad {

inline constexpr DWORD kSavedPartMagic = 0x50445651;
inline constexpr WORD kSavedPartVersion = 1;
inline constexpr DWORD kMaxSavedColumns = 4096;
inline constexpr DWORD kMaxSavedTextLength = 65536;
// The most bytes a saved part is read from a stream.
inline constexpr ULONGLONG kMaxSavedPartBytes = 1ull << 31;

// The stream of the document's storage that holds the saved part.
inline constexpr const char16_t *kSavedPartStreamName = u"DataPad";

inline constexpr HRESULT kDataPadStreamDamaged = HRESULT(0xA0049101);
inline constexpr HRESULT kDataPadStreamNewer = HRESULT(0xA0049102);

struct SavedPart {
  std::vector<DataPadColumnSpec> columns;
  std::vector<DataPadRow> rows;
};

struct SavedPartError {
  HRESULT code = S_OK;
  std::u16string text;
};

// The bytes of a saved part.
std::vector<BYTE> WriteSavedPart(const SavedPart &part);
// S_OK and part filled, or the error (part untouched).
HRESULT ReadSavedPart(const BYTE *bytes, size_t size, SavedPart &part, SavedPartError *error);

// The pad's columns and rows to the stream, or from it (the pad unchanged on failure).
HRESULT SaveDataPad(const DataPad &pad, IStream *stream);
HRESULT LoadDataPad(DataPad &pad, IStream *stream, SavedPartError *error);

}  // namespace datapad
