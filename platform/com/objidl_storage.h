// The structured-storage interfaces and their constants.
#pragma once

// glibc's <fcntl.h> defines LOCK_WRITE as a macro for flock(); take the header first and
// drop the macro so the storage lock type below keeps its name in every include order.
#include <fcntl.h>
#ifdef LOCK_WRITE
#undef LOCK_WRITE
#endif

#include "platform/com/unknwn.h"

// STGM_: access, sharing and creation modes.
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_SIMPLE = 0x08000000;
// STGM_READ is zero, so masking with it tests nothing. Access is a small number in the low bits
// (0, 1 or 2) that has to be compared as a whole.
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
// The sharing modes form one field, not separate flags: 0x30 is 0x10 | 0x20, so a plain test for
// STGM_SHARE_EXCLUSIVE also succeeds here. Mask with 0x70 and compare.
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_PRIORITY = 0x00040000;
inline constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
inline constexpr DWORD STGM_NOSCRATCH = 0x00100000;
// Combines with an access and a sharing mode: STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE
// is 0x1012. Without it or STGM_CONVERT, creation fails if the name exists, which is why
// STGM_FAILIFTHERE can be zero.
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_CONVERT = 0x00020000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;

// STGC_: commit flags.
inline constexpr DWORD STGC_DEFAULT = 0;
inline constexpr DWORD STGC_OVERWRITE = 1;
// Makes the commit fail if someone else has committed since this opening, instead of overwriting
// their changes.
inline constexpr DWORD STGC_ONLYIFCURRENT = 2;
inline constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;
inline constexpr DWORD STGC_CONSOLIDATE = 8;

// STGTY_: element types.
inline constexpr DWORD STGTY_STORAGE = 1;
// Element types are numbers, not bits: STGTY_LOCKBYTES (3) equals 1 | 2, so test them with
// equality.
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;

// STATFLAG_: what Stat fills in.
inline constexpr DWORD STATFLAG_DEFAULT = 0;
// Stat then leaves pwcsName null, sparing the allocation and the caller's duty to free it.
inline constexpr DWORD STATFLAG_NONAME = 1;
inline constexpr DWORD STATFLAG_NOOPEN = 2;

// STREAM_SEEK_: seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// LOCK_: region lock types.
inline constexpr DWORD LOCK_WRITE = 1;
// Lock types are distinct bits so that grfLocksSupported can report several: 3 means both write
// and exclusive locks.
inline constexpr DWORD LOCK_EXCLUSIVE = 2;
inline constexpr DWORD LOCK_ONLYONCE = 4;

// STGFMT_: storage formats.
inline constexpr DWORD STGFMT_STORAGE = 0;
inline constexpr DWORD STGFMT_FILE = 3;
inline constexpr DWORD STGFMT_ANY = 4;
inline constexpr DWORD STGFMT_DOCFILE = 5;

struct STATSTG {
  LPOLESTR pwcsName;  // CoTaskMemAlloc'd; freed by the caller with CoTaskMemFree
  DWORD type;
  // A byte count for streams and byte arrays; it carries no meaning for a storage element.
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  // Changed through IStorage::SetStateBits, which touches just the bits its mask selects.
  DWORD grfStateBits;
  DWORD reserved;
};

using SNB = OLECHAR **;

QV_DEFINE_IID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
struct DECLSPEC_NOVTABLE ISequentialStream : public IUnknown {
  // A short read can come back with a success code, so the caller has to check pcbRead rather than
  // the HRESULT alone.
  STDMETHOD(Read)(void *pv, ULONG cb, ULONG *pcbRead) PURE;
  STDMETHOD(Write)(const void *pv, ULONG cb, ULONG *pcbWritten) PURE;
};

QV_DEFINE_IID(IStream, "{0000000C-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IStream : public ISequentialStream {
  // The move is signed for the CUR and END origins: -4 from the end of a 100-byte stream gives
  // position 96. plibNewPosition may be null when the result is not wanted.
  STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
  // Copies from the current position of this stream to that of pstm and advances both, so seek
  // back before reading the copied bytes.
  STDMETHOD(CopyTo)
  (IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten) PURE;
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  // The offset, size and type must repeat those of the matching LockRegion call; part of a locked
  // region cannot be released alone.
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG *pstatstg, DWORD grfStatFlag) PURE;
  // The clone sees the same bytes but has its own seek position, initially equal to this stream's.
  STDMETHOD(Clone)(IStream **ppstm) PURE;
};
using LPSTREAM = IStream *;

