// The resampled export of a document's records into a new data file.
#include "trevo/document/docexport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/blocks/enuminterfaces.h"
#include "data/comments/comment.h"
#include "data/recording/resampling.h"
#include "data/units/unitsconv.h"
#include "platform/kernel/file.h"
#include "storage/zelstg.h"
#include "trevo/document/docdatainfo.h"
#include "trevodoccore/storagedocbase.h"
#include "utility/system/filesys.h"
#include "utility/text/numtext.h"

namespace Trevo {

namespace {

using ZELData::DataPosition;

constexpr DWORD kEachKind = 0x40000000;
constexpr DWORD kSampled = ZELData::kSampledKind;
constexpr DWORD kWholeKinds = 0xC0000000;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;
// The record writer's buffer holds at most this many samples a block; a block of the new
// file spans this many ticks.
constexpr DWORD kBlockSamples = 16000;
constexpr double kMostTicks = 2147483647.0;

// One output channel of a record.
struct OutputChannel {
  DWORD slot;    // output channel j
  DWORD source;  // source channel E
  double rate;   // asked for; <= 0 keeps the source's own
  bool present;
};

// What a record is exported as, found before any file is made.
struct RecordPlan {
  DWORD record;
  double tickSeconds;     // output seconds per tick: 1 / top rate
  double samplesPerTick;  // output ticks per source tick
  LONG outputLength;
  std::vector<OutputChannel> channels;
};

double OwnRate(IRecordData *data, DWORD kind, DWORD record, DWORD channel) {
  double interval = 0;
  if (FAILED(data->GetSampleInterval(kind, record, channel, &interval)) ||
      !std::isfinite(interval) || interval <= 0)
    return 0;
  return 1.0 / interval;
}

HRESULT PlanRecord(IRecordData *data, DWORD kind, DWORD record, LONG n,
                   const ResampledExportRequest &request, LONG sourceChannels, RecordPlan *plan) {
  plan->record = record;
  double secondsPerTick = 1.0;
  data->GetTickInterval(kind, record, &secondsPerTick);
  // The output channels: source channel E of output j; a source past the recording ends
  // the list there.
  for (LONG j = 0; j < n; ++j) {
    LONG source = j;
    if (request.channels && request.channels[j] >= 0) source = request.channels[j];
    if (source >= sourceChannels) break;
    double rate = -1;
    if (j < request.rateCount)
      rate = request.rates[j];
    else if (request.rateCount == 1)
      rate = request.rates[0];
    SHORT has = 0;
    data->HasChannelData(kind, record, DWORD(source), &has);
    plan->channels.push_back({DWORD(j), DWORD(source), rate, has != 0});
  }
  // The top rate over the channels exported (their own rate where none is asked for); the
  // channels with data in the record decide when there are any. Slower channels keep their
  // rate at fewer samples a tick.
  double top = -1, topPresent = -1;
  bool anyPresent = false;
  for (const OutputChannel &c : plan->channels) {
    const double rate = c.rate > 0 ? c.rate : OwnRate(data, kind, record, c.source);
    top = std::max(top, rate);
    if (!c.present) continue;
    topPresent = std::max(topPresent, rate);
    anyPresent = true;
  }
  if (anyPresent) top = topPresent;
  if (!(top > 0) || !std::isfinite(top)) return E_INVALIDARG;
  plan->tickSeconds = 1.0 / top;
  plan->samplesPerTick = top * secondsPerTick;
  LONG length = 0;
  data->GetRecordLength(kWholeKinds, record, &length);
  const double ticks = std::ceil(double(std::max<LONG>(length, 0)) * plan->samplesPerTick);
  if (!std::isfinite(ticks) || ticks > kMostTicks) return E_INVALIDARG;
  plan->outputLength = LONG(ticks);
  return S_OK;
}

// The recording's channels with the listed ones moved to their output places: source
// channel c stays c unless list entry k names it, then it becomes k.
std::vector<LONG> ChannelMap(LONG sourceChannels, const ResampledExportRequest &request, LONG n) {
  std::vector<LONG> map(size_t(std::max<LONG>(sourceChannels, 0)));
  for (size_t c = 0; c < map.size(); ++c) map[c] = LONG(c);
  if (request.channels && request.channelCount != -1)
    for (LONG k = 0; k < n; ++k) {
      const LONG source = request.channels[k];
      if (source >= 0 && size_t(source) < map.size()) map[size_t(source)] = k;
    }
  return map;
}

// Samples per output tick of a channel whose samples come every interval seconds, as the
// ratio the record writer takes: 1/1 within rounding of the tick itself. False for a channel
// faster than the tick or an interval that is not positive.
bool SamplesPerTick(double tickSeconds, const LONGLONG interval[2], LONGLONG ratio[2]) {
  if (interval[0] <= 0 || interval[1] <= 0) return false;
  const double perTick = tickSeconds * double(interval[1]) / double(interval[0]);
  if (!std::isfinite(perTick) || perTick <= 0 || perTick > 1 + 1e-9) return false;
  if (perTick >= 1 - 1e-9) {
    ratio[0] = ratio[1] = 1;
    return true;
  }
  LONG n = 0, d = 1;
  ZEL::ApproximateFraction(perTick, &n, &d);
  if (n <= 0 || d <= 0 || n > d) return false;
  const LONG g = std::gcd(n, d);
  ratio[0] = n / g;
  ratio[1] = d / g;
  return true;
}

// An output channel being written: its reader, its samples a tick and how many of its samples
// the record holds and has been given.
struct ChannelWrite {
  CComPtr<IEnumFloatEx> reader;
  LONGLONG perTick[2] = {1, 1};
  LONGLONG total = 0;    // samples within the record's length
  LONGLONG written = 0;  // samples given to blocks so far
  DWORD perBlock = 0;    // samples each block takes (the last the rest)
  std::vector<float> chunk;
  bool AtTickRate() const { return perTick[0] == perTick[1]; }
};

// ceil(ticks * n / d) for 0 < n <= d.
LONGLONG SamplesOver(LONGLONG ticks, const LONGLONG perTick[2]) {
  const __int128 product = __int128(ticks) * perTick[0];
  return LONGLONG((product + perTick[1] - 1) / perTick[1]);
}

// The record's channels read through the resampling source and written block by block. A
// block spans kBlockSamples ticks (the last the rest); a channel at the tick rate gives it a
// sample a tick, a slower one the same number of samples in every block (enough to hold all
// of its samples), so that each channel's blocks are of one size but the last.
HRESULT WriteRecord(IRecordData *source, DWORD kind, const RecordPlan &plan, DWORD method,
                    ISetTrevoData *writer, ZELData::TrevoMemData *target, bool *made) {
  *made = false;
  RecordTimeInfo info{};
  source->GetRecordTimeInfo(kind, plan.record, 0, &info);
  const double start[2] = {info.startTime, info.startTimeSecond};
  HRESULT hr =
      writer->BeginRecord(plan.tickSeconds, start, double(info.timeZeroTick) * plan.samplesPerTick);
  if (FAILED(hr)) return hr;

  CComPtr<ZEL::ResamplingDataSource> resampler;
  resampler.Attach(new ZEL::ResamplingDataSource(source, plan.record, kind, method));
  std::vector<ChannelWrite> channels(plan.channels.size());
  bool anyAtTickRate = false;
  for (size_t i = 0; i < plan.channels.size(); ++i) {
    const OutputChannel &c = plan.channels[i];
    ChannelWrite &w = channels[i];
    ZEL::String name;
    if (target && SUCCEEDED(source->QueryChannelTitle(kWholeKinds, c.source, 0, &name)))
      target->AssignChannelName(c.slot, name, nullptr);
    if (!c.present) continue;
    CComPtr<UnitConvRep> units;
    source->GetUnitsConversion(kind, plan.record, c.source, &units.p);
    const ULONGLONG column = ULONGLONG(kind) << 32 | c.source;
    LONGLONG interval[2] = {0, 1};
    hr = resampler->SetResampleRatio(column, c.slot, c.rate, interval);
    if (FAILED(hr)) return hr;
    if (!SamplesPerTick(plan.tickSeconds, interval, w.perTick)) return E_INVALIDARG;
    hr = writer->ConfigureChannel(1, ZELData::kFormatFloat, c.slot,
                                  static_cast<IUnitsConversion *>(units.p), plan.tickSeconds);
    if (FAILED(hr)) return hr;
    if (!w.AtTickRate()) {
      // Slower channels need the data object's own writer, which keeps a rate a channel.
      if (!target) return E_NOTIMPL;
      hr = target->SetWriterSampleRate(c.slot, w.perTick[0], w.perTick[1]);
      if (FAILED(hr)) return hr;
    }
    anyAtTickRate = anyAtTickRate || w.AtTickRate();
    w.total = SamplesOver(plan.outputLength, w.perTick);
    w.perBlock = DWORD(SamplesOver(kBlockSamples, w.perTick));
    CComPtr<IUnknown> made;
    hr = resampler->MakeFloatEnum(0, c.slot, &made.p);
    if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
    hr = made->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&w.reader.p));
    if (FAILED(hr)) return hr;
  }

