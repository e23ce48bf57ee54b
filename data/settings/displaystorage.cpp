/*
 * Loads and saves display settings as streams inside a structured storage. Loading first probes
 * for the current stream and reads it through ReadStream; when it cannot be opened, the older
 * hardware settings are parsed instead, straight into the same display object. That older format
 * has no lengths to jump by, so each unwanted block must be stepped over at its exact size for its
 * version. Refused data throws, while a cut stream mostly shows as a false answer, and values
 * stored before either stay in the display object.
 */
#include "data/settings/displaystorage.h"

#include "data/settings/palette.h"
#include "data/settings/settingsstream.h"
#include "data/units/unitsconv.h"
#include "storage/streambuffer.h"
#include "utility/xzel.h"

using SettingsStream::GetByte;
using SettingsStream::ReadCount;

namespace SettingsStorage {

bool ReadStream(IStorage *storage, const WCHAR *name,
                const std::function<bool(ZEL::BinIStream &)> &read) {
  if (!storage) return false;
  IStream *stream = nullptr;
  // A stream that does not open counts as success, and read is not called, so the caller's values
  // stay as they were.
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream)) ||
      !stream)
    return true;
  bool ok = false;
  try {
    StorageBinInStream in(stream);
    stream->Release();
    // The reader goes on working after this release, so it holds its own reference. Clearing the
    // pointer keeps the handler below from releasing twice when read throws.
    stream = nullptr;
    ok = in.Good() && read(in);
  } catch (...) {
    if (stream) stream->Release();
    throw;
  }
  return ok;
}

bool WriteStream(IStorage *storage, const WCHAR *name,
                 const std::function<bool(ZEL::BinOStream &)> &write) {
  if (!storage) return false;
  StorageBinOutStream out(storage, name, ZEL::kModeOut);
  if (!out.Good()) return false;
  const bool ok = write(out);
  // Close comes first in the condition so that it runs even when write failed; the stream state is
  // tested after it to catch errors from closing.
  return out.Close() == S_OK && ok && out.Good();
}

}  // namespace SettingsStorage

bool LoadDisplaySettings(IStorage *settings, TrevoDisplayInfo &display) {
  try {
    IStream *probe = nullptr;
    const bool present =
        settings &&
        SUCCEEDED(settings->OpenStream(u"DisplaySettings", nullptr,
                                       STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &probe)) &&
        probe;
    // The probe was opened share-exclusive, so it must be released before ReadStream opens the
    // same stream again.
    if (probe) probe->Release();
    if (present)
      return SettingsStorage::ReadStream(
          settings, u"DisplaySettings",
          [&display](ZEL::BinIStream &in) { return display.ReadDisplaySettings(in); });
    // Inside the try, so codes from the import are replaced too: a refused version 0xA0048204
    // reaches the caller as 0xA0048213.
    return ImportLegacyDisplaySettings(settings, display);
  } catch (const XZEL &e) {
    throw XZEL(e.GetDescription(), kErrDisplaySettingsUnreadable);
  }
}

bool SaveDisplaySettings(IStorage *settings, const TrevoDisplayInfo &display) {
  return SettingsStorage::WriteStream(
      settings, u"DisplaySettings",
      [&display](ZEL::BinOStream &out) { return display.WriteDisplaySettings(out); });
}

