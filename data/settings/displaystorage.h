// The display settings in a "Settings" storage: the "DisplaySettings" stream, and the
// display part of the older hardware settings ("Tarnivox" / "TVSettings") read when it is
// missing.
#pragma once

#include <functional>

#include "data/settings/displayinfo.h"
#include "platform/com/objidl_storage.h"

namespace SettingsStorage {

// Runs read on the named object-persistence stream (read, share-exclusive): true without
// the stream; otherwise read's answer, false when the stream cannot be opened for reading.
bool ReadStream(IStorage *storage, const WCHAR *name,
                const std::function<bool(ZEL::BinIStream &)> &read);
// Replaces the named stream with what write writes; true when everything was written.
bool WriteStream(IStorage *storage, const WCHAR *name,
                 const std::function<bool(ZEL::BinOStream &)> &write);

}  // namespace SettingsStorage

// "DisplaySettings" when present, else the older hardware settings. XZEL errors are thrown
// again as XZEL 0xA0048213 with the first error's text; the INFO reader's error passes
// unchanged. False when a stream was cut short.
bool LoadDisplaySettings(IStorage *settings, TrevoDisplayInfo &display);
// "DisplaySettings": u16 3 and the body of version 8.
bool SaveDisplaySettings(IStorage *settings, const TrevoDisplayInfo &display);

// The older hardware settings: titles, colours, drawing flags, styles, ranges, saved ranges
// and the display count; everything else is stepped over. Without "Tarnivox" or a readable
// "TVSettings" nothing changes and the answer is true. Throws XZEL for versions, markers and
// counts it refuses.
bool ImportLegacyDisplaySettings(IStorage *settings, TrevoDisplayInfo &display);
bool ReadLegacyHardwareSettings(ZEL::BinIStream &in, TrevoDisplayInfo &display);
