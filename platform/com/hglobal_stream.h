// Streams and lock bytes over global memory.
#pragma once

#include "platform/com/objidl_storage.h"

// A stream over hGlobal (a new moveable block when null). With fDeleteOnRelease the block
// is freed when the stream is released. The stream starts with the block's size and keeps
// the block at its own size (GlobalSize gives the stream's size).
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream **ppstm);
// The block behind a stream made by CreateStreamOnHGlobal; E_INVALIDARG for other streams.
HRESULT GetHGlobalFromStream(IStream *pstm, HGLOBAL *phglobal);
HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, ILockBytes **pplkbyt);
HRESULT GetHGlobalFromILockBytes(ILockBytes *plkbyt, HGLOBAL *phglobal);
// A stream over a copy of the cb bytes at pInit (none when null).
IStream *SHCreateMemStream(const BYTE *pInit, UINT cbInit);