  LONG written = 0;
  while (written < plan.outputLength) {
    const DWORD ticks = DWORD(std::min<LONG>(plan.outputLength - written, LONG(kBlockSamples)));
    // A block as long as the channels at the tick rate fill it (the planned span when every
    // channel is slower); none once they have all ended.
    DWORD longest = 0, delivered = 0;
    for (ChannelWrite &w : channels) {
      w.chunk.clear();
      if (!w.reader) continue;
      const LONGLONG want = w.AtTickRate()
                                ? LONGLONG(ticks)
                                : std::min<LONGLONG>(w.perBlock, w.total - w.written);
      if (want <= 0) continue;
      w.chunk.resize(size_t(want));
      ULONG got = 0;
      if (FAILED(w.reader->Next(ULONG(want), w.chunk.data(), &got))) got = 0;
      w.chunk.resize(std::min<size_t>(got, size_t(want)));
      if (w.chunk.empty()) w.reader.Release();
      delivered = std::max<DWORD>(delivered, DWORD(w.chunk.size()));
      if (w.AtTickRate()) longest = std::max<DWORD>(longest, DWORD(w.chunk.size()));
    }
    const DWORD length = anyAtTickRate ? longest : (delivered ? ticks : 0);
    if (length == 0) break;
    for (size_t i = 0; i < channels.size(); ++i) {
      ChannelWrite &w = channels[i];
      if (w.chunk.empty()) continue;
      float *buffer = nullptr;
      DWORD room = 0;
      hr = writer->GetFloatBuffer(plan.channels[i].slot, DWORD(w.chunk.size()), &buffer, &room);
      if (FAILED(hr)) return hr;
      std::copy_n(w.chunk.data(), std::min<size_t>(room, w.chunk.size()), buffer);
      w.written += LONGLONG(w.chunk.size());
    }
    if (target) {
      hr = target->SetWriteBlockLength(LONG(length));
      if (FAILED(hr)) return hr;
    }
    hr = writer->CommitBlock();
    if (FAILED(hr)) return hr;
    *made = true;
    written += LONG(length);
  }
  return writer->EndRecord();
}

