// libFuzzer target: open any bytes as a compound file and walk its tree.
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON
//   ninja -C build-fuzz storage_fuzz && build-fuzz/bin/storage_fuzz -max_len=65536
#include "storage/testing/fuzz_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zeltest::FuzzOpenAndWalk(data, size);
  return 0;
}
