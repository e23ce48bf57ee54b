// Writers of a message identifier (VEKId: id space in the high 16 bits, number in the low
// 16) as bytes, as a name and as text. The id space's GUID and the id's name come from the
// framework's message factory, which the caller passes.
#pragma once

#include <ostream>

#include "platform/vek/vek.h"
#include "utility/text/zelstring.h"

namespace ZEL {

// "VEKId: (0xSSSS, 0xNNNN)": the id space and the number as four hexadecimal digits.
String VEKIdText(DWORD id);

// The 18 bytes of an id on a stream: the id space's 16-byte GUID, then the low 16 bits of
// the id, little-endian.
void VEKIdBytes(const GUID &space, DWORD id, BYTE (&bytes)[18]);

// Writes the 18 bytes through any binary stream with WriteBytes(const void *, ULONG) and
// GetStatus(), such as IBinOutStream. An id space the factory does not know (or no
// factory) writes the null GUID, so that what follows stays in place, and answers the
// factory's failure; otherwise the stream's status.
template <class Out>
HRESULT WriteVEKIdBytes(IMessageFactory *factory, DWORD id, Out &out) {
  GUID space{};
  HRESULT hr = factory ? factory->GetGuidOfIdSpace(static_cast<WORD>(id >> 16), &space) : E_POINTER;
  if (FAILED(hr)) space = GUID{};
  BYTE bytes[18];
  VEKIdBytes(space, id, bytes);
  out.WriteBytes(bytes, 18);
  if (FAILED(hr)) return hr;
  return FAILED(out.GetStatus()) ? E_FAIL : S_OK;
}

// Writes the id's name as 8-bit text in the thread's ANSI code page; nothing when the
// factory knows no name for it.
void WriteVEKIdName(std::ostream &out, IMessageFactory *factory, DWORD id);

}  // namespace ZEL
