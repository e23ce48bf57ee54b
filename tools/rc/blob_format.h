// The layout in which the resource compiler stores a module's resources, shared by the
// compiler and the runtime. All values are little-endian.
//
//   header  (16 bytes): magic "QVRS", u32 version, u32 total size, u32 entry count
//   entries (24 bytes each): u32 type, u32 name, u16 language, u16 0,
//                            u32 data offset, u32 data size, u32 0
//   names and data
//
// A type or name below 0x10000 is an integer id; with bit 31 set, the low 31 bits give the
// offset of a name: u16 length, then that many upper-case UTF-16 code units. Offsets count
// from the start of the header; data starts on an 8-byte boundary and the total size is a
// multiple of 16, so blobs placed one after another in a section stay aligned.
#pragma once

#include <cstdint>

namespace qv::res::blob {

inline constexpr char kMagic[4] = {'Q', 'V', 'R', 'S'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kEntrySize = 24;
inline constexpr uint32_t kNameFlag = 0x80000000u;
inline constexpr uint32_t kDataAlign = 8;
inline constexpr uint32_t kBlobAlign = 16;
// The ELF section the blobs are placed in.
inline constexpr const char *kSectionName = ".qvrsrc";

}  // namespace qv::res::blob
