// libFuzzer entry for the saved view-state reader: any bytes as a stored record. A record is
// taken only when it is long enough and carries its signature; anything else is ignored.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "trevo/frames/docking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto state = Trevo::docking::ReadSavedViewState(data, size);
  if (!state) return 0;
  DWORD signature = 0;
  if (size < Trevo::docking::kSavedViewStateSize) __builtin_trap();
  std::memcpy(&signature, data, sizeof signature);
  if (signature != Trevo::docking::kSavedViewStateSignature) __builtin_trap();
  DWORD type = 0;
  std::memcpy(&type, data + 4, sizeof type);
  if (DWORD(state->windowId) != type) __builtin_trap();
  return 0;
}
