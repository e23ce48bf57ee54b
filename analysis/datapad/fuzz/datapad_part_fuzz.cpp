// libFuzzer target: the data pad's saved-part reader on any bytes. A part that reads must
// write back to the same bytes (the layout has one form; the reserved word is written as 0); one that fails must say why
// and leave the part it was given untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/datapad/datapadstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  datapad::SavedPart part;
  part.columns.push_back({7, 1, 2});  // a sentinel a failed read must keep
  datapad::SavedPartError error;
  const HRESULT hr = datapad::ReadSavedPart(data, size, part, &error);
  if (FAILED(hr)) {
    if (error.code != hr || error.text.empty()) abort();
    if (part.columns.size() != 1 || part.columns[0].functionId != 7 || !part.rows.empty()) abort();
    return 0;
  }
  // The header's reserved word is not kept: it is written as 0.
  std::vector<BYTE> read(data, data + size);
  if (read.size() >= 8) read[6] = read[7] = 0;
  const std::vector<BYTE> again = datapad::WriteSavedPart(part);
  if (again != read) abort();
  return 0;
}
