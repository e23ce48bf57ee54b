// Block input streams: objects that know the file and the stream inside it where a
// recording's sample blocks lie, open it on demand and are shared by every block of that
// file. One process-wide registry keeps exactly one stream per file, stream name and
// lock-bytes kind.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/com.h"
#include "platform/com/objidl_storage.h"
#include "platform/kernel/sync.h"
#include "platform/vek/binstreams.h"
#include "storage/heap.h"
#include "storage/lockbytesprovider.h"
#include "storage/persist.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IRefCountBase, "{A2C2A417-578B-46F4-A99F-980D5C0E60EB}");
struct DECLSPEC_NOVTABLE IRefCountBase : public IUnknown {};

namespace ZEL {

// Kinds of the persisted form.
inline constexpr DWORD kBlkStreamOwn = 1;
inline constexpr DWORD kBlkStreamOle = 2;
inline constexpr DWORD kBlkStreamFile = 3;
inline constexpr DWORD kBlkStreamRelative = 4;

// A persisted form of another version.
inline constexpr HRESULT kErrBlkStreamVersion = static_cast<HRESULT>(0xA0048206);

// Open modes of block streams.
inline constexpr DWORD kBlkOpenWrite = 0x2;
inline constexpr DWORD kBlkOpenNoCreate = 0x40;

// The first word of a stream of sample blocks: 0xAA0v5555, v the block-data version.
inline constexpr DWORD kBlockDataHeader = 0xAA035555;
inline constexpr DWORD kBlockDataHeaderMask = 0xFF00FFFF;
inline constexpr DWORD kBlockDataHeaderBase = 0xAA005555;

// Lock-bytes kinds of 0x10000 or more are class ids of lock-bytes factories. Only class
// ids entered here are ever asked of the class registry for a file's lock bytes; the
// extension that supplies a factory enters its class id when it registers the factory.
void RegisterLockBytesKind(DWORD classId);
void UnregisterLockBytesKind(DWORD classId);
bool IsLockBytesKind(DWORD classId);

// The system's own folders for temporary and buffer files. A temporary flag read from a
// persisted form is honoured, and a stream read from a persisted form may write its file,
// only for a file that lies directly in one of them: the temporary folder, and the folders
// entered here (the disk-buffer folders).
void AddOwnFileFolder(const String &folder);
void RemoveOwnFileFolder(const String &folder);
bool IsOwnTemporaryFile(const String &path);

// The identity form of a path for block streams: absolute, with links and '.' and '..'
// resolved when the file exists; unchanged when it cannot be made absolute.
String BlkStreamFileName(const String &path);

}  // namespace ZEL

class HBlkIStream;

// The base of the four kinds. A new stream has count 1; the last release removes it from
// the registry and deletes its file when it is temporary.
class BlkIStream : public IRefCountBase {
 public:
  explicit BlkIStream(const ZEL::String &fileName);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  virtual ~BlkIStream();
  // Enters this stream into the registry or merges it with the registered equal one, and
  // returns the stream to use, holding the caller's reference: either this stream, or the
  // registered one with one more reference (this one is then deleted).
  BlkIStream *MakeUnique();
  // Writes the persisted form; the base writes nothing.
  virtual HRESULT Save(IBinOutStream *out);
  virtual HRESULT Open(DWORD mode);
  virtual void Close();
  // The bytes [position, position + length) inside a memory-mapped own compound file, or
  // null.
  virtual void *DirectAccess(ULONGLONG position, ULONG length);
  // As DirectAccess, taken under the stream's lock, but only where the mapping stays where it
  // is for as long as *pin (one reference, to release) is held: the bytes may then be read
  // after the lock is let go, even when the stream closes meanwhile. Null otherwise.
  virtual void *PinnedAccess(ULONGLONG position, ULONG length, IUnknown **pin);
  // The open storage of the storage-bound kinds (not counted); null otherwise.
  virtual IStorage *Storage();
  virtual HRESULT Commit(DWORD flags);
  // Storage-bound kinds close, take the storage and its file name.
  virtual bool SetStorage(IStorage *storage);

