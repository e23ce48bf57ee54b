// What the heaps, the object-persistence streams and the stream class object answer: one
// table per class, with the IIDs they refuse.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/com/hglobal_stream.h"
#include "platform/testing/com_faces.h"
#include "storage/binoutstreamclass.h"
#include "storage/heap.h"
#include "storage/persist.h"
#include "storage/persistheap.h"
#include "storage/testing/persist_fixtures.h"

using namespace bstest;
using qv::testing::ExpectFaces;

namespace {

// The bytes of a stream that no object was written to. The writer sits in an inner scope so that
// it is destroyed before the buffer is copied; whatever it puts out on destruction is then part of
// the result.
std::string WrittenStream() {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  { BinOutStreamImpl out(&buf, false, false, 0); }
  return buf.str();
}

TEST(StorageFaces, HeapsAnswerTheirFacesButNotIUnknown) {
  StdHeap heap;
  IHeap *face = &heap;
  ExpectFaces(face, {QV_FACE(IHeap, face)}, {&IID_IUnknown, &IID_IPersistHeapCpp});

  ZELUtil::PersistentHeap persistent;
  // This heap converts to two interfaces, so each expected pointer comes from its own conversion.
  // The two addresses can differ, and a query has to return the one that belongs to the IID asked
  // for.
  IHeap *heapFace = &persistent;
  IPersistHeapCpp *persistFace = &persistent;
  ExpectFaces(heapFace, {QV_FACE(IHeap, heapFace), QV_FACE(IPersistHeapCpp, persistFace)},
              {&IID_IUnknown});
}

class StorageStreamFaces : public PersistTest {};

TEST_F(StorageStreamFaces, PersistenceStreamsAnswerOnlyTheirInterface) {
  // Declared before the stream that is given its address, so it is destroyed after it.
  std::stringbuf outBuf(std::ios::in | std::ios::out | std::ios::binary);
  CComPtr<IBinOutStream> out;
  out = new BinOutStreamImpl(&outBuf, false, false, 0);
  ExpectFaces(out, {QV_FACE(IBinOutStream, out.p)},
              {&IID_IUnknown, &IID_IBinInStream, &IID_IBinStreamBuffer});
  out.Release();

  std::stringbuf plainBuf(std::ios::in | std::ios::out | std::ios::binary);
  CComPtr<IBinOutStream> plain;
  plain = new ZEL::BinOutStreamNoShare(&plainBuf);
  ExpectFaces(plain, {QV_FACE(IBinOutStream, plain.p)}, {&IID_IUnknown, &IID_IBinInStream});
  plain.Release();

  const std::string bytes = WrittenStream();
  // The readers are local objects, so they are handed over as plain interface pointers: their
  // lifetime ends with the scope, not with a last Release.
  BinInStreamImpl in(InBuf(bytes));
  IBinInStream *inFace = &in;
  ExpectFaces(inFace, {QV_FACE(IBinInStream, inFace)}, {&IID_IUnknown, &IID_IBinOutStream});

  ZEL::BinInStreamNoShare plainIn(InBuf(bytes), true);
  IBinInStream *plainInFace = &plainIn;
  ExpectFaces(plainInFace, {QV_FACE(IBinInStream, plainInFace)},
              {&IID_IUnknown, &IID_IBinOutStream});
}

TEST_F(StorageStreamFaces, ClassObjectAndItsStreamsAnswerIUnknownToo) {
  IBinOutStreamClass *cls = &BinOutStreamClass::Instance();
  ExpectFaces(cls,
              {QV_FACE(IUnknown, cls), QV_FACE(IBinOutStreamClass, cls),
               QV_FACE(IVEKClassObject, cls)},
              {&IID_IBinOutStream});

  CComPtr<IStream> mem;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &mem.p), S_OK);
  // A stream made on an IStream refuses IBinStreamBuffer, while the one made in memory further
  // down answers it.
  CComPtr<IBinOutStream> onStream;
  ASSERT_EQ(cls->CreateOnStream(mem, &onStream), S_OK);
  ExpectFaces(onStream, {QV_FACE(IUnknown, onStream.p), QV_FACE(IBinOutStream, onStream.p)},
              {&IID_IBinStreamBuffer, &IID_IBinInStream});

  CComPtr<IBinOutStream> inMemory;
  ASSERT_EQ(cls->CreateInMemory(0, &inMemory), S_OK);
  // Fetched by a first query, since inMemory is typed as IBinOutStream. The table below then
  // expects a query for this IID to give the same pointer again.
  CComPtr<IBinStreamBuffer> buffer;
  ASSERT_EQ(inMemory->QueryInterface(IID_IBinStreamBuffer, reinterpret_cast<void **>(&buffer.p)),
            S_OK);
  ExpectFaces(inMemory,
              {QV_FACE(IUnknown, inMemory.p), QV_FACE(IBinOutStream, inMemory.p),
               QV_FACE(IBinStreamBuffer, buffer.p)},
              {&IID_IBinInStream, &IID_IBinOutStreamClass});
}

}  // namespace
