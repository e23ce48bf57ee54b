// What the comment tests share: a type-id registry with fixed id spaces, a small block that
// answers the four operations its comments ask for, counted comment handles, byte builders
// and streams over bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/comments/commentstream.h"
#include "data/recording/allchan.h"
#include "platform/vek/vek_ids.h"
#include "storage/persist.h"

namespace commentstest {

using Bytes = std::vector<BYTE>;

inline constexpr GUID kOtherSpace = qv::MakeGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
inline constexpr WORD kFrameworkSpaceNumber = 0x21;
inline constexpr WORD kMarkerSpaceNumber = 0x22;
inline constexpr WORD kOtherSpaceNumber = 0x23;

// The id spaces of the three GUIDs the tests use; any other GUID is unknown.
class FixedFactory final : public qv::ImmortalObject<IMessageFactory> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IMessageFactory) return E_NOINTERFACE;
    *out = static_cast<IMessageFactory *>(this);
    return S_OK;
  }
  STDMETHODIMP GetIdSpace(REFGUID guid, WORD *space) override {
    for (const auto &[number, g] : Spaces())
      if (g == guid) {
        *space = number;
        return S_OK;
      }
    return E_INVALIDARG;
  }
  STDMETHODIMP GetGuidOfIdSpace(WORD space, GUID *guid) override {
    for (const auto &[number, g] : Spaces())
      if (number == space) {
        *guid = g;
        return S_OK;
      }
    return E_INVALIDARG;
  }
  STDMETHODIMP RegisterIdName(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNameOfId(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIdOfName(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP IdToText(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP TextToId(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }

 private:
  static std::map<WORD, GUID> Spaces() {
    return {{kFrameworkSpaceNumber, GUID_VEKFrameworkSpace},
            {kMarkerSpaceNumber, kMarkerKindSpace},
            {kOtherSpaceNumber, kOtherSpace}};
  }
};

// Installed before the first test: the comments look their ids up once per process.
class RegistryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ZEL::SetPersistServices(&m_factory, nullptr); }
  void TearDown() override { ZEL::SetPersistServices(nullptr, nullptr); }

 private:
  FixedFactory m_factory;
};

inline constexpr DWORD kMarkerKind = VEKMakeId(kMarkerSpaceNumber, 26);
inline constexpr DWORD kOtherKind = VEKMakeId(kOtherSpaceNumber, 5);

// A counted pointer for the tests' comments and blocks.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T *p, bool addRef = true) : m_p(p) {
    if (m_p && addRef) m_p->AddRef();
  }
  Ref(const Ref &o) : Ref(o.m_p) {}
  Ref &operator=(Ref o) {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~Ref() {
    if (m_p) m_p->Release();
  }
  T *get() const { return m_p; }
  T *operator->() const { return m_p; }
  T **put() { return &m_p; }

 private:
  T *m_p = nullptr;
};