// The comments of the source record, moved to the output tick and channel.
void CopyComments(DocDataInfo &document, const RecordPlan &plan, const std::vector<LONG> &map,
                  DWORD outputRecord, ISetTrevoData *writer) {
  for (DWORD b = 0; b < document.BlockCount(); ++b) {
    ZELData::AllChan *block = document.BlockAt(b);
    if (!block || block->recordIndex != LONG(plan.record) || !block->Comments()) continue;
    const CommentArray &comments = *block->Comments();
    for (ULONG k = 0; k < comments.GetCount(); ++k) {
      ITrevoComment *comment = comments.GetAt(k);
      if (!comment) continue;
      INT32 tick = 0, channel = -1;
      CComPtr<IZELString> text;
      DWORD flags = 0;
      if (FAILED(comment->GetRecordTick(&tick))) continue;
      comment->GetComment(nullptr, &channel, nullptr, &text.p);
      comment->GetFlags(&flags);
      const double at = double(tick) * plan.samplesPerTick + 0.5;
      if (!(at >= 0) || at > kMostTicks) continue;
      if (channel >= 0 && size_t(channel) < map.size()) channel = map[size_t(channel)];
      writer->AddComment(channel, DataPosition(outputRecord, DWORD(LONG(at))), text, flags);
    }
  }
}

}  // namespace

