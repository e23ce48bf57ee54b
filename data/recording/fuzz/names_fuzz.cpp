// libFuzzer entry for the channel-name lists and units runs read from outside. The first
// byte picks the reader, the second the format version. Every failure must be an XZEL code
// or the stream's error state.
#include <cstdlib>
#include <sstream>
#include <string>

#include "data/recording/channelnames.h"
#include "data/recording/unitsruns.h"
#include "utility/xzel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  ZEL::BinIStream in(
      new std::stringbuf(std::string(reinterpret_cast<const char *>(data + 2), size - 2),
                         std::ios::in | std::ios::binary),
      true);
  in.SetFormatVersion(DWORD(data[1] % 22));
  try {
    if (data[0] % 2 == 0) {
      ZEL::ChannelNamesArray names;
      names.SetSize(2);
      ZEL::ChannelNamesArray copy = names;
      names.Read(in);
      if (copy.GetCount() != 2) std::abort();
      names.SetSize(names.GetCount() + 1);
    } else {
      UnitsRunArray runs;
      ReadUnitsRuns(in, runs);
      for (const UnitsRun &r : runs)
        if (r.units.IsEmpty()) std::abort();
    }
  } catch (const XZEL &e) {
    if (!FAILED(e.GetCode())) std::abort();
  }
  return 0;
}
