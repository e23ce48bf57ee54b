/*
 * Writes a document's view list to a named stream in a storage and reads it back. A view class id
 * holds an id-space index in its high word; the stream carries that space's GUID instead, and
 * reading maps it to an index again. Both directions must keep the same field order and widths.
 */
#include "trevo/document/zorder.h"

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "storage/persist.h"
#include "storage/streambuffer.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

constexpr DWORD kWriteMode = 0x22;
constexpr DWORD kReadMode = 0x21;

GUID SpaceGuid(WORD space) {
  GUID guid{};
  if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get())
    factory->GetGuidOfIdSpace(space, &guid);
  return guid;
}

template <class T>
bool Take(ZEL::BinIStream &in, T *value) {
  return SUCCEEDED(in.ReadBytes(value, sizeof *value)) && in.Good();
}

}  // namespace

HRESULT WriteZOrderStream(IStorage *storage, const std::vector<ZOrderEntry> &entries) {
  auto *buffer = new StorageStreamBuf();
  if (!buffer->Open(storage, kZOrderStreamName, kWriteMode)) {
    // No stream object has been given the buffer yet, so it is deleted here.
    delete buffer;
    return E_FAIL;
  }
  CComPtr<BinOutStreamImpl> out(new BinOutStreamImpl(buffer, true, false, 0));
  out->PutLong(1);
  out->PutLong(DWORD(entries.size()));
  for (const ZOrderEntry &e : entries) {
    out->PutGuid(SpaceGuid(WORD(e.viewClass >> 16)));
    out->PutShort(WORD(e.viewClass & 0xFFFF));
    out->PutLong(DWORD(e.instance));
    out->PutLong(e.visible ? 1 : 0);
  }
  // Closing comes before the verdict, so a failure while closing also gives E_FAIL.
  const HRESULT closed = out->Close();
  const bool good = out->Good() && SUCCEEDED(closed);
  return good ? S_OK : E_FAIL;
}

std::vector<ZOrderEntry> ReadZOrderEntries(std::streambuf *buffer, const SpaceIndexOf &spaceIndex) {
  std::vector<ZOrderEntry> entries;
  try {
    BinInStreamImpl in(buffer);
    LONG version = 0, count = 0;
    if (!Take(in, &version) || (version != 1 && version >= 0)) return entries;
    if (!Take(in, &count)) return entries;
    // A negative count runs no pass and gives an empty list.
    for (LONG i = 0; i < count; ++i) {
      GUID space;
      WORD number;
      LONG instance, visible;
      // Fields are read singly, in the order written; an entry cut short is dropped whole and
      // earlier ones stay.
      if (!Take(in, &space) || !Take(in, &number) || !Take(in, &instance) || !Take(in, &visible))
        break;
      WORD index = 0;
      if (spaceIndex) {
        index = spaceIndex(space);
      } else if (IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get()) {
        factory->GetIdSpace(space, &index);
      }
      // Index 3 and number 0x65 give class 0x00030065.
      entries.push_back({DWORD(index) << 16 | number, instance, visible != 0});
    }
  } catch (const XZEL &) {
  }
  // Also reached after an XZEL, with the entries read before it.
  return entries;
}

std::vector<ZOrderEntry> ReadZOrderStream(IStorage *storage) {
  if (!storage) return {};
  auto *buffer = new StorageStreamBuf();
  if (!buffer->Open(storage, kZOrderStreamName, kReadMode)) {
    delete buffer;
    return {};
  }
  return ReadZOrderEntries(buffer);
}

}  // namespace Trevo
