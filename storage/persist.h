// The object-persistence stream format: writer, reader and the unshared variants.
//
// A stream holds a 16-byte header (magic 0x55vvAAAA, kind 2, class-table offset, object-map
// offset), the body written by the stream's user with class-id and object records in it,
// and, when objects were written, a trailer with the class table and the object map.
#pragma once

#include <atomic>
#include <unordered_map>
#include <vector>

#include "platform/com/com.h"
#include "storage/binstream.h"

namespace ZEL {

// The framework services the persistence streams use: the message factory, which gives
// class GUIDs their id spaces in this process, and the class registry, which creates and
// loads persisted objects and names the components that provide their classes. By default
// they come from the framework's class object (no reference is kept); a program or a test
// may install its own (held with a reference; null restores the default).
IMessageFactory *PersistMessageFactory();
IVEKClassRegistry *PersistClassRegistry();
void SetPersistServices(IMessageFactory *factory, IVEKClassRegistry *registry);

// The id space of a GUID through the persistence factory, kept in cache once found; 0 while the
// factory does not know it (asked again on the next call).
WORD CachedIdSpace(std::atomic<WORD> &cache, const GUID &space);

}  // namespace ZEL

// Objects and components of one stream, shared by the writer and the reader.
class ObjectMap {
 public:
  static constexpr DWORD kNoComponent = 0xFFFFFFFF;

  struct ObjectEntry {
    ULONGLONG position = 0;  // of the object's marker word
    DWORD size = 0;          // from the class-id record to the end of the start-position word
    CComPtr<IUnknown> object;
    DWORD component = kNoComponent;
    HRESULT loadResult = S_OK;
    bool loading = false;  // the reader is inside this object's load
  };
  struct ExtensionEntry {
    ZEL::String name;
    HRESULT firstFailure = S_OK;
  };

  // Registry component index to component entry, filled by the writer.
  std::vector<DWORD> componentLookup;
  std::vector<ObjectEntry> objects;
  std::vector<ExtensionEntry> components;
  // Shared objects written so far, by identity (held by their entries).
  std::unordered_map<IUnknown *, DWORD> identities;
  DWORD failureCount = 0;

  // Releases every object; entries and components stay.
  void ReleaseObjects();
};

// The object-persistence writer: a heap object whose first reference is its first holder's.
class BinOutStreamImpl
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, ZEL::BinOStream> {
 public:
  static constexpr DWORD kMaxClasses = 0x3FFF;

  // A null buffer leaves the stream in state 4. Without append the header is written at
  // the buffer's current position; with it the stream is reopened for appending: its object
  // map and class table are read, and new data overwrites the old trailer.
  BinOutStreamImpl(std::streambuf *buffer, bool owning, bool append, LONG variant);
  ~BinOutStreamImpl() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP Restart() override;
  STDMETHODIMP WriteClassIndex(WORD idSpace) override;
  STDMETHODIMP WriteClassId(DWORD classId) override;
  STDMETHODIMP WriteObject(IPersistObject *object) override;
  STDMETHODIMP WriteSharedObject(IPersistObject *object) override;
  STDMETHODIMP WriteObjectUnknown(IUnknown *object) override;
  STDMETHODIMP WriteSharedObjectUnknown(IUnknown *object) override;
  STDMETHODIMP WriteString(IZELString *text) override;
  STDMETHODIMP Close() override;
  void Reset() override;
  using BinOStream::WriteString;

  const ObjectMap &Map() const { return m_map; }
  DWORD ClassCount() const { return DWORD(m_classes.size()); }

 protected:
  void WriteHeader();
  void ReopenForAppend();
  DWORD AddToMap(IPersistObject *object, ULONGLONG position);
  HRESULT WriteRecord(DWORD index, IPersistObject *object);
  // Enters an object not written before (a shared one under its identity) and writes it.
  HRESULT WriteNewObject(IPersistObject *object, IUnknown *identity);

  ObjectMap m_map;
  std::vector<GUID> m_classes;                  // GUID of class number k + 1 at k
  std::unordered_map<WORD, DWORD> m_classHash;  // id space to class number - 1
  bool m_trailerWritten = false;
  std::streamoff m_headerPosition = 0;
};

// The object-persistence reader: counted, never ended by a release (it lives where its bytes
// are parsed).
class BinInStreamImpl
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>, ZEL::BinIStream> {
 public:
  // Nesting of object loads beyond this is an error of the stream.
  static constexpr int kMaxDepth = 128;

  // Owns the buffer. Reads the header and the trailer tables at once; a check word that
  // does not match throws XZEL 0xA0048203.
  explicit BinInStreamImpl(std::streambuf *buffer);
  ~BinInStreamImpl() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP Rewind() override;
  STDMETHODIMP ReadClassIndex(WORD *idSpace) override;
  STDMETHODIMP ReadClassId(DWORD *classId) override;
  STDMETHODIMP ReadObject(IUnknown **object) override;
  STDMETHODIMP ReadObjectAs(REFIID iid, void **object) override;
  STDMETHODIMP ReadSharedObject(IUnknown **object) override;
  STDMETHODIMP ReadSharedObjectAs(REFIID iid, void **object) override;
  STDMETHODIMP ReadString(IZELString **text) override;
  using BinIStream::ReadString;

  const ObjectMap &Map() const { return m_map; }
  DWORD FailureCount() const { return m_map.failureCount; }
  const std::vector<WORD> &ClassTable() const { return m_classTable; }

 protected:
  void Open();
  HRESULT ReadBody(DWORD j, IUnknown **object);
  WORD SpaceOfGuid(const GUID &guid);
  void GrowTable(size_t size);

  CComPtr<IVEKClassRegistry> m_registry;
  ObjectMap m_map;
  std::vector<WORD> m_classTable;
  int m_depth = 0;
};

namespace ZEL {

// Writes every object in full with its class GUID inline; no header, map or trailer.
class BinOutStreamNoShare
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, BinOStream> {
 public:
  explicit BinOutStreamNoShare(std::streambuf *buffer, bool owning = false)
      : RefCounted(buffer, owning) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP WriteClassIndex(WORD idSpace) override { return WriteClassId(DWORD(idSpace) << 16); }
  STDMETHODIMP WriteClassId(DWORD classId) override;
  STDMETHODIMP WriteObject(IPersistObject *object) override;
  STDMETHODIMP WriteSharedObject(IPersistObject *object) override { return WriteObject(object); }
  STDMETHODIMP WriteObjectUnknown(IUnknown *object) override;
  STDMETHODIMP WriteSharedObjectUnknown(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP WriteString(IZELString *text) override;
  using BinOStream::WriteString;
};

// Reads what BinOutStreamNoShare writes.
// Readers live where their bytes are parsed; objects that keep a stream for a while must not
// end it: counted, never ended by a release.
class BinInStreamNoShare
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>, BinIStream> {
 public:
  explicit BinInStreamNoShare(std::streambuf *buffer, bool owning = false)
      : RefCounted(buffer, owning) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP ReadClassIndex(WORD *idSpace) override;
  STDMETHODIMP ReadClassId(DWORD *classId) override;
  STDMETHODIMP ReadObject(IUnknown **object) override;
  STDMETHODIMP ReadObjectAs(REFIID iid, void **object) override;
  STDMETHODIMP ReadSharedObject(IUnknown **object) override { return ReadObject(object); }
  STDMETHODIMP ReadSharedObjectAs(REFIID iid, void **object) override {
    return ReadObjectAs(iid, object);
  }
  STDMETHODIMP ReadString(IZELString **text) override;
  using BinIStream::ReadString;

 private:
  int m_depth = 0;
};

}  // namespace ZEL
