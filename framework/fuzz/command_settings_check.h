// Reading "MenuSettings" from any bytes, shared by the fuzz target and its bounded test: a
// clear error (XZEL) or a map, never a crash; the entries read before an error stay and the
// map writes again.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "framework/commands/commandoverride.h"
#include "storage/persist.h"
#include "utility/xzel.h"

namespace fwfuzz {

// The number of entries the map holds after reading.
inline size_t CheckMenuSettings(const std::string &bytes) {
  CommandOverrideMap map;
  try {
    BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));
    map.ReadStream(&in);
  } catch (const XZEL &) {
  }
  for (const auto &[id, entry] : map.Entries())
    if (id == 0) std::abort();
  std::stringbuf out(std::ios::in | std::ios::out | std::ios::binary);
  BinOutStreamImpl stream(&out, false, false, 0);
  if (!map.Write(&stream)) std::abort();
  return map.Size();
}

}  // namespace fwfuzz
