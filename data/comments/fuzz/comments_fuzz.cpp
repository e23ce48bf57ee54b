// libFuzzer entry for a block's comment list read from outside. The first byte picks the
// stream's format version (odd 21, even 9); the rest follows the stream's header. Nothing may
// escape the reader, every comment it makes must be whole and in tick order, and what it read
// must save again.
#include <cstdlib>
#include <sstream>
#include <string>

#include "data/comments/commentstream.h"
#include "data/recording/allchan.h"
#include "storage/persist.h"

namespace {

// A block that answers what its comments ask.
class FuzzBlock final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::NeverDelete<>, IAllChan> {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP GetRate(double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetLength(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordIndex(INT32 *out) override { return *out = 1, S_OK; }
  STDMETHODIMP GetStartInRecord(INT32 *out) override { return *out = 100, S_OK; }
  STDMETHODIMP GetEndInRecord(INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP Unused(LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP FindComment(ITrevoComment *, INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveComment(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetBlockIndex(INT32 *out) override { return *out = 3, S_OK; }
  STDMETHODIMP GetDataStart(DWORD *out) override { return *out = 100, S_OK; }
  STDMETHODIMP GetDataStart64(ULONGLONG *out) override { return *out = 100, S_OK; }
};

void PutU32(std::string &s, DWORD v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(BYTE(v >> (8 * i))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const DWORD format = (data[0] & 1) ? 21 : 9;
  std::string bytes;
  PutU32(bytes, ZEL::MagicOfVersion(format));
  PutU32(bytes, 2);
  PutU32(bytes, 0);
  PutU32(bytes, 0);
  bytes.append(reinterpret_cast<const char *>(data + 1), size - 1);
  BinInStreamImpl in(new std::stringbuf(bytes, std::ios::in | std::ios::binary));

  FuzzBlock block;
  CommentArray *comments = new CommentArray;
  ITrevoComment *old = nullptr;
  NewBlockComment(&old, &block);
  comments->InsertSorted(old);
  ReadBlockComments(in, &block, comments);
  // The replaced array's comment is detached and held only here.
  IAllChan *owner = &block;
  if (old->GetBlock(&owner) != S_FALSE || owner) std::abort();
  if (old->Release() != 0) std::abort();

  if (comments) {
    INT32 last = INT32(0x80000000);
    for (ULONG i = 0; i < comments->GetCount(); ++i) {
      auto *c = static_cast<ZELTrevoComment *>(static_cast<ITrevoCommentEx *>(comments->GetAt(i)));
      if (c->Owner() != &block || !(c->Flags() & CommentFlags::kStored)) std::abort();
      if (c->Tick() < last || c->Tick() < -32768 || c->Tick() > 32767) std::abort();
      last = c->Tick();
    }
    auto *out =
        new BinOutStreamImpl(new std::stringbuf(std::ios::out | std::ios::binary), true, false, 0);
    out->AddRef();  // the first reference is its first holder's
    if (WriteBlockComments(*out, comments) != S_OK) std::abort();
    out->Release();
  }
  DeleteBlockComments(comments);
  return 0;
}