// A block of the recording data as its comments see it. Like the data's blocks, it detaches
// its comments when it removes them and when it ends.
class TestBlock final : public qv::HeapObject<IAllChan> {
 public:
  TestBlock(INT32 blockIndex, INT32 record, INT32 startInRecord, ULONGLONG dataStart)
      : blockIndex(blockIndex),
        record(record),
        startInRecord(startInRecord),
        dataStart(dataStart) {}
  ~TestBlock() override { DeleteBlockComments(comments); }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IAllChan) return E_NOINTERFACE;
    *out = static_cast<IAllChan *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetRate(double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetLength(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRecordIndex(INT32 *out) override {
    *out = record;
    return S_OK;
  }
  STDMETHODIMP GetStartInRecord(INT32 *out) override {
    *out = startInRecord;
    return S_OK;
  }
  STDMETHODIMP GetEndInRecord(INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP Unused(LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP FindComment(ITrevoComment *, INT32 *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveComment(DWORD index) override {
    if (!comments || index >= comments->GetCount()) return E_INVALIDARG;
    comments->GetAt(index)->SetBlock(nullptr);
    comments->RemoveAt(index);
    return S_OK;
  }
  STDMETHODIMP GetBlockIndex(INT32 *out) override {
    *out = blockIndex;
    return S_OK;
  }
  STDMETHODIMP GetDataStart(DWORD *out) override {
    *out = DWORD(dataStart);
    return S_OK;
  }
  STDMETHODIMP GetDataStart64(ULONGLONG *out) override {
    *out = dataStart;
    return S_OK;
  }

  void AddComment(ITrevoComment *comment) {
    if (!comments) comments = new CommentArray(8);
    comment->SetBlock(this);
    comments->InsertSorted(comment);
  }
  ULONG Count() const { return comments ? comments->GetCount() : 0; }
  ZELTrevoComment *At(ULONG i) const { return static_cast<ZELTrevoComment *>(comments->GetAt(i)); }

  INT32 blockIndex, record, startInRecord;
  ULONGLONG dataStart;
  CommentArray *comments = nullptr;
};

inline Ref<TestBlock> Block(INT32 index = 7, INT32 record = 2, INT32 start = 1000,
                            ULONGLONG dataStart = 50000) {
  return Ref<TestBlock>(new TestBlock(index, record, start, dataStart), false);
}

inline ULONGLONG Position(INT32 tick, DWORD blockIndex) {
  return (ULONGLONG(DWORD(tick)) << 32) | blockIndex;
}

inline Ref<ZELTrevoComment> Ordinary(const std::u16string &text, INT32 channel, INT32 tick,
                                     DWORD blockIndex = 7, DWORD kind = 0,
                                     DWORD flags = CommentFlags::kDataMade) {
  return Ref<ZELTrevoComment>(new ZELTrevoComment(ZEL::String::FromStdWString(text), channel,
                                                  Position(tick, blockIndex), kind, flags));
}

// The copy CloneInto makes, as its class.
template <class T>
Ref<T> CloneOf(ITrevoComment *source, IAllChan *block, INT32 tick) {
  ITrevoComment *p = nullptr;
  EXPECT_EQ(source->CloneInto(block, tick, &p), S_OK);
  return Ref<T>(p ? static_cast<T *>(static_cast<ITrevoCommentEx *>(p)) : nullptr, false);
}

inline std::u16string TextOf(ITrevoComment *c) {
  ZEL::String t;
  c->GetComment(nullptr, nullptr, nullptr, t.Out());
  return t.ToStdWString();
}

// ---- bytes

inline void PutU16(Bytes &b, uint16_t v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
inline void PutU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
inline void PutGuid(Bytes &b, const GUID &g) {
  const auto *p = reinterpret_cast<const BYTE *>(&g);
  b.insert(b.end(), p, p + sizeof g);
}
// The counted string of format versions 10 and later (the NUL counted) ...
inline void PutText(Bytes &b, const std::u16string &s) {
  const uint32_t n = uint32_t(s.size() + 1);
  PutU32(b, 0x80000001);
  PutU32(b, n);
  PutU32(b, 0u - n);
  for (char16_t c : s) PutU16(b, c);
  PutU16(b, 0);
}
// ... and of 9 and earlier: a length and 8-bit text.
inline void PutOldText(Bytes &b, const std::string &s) {
  PutU32(b, uint32_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
// The 16-byte header of an object-persistence stream of the version, without tables.
inline Bytes Header(DWORD version) {
  Bytes b;
  PutU32(b, ZEL::MagicOfVersion(version));
  PutU32(b, 2);
  PutU32(b, 0);
  PutU32(b, 0);
  return b;
}
inline Bytes Join(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The object-persistence reader over a header of the version and body.
struct Reader {
  Reader(DWORD version, const Bytes &body)
      : bytes(Join(Header(version), body)),
        in(new std::stringbuf(std::string(bytes.begin(), bytes.end()),
                              std::ios::in | std::ios::binary)) {}
  std::streamoff Consumed() { return in.Tell() - 16; }
  Bytes bytes;
  BinInStreamImpl in;
};

// The object-persistence writer into memory; Body() is what follows its header.
struct Writer {
  Writer() : buffer(new std::stringbuf(std::ios::out | std::ios::binary)) {
    out = new BinOutStreamImpl(buffer, true, false, 0);
    out->AddRef();  // the first reference is its first holder's
  }
  ~Writer() { out->Release(); }
  Bytes Body() const {
    std::string s = buffer->str();
    return Bytes(s.begin() + 16, s.end());
  }
  std::stringbuf *buffer;
  BinOutStreamImpl *out;
};

}  // namespace commentstest