  // Whether path names this stream's file.
  bool IsSameFile(const ZEL::String &path) const;
  bool RenameFile(const ZEL::String &newPath, bool temporary);

  // Through the registry, holding the stream's own lock: the stream leaves the registry,
  // changes and enters it again, and is reopened when it was open.
  static bool RenameInRegistry(BlkIStream *stream, const ZEL::String &newPath, bool temporary);
  static bool SetStorageInRegistry(BlkIStream *stream, IStorage *storage);
  // The registered stream equal to this one, or null; for inspection.
  static bool IsRegistered(BlkIStream *stream);

  // The stream's own lock, taken around each block transfer; a second lock by its owner
  // throws qv::improper_lock.
  qv::OwnerCheckedMutex &Mutex() { return m_lock; }

  IStream *Stream() const { return m_stream; }
  bool IsOpen() const { return m_open; }
  DWORD OpenMode() const { return m_mode; }
  const ZEL::String &FileName() const { return m_fileName; }
  const ZEL::String &StreamName() const { return m_streamName; }
  DWORD LockBytesKind() const { return m_lockBytesKind; }
  DWORD Version() const { return m_version; }
  DWORD BlockDataVersion() const { return m_dataVersion; }
  void SetBlockDataVersion(DWORD version) { m_dataVersion = version; }
  IHeap *GetHeap() const { return m_heap; }
  void SetHeap(IHeap *heap) { m_heap = heap; }
  bool IsTemporary() const { return m_temporary; }
  void SetTemporary(bool temporary) { m_temporary = temporary; }
  ULONG RefCount() const { return m_refs.load(); }
  // True for a stream whose file was named by a persisted form: it never writes or deletes
  // a file outside the system's own folders.
  bool FromDocument() const { return m_fromDocument; }

  // Reads u32 version, file name and temporary byte; a version other than 2 throws XZEL
  // 0xA0048206.
  void LoadBase(IBinInStream *in);

 protected:
  // Reads the block-data version from the open stream; false when the stream could not be
  // put back at its start.
  bool ReadDataVersion();
  HRESULT SaveBase(IBinOutStream *out, DWORD kind);
  // Whether this stream may open its file for writing.
  bool MayWrite() const;

  std::atomic<ULONG> m_refs{1};
  IStream *m_stream = nullptr;
  qv::OwnerCheckedMutex m_lock;
  ZEL::String m_fileName;
  ZEL::String m_streamName;
  DWORD m_lockBytesKind = 0;
  DWORD m_version = 0;
  DWORD m_dataVersion = 0;
  IHeap *m_heap = nullptr;
  DWORD m_mode = 0;
  bool m_open = false;
  bool m_temporary = false;
  bool m_fromDocument = false;

 private:
  friend class BlkIStreamRegistry;
  void Destroy();
};

// A stream of an OLE compound file.
class OLEBlkIStream : public BlkIStream {
 public:
  OLEBlkIStream(const ZEL::String &fileName, const char *streamName);
  ~OLEBlkIStream() override;
  HRESULT Save(IBinOutStream *out) override;
  HRESULT Open(DWORD mode) override;
  void Close() override;
  IStorage *Storage() override { return m_storage; }
  HRESULT Commit(DWORD flags) override;
  bool SetStorage(IStorage *storage) override;
  void LoadStreamName(IBinInStream *in);

 protected:
  HRESULT OpenStreamOfStorage(DWORD mode);
  IStorage *m_storage = nullptr;
};

