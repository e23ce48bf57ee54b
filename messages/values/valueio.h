// The values of the generic messages on the binary streams: raw little-endian, written only
// while the stream is good and read only while it is good. A read answers false (leaving
// the value as it was) when the stream was already in error or ran short (error state 2).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/owl/geometry.h"
#include "platform/vek/binstreams.h"
#include "utility/locale/zeltime.h"

namespace msgio {

// The quiet NaN of values not stored or not set: bits 0x7FF8700000000000.
inline double UnsetNaN() { return std::bit_cast<double>(std::uint64_t{0x7FF8700000000000}); }

inline bool Good(IBinInStream *in) { return in->GetStatus() == S_OK; }
inline bool Good(IBinOutStream *out) { return out->GetStatus() == S_OK; }

// n raw bytes (ReadRaw4, ReadRaw8): nothing from a stream in error.
inline bool ReadRaw(IBinInStream *in, void *data, DWORD n) {
  if (!Good(in)) return false;
  BYTE bytes[16];
  in->ReadBytes(bytes, n);
  if (!Good(in)) return false;
  std::memcpy(data, bytes, n);
  return true;
}
inline void WriteRaw(IBinOutStream *out, const void *data, DWORD n) {
  if (Good(out)) out->WriteBytes(data, n);
}

inline DWORD FormatVersionOf(IBinInStream *in) {
  DWORD version = 0;
  in->GetFormatVersion(&version);
  return version;
}

// A truth value: written as u32 0 or 1; read as a u32 (non-zero is true) from streams of
// format versions above 8, as one byte from older ones.
inline void WriteValue(IBinOutStream *out, bool v) {
  if (Good(out)) out->WriteLong(v ? 1 : 0);
}
inline bool ReadValue(IBinInStream *in, bool &v) {
  if (FormatVersionOf(in) > 8) {
    DWORD raw = 0;
    if (!ReadRaw(in, &raw, 4)) return false;
    v = raw != 0;
  } else {
    BYTE raw = 0;
    if (!ReadRaw(in, &raw, 1)) return false;
    v = raw != 0;
  }
  return true;
}

inline void WriteU16(IBinOutStream *out, WORD v) {
  BYTE b[2] = {BYTE(v), BYTE(v >> 8)};
  WriteRaw(out, b, 2);
}
inline bool ReadU16(IBinInStream *in, WORD &v) {
  BYTE b[2];
  if (!ReadRaw(in, b, 2)) return false;
  v = WORD(b[0] | b[1] << 8);
  return true;
}

inline void WriteValue(IBinOutStream *out, DWORD v) {
  BYTE b[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  WriteRaw(out, b, 4);
}
inline bool ReadValue(IBinInStream *in, DWORD &v) {
  BYTE b[4];
  if (!ReadRaw(in, b, 4)) return false;
  v = DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  return true;
}

inline void WriteValue(IBinOutStream *out, LONG v) { WriteValue(out, DWORD(v)); }
inline bool ReadValue(IBinInStream *in, LONG &v) {
  DWORD u = 0;
  if (!ReadValue(in, u)) return false;
  v = LONG(u);
  return true;
}

// IEEE single and double, their bytes as they lie (the platform is little-endian).
inline void WriteValue(IBinOutStream *out, float v) { WriteRaw(out, &v, 4); }
inline bool ReadValue(IBinInStream *in, float &v) { return ReadRaw(in, &v, 4); }
inline void WriteValue(IBinOutStream *out, double v) { WriteRaw(out, &v, 8); }
inline bool ReadValue(IBinInStream *in, double &v) { return ReadRaw(in, &v, 8); }

// A time: its two 8-byte values in order.
inline void WriteValue(IBinOutStream *out, const TimeDate &v) {
  WriteValue(out, v.seconds);
  WriteValue(out, v.utcOffset);
}
inline bool ReadValue(IBinInStream *in, TimeDate &v) {
  TimeDate t;
  if (!ReadValue(in, t.seconds) || !ReadValue(in, t.utcOffset)) return false;
  v = t;
  return true;
}

// A rectangle: left, top, right, bottom as signed 32-bit values.
inline void WriteValue(IBinOutStream *out, const owl::TRect &v) {
  WriteValue(out, LONG(v.left));
  WriteValue(out, LONG(v.top));
  WriteValue(out, LONG(v.right));
  WriteValue(out, LONG(v.bottom));
}
inline bool ReadValue(IBinInStream *in, owl::TRect &v) {
  LONG l = 0, t = 0, r = 0, b = 0;
  if (!ReadValue(in, l) || !ReadValue(in, t) || !ReadValue(in, r) || !ReadValue(in, b))
    return false;
  v = owl::TRect(l, t, r, b);
  return true;
}

}  // namespace msgio
