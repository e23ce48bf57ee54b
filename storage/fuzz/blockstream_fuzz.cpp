// libFuzzer entry for the block streams' persisted form: the input is a map stream (the
// binary stream's header, then block-stream records: kind, version, base file name,
// temporary flag, stream name, lock-bytes kind) read until it ends or is refused.
#include <sstream>
#include <string>

#include "storage/blockstream.h"
#include "utility/xzel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto *buf = new std::stringbuf(std::string(reinterpret_cast<const char *>(data), size),
                                 std::ios::in | std::ios::binary);
  MapIStream *in = nullptr;
  try {
    in = new MapIStream(buf, nullptr);
  } catch (const XZEL &) {
    return 0;  // the stream's header is refused (the buffer went with the stream)
  }
  try {
    for (int i = 0; i < 64; ++i) {
      BlkIStream *s = ZEL::ReadBlkIStream(in);
      if (!s) break;
      (void)s->FileName().ToStdWString();
      (void)s->StreamName().ToStdWString();
      s->IsTemporary();
      s->Release();
    }
  } catch (const XZEL &) {
  }
  delete in;
  return 0;
}
