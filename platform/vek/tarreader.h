// The TAR archive reader (class 0x80220001 of the class registry, a built-in class of
// libvek): POSIX ustar archives, read in place. GetClassObject(0x80220001,
// IID_IZELVoskTarReaderFactory) gives the factory; OpenArchive reads the archive's headers
// and hands out a reader over its members, indexed from 0 in archive order.
//
// An archive is refused (OpenArchive fails, no reader) when a header's checksum is wrong, a
// header lacks the "ustar" magic, a size field is not a number, or a member's data runs past
// the end of the file. Two zero blocks, or the end of the file at a header, end it. Members
// of the link, directory, device and FIFO types have no data.
//
// A reader reads one member at a time: OpenEntry, then Read until it answers S_FALSE (the
// member's end was reached by that read), then CloseEntry. Clone gives a reader of the same
// archive with its own open member, so that each can be read independently.
// Threads: a reader belongs to one thread; its clones may be used on others.
#pragma once

#include "platform/vek/vek.h"

inline constexpr DWORD kVEKTarReaderClassId = 0x80220001;

// GetEntryName's flags. Without them the name is the header's name field alone, as stored.
inline constexpr DWORD TAR_NAME_WITH_PREFIX = 0x80000000;  // ustar's prefix field, "/", name
inline constexpr DWORD TAR_NAME_RELATIVE = 0x40000000;     // leading "./" and a trailing "/" cut

// GetEntryType's answers: the header's type flag byte ('\0' counts as '0').
inline constexpr DWORD TAR_TYPE_FILE = '0';
inline constexpr DWORD TAR_TYPE_HARDLINK = '1';
inline constexpr DWORD TAR_TYPE_SYMLINK = '2';
inline constexpr DWORD TAR_TYPE_CHARDEV = '3';
inline constexpr DWORD TAR_TYPE_BLOCKDEV = '4';
inline constexpr DWORD TAR_TYPE_DIRECTORY = '5';
inline constexpr DWORD TAR_TYPE_FIFO = '6';
inline constexpr DWORD TAR_TYPE_CONTIGUOUS = '7';

// Entry indices past the last give E_INVALIDARG; Read and CloseEntry without an open
// member give E_UNEXPECTED. Names are read as UTF-8.
QV_DEFINE_IID(IZELVoskTarReader, "{57B7BDE5-DD57-4488-A449-D1BA2964636A}");
struct IZELVoskTarReader : IUnknown {
  STDMETHOD(Clone)(IZELVoskTarReader **copy) PURE;                                // 3
  STDMETHOD(GetArchivePath)(IZELString **path) PURE;                              // 4
  STDMETHOD(GetEntryCount)(ULONGLONG *count) PURE;                                // 5
  STDMETHOD(GetEntrySize)(ULONGLONG entry, ULONGLONG *size) PURE;                 // 6
  STDMETHOD(GetEntryType)(ULONGLONG entry, DWORD *type) PURE;                     // 7
  STDMETHOD(GetEntryName)(ULONGLONG entry, DWORD flags, IZELString **name) PURE;  // 8
  // Opens the member for reading from its start, closing the one open before.
  STDMETHOD(OpenEntry)(ULONGLONG entry) PURE;  // 9
  // Up to count bytes of the open member: S_OK, or S_FALSE when the member's end was
  // reached (read may then be less than count, or 0).
  STDMETHOD(Read)(void *buffer, DWORD count, DWORD *read) PURE;  // 10
  STDMETHOD(CloseEntry)() PURE;                                  // 11
};

// CreateInstance answers E_NOTIMPL: a reader comes only from an archive.
QV_DEFINE_IID(IZELVoskTarReaderFactory, "{5E8D8FC0-5D40-468F-9BEC-1EC59AAD161A}");
struct IZELVoskTarReaderFactory : IGenericClassObject {
  // The archive at path: S_OK and a reader; HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) for an
  // archive it refuses, or the error of opening the file.
  STDMETHOD(OpenArchive)(IZELString *path, IZELVoskTarReader **reader) PURE;  // 8
};