HRESULT ExportResampledData(DocDataInfo &document, const ZEL::String &path,
                            const ResampledExportRequest &request) {
  // ---- Everything that can be refused is refused before any file exists.
  if (request.channelCount == 0 || request.channelCount < -1) return E_INVALIDARG;
  if (request.rateCount < 0 || (request.rateCount > 1 && request.channelCount != request.rateCount))
    return E_INVALIDARG;
  if (request.rateCount > 0 && !request.rates) return E_INVALIDARG;
  for (LONG k = 0; k < request.rateCount; ++k)
    if (!std::isfinite(request.rates[k]) || !(request.rates[k] > 0)) return E_INVALIDARG;

  IRecordData *source = static_cast<IRecordData *>(&document);
  const bool dataOnly = request.formatFlags & kExportDataOnly;
  const DWORD kind = dataOnly ? kEachKind : kSampled;
  LONG sourceChannels = 0;
  source->GetNumChannels(kind, &sourceChannels);
  const LONG n =
      request.channelCount == -1 ? sourceChannels : std::min(request.channelCount, sourceChannels);
  DWORD records = 0;
  source->GetNumRecords(kind, &records);
  const LONG first = std::max<LONG>(request.block, 0);
  const LONG end = request.block == -1 ? LONG(records) : request.block + 1;
  std::vector<RecordPlan> plans;
  for (LONG i = first; i < end; ++i) {
    RecordPlan plan;
    const HRESULT hr = PlanRecord(source, kind, DWORD(i), n, request, sourceChannels, &plan);
    if (FAILED(hr)) return hr;
    plans.push_back(std::move(plan));
  }

  // ---- The file: a temporary beside the target, renamed over it once committed.
  ZEL::String file = path;
  if (!path.IsEmpty() && !ZEL::MakeTempFileName(path, u"TVO", file, true))
    return STG_E_ACCESSDENIED;
  CComPtr<IStorage> storage;
  HRESULT hr =
      ZELStgCreateStorage(file, kCreateMode, dataOnly ? ZEL::kStgVersion22 : 0, &storage.p);
  if (FAILED(hr) || !storage) {
    if (!path.IsEmpty()) DeleteFileW(file.c_str());
    return FAILED(hr) ? hr : E_FAIL;
  }
  // A file made for no path is deleted by its own name after a failure as well.
  if (path.IsEmpty()) ZEL::GetStorageFileName(storage, file, false);
  auto fail = [&](HRESULT code) {
    storage.Release();
    DeleteFileW(file.c_str());
    return code;
  };

  CComPtr<IRecordData> made;
  hr = document.NewDataObject(&made.p);
  if (FAILED(hr) || !made) return fail(FAILED(hr) ? hr : E_FAIL);
  CComQIPtr<ISetTrevoData> writer(made);
  CComQIPtr<IRecordDataServices> services(made);
  if (!writer || !services) return fail(E_FAIL);
  auto *target = dynamic_cast<ZELData::TrevoMemData *>(made.p);

  if (!dataOnly) {
    const HRESULT written = document.Save(storage, FALSE, 0, FALSE);
    document.SaveCompleted(nullptr, 0, written == S_OK ? 0 : 0x80000000);
    if (FAILED(written)) return fail(written);
  }

  const std::vector<LONG> map = ChannelMap(sourceChannels, request, n);
  DWORD outputRecord = 0;
  for (const RecordPlan &plan : plans) {
    bool wrote = false;
    hr = WriteRecord(source, kind, plan, DWORD(request.method), writer, target, &wrote);
    if (FAILED(hr)) return fail(hr);
    if (!wrote) continue;  // a record without samples makes none
    CopyComments(document, plan, map, outputRecord, writer);
    ++outputRecord;
  }

  hr = services->Save(request.formatFlags, storage, 0, kWholeData);
  if (SUCCEEDED(hr)) {
    const HRESULT committed = storage->Commit(STGC_DEFAULT);
    if (FAILED(committed)) hr = committed;
  }
  if (FAILED(hr)) return fail(hr);
  storage.Release();
  if (!path.IsEmpty() && !ZEL::ReplaceWithSavedFile(file, path)) {
    const DWORD error = ::GetLastError();
    DeleteFileW(file.c_str());
    return HRESULT_FROM_WIN32(error ? error : ERROR_ACCESS_DENIED);
  }
  return hr;
}

}  // namespace Trevo
