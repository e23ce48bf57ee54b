// libFuzzer entry for crash recovery from outside: the mutated bytes are an "IncMap" log
// (after its persistence header) replayed on a data object holding one record, or, when the
// first byte is odd, a "FullMap" read into a fresh data object and then replayed with an empty
// log. The replay must answer, never grow past what the bytes describe, delete no file and leave
// the data consistent.
#include <cstdlib>
#include <sstream>

#include "data/persistence/datafile.h"
#include "data/recording/trevomemdata.h"
#include "storage/blockstream.h"

namespace {

const char kHeader[] = "\xAA\xAA\x15\x55\x02\0\0\0\0\0\0\0\0\0\0\0";

void CheckConsistent(ZELData::TrevoMemData *data) {
  for (DWORD i = 0; i < data->BlockCount(); ++i)
    if (DWORD(data->BlockAt(i)->recordIndex) >= data->RecordCount()) std::abort();
  if (data->channelNames.GetCount() > 0x10000) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
  auto *target = new ZELData::TrevoMemData();
  if (data[0] & 1) {
    MapIStream full(new std::stringbuf(std::string(kHeader, 16) + body), nullptr);
    try {
      target->Read(full);
    } catch (const std::exception &) {
    }
    MapIStream empty(new std::stringbuf(std::string(kHeader, 16) + std::string("\1\0\0\0", 4)),
                     nullptr);
    empty.GetLong();
    target->IncrementalRecover(empty, nullptr);
  } else {
    CComPtr<ZELData::Record> record = new ZELData::Record(static_cast<ITrevoData2 *>(target));
    record->tickInterval = ZELData::Rational(1, 1000);
    auto *block = new ZELData::AllChan(0);
    block->length = 100;
    record->TakeBlock(block);
    block->Release();
    record->length = 100;
    target->AppendRecord(record);
    target->RebuildBlockIndex(false);
    MapIStream log(new std::stringbuf(std::string(kHeader, 16) + body), nullptr);
    bool names = false;
    target->IncrementalRecover(log, &names);
  }
  CheckConsistent(target);
  target->Release();
  return 0;
}