QV_DEFINE_IID(IEnumSTATSTG, "{0000000D-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IEnumSTATSTG : public IUnknown {
  // Each entry fetched may own a name, so the caller frees pwcsName in every STATSTG it received,
  // not just the first.
  STDMETHOD(Next)(ULONG celt, STATSTG *rgelt, ULONG *pceltFetched) PURE;
  STDMETHOD(Skip)(ULONG celt) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(Clone)(IEnumSTATSTG **ppenum) PURE;
};

QV_DEFINE_IID(IStorage, "{0000000B-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IStorage : public IUnknown {
  STDMETHOD(CreateStream)
  (const OLECHAR *pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream **ppstm) PURE;
  STDMETHOD(OpenStream)
  (const OLECHAR *pwcsName, void *reserved1, DWORD grfMode, DWORD reserved2, IStream **ppstm) PURE;
  STDMETHOD(CreateStorage)
  (const OLECHAR *pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStorage **ppstg) PURE;
  // snbExclude is an array of names ended by a null pointer, not a counted list.
  STDMETHOD(OpenStorage)
  (const OLECHAR *pwcsName, IStorage *pstgPriority, DWORD grfMode, SNB snbExclude, DWORD reserved,
   IStorage **ppstg) PURE;
  // ciidExclude counts the entries of rgiidExclude, whereas snbExclude relies on its terminating
  // null.
  STDMETHOD(CopyTo)
  (DWORD ciidExclude, const IID *rgiidExclude, SNB snbExclude, IStorage *pstgDest) PURE;
  STDMETHOD(MoveElementTo)
  (const OLECHAR *pwcsName, IStorage *pstgDest, const OLECHAR *pwcsNewName, DWORD grfFlags) PURE;
  // In a nested transacted storage this publishes changes to the parent's transaction; they reach
  // the file when the outer levels commit too.
  STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
  STDMETHOD(Revert)() PURE;
  STDMETHOD(EnumElements)
  (DWORD reserved1, void *reserved2, DWORD reserved3, IEnumSTATSTG **ppenum) PURE;
  STDMETHOD(DestroyElement)(const OLECHAR *pwcsName) PURE;
  STDMETHOD(RenameElement)(const OLECHAR *pwcsOldName, const OLECHAR *pwcsNewName) PURE;
  // A null time pointer leaves that particular time unchanged.
  STDMETHOD(SetElementTimes)
  (const OLECHAR *pwcsName, const FILETIME *pctime, const FILETIME *patime,
   const FILETIME *pmtime) PURE;
  STDMETHOD(SetClass)(REFCLSID clsid) PURE;
  // The result is (old & ~mask) | (bits & mask): old 5, bits 2 and mask 3 give 4 | 2 = 6.
  STDMETHOD(SetStateBits)(DWORD grfStateBits, DWORD grfMask) PURE;
  STDMETHOD(Stat)(STATSTG *pstatstg, DWORD grfStatFlag) PURE;
};
using LPSTORAGE = IStorage *;

// STGMOVE_: MoveElementTo flags.
inline constexpr DWORD STGMOVE_MOVE = 0;
// Leaves the source element in place, where STGMOVE_MOVE removes it after copying.
inline constexpr DWORD STGMOVE_COPY = 1;
inline constexpr DWORD STGMOVE_SHALLOWCOPY = 2;

QV_DEFINE_IID(ILockBytes, "{0000000A-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE ILockBytes : public IUnknown {
  // Every access names its offset, so there is no seek position to share or restore between
  // callers, unlike IStream.
  STDMETHOD(ReadAt)(ULARGE_INTEGER ulOffset, void *pv, ULONG cb, ULONG *pcbRead) PURE;
  STDMETHOD(WriteAt)(ULARGE_INTEGER ulOffset, const void *pv, ULONG cb, ULONG *pcbWritten) PURE;
  STDMETHOD(Flush)() PURE;
  STDMETHOD(SetSize)(ULARGE_INTEGER cb) PURE;
  STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
  STDMETHOD(Stat)(STATSTG *pstatstg, DWORD grfStatFlag) PURE;
};

QV_DEFINE_IID(IRootStorage, "{00000012-0000-0000-C000-000000000046}");
struct DECLSPEC_NOVTABLE IRootStorage : public IUnknown {
  // Moves the root storage onto another file, the way out when saving to the present one fails for
  // lack of space.
  STDMETHOD(SwitchToFile)(LPOLESTR pszFile) PURE;
};