// A stream of the system's own compound file.
class ZELBlkIStream : public OLEBlkIStream {
 public:
  ZELBlkIStream(const ZEL::String &fileName, const char *streamName, DWORD lockBytesKind);
  ZELBlkIStream(IStorage *storage, const char *streamName);
  ~ZELBlkIStream() override;
  HRESULT Save(IBinOutStream *out) override;
  HRESULT Open(DWORD mode) override;
  void Close() override;
  void *DirectAccess(ULONGLONG position, ULONG length) override;
  void *PinnedAccess(ULONGLONG position, ULONG length, IUnknown **pin) override;
  void LoadLockBytesKind(IBinInStream *in);

 protected:
  // Opens the file as the system's own compound file.
  HRESULT OpenOwnFile(DWORD access);
  HRESULT FinishOpen(DWORD mode);
  IUnknown *m_zelStream = nullptr;  // the IZELStream face of the open stream
  // The open stream's lock bytes (counted) when they are mapped and open for reading only:
  // their view is then neither moved nor grown, and unmapped only with their last reference.
  ILockBytes *m_fixedBytes = nullptr;
};

// A stream of the system's own compound file found relative to the document: read from a
// document's map, it takes the document's own storage in place of the stored path.
class RelBlkIStream : public ZELBlkIStream {
 public:
  RelBlkIStream(const ZEL::String &fileName, const char *streamName, DWORD lockBytesKind)
      : ZELBlkIStream(fileName, streamName, lockBytesKind) {}
  HRESULT Save(IBinOutStream *out) override;
  HRESULT Open(DWORD mode) override;
};

// A plain file.
class FileBlkIStream : public BlkIStream {
 public:
  explicit FileBlkIStream(const ZEL::String &fileName);
  HRESULT Save(IBinOutStream *out) override;
  HRESULT Open(DWORD mode) override;
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  // Opens for writing and ends the file at length.
  bool Truncate(ULONGLONG length);
};

// A counted handle to a block stream, over a CComPtr; taking a pointer adopts its reference.
class HBlkIStream {
 public:
  HBlkIStream() = default;
  // Adopts a reference.
  explicit HBlkIStream(BlkIStream *stream) { m_p.Attach(stream); }
  // Adopts the reference of stream (may be null) and releases the one held.
  void Reset(BlkIStream *stream = nullptr) { m_p.Attach(stream); }
  BlkIStream *Detach() { return m_p.Detach(); }
  BlkIStream *Get() const { return m_p; }
  BlkIStream *operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  CComPtr<BlkIStream> m_p;
};

namespace ZEL {

// The block-stream factory: reads the persisted form and builds the stream, unregistered;
// null for an unknown kind. Throws XZEL for a bad version.
BlkIStream *ReadBlkIStream(IBinInStream *in);
// The same, entered into the registry.
HBlkIStream LoadBlkIStream(IBinInStream *in);
// The registered stream of the file (made and entered when none is).
HBlkIStream FileBlockStream(const String &fileName);

// Writes the block-data header and tells positions on an IStream, keeping the first
// failure it met.
class BlockDataWriter {
 public:
  explicit BlockDataWriter(IStream *stream) : m_stream(stream) {}
  // A short write latches E_FAIL.
  HRESULT WriteHeader();
  // The current position, or -1 once a failure is latched.
  LONGLONG Position();
  HRESULT Error() const { return m_error; }

 private:
  IStream *m_stream;
  HRESULT m_error = S_OK;
};

}  // namespace ZEL

// Reads a document's map stream, and gives the relative block streams read from it the
// document's block stream.
class MapIStream : public BinInStreamImpl {
 public:
  MapIStream(std::streambuf *buffer, BlkIStream *documentStream);
  ~MapIStream() override;
  BlkIStream *DocumentStream() const { return m_documentStream; }
  // Takes a reference to stream (may be null) in place of the one held.
  void SetDocumentStream(BlkIStream *stream);

 protected:
  BlkIStream *m_documentStream;  // counted
};

class StorageMapIStream : public MapIStream {
 public:
  // Opens the named stream of the storage for reading; the stream is in state 4 when it
  // cannot be opened.
  StorageMapIStream(IStorage *storage, const char *streamName, BlkIStream *documentStream);
};
