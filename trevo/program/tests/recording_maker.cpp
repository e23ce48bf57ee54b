// Writes saved recordings for the program-level tests and the examples the program installs.
//   recording_maker <path>                  two channels, no records and the default settings:
//                                           the least file the program opens as a recording
//   recording_maker --example NAME <path>   an example recording: named channels with units,
//                                           sampled records and comments. NAME is one of
//                                           "ecg" (two channels, 10 s at 1 kHz) and "pressure"
//                                           (three channels, two records of 5 s at 200 Hz)
//   recording_maker --long HOURS CHANNELS HZ <path>
//                                           a long recording: CHANNELS (1 to 16) 16-bit
//                                           channels of a noisy heartbeat-shaped wave, HOURS
//                                           hours at HZ samples a second in one record, no
//                                           settings
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/persistence/datafile.h"
#include "data/recording/record.h"
#include "data/recording/recordchannel.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"
#include "data/units/unitsconv.h"
#include "platform/com/objbase.h"
#include "storage/zelstg.h"
#include "utility/unitscale.h"

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// One channel of an example. The wave is called with the seconds since the start of record 0, and
// low and high are the range given to the unit conversion; they do not clip the wave.
struct Channel {
  const char16_t *name;
  const char16_t *unit;
  int prefix;  // SI prefix index: 1 none, 7 milli, 9 kilo
  float low, high;
  double (*wave)(double seconds);
};

// A whole example recording. Its records share one length and one rate, so a record lasts ticks /
// ticksPerSecond seconds: 1000 / 200 = 5 s for "pressure".
struct Example {
  const char *name;
  std::vector<Channel> channels;
  DWORD records;
  DWORD ticks;          // a record's samples
  LONGLONG ticksPerSecond;
  std::vector<std::pair<double, const char16_t *>> comments;  // seconds into record 0, text
};

constexpr double kPi = 3.14159265358979323846;

// A beat lasts 0.8 s, which is 75 a minute, and is made of three bell curves centred 0.2, 0.23 and
// 0.45 s into it, over a slow 0.3 Hz sway. At t = 1.0 the beat time is 0.2, so the tall curve
// stands at its full 1.2.
double Ecg(double t) {
  const double beat = std::fmod(t, 0.8);
  return 0.1 * std::sin(2 * kPi * 0.3 * t) + 1.2 * std::exp(-std::pow((beat - 0.2) / 0.012, 2)) -
         0.2 * std::exp(-std::pow((beat - 0.23) / 0.01, 2)) +
         0.3 * std::exp(-std::pow((beat - 0.45) / 0.04, 2));
}
double Breath(double t) { return 0.5 * std::sin(2 * kPi * 0.25 * t); }
// The pulse is half a sine over the first 0.12 s of the beat, damped by the exponential. From then
// on min() holds the sine at pi, where it is 0, so the value rests at 80. At 0.06 s the sine is 1
// and the result is about 80 + 40 * 0.74 = 109.6.
double Arterial(double t) {
  const double beat = std::fmod(t, 0.8);
  return 80 + 40 * std::exp(-beat / 0.2) * std::sin(kPi * std::min(beat / 0.12, 1.0));
}
// 1.25 Hz is one swing in 0.8 s, so this wave and Flow keep step with the beat of Arterial. The
// values run from 5 to 11.
double Venous(double t) { return 8 + 3 * std::sin(2 * kPi * 1.25 * t); }
double Flow(double t) { return 2 * std::sin(2 * kPi * 1.25 * t) + 0.5 * std::sin(2 * kPi * 3.75 * t); }

const Example kExamples[] = {
    {"ecg",
     {{u"ECG", u"V", 1, -2, 2, Ecg}, {u"Respiration", u"V", 1, -1, 1, Breath}},
     1,
     10000,
     1000,
     {{1.0, u"Baseline"}, {6.0, u"Deep breath"}}},
    {"pressure",
     {{u"Arterial pressure", u"mmHg", 1, 0, 200, Arterial},
      {u"Venous pressure", u"mmHg", 1, 0, 30, Venous},
      {u"Flow", u"l/min", 1, -5, 5, Flow}},
     2,
     1000,
     200,
     {{0.5, u"Start"}, {3.0, u"Drug given"}}},
};

