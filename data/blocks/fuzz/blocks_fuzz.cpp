// libFuzzer entry for what blocks read from outside: packed blobs, block records of every
// stream version, and blobs loaded or recovered from a damaged backing stream. The first byte
// picks the reader; no input may crash, read past its bytes or allocate more than the
// largest blob.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/blocks/blockformats.h"
#include "platform/com/hglobal_stream.h"
#include "platform/win/msgbox.h"
#include "utility/xzel.h"

namespace {

const DWORD kCodes[] = {ZELData::kFormat12Bit, ZELData::kFormat16Bit, ZELData::kFormatFloat,
                        ZELData::kFormatDouble};

// The sample heap, refusing to hand out more than the largest blob.
class BoundedHeap : public StdHeap {
 public:
  STDMETHODIMP_(void *) Alloc(ULONG size) override {
    if (size > 128016) {
      std::fprintf(stderr, "allocation of %u bytes beyond the largest blob\n", size);
      std::abort();
    }
    return StdHeap::Alloc(size);
  }
  STDMETHODIMP AllocHandle(ULONG size, void **handle) override {
    *handle = Alloc(size);
    return S_OK;
  }
};

class FuzzBlkIStream : public BlkIStream {
 public:
  FuzzBlkIStream(const uint8_t *data, size_t size) : BlkIStream(ZEL::String(u"/tmp/fuzz-blocks")) {
    m_stream = SHCreateMemStream(data, UINT(size));
    m_open = m_stream != nullptr;
    if (m_open) ReadDataVersion();
  }
  HRESULT Open(DWORD) override { return m_stream ? S_OK : E_FAIL; }
  void Close() override {}
};

void Unpack(const uint8_t *data, size_t size) {
  if (size < 4) return;
  std::vector<BYTE> blob(data, data + size);
  blob.resize(std::max<size_t>(blob.size(), 20), 0);
  // The loader reads exactly n + 4 bytes: the word says how many follow.
  Pack::SetBlobWord(blob.data(), 0,
                    std::min<DWORD>(Pack::BlobWord(blob.data(), 0), DWORD(blob.size() - 4)));
  for (DWORD code : kCodes) {
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(code, ZELData::BlockHeader{}, &b);
    DWORD room = 0;
    b->GetMaxPackedSize(&room);
    std::vector<BYTE> out(room + 4);
    Pack::SetBlobWord(out.data(), 0, room);
    b->UnpackBlob(blob.data(), out.data());
    b->Release();
  }
}

void Records(const uint8_t *data, size_t size) {
  if (size < 2) return;
  auto *buffer = new std::stringbuf(std::string(reinterpret_cast<const char *>(data + 2), size - 2),
                                    std::ios::in | std::ios::binary);
  ZEL::BinIStream in(buffer, true);
  in.SetFormatVersion(data[0] % 24);
  in.SetHeaderKind(data[1] & 1);
  in.SetMapFlags(data[1] & 2 ? ZEL::BinIStream::kMapBackingReferences : 0);
  try {
    for (int i = 0; i < 16 && in.Good(); ++i) {
      IZELBlockDataCpp *b = nullptr;
      if (ReadBlockDataLegacy(in, &b) != 0) break;
      ZELData::BlockRange r;
      b->GetRange(&r);
      b->Release();
    }
  } catch (const XZEL &) {
  }
}

void Backing(const uint8_t *data, size_t size) {
  // Format, count / 64, position / 4, flags (bit 0: a document file's stream), then the stream.
  if (size < 4) return;
  const DWORD code = kCodes[data[0] % 3];
  const DWORD count = DWORD(data[1]) * 64;
  const LONGLONG position = data[2] * 4;
  HBlkIStream stream(new FuzzBlkIStream(data + 4, size - 4));
  if (data[3] & 1) stream->SetHeap(nullptr);
  for (int step = 0; step < 2; ++step) {
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(code, ZELData::BlockHeader{0, count, 0}, &b);
    b->SetBacking(stream, &position, 0x80000000);
    if (step == 0) {
      IZELBlockDataCpp *locked = nullptr;
      if (b->LoadFromBacking(0, &locked) == S_OK) {
        void *first = nullptr, *end = nullptr;
        b->GetDataBounds(0, &first, &end);
        ZELData::BlockRange r;
        b->GetRange(&r);
        b->Unlock();
      }
      IStream *sink = nullptr;
      CreateStreamOnHGlobal(nullptr, TRUE, &sink);
      ZELData::BlockSink s{sink, S_OK, 0};
      try {
        b->WriteBlockData(0, &s, nullptr);
      } catch (const XZEL &) {
      }
      sink->Release();
    } else {
      BYTE header[24];
      b->ReadAllocationHeader(header);
      b->RecoverFromBacking();
    }
    b->Release();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static BoundedHeap *heap = [] {
    auto *h = new BoundedHeap;
    ZELData::SetSampleHeap(h);
    qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return 1; });
    return h;
  }();
  (void)heap;
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0:
      Unpack(data + 1, size - 1);
      break;
    case 1:
      Records(data + 1, size - 1);
      break;
    default:
      Backing(data + 1, size - 1);
      break;
  }
  return 0;
}
