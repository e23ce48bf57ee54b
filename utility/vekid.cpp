/*
 * Renders a message id as text and as fixed-layout bytes, and writes the name that a message
 * factory gives it.
 */
#include "utility/vekid.h"

#include <cstdio>

namespace ZEL {

String VEKIdText(DWORD id) {
  char text[32];
  std::snprintf(text, sizeof text, "VEKId: (0x%04X, 0x%04X)", static_cast<unsigned>(id >> 16),
                static_cast<unsigned>(id & 0xFFFF));
  return String::FromUtf8(text);
}

void VEKIdBytes(const GUID &space, DWORD id, BYTE (&bytes)[18]) {
  auto put = [&bytes](int at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  // Shifting fixes the byte order whatever the machine's own: Data1 0x2D3B7EC5 is stored as C5 7E
  // 3B 2D.
  put(0, space.Data1, 4);
  put(4, space.Data2, 2);
  put(6, space.Data3, 2);
  for (int i = 0; i < 8; ++i) bytes[8 + i] = space.Data4[i];
  put(16, id & 0xFFFF, 2);
}

void WriteVEKIdName(std::ostream &out, IMessageFactory *factory, DWORD id) {
  if (!factory) return;
  String name;
  if (FAILED(factory->GetNameOfId(0, id, name.Out()))) return;
  if (name.IsEmpty()) return;
  out << name.ToNarrow();
}

}  // namespace ZEL
