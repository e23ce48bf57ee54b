// What the block tests share: block streams over bytes in memory, heaps that count and
// discard, blob builders and byte helpers.
#pragma once

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/blocks/blockformats.h"
#include "platform/com/hglobal_stream.h"
#include "storage/testing/memory_streams.h"

namespace blocktest {

using Bytes = std::vector<BYTE>;

using memstreams::PutF32;
using memstreams::PutU16;
using memstreams::PutU32;
using memstreams::PutU64;
inline uint32_t U32At(const BYTE *p, size_t offset) {
  uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

// Everything a stream holds.
inline Bytes StreamContents(IStream *stream) {
  STATSTG st{};
  stream->Stat(&st, STATFLAG_NONAME);
  Bytes out(size_t(st.cbSize.QuadPart));
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(out.data(), ULONG(out.size()), &got);
  return out;
}

// A raw blob {n, checksum, -n, flags} with the samples.
template <class S>
Bytes RawBlob(const std::vector<S> &samples, uint32_t checksum = 0, uint32_t flags = 0) {
  Bytes b;
  uint32_t n = uint32_t(12 + samples.size() * sizeof(S));
  PutU32(b, n);
  PutU32(b, checksum);
  PutU32(b, uint32_t(-int32_t(n)));
  PutU32(b, flags);
  const BYTE *p = reinterpret_cast<const BYTE *>(samples.data());
  b.insert(b.end(), p, p + samples.size() * sizeof(S));
  return b;
}

// A block stream over bytes in memory (generation from a leading 0xAAgg5555, else 1).
class MemBlkIStream : public BlkIStream {
 public:
  MemBlkIStream(const Bytes &bytes, const char16_t *name, bool withHeap = true)
      : BlkIStream(ZEL::String(name)) {
    m_stream = SHCreateMemStream(bytes.data(), UINT(bytes.size()));
    m_open = true;
    ReadDataVersion();
    if (!withHeap) SetHeap(nullptr);
    opens = 0;
  }
  HRESULT Open(DWORD) override {
    ++opens;
    return m_stream ? S_OK : E_FAIL;
  }
  void Close() override {}
  Bytes Contents() { return StreamContents(m_stream); }
  int opens = 0;
};

inline HBlkIStream MemStream(const Bytes &bytes, const char16_t *name, bool withHeap = true) {
  return HBlkIStream(new MemBlkIStream(bytes, name, withHeap));
}

// The plain heap that counts what it frees.
class CountingHeap : public StdHeap {
 public:
  STDMETHODIMP_(void) Free(void *data) override {
    if (data) frees.fetch_add(1);
    StdHeap::Free(data);
  }
  std::atomic<int> frees{0};
};

// A discardable heap in miniature: the pieces of registered owners can be taken away.
class DiscardingHeap : public StdHeap {
 public:
  STDMETHODIMP IsDiscardable(VARIANT_BOOL *d) override {
    if (d) *d = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP_(void *) Touch(void **handle) override {
    owner = handle;
    return handle ? *handle : nullptr;
  }
  STDMETHODIMP_(void *) Lock(void **handle) override {
    if (handle && *handle) ++locks;
    return handle ? *handle : nullptr;
  }
  STDMETHODIMP_(void) Unlock(void *) override { --locks; }
  // Frees the last registered owner's piece and clears its pointer.
  void DiscardOwner() {
    if (owner && *owner) {
      Free(*owner);
      *owner = nullptr;
    }
  }
  void **owner = nullptr;
  int locks = 0;
};

// A stream sink over memory.
// A stream sink over memory; with head it starts with the block-data head word 0xAA035555.
struct MemorySink {
  explicit MemorySink(bool head = true) {
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (head) {
      const BYTE word[4] = {0x55, 0x55, 0x03, 0xAA};
      stream->Write(word, 4, nullptr);
    }
    sink = ZELData::BlockSink{stream, S_OK, 0};
  }
  ~MemorySink() { stream->Release(); }
  Bytes Contents() { return StreamContents(stream); }
  IStream *stream = nullptr;
  ZELData::BlockSink sink;
};

// A block of the format holding the samples in the heap (one reference, no lock).
template <class S>
IZELBlockDataCpp *BlockWith(DWORD code, const std::vector<S> &samples, IHeap *heap) {
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(code, ZELData::BlockHeader{0, 0, 0}, &block);
  IZELBlockDataCpp *same = nullptr;
  block->AllocateInHeap(heap, DWORD(samples.size()), &same);
  if (!samples.empty()) {
    DWORD appended = 0;
    block->AppendSamples(0, DWORD(samples.size()), sizeof(S), samples.data(), VARIANT_FALSE,
                         &appended);
  }
  block->Unlock();
  return block;
}

// A binary input stream over bytes, of the given version and head word.
struct InStream : memstreams::InStream {
  InStream(const Bytes &bytes, DWORD version, DWORD headerKind = 1, DWORD mapFlags = 0)
      : memstreams::InStream(bytes) {
    in.SetFormatVersion(version);
    in.SetHeaderKind(headerKind);
    in.SetMapFlags(mapFlags);
  }
};

using memstreams::OutStream;

}  // namespace blocktest
