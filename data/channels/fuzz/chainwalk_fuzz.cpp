// libFuzzer entry for the walk through a disk buffer's chain of pieces: the mutated bytes are
// the buffer file after its 256-byte head (the first 4 bytes choose the listed block's place),
// and a channel recovers its blocks from it. Every outcome must be a code and a consistent
// list: no crash, no endless walk, every recovered block inside the file.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/recording/recordchannel.h"
#include "storage/persistheap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  static const std::string path = [] {
    char name[] = "/tmp/qv_chainwalk_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  uint32_t first = 0;
  std::memcpy(&first, data, 4);
  std::string file(256, '\0');
  const uint32_t magic = 0xAA035555;
  std::memcpy(file.data(), &magic, 4);
  file.append(reinterpret_cast<const char *>(data + 4), size - 4);
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  static ZELUtil::PersistentHeap marker;  // marks the stream as a disk buffer's
  HBlkIStream stream = ZEL::FileBlockStream(ZEL::String::FromUtf8(path));
  if (!stream) return 0;
  stream->Close();  // the file was written anew
  stream->SetHeap(&marker);
  const LONGLONG tickRate[2] = {1000, 1};
  ZELData::RecordChannelBlockOwner *channel = nullptr;
  ZELData::RecordChannelFactory::MakeSampledChannel(
      &channel, nullptr, 4, 0, nullptr, nullptr, ZELData::kFormat16Bit,
      ZELData::RateRecord{1, 1, 0}, tickRate, 16000, 16000);
  IZELBlockDataCpp *listed = nullptr;
  CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 16000, 0}, &listed);
  const LONGLONG at = LONGLONG(256 + first % (file.size() + 64));
  listed->SetBacking(stream, &at, 0x80000000);
  channel->AppendBlock(listed);
  listed->Release();
  LONG ticks = 0;
  const HRESULT hr = channel->RecoverBlocks(0x80000000, &ticks);
  if (hr != S_OK && hr != E_FAIL) std::abort();
  for (DWORD i = 1; i < channel->Blocks().GetCount(); ++i) {
    IZELBlockDataCpp *b = channel->Blocks().GetAt(i);
    if (!b || b->GetBackingPosition() < 24 || ULONGLONG(b->GetBackingPosition()) >= file.size())
      std::abort();
  }
  channel->Release();
  stream->SetHeap(nullptr);
  stream->Close();
  return 0;
}
