// What the binary-stream tests share: byte builders, a message factory and a class registry
// of their own, and a persisted test object.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "storage/binstream.h"
#include "storage/persist.h"

namespace bstest {

inline constexpr GUID kGuidA = qv::MakeGuid("{A1A1A1A1-0001-0002-0102-030405060708}");
inline constexpr GUID kGuidB = qv::MakeGuid("{B2B2B2B2-0003-0004-1112-131415161718}");
inline constexpr GUID kGuidC = qv::MakeGuid("{C3C3C3C3-0005-0006-2122-232425262728}");

// Little-endian byte strings built by hand.
struct Bytes {
  std::string s;
  Bytes &u8(BYTE v) {
    s.push_back(char(v));
    return *this;
  }
  // Low byte first: 0x1234 becomes 34 12. The 32-bit and GUID builders rest on this order.
  Bytes &u16(WORD v) { return u8(BYTE(v)).u8(BYTE(v >> 8)); }
  Bytes &u32(DWORD v) { return u16(WORD(v)).u16(WORD(v >> 16)); }
  Bytes &guid(const GUID &g) {
    // The first three fields are swapped to little-endian and Data4 keeps its order, 16 bytes in
    // all.
    u32(g.Data1).u16(g.Data2).u16(g.Data3);
    for (BYTE b : g.Data4) u8(b);
    return *this;
  }
  // The counted form, n including the NUL.
  Bytes &str(std::u16string_view text) {
    // The third word is the negative of the count, so both add up to 0 modulo 2^32. For "abc", n
    // is 4 and the check word 0xFFFFFFFC; with four 16-bit units the record takes 12 + 8 = 20
    // bytes.
    DWORD n = DWORD(text.size() + 1);
    u32(0x80000001).u32(n).u32(0u - n);
    for (char16_t c : text) u16(c);
    return u16(0);
  }
  DWORD size() const { return DWORD(s.size()); }
};

inline DWORD U32At(const std::string &s, size_t at) {
  DWORD v = 0;
  // The BYTE cast keeps a char of 0x80 or more from being sign-extended into the higher bytes, and
  // at() throws when fewer than four bytes remain.
  for (int i = 0; i < 4; ++i) v |= DWORD(BYTE(s.at(at + i))) << (8 * i);
  return v;
}

// The caller owns the buffer and must delete it or pass it to a stream that takes ownership.
inline std::stringbuf *InBuf(const std::string &bytes) {
  return new std::stringbuf(bytes, std::ios::in | std::ios::binary);
}

// A buffer whose positions lie beyond 4 GiB.
class FarBuf : public std::stringbuf {
 public:
  static constexpr std::streamoff kBase = 0x140000000;  // 5 GiB
  FarBuf() : std::stringbuf(std::ios::in | std::ios::out | std::ios::binary) {}

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override {
    // Only absolute offsets arrive with the base included; relative ones pass through unchanged.
    // After four bytes written, a query from the current position gives 4 inside and kBase + 4
    // outside.
    if (dir == std::ios_base::beg) off -= kBase;
    pos_type p = std::stringbuf::seekoff(off, dir, which);
    // The failure value -1 must stay as it is, or it would look like the valid position kBase - 1.
    return p == pos_type(off_type(-1)) ? p : pos_type(off_type(p) + kBase);
  }
};

// Id spaces start at 40 so that they differ from the stream's own class numbers.
class TestFactory final : public qv::ImmortalObject<IMessageFactory> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageFactory>(this, iid, out);
  }
  STDMETHODIMP GetIdSpace(REFGUID guid, WORD *space) override {
    ++lookups;
    // The raw 16 bytes of the GUID serve as the key, because std::map needs an ordering and
    // std::string has one.
    std::string key(reinterpret_cast<const char *>(&guid), sizeof guid);
    auto it = byGuid.find(key);
    if (it != byGuid.end()) {
      *space = it->second;
      return S_OK;
    }
    // New GUIDs get 40, 41 and so on. The loop steps over numbers taken through SetSpace: with
    // only 41 set by hand, the next GUID starts at 41 and gets 42.
    WORD s = WORD(40 + byGuid.size());
    while (spaces.count(s)) ++s;
    spaces[s] = guid;
    byGuid[key] = s;
    *space = s;
    return S_OK;
  }
  STDMETHODIMP GetGuidOfIdSpace(WORD space, GUID *guid) override {
    auto it = spaces.find(space);
    if (it == spaces.end()) return E_INVALIDARG;
    *guid = it->second;
    return S_OK;
  }
  STDMETHODIMP RegisterIdName(DWORD, IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNameOfId(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIdOfName(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP IdToText(DWORD, DWORD, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP TextToId(DWORD, IZELString *, DWORD *) override { return E_NOTIMPL; }

  WORD Space(const GUID &g) {
    WORD s = 0;
    GetIdSpace(g, &s);
    return s;
  }
  // Both maps are written, so that the lookups by number and by GUID agree.
  void SetSpace(WORD space, const GUID &guid) {
    spaces[space] = guid;
    byGuid[std::string(reinterpret_cast<const char *>(&guid), sizeof guid)] = space;
  }
  std::map<WORD, GUID> spaces;
  std::map<std::string, WORD> byGuid;
  // Counts every GetIdSpace call, hits included, and so also those made by Space and ClassOf.
  size_t lookups = 0;
};

// A persisted object: a value, then its children as shared objects.
class Node final : public qv::HeapObject<IPersistObject> {
 public:
  explicit Node(DWORD classId, DWORD value = 0) : classId(classId), value(value) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IPersistObject>(this, iid, out);
  }
  STDMETHODIMP Load(IBinInStream *in) override {
    DWORD count = 0;
    // This result can be dropped because a stream failure sticks: the read of the count then fails
    // too.
    in->ReadLong(&value);
    if (FAILED(in->ReadLong(&count))) return E_FAIL;
    // Bounds the loop when the count is damaged; 64 children load, 65 are refused.
    if (count > 64) return E_FAIL;
    for (DWORD i = 0; i < count; ++i) {
      CComPtr<IUnknown> child;
      // Must match the choice made in Save, so the flag needs the same value when writing and when
      // reading.
      HRESULT hr = shared ? in->ReadSharedObject(&child) : in->ReadObject(&child);
      if (FAILED(hr)) return hr;
      children.push_back(child);
    }
    return in->GetStatus();
  }
  STDMETHODIMP Save(IBinOutStream *out) override {
    out->WriteLong(value);
    out->WriteLong(DWORD(children.size()));
    for (auto &c : children) {
      HRESULT hr = shared ? out->WriteSharedObjectUnknown(c) : out->WriteObjectUnknown(c);
      if (FAILED(hr)) return hr;
    }
    // The failure is reported only after all data has been written, so the stream already holds
    // the complete object.
    return failSave ? E_FAIL : S_OK;
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = classId;
    return S_OK;
  }

  DWORD classId;
  DWORD value;
  bool shared = true;
  bool failSave = false;
  std::vector<CComPtr<IUnknown>> children;
};

// Valid only for a pointer to a Node, such as CreateAndLoad returns; the casts check nothing at
// run time.
inline Node *AsNode(IUnknown *p) { return static_cast<Node *>(static_cast<IPersistObject *>(p)); }

// Creates Nodes of the registered class ids; other ids are not registered. Each class may
// name its component.
class TestRegistry final : public qv::ImmortalObject<IVEKClassRegistry> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKClassRegistry>(this, iid, out);
  }
  STDMETHODIMP CreateInstance(IUnknown *, DWORD, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP CreateAndLoad(DWORD classId, IBinInStream *in, IUnknown **object) override {
    *object = nullptr;
    auto it = classes.find(classId);
    if (it == classes.end()) return REGDB_E_CLASSNOTREG;
    CComPtr<Node> node;
    // Attach takes over the reference from new without adding one, so a failed Load releases the
    // node on return.
    node.Attach(new Node(classId));
    // Load reads this flag, so it has to be set first.
    node->shared = it->second.shared;
    // Counts attempts, including loads that fail afterwards.
    ++loads;
    HRESULT hr = node->Load(in);
    if (FAILED(hr)) return hr;
    *object = static_cast<IPersistObject *>(node.Detach());
    return S_OK;
  }
  STDMETHODIMP GetClassObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP RegisterClassObject(IVEKClassObject *) override { return E_NOTIMPL; }
  STDMETHODIMP Register(IVEKClassObject *, REFGUID, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP BeginExtension(IZELString *) override { return E_NOTIMPL; }
  STDMETHODIMP EndExtension() override { return E_NOTIMPL; }
  STDMETHODIMP EnumCategory(REFGUID, IEnumUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetComponentIndex(DWORD classId, DWORD *index) override {
    auto it = components.find(classId);
    if (it == components.end()) return REGDB_E_CLASSNOTREG;
    *index = it->second;
    return S_OK;
  }
  STDMETHODIMP GetComponentName(DWORD index, IZELString **name) override {
    // An index past the end yields an empty name with S_OK, just as index 0 does.
    ZEL::String(index < names.size() ? names[index].c_str() : u"").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP RevokeExtension(IZELString *) override { return E_NOTIMPL; }

  struct ClassInfo {
    bool shared = true;
  };
  std::map<DWORD, ClassInfo> classes;
  std::map<DWORD, DWORD> components;
  std::vector<std::u16string> names{u"", u"Ext One", u"Ext Two"};
  int loads = 0;
};

// Installs the test services for the life of a test.
class PersistTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEL::SetPersistServices(&factory, &registry); }
  // Clears the services before the fixture's members, whose addresses they are, are destroyed.
  void TearDown() override { ZEL::SetPersistServices(nullptr, nullptr); }

  // The first GUID asked for with version 3 gives 40 << 16 | 3 = 0x00280003. Asking assigns an id
  // space if the GUID has none yet.
  DWORD ClassOf(const GUID &g, WORD version) { return (DWORD(factory.Space(g)) << 16) | version; }

  TestFactory factory;
  TestRegistry registry;
};

}  // namespace bstest
