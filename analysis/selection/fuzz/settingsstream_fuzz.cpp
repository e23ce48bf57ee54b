// libFuzzer target: the Set Selection settings reader on any bytes. A load either refuses a
// newer version and changes nothing, or succeeds; whatever it loaded saves as a well-formed
// version-2 record that loads back to the same values.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis/selection/setselectiondoc.h"
#include "platform/com/atlbase.h"
#include "platform/com/hglobal_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using SetSelection::Settings;
  CComPtr<IStream> in;
  in.Attach(SHCreateMemStream(data, UINT(size)));
  if (!in) return 0;
  Settings settings;
  settings.SetAsSecondsDefault(size % 2 == 1);
  const bool lockedBefore = settings.Locked(), secondsBefore = settings.AsSeconds();
  const HRESULT hr = settings.Load(in);
  if (hr != S_OK && hr != SetSelection::kNewerVersion) abort();
  if (hr != S_OK && (settings.Locked() != lockedBefore || settings.AsSeconds() != secondsBefore))
    abort();
  CComPtr<IStream> out;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out.p))) return 0;
  if (settings.Save(out, true) != S_OK) abort();
  LARGE_INTEGER zero{};
  out->Seek(zero, STREAM_SEEK_SET, nullptr);
  Settings back;
  if (back.Load(out) != S_OK || back.Locked() != settings.Locked() ||
      back.AsSeconds() != settings.AsSeconds() || !back.ValuesPresent())
    abort();
  return 0;
}
