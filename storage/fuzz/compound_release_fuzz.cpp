// libFuzzer entry for a compound file opened for writing and released untouched: the last
// release commits, so a damaged file is written back through the whole commit path. The
// file lives in growable memory lock bytes, as it would on disk, so that whatever the commit
// writes shows in the run's memory.
#include <vector>

#include "platform/com/hglobal_stream.h"
#include "platform/com/objbase.h"
#include "storage/testing/fuzz_walk.h"
#include "storage/zelstg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> buf(64 * 1024);
  for (DWORD mode : {DWORD{STGM_READWRITE | STGM_SHARE_EXCLUSIVE},
                     DWORD{STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED}}) {
    ILockBytes *lb = nullptr;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb))) __builtin_trap();
    ULONG put = 0;
    ULARGE_INTEGER at{};
    if (size && FAILED(lb->WriteAt(at, data, static_cast<ULONG>(size), &put))) __builtin_trap();
    IStorage *stg = nullptr;
    if (SUCCEEDED(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg)) && stg) {
      zeltest::WalkStorage(stg, 0, buf);
      stg->Release();
    }
    lb->Release();
  }
  return 0;
}
