// libFuzzer entry for the channel display record that settings and device-channel messages
// carry. The first byte picks the stream's format version (13, 14 or the current one). Every
// failure must be an XZEL code or the INFO reader's error; a record read back after writing
// keeps its flags, style, index and range, its colour being the index's (an extras text the INFO
// writer makes from odd keys may not read again: that is the INFO format's own limit).
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/settings/displayinfo.h"
#include "utility/xzel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static const DWORD kVersions[] = {13, 14, ZEL::kFormatVersion};
  ZEL::BinIStream in(
      new std::stringbuf(std::string(reinterpret_cast<const char *>(data + 1), size - 1),
                         std::ios::in | std::ios::binary),
      true);
  in.SetFormatVersion(kVersions[data[0] % 3]);
  for (UINT channel = 0; channel < 8 && in.Good(); ++channel) {
    ChannelDisplayInfo record(channel);
    try {
      record.Read(in);
    } catch (const XZEL &e) {
      if (!FAILED(e.GetCode())) std::abort();
      return 0;
    } catch (const std::runtime_error &) {
      return 0;
    }
    if (!in.Good()) return 0;
    std::stringbuf *buffer = new std::stringbuf(std::ios::in | std::ios::out | std::ios::binary);
    ZEL::BinOStream out(buffer, false);
    record.Write(out);
    ZEL::BinIStream back(buffer, false);
    ChannelDisplayInfo again(channel);
    bool extrasRead = true;
    try {
      again.Read(back);
    } catch (const XZEL &) {
      std::abort();  // what the writer wrote must read
    } catch (const std::runtime_error &) {
      extrasRead = false;
    }
    delete buffer;
    if (!extrasRead) continue;
    if (again.colour != record.PaletteColour() || again.drawFlag != record.drawFlag ||
        again.style != record.style || again.paletteIndex != record.paletteIndex)
      std::abort();
    // NaN ends compare unequal.
    if (record.top == record.top && again.top != record.top) std::abort();
    if (record.bottom == record.bottom && again.bottom != record.bottom) std::abort();
  }
  return 0;
}
