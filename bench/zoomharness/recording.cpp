// Writes the running-program zoom benchmark's recording: 16 channels of 16-bit samples at
// 1 kHz in one record, of the given minutes: a noisy physiological-like signal, which packs as
// recorded data does.
//   zoom_recording <path> <minutes>
#include <cstdio>
#include <cstdlib>

#include "data/testing/recording_builder.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zoom_recording <path> <minutes>\n");
    return 2;
  }
  const ULONGLONG bytes =
      ULONGLONG(std::atoll(argv[2])) * 60 * 1000 * datatesting::kRecChannels * 2;
  datatesting::RecordingFileOptions options;
  options.physiological = true;
  return datatesting::MakeRecordingFile(ZEL::String::FromUtf8(argv[1]), bytes, options) ? 0 : 1;
}