// Builds the recording in memory and saves it once at the end, in this order: records, block
// index, names, comments, file. Returns 0 when the file is saved and committed, else 1, which main
// passes on as the exit code.
int WriteExample(const Example &example, const char *path) {
  using namespace ZELData;
  auto *data = new TrevoMemData();
  IUnknown *owner = static_cast<ITrevoData2 *>(data);
  // The same fraction as the record's tickInterval below, 1/1000 for "ecg" and 1/200 for
  // "pressure", as the pair of numbers the channel factory takes.
  const LONGLONG tickRate[2] = {1, example.ticksPerSecond};
  // Sized once and not grown afterwards, since the factory is given the address of an element for
  // each record.
  std::vector<UnitConvHandle> units(example.channels.size());
  for (size_t c = 0; c < example.channels.size(); ++c) {
    const Channel &channel = example.channels[c];
    // High stands before low here, the reverse of their order in Channel.
    const UnitScaleInfo base{1, 0, channel.high, channel.low, 2, channel.prefix, 0};
    UnitConvHandle::Bind(units[c], base, ZEL::String(channel.unit), nullptr, ZEL::String());
  }
  for (DWORD r = 0; r < example.records; ++r) {
    CComPtr<Record> record = new Record(owner);
    record->tickInterval = Rational(1, example.ticksPerSecond);
    for (size_t c = 0; c < example.channels.size(); ++c) {
      RecordChannelBlockOwner *channel = nullptr;
      // The id argument has the channel index in its low 32 bits and 1 above them, so the third
      // channel gets 0x100000002, the same in both records of "pressure".
      RecordChannelFactory::MakeSampledChannel(&channel, owner, c | (ULONGLONG(1) << 32), LONG(r),
                                               &units[c], nullptr, kFormatFloat,
                                               RateRecord{1, 1, 0}, tickRate, example.ticks,
                                               example.ticks);
      std::vector<float> samples(example.ticks);
      // Time runs on across records: sample 0 of the second "pressure" record is (0 + 1 * 1000) /
      // 200 = 5.0 s, so the wave goes on where the first record stopped.
      for (DWORD i = 0; i < example.ticks; ++i)
        samples[i] = float(example.channels[c].wave(
            double(i + r * example.ticks) / double(example.ticksPerSecond)));
      IZELBlockDataCpp *block = datatesting::FloatBlock(samples);
      channel->AppendBlock(block);
      block->Release();
      record->PutSampledChannel(DWORD(c), channel);
      channel->Release();
    }
    // This block, the record and the sample vectors are given the same length, example.ticks;
    // change them together.
    auto *all = new AllChan(0);
    all->length = example.ticks;
    record->TakeBlock(all);
    all->Release();
    record->length = LONG(example.ticks);
    data->AppendRecord(record);
  }
  // Runs once the last record is appended, so the index covers them all before comments are added
  // and the data is saved.
  if (!data->RebuildBlockIndex(false)) return 1;
  data->SetChannelCount(LONG(example.channels.size()));
  data->channelNames.SetSize(DWORD(example.channels.size()));
  for (size_t c = 0; c < example.channels.size(); ++c)
    data->channelNames.SetAt(DWORD(c), ZEL::String(example.channels[c].name));
  // Seconds become a tick of record 0, as the upper 32 bits of the position stay zero: "Drug
  // given" at 3.0 s and 200 Hz lands on tick 600.
  for (const auto &[seconds, text] : example.comments) {
    const ZEL::String comment(text);
    if (FAILED(data->AddComment(-1, ULONGLONG(seconds * double(example.ticksPerSecond)),
                                comment.AsInterface(), 0)))
      return 1;
  }
  CComPtr<IStorage> storage;
  // Stays 1 unless creating, saving and committing all succeed; the first that fails stops the
  // chain. Save must give exactly S_OK, so another success code counts as a failure too.
  int status = 1;
  if (SUCCEEDED(
          ZELStgCreateStorage(ZEL::String::FromUtf8(path), STGM_CREATE | kRW, 0, &storage.p)) &&
      data->Save(0, storage, 0, ZELData::kWholeDataEnd) == S_OK && storage->Commit(STGC_DEFAULT) == S_OK)
    status = 0;
  storage.Release();
  data->Release();
  return status;
}

}  // namespace

// Exit codes: 0 when the file was written, 1 when writing failed, 2 with the usage text when the
// arguments fit no form, which includes an unknown example name.
int main(int argc, char **argv) {
  if (argc == 2)
    return datatesting::MakeLeastRecordingFile(ZEL::String::FromUtf8(argv[1])) == S_OK ? 0 : 1;
  if (argc == 4 && std::strcmp(argv[1], "--example") == 0) {
    for (const Example &example : kExamples)
      if (std::strcmp(example.name, argv[2]) == 0) {
        const int status = WriteExample(example, argv[3]);
        if (status != 0) std::fprintf(stderr, "recording_maker: could not write %s\n", argv[3]);
        return status;
      }
  }
  if (argc == 6 && std::strcmp(argv[1], "--long") == 0) {
    // Text that is no number reads as 0 and is turned down by the checks below. They also bound
    // the length: 24 hours at 20000 Hz is 1,728,000,000 ticks and passes, at 25000 Hz it is
    // 2,160,000,000 and does not.
    const double hours = std::atof(argv[2]);
    const int channels = std::atoi(argv[3]);
    const long hz = std::atol(argv[4]);
    // One record holds at most 2^31 ticks.
    if (hours > 0 && channels >= 1 && channels <= int(datatesting::kRecChannels) && hz >= 1 &&
        hours * 3600 * double(hz) < 2147483647.0) {
      datatesting::RecordingFileOptions options;
      options.physiological = true;
      options.channels = DWORD(channels);
      options.ticksPerSecond = LONG(hz);
      // The cast cuts to whole ticks before the multiplication, so the size never ends inside a
      // tick. One hour of 2 channels at 1000 Hz is 3,600,000 * 2 * 2 = 14,400,000 bytes.
      const ULONGLONG bytes = ULONGLONG(hours * 3600 * double(hz)) * ULONGLONG(channels) * 2;
      if (datatesting::MakeRecordingFile(ZEL::String::FromUtf8(argv[5]), bytes, options))
        return 0;
      std::fprintf(stderr, "recording_maker: could not write %s\n", argv[5]);
      return 1;
    }
  }
  std::fprintf(stderr,
               "usage: recording_maker <path> | --example ecg|pressure <path> | "
               "--long HOURS CHANNELS HZ <path>\n");
  return 2;
}
