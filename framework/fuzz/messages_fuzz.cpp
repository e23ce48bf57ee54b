// libFuzzer target: framework messages (VEKIdMessage, AbstractMessageBase, block messages)
// loaded from bytes. A failed load must leave the message as it was.
#include <cstdint>
#include <cstdlib>

#include "framework/fuzz/block_container.h"
#include "framework/fuzz/core_setup.h"
#include "framework/fuzz/message_load_check.h"

namespace {

// The core library, registered as the program would, with the block container the library
// does not have yet.
bool Setup() {
  if (!fwfuzz::RegisterCoreBesideFuzzer()) return false;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  return registry && SUCCEEDED(registry->RegisterClassObject(&fwtest::TheContainerClass()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = Setup();
  if (!ready) std::abort();
  if (!fwtest::LoadLeavesMessageWhole(data, size)) std::abort();
  return 0;
}
