// The resampled export: chosen records and channels of a document's recording written into
// a new data file, every channel read through a resampling source onto one common tick (that
// of the fastest channel; slower channels keep their own rate at fewer samples a tick).
//
// The file is written beside its target and renamed over it only once it is complete and
// committed: a failure (or a crash) leaves the target as it was and no temporary behind.
// Threads: GUI thread only.
#pragma once

#include "platform/com/com.h"
#include "utility/text/zelstring.h"

class DocDataInfo;

namespace Trevo {

// Format flag: the data only (no settings), each channel read in its own kind (calculated
// ones too); without it the settings go in and the sampled channels are read.
inline constexpr DWORD kExportDataOnly = 0x1;

// What an export is asked for.
struct ResampledExportRequest {
  DWORD formatFlags = 0;
  LONG block = -1;                 // the record to export, -1 for all
  LONG channelCount = -1;          // output channels, -1 for all of the recording
  const LONG *channels = nullptr;  // source channel of output channel j (negative: j)
  LONG rateCount = 0;
  const double *rates = nullptr;  // per output channel; one rate serves every channel
  LONG method = 0;                // handed to the resampling sources
};

// Writes the file at path (a temporary file of its own when empty). E_INVALIDARG before
// any file for a count that does not fit (channelCount 0 or below -1, rateCount above 1
// and not channelCount), a rate that is not finite and above 0, a record without a positive
// rate, or a record whose output length does not fit 32 bits; otherwise S_OK or the failing
// step's code.
HRESULT ExportResampledData(DocDataInfo &document, const ZEL::String &path,
                            const ResampledExportRequest &request);

}  // namespace Trevo
