// libFuzzer target: a document's child documents loaded from any compound-file bytes. A load
// answers, writes nothing and creates only children it can read.
#include <cstdint>
#include <cstdlib>

#include "framework/fuzz/childdocs_check.h"
#include "framework/fuzz/core_setup.h"

namespace {

bool Setup() {
  if (!fwfuzz::RegisterCoreBesideFuzzer()) return false;
  if (IVEKFrameworkCore *framework = VEK::GetFrameworkCore()) framework->Start();
  return VEK::GetClassRegistry() && fwfuzz::TheReaderClass();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Setup();
  if (!ready) std::abort();
  if (!fwfuzz::ChildLoadIsClean(data, size)) std::abort();
  return 0;
}
