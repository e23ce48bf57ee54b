// Writes a small saved recording: a data file with two channels, no records and the default
// settings, the least file the program opens as a recording. Used by the program-level tests.
//   recording_maker <path>
#include <cstdio>

#include "data/testing/recording_builder.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recording_maker <path>\n");
    return 2;
  }
  return datatesting::MakeLeastRecordingFile(ZEL::String::FromUtf8(argv[1])) == S_OK ? 0 : 1;
}
