// libFuzzer entry for records, record channels and all-channel blocks read from outside. The
// first byte picks the reader, the second the format version. Every failure must be an XZEL
// code or the stream's error state; whatever is read must write again.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "data/recording/allchan.h"
#include "data/recording/record.h"
#include "data/recording/recordchannel.h"
#include "utility/xzel.h"

namespace {

// Block lookups are arithmetic over whatever lengths and counts the stream gave.
void Walk(ZELData::RecordChannelBlockOwner *channel) {
  const LONGLONG count = channel->SampleCount();
  if (count < 0) std::abort();  // the reader refuses negative counts
  const LONGLONG last = count > 0 ? count - 1 : 0;
  const LONGLONG past = count < std::numeric_limits<LONGLONG>::max() ? count + 1 : count;
  for (LONGLONG s : {LONGLONG(0), count / 2, last, count, past}) {
    const ZELData::BlockPosition p = channel->BlockOfSample(s);
    const ZELData::BlockPosition q = channel->BoundedBlockOfSample(s);
    if (q.index >= LONG(channel->Blocks().GetCount())) std::abort();
    if (p.index >= 0 && p.offset < 0) std::abort();
  }
  channel->SamplesInBlock(channel->Blocks().GetCount());
}

void WriteBack(ZELData::Record *record) {
  ZEL::BinOStream out(new std::stringbuf(std::ios::out | std::ios::binary), true);
  record->WriteFields(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  ZEL::BinIStream in(
      new std::stringbuf(std::string(reinterpret_cast<const char *>(data + 2), size - 2),
                         std::ios::in | std::ios::binary),
      true);
  in.SetFormatVersion(DWORD(data[1] % 22));
  try {
    switch (data[0] % 3) {
      case 0: {
        ZELData::Record *record = nullptr;
        ZELData::Record::ReadFromStream(nullptr, in, &record, data[0] >> 4);
        if (!record) break;
        for (DWORD i = 0; i < record->ChannelCount(ZELData::kSampledKind); ++i)
          if (auto *c = dynamic_cast<ZELData::RecordChannelBlockOwner *>(
                  record->GetChannel(ZELData::kSampledKind, i)))
            Walk(c);
        LONG inBlock = 0;
        if (record->FindBlock(record->length / 2, &inBlock) >=
            LONG(std::max<DWORD>(record->BlockCount(), 1)))
          std::abort();
        WriteBack(record);
        record->Release();
        break;
      }
      case 1: {
        ZELData::RecordChannelBlockOwner *channel = nullptr;
        ZELData::RecordChannelFactory::ReadRecordChannel(nullptr, in, &channel);
        if (!channel) break;
        Walk(channel);
        channel->Release();
        break;
      }
      default: {
        ZELData::BlockReadContext context;
        auto *block = new ZELData::AllChan(in, context);
        if (block->GetCount() > ZELData::kMaxBlockEntries) std::abort();
        if (block->GetCount() && !block->GetAt(block->GetCount() - 1)) std::abort();
        block->Release();
        break;
      }
    }
  } catch (const XZEL &e) {
    if (!FAILED(e.GetCode())) std::abort();
  }
  return 0;
}