bool ImportLegacyDisplaySettings(IStorage *settings, TrevoDisplayInfo &display) {
  if (!settings) return true;
  IStorage *tarnivox = nullptr;
  if (FAILED(settings->OpenStorage(u"Tarnivox", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr,
                                   0, &tarnivox)) ||
      !tarnivox)
    return true;
  bool ok = true;
  try {
    IStream *stream = nullptr;
    if (SUCCEEDED(tarnivox->OpenStream(u"TVSettings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                       &stream)) &&
        stream) {
      StorageBinInStream in(stream);
      stream->Release();
      if (in.Good()) ok = ReadLegacyHardwareSettings(in, display);
    }
  } catch (...) {
    tarnivox->Release();
    throw;
  }
  tarnivox->Release();
  return ok;
}

namespace {

// Reads and discards in pieces of at most 64 bytes, so 100 bytes take 64 and then 36. It stops
// once the stream fails.
void Skip(ZEL::BinIStream &in, size_t n) {
  char scratch[64];
  while (n > 0 && in.Good()) {
    const size_t step = n < sizeof scratch ? n : sizeof scratch;
    in.GetBytes(scratch, step);
    n -= step;
  }
}

[[noreturn]] void Refuse() { throw XZEL(kErrSettingsUnknownVersion); }

// k entries of u32, u16, u16 after their count pair.
void SkipEntries(ZEL::BinIStream &in) {
  const DWORD k = ReadCount(in);
  for (DWORD i = 0; i < k && in.Good(); ++i) Skip(in, 8);
}

void SkipSamplingBlock(ZEL::BinIStream &in) {
  const BYTE a = GetByte(in);
  if (a > 3) Refuse();
  Skip(in, 2 * 4 + 4 + 2);
  Skip(in, 4 * 8);
  if (a >= 2) Skip(in, 2 * 8 + 4);
  if (a >= 3) Skip(in, 1);
  // A cut stream is refused here, whereas SkipDisplayBlock leaves it to the caller's final check.
  if (!in.Good()) Refuse();
}

void SkipDisplayBlock(ZEL::BinIStream &in) {
  const WORD d = in.GetShort();
  if (d < 1 || d > 9) Refuse();
  // Versions 7 to 9 share a layout of 86 bytes after the version number, growing to 102 in version
  // 8 and 104 in version 9. Earlier versions use the separate layout below.
  if (d >= 7) {
    Skip(in, 2 + 2 + 8 * 8 + 2 + 2 + 4 + 2 + 2 + 2 + 4);
    if (d >= 8) Skip(in, 2 * 8);
    if (d == 9) Skip(in, 2);
    return;
  }
  Skip(in, 3 * 2);
  Skip(in, d == 6 ? 8 : 4);
  Skip(in, 4 + 4);
  Skip(in, 2);
  Skip(in, d == 1 ? 4 * 2 : 4 * 4);
  Skip(in, 4 + 4 + 2 + 2 + 2);
  if (d >= 3) Skip(in, 4);
}

}  // namespace

bool ReadLegacyHardwareSettings(ZEL::BinIStream &in, TrevoDisplayInfo &display) {
  if (in.GetShort() > 2) Refuse();
  if (GetByte(in) != 1) Refuse();
  const DWORD inputs = ReadCount(in);
  for (DWORD i = 0; i < inputs && in.Good(); ++i) {
    const BYTE e = GetByte(in);
    if (e > 5) Refuse();
    SkipEntries(in);
    if (e >= 2) {
      UnitConvHandle dropped;
      // Read only to move past the unit conversion, whose size is not fixed here; the result is
      // dropped.
      UnitConvHandle::Read(dropped, in);
    }
    if (e >= 3) {
      ScaleRange range;
      ReadScaleRange(in, range);
      // The input number goes into the high half of the key, so input 2 is stored under
      // 0x0000000200000000.
      if (in.Good()) display.savedRanges[SavedRangeKey(0, i)] = range;
    }
    // Only version 4 carries this byte; version 5 does not, so the test must stay an equality.
    if (e == 4) Skip(in, 1);
  }
  Skip(in, 2);
  const WORD f = in.GetShort();
  if (f > 6) throw XZEL(kErrSettingsNewerVersion);
  if (f == 0) throw XZEL(kErrSettingsNoChannels);

  const DWORD channels = ReadCount(in);
  for (DWORD j = 0; j < channels && in.Good(); ++j) {
    const WORD v = in.GetShort();
    if (v > 3) Refuse();
    ZEL::String title;
    in.ReadString(title);
    if (!in.Good()) break;
    display.StoreChannelTitle(j, title);
    const DWORD m = ReadCount(in);
    for (DWORD h = 0; h < m && in.Good(); ++h) {
      UnitConvHandle dropped;
      UnitConvHandle::Read(dropped, in);
    }
    if (in.GetShort() != 1) Refuse();
    SkipEntries(in);
    Skip(in, 2 + 1);
    if (v >= 2) {
      // Colour, flags, style and palette index are all replaced below, so channel 0 serves for
      // every j. The range keeps its defaults (32000, -32000) unless version 3 supplies one.
      ChannelDisplayInfo info(0);
      info.colour = in.GetLong();
      info.drawFlag = in.GetLong();
      info.style = in.GetLong();
      // These records hold no palette index, so the nearest one is derived; the colour itself
      // stays as read.
      info.paletteIndex = ColourPalette::Get().NearestTraceColourIndex(info.colour);
      if (!in.Good()) break;
      display.StoreChannelInfo(j, info);
    }
    if (v >= 3) {
      ScaleRange range;
      ReadScaleRange(in, range);
      if (!in.Good()) break;
      // Changes the entry in place, which keeps the colour and style stored just above.
      ChannelDisplayInfo &entry = display.ChannelInfoForWrite(j);
      entry.top = range.top;
      entry.bottom = range.bottom;
    }
  }
  // Nothing in these blocks is kept, but the channel count of version 3 and above follows them, so
  // a wrong size here would corrupt it.
  if (f >= 2) {
    SkipSamplingBlock(in);
    SkipDisplayBlock(in);
  }
  if (f >= 3) {
    const DWORD count = in.GetLong();
    if (in.Good()) display.SetNumChannels(count);
  } else {
    display.SetNumChannels(8);
  }
  return in.Good();
}
