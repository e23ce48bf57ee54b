// The data record of a message built value by value: the type signature (one hex digit a
// value), then the values packed as the signature says.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/win/types.h"
#include "utility/zelstring.h"

namespace Trevo {

// At most eight values; further ones are left off. Strings are kept for the writer's life.
class RecordWriter {
 public:
  RecordWriter &U32(DWORD v, DWORD digit = 1) { return Put(digit, &v, 4); }
  RecordWriter &I32(LONG v) { return Put(2, &v, 4); }
  RecordWriter &F64(double v) { return Put(3, &v, 8); }
  RecordWriter &I64(ULONGLONG v) { return Put(0xB, &v, 8); }
  RecordWriter &Text(const ZEL::String &s);
  const void *Data();
  DWORD Signature() const { return m_signature; }

 private:
  RecordWriter &Put(DWORD digit, const void *v, size_t n);
  DWORD m_signature = 0;
  int m_count = 0;
  std::vector<BYTE> m_bytes = std::vector<BYTE>(4, 0);
  std::vector<std::unique_ptr<ZEL::String>> m_texts;
};

}  // namespace Trevo
