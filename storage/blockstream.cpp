/*
 * Gives reference-counted block streams over a plain file, a compound file, an own-format storage
 * or a folder, and lets equal streams share one object through a process-wide registry. A stream
 * is built from a name or loaded from a document, passed through MakeUnique, and gets its data
 * source when Open runs; Open also reads the data version from the first four bytes. File name,
 * stream name and lock-bytes kind form the registry key, so a registered stream changes them only
 * through RenameInRegistry or SetStorageInRegistry, which take it out first. Release of the last
 * reference removes the entry, closes the stream and may delete a temporary file. File names that
 * came from a document are written or deleted only in the temporary folder or in folders added by
 * AddOwnFileFolder.
 */
#include "storage/blockstream.h"

#include <tbb/concurrent_hash_map.h>

#include <cwctype>
#include <mutex>
#include <set>

#include "platform/com/stg_api.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/file.h"
#include "storage/streambuffer.h"
#include "utility/system/filesys.h"
#include "utility/system/paths.h"
#include "utility/xzel.h"

#if __has_include("storage/zelstg.h")
#include "storage/zelstg.h"
#define QV_HAVE_OWN_COMPOUND_FILE 1
#else
#define QV_HAVE_OWN_COMPOUND_FILE 0
#endif

using ZEL::String;

namespace ZEL {

namespace {

// Guards both lists below. Mutex and lists are allocated once and never freed, so a stream
// released during static destruction can still consult them.
std::mutex &ListsMutex() {
  static std::mutex *m = new std::mutex;
  return *m;
}
std::set<DWORD> &LockBytesKinds() {
  static auto *kinds = new std::set<DWORD>;
  return *kinds;
}
std::set<std::u16string> &OwnFolders() {
  static auto *folders = new std::set<std::u16string>;
  return *folders;
}

// Folders are compared as normalized text without trailing slashes, so "/data/x/" and "/data/x"
// give the same key. The size test keeps the root "/" from becoming empty.
std::u16string FolderKey(const String &folder) {
  String f = BlkStreamFileName(folder);
  std::u16string key = f.ToStdWString();
  while (key.size() > 1 && key.back() == u'/') key.pop_back();
  return key;
}

// A null name counts as empty. Lowering works on each UTF-16 unit by itself, so the length stays
// the same.
String LowerStreamName(const char *name) {
  String s = String::FromUtf8(name ? name : "");
  std::u16string text = s.ToStdWString();
  for (auto &c : text) c = char16_t(std::towlower(wint_t(c)));
  return String::FromStdWString(text);
}

// The name of the storage's stream that equals name ignoring case; empty when none does.
String FindStreamIgnoringCase(IStorage *storage, const String &name, const String &folder) {
  // The name must already be in lower case, because only the candidates are lowered: "blocks"
  // finds "Blocks", but "Blocks" would find nothing.
  std::u16string wanted = name.ToStdWString();
  auto matches = [&](const WCHAR *text) {
    std::u16string candidate(text);
    for (auto &c : candidate) c = char16_t(std::towlower(wint_t(c)));
    return candidate == wanted;
  };
  IEnumSTATSTG *elements = nullptr;
  if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements) {
    // A folder storage does not enumerate: its streams are the folder's files.
    DWORD attributes =
        folder.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return String();
    String pattern = folder;
    pattern += u"/*";
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return String();
    String found;
    do {
      // Subfolders are skipped, and the loop ends at the first match because found is then no
      // longer empty.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && matches(data.cFileName))
        found = String(data.cFileName);
    } while (found.IsEmpty() && FindNextFileW(find, &data));
    FindClose(find);
    return found;
  }
  String found;
  STATSTG stat{};
  ULONG fetched = 0;
  // The loop runs on after a match because each element returned carries a name that the caller
  // has to free; found keeps the first match.
  while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
    if (found.IsEmpty() && stat.type == STGTY_STREAM && stat.pwcsName && matches(stat.pwcsName))
      found = String(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
    stat = STATSTG{};
  }
  elements->Release();
  return found;
}

void BootLog(const String &text) { ZEL::BootLogLine(text.ToUtf8()); }

}  // namespace

void RegisterLockBytesKind(DWORD classId) {
  std::lock_guard lock(ListsMutex());
  LockBytesKinds().insert(classId);
}

void UnregisterLockBytesKind(DWORD classId) {
  std::lock_guard lock(ListsMutex());
  LockBytesKinds().erase(classId);
}

bool IsLockBytesKind(DWORD classId) {
  std::lock_guard lock(ListsMutex());
  return LockBytesKinds().count(classId) != 0;
}

// The key is built before the lock is taken, which keeps the path work outside the mutex. Adding a
// folder twice has no further effect, and a single RemoveOwnFileFolder drops it.
void AddOwnFileFolder(const String &folder) {
  std::u16string key = FolderKey(folder);
  std::lock_guard lock(ListsMutex());
  OwnFolders().insert(key);
}

void RemoveOwnFileFolder(const String &folder) {
  std::u16string key = FolderKey(folder);
  std::lock_guard lock(ListsMutex());
  OwnFolders().erase(key);
}

// Tells whether the file lies directly in the temporary folder or a registered one. Subfolders do
// not count: with "/tmp" as the temporary folder, "/tmp/a.dat" passes, while "/tmp/sub/a.dat"
// passes only if "/tmp/sub" was added. A path without a slash, or one ending in a slash, is
// refused.
bool IsOwnTemporaryFile(const String &path) {
  if (path.IsEmpty()) return false;
  std::u16string file = BlkStreamFileName(path).ToStdWString();
  size_t slash = file.rfind(u'/');
  if (slash == std::u16string::npos || slash + 1 >= file.size()) return false;
  // For "/a.dat" the slash is at index 0 and the substring would be empty, so the root is spelled
  // out to match what FolderKey returns for it.
  std::u16string folder = slash == 0 ? u"/" : file.substr(0, slash);
  WCHAR temp[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH + 1, temp) && FolderKey(String(temp)) == folder) return true;
  std::lock_guard lock(ListsMutex());
  return OwnFolders().count(folder) != 0;
}

String BlkStreamFileName(const String &path) {
  String p = path;
  if (!p.IsEmpty()) NormalizePath(p);
  return p;
}

}  // namespace ZEL

namespace {

// A plain stream over an open file handle, which it closes.
class HandleStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  // Takes over the handle, which must be valid and must not be closed by anyone else.
  explicit HandleStream(HANDLE file) : m_file(file) {}
  ~HandleStream() { CloseHandle(m_file); }
  HANDLE File() const { return m_file; }

  // A short read is a success with S_FALSE, so at the end of the file the caller gets S_FALSE and
  // a count of 0. Callers that need all the bytes must check the count, as ReadDataVersion does.
  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *read) override {
    DWORD n = 0;
    BOOL ok = ReadFile(m_file, pv, cb, &n, nullptr);
    if (read) *read = n;
    if (!ok) return HRESULT_FROM_WIN32(GetLastError());
    return n == cb ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *written) override {
    DWORD n = 0;
    BOOL ok = WriteFile(m_file, pv, cb, &n, nullptr);
    if (written) *written = n;
    return ok ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  }
  // The origin passes through unchanged because STREAM_SEEK_SET, CUR and END have the same values
  // 0, 1 and 2 as FILE_BEGIN, FILE_CURRENT and FILE_END.
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override {
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(m_file, move, &now, origin)) return HRESULT_FROM_WIN32(GetLastError());
    if (position) position->QuadPart = ULONGLONG(now.QuadPart);
    return S_OK;
  }
  // SetEndOfFile cuts or extends at the current position, so the position is saved, moved to the
  // new size and then put back. After a cut, the restored position can lie beyond the new end.
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    LARGE_INTEGER keep{}, zero{}, target{};
    target.QuadPart = LONGLONG(size.QuadPart);
    if (!SetFilePointerEx(m_file, zero, &keep, FILE_CURRENT) ||
        !SetFilePointerEx(m_file, target, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file))
      return HRESULT_FROM_WIN32(GetLastError());
    SetFilePointerEx(m_file, keep, nullptr, FILE_BEGIN);
    return S_OK;
  }
  STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Commit(DWORD) override {
    return FlushFileBuffers(m_file) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  }
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  // No name is returned whatever the flag says: pwcsName stays null and the caller has nothing to
  // free.
  STDMETHODIMP Stat(STATSTG *stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file, &size)) return HRESULT_FROM_WIN32(GetLastError());
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = ULONGLONG(size.QuadPart);
    return S_OK;
  }
  STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

 private:
  HANDLE m_file;
};

// ELF hash of the UTF-16 units.
size_t ElfHash(const String &text) {
  // Each unit shifts the hash by four bits, and the top four bits are folded back and cleared, so
  // the result stays below 2^28. For "ab": 0x61, then 0x610 + 0x62 = 0x672.
  uint32_t h = 0;
  for (const WCHAR *p = text.c_str(); *p; ++p) {
    h = (h << 4) + *p;
    uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

}  // namespace

// The registry ---------------------------------------------------------------------------

class BlkIStreamRegistry {
 public:
  // File names are compared exactly, as the file system compares them.
  struct HashCompare {
    // Only the file name is hashed, so all streams of one file share a hash and equal tells them
    // apart. The name must not change while the stream is in the map, or the entry could no longer
    // be found.
    static size_t hash(const BlkIStream *s) { return ElfHash(s->m_fileName); }
    static bool equal(const BlkIStream *a, const BlkIStream *b) {
      if (a == b) return true;
      if (a->m_fileName.Length() != b->m_fileName.Length() || !(a->m_fileName == b->m_fileName) ||
          !(a->m_streamName == b->m_streamName) || a->m_lockBytesKind != b->m_lockBytesKind)
        return false;
      // Storages without a file (in memory) have no name to tell them apart: their streams
      // are the same only over the same storage.
      return a->m_fileName.Length() != 0 ||
             const_cast<BlkIStream *>(a)->Storage() == const_cast<BlkIStream *>(b)->Storage();
    }
  };
  using Map = tbb::concurrent_hash_map<BlkIStream *, int, HashCompare>;

  // Built on first use under the language's guard for local statics and never freed, so late
  // releases still find it.
  static Map &Get() {
    static Map *map = [] {
      auto *m = new Map;
      // Every stream without file resolves to this one, which is never released.
      s_none = new BlkIStream(String());
      m->insert(std::make_pair(s_none, 0));
      return m;
    }();
    return *map;
  }

 private:
  static inline BlkIStream *s_none = nullptr;
};

// BlkIStream -----------------------------------------------------------------------------

BlkIStream::BlkIStream(const String &fileName) : m_fileName(ZEL::BlkStreamFileName(fileName)) {
  m_heap = &StdHeap::Instance();
}

BlkIStream::~BlkIStream() {
  if (m_stream) m_stream->Release();
  m_stream = nullptr;
}

STDMETHODIMP BlkIStream::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IRefCountBase>(this, iid, object);
}

STDMETHODIMP_(ULONG) BlkIStream::AddRef() { return m_refs.fetch_add(1) + 1; }

// Only the release of the last reference and the merge of an equal stream take the entry's
// write lock, so a registered stream can never be found again after its count reached 0.
STDMETHODIMP_(ULONG) BlkIStream::Release() {
  // While other references remain, the count drops without any lock; a failed exchange reloads n
  // and tries again. Only a count of 1 goes on to the registry.
  ULONG n = m_refs.load();
  while (n > 1) {
    if (m_refs.compare_exchange_weak(n, n - 1)) return n - 1;
  }
  BlkIStreamRegistry::Map &map = BlkIStreamRegistry::Get();
  {
    BlkIStreamRegistry::Map::accessor entry;
    // The lookup goes by name and may return a different but equal stream. The pointer comparison
    // keeps an unregistered duplicate from removing that stream's entry.
    bool registered = map.find(entry, this) && entry->first == this;
    // The count is tested again under the entry lock because MakeUnique may have added a reference
    // meanwhile: 1 became 2, this leaves 1, and the stream lives on.
    ULONG left = m_refs.fetch_sub(1) - 1;
    if (left > 0) return left;
    if (registered) map.erase(entry);
  }
  Destroy();
  return 0;
}

// The stream is closed before the delete so that its own handle no longer holds the file. A
// document can mark any path as temporary, so a name loaded from one is deleted only if
// IsOwnTemporaryFile accepts it.
void BlkIStream::Destroy() {
  Close();
  bool deletable = m_temporary && (!m_fromDocument || ZEL::IsOwnTemporaryFile(m_fileName));
  if (deletable && !m_fileName.IsEmpty()) DeleteFileW(m_fileName.c_str());
  delete this;
}

// Registers this stream or gives way to an equal one that is already there. In the second case
// this object is gone on return, so the caller must go on with the returned pointer only.
BlkIStream *BlkIStream::MakeUnique() {
  BlkIStreamRegistry::Map &map = BlkIStreamRegistry::Get();
  BlkIStreamRegistry::Map::accessor entry;
  if (map.insert(entry, this)) return this;
  BlkIStream *registered = entry->first;
  if (registered == this) return this;
  // The reference is added while the entry is still locked; otherwise the last Release in another
  // thread could destroy the registered stream first.
  registered->m_refs.fetch_add(1);
  entry.release();
  // A plain delete bypasses Destroy on purpose of effect: the registered stream uses the same file
  // name, so a temporary file must stay.
  delete this;
  return registered;
}

// The stream must be alive, since the lookup reads its names. An equal stream under another
// address does not count as registered.
bool BlkIStream::IsRegistered(BlkIStream *stream) {
  BlkIStreamRegistry::Map::const_accessor entry;
  return BlkIStreamRegistry::Get().find(entry, stream) && entry->first == stream;
}

// The base class stands for a stream without data: saving writes nothing and succeeds, opening
// fails. The derived classes supply the real behaviour.
HRESULT BlkIStream::Save(IBinOutStream *) { return S_OK; }
HRESULT BlkIStream::Open(DWORD) { return E_FAIL; }

void BlkIStream::Close() {
  if (m_stream) m_stream->Release();
  m_stream = nullptr;
  m_open = false;
}

void *BlkIStream::DirectAccess(ULONGLONG, ULONG) { return nullptr; }

void *BlkIStream::PinnedAccess(ULONGLONG, ULONG, IUnknown **pin) {
  *pin = nullptr;
  return nullptr;
}
IStorage *BlkIStream::Storage() { return nullptr; }
HRESULT BlkIStream::Commit(DWORD) { return E_NOTIMPL; }
bool BlkIStream::SetStorage(IStorage *) { return false; }

bool BlkIStream::IsSameFile(const String &path) const {
  String p = ZEL::BlkStreamFileName(path);
  return p.Length() == m_fileName.Length() && p == m_fileName;
}

// Closes first, since an open handle that does not share deletion blocks the move. On failure the
// name and flags stay as they were, but the stream remains closed; ChangeInRegistry reopens it.
// For a registered stream call RenameInRegistry, because the name is part of the key.
bool BlkIStream::RenameFile(const String &newPath, bool temporary) {
  Close();
  String target = newPath;
  bool absolute = ZEL::GetFullPath(target);
  if (!MoveFileW(m_fileName.c_str(), target.c_str())) {
    String error = ZEL::GetErrorText(nullptr, HRESULT_FROM_WIN32(GetLastError()));
    String first(u"XZEL: ");
    first += error;
    String second(u"BlkIStream::RenameFile() failed for ");
    second += m_fileName;
    second += u" because ";
    second += error;
    ZEL::BootLog(first);
    ZEL::BootLog(second);
    return false;
  }
  m_fileName = absolute ? ZEL::BlkStreamFileName(target) : target;
  m_temporary = temporary;
  m_fromDocument = false;  // the system chose this name
  return true;
}

namespace {

// A renamed stream enters the registry again whether or not the move succeeded; a stream
// whose storage could not be set stays out of it.
template <class Change>
bool ChangeInRegistry(BlkIStream *stream, bool reenterAlways, Change change) {
  if (!stream) return false;
  qv::OwnerCheckedMutex::scoped_lock lock(stream->Mutex());
  BlkIStreamRegistry::Map &map = BlkIStreamRegistry::Get();
  bool wasOpen = false;
  DWORD mode = 0;
  {
    BlkIStreamRegistry::Map::accessor entry;
    if (!map.find(entry, stream) || entry->first != stream) return false;
    // The entry has to go before the change, while the old name still leads to it. From here until
    // the insert below, lookups do not find this stream.
    map.erase(entry);
  }
  wasOpen = stream->IsOpen();
  mode = stream->OpenMode();
  bool changed = change();
  bool inserted = false;
  if (changed || reenterAlways) {
    BlkIStreamRegistry::Map::accessor entry;
    // The insert fails if an equal stream took the key in the meantime. The function then returns
    // false although the change itself was made, and this stream stays unregistered.
    inserted = map.insert(entry, stream);
  }
  // Both changes close the stream, so the earlier state is restored with the mode noted before.
  // The result of this reopening is not reported.
  if (wasOpen) stream->Open(mode);
  return changed && inserted;
}

}  // namespace

bool BlkIStream::RenameInRegistry(BlkIStream *stream, const String &newPath, bool temporary) {
  return ChangeInRegistry(stream, true, [&] { return stream->RenameFile(newPath, temporary); });
}

bool BlkIStream::SetStorageInRegistry(BlkIStream *stream, IStorage *storage) {
  return ChangeInRegistry(stream, false, [&] { return stream->SetStorage(storage); });
}

// Reads the fields in the order SaveBase writes them, after the kind, which ReadBlkIStream has
// already consumed. Any version but 2 throws before the name is read.
void BlkIStream::LoadBase(IBinInStream *in) {
  DWORD version = 0;
  in->ReadLong(&version);
  if (version != 2) throw XZEL(ZEL::kErrBlkStreamVersion);
  m_version = version;
  String name;
  in->ReadString(name.Out());
  m_fileName = ZEL::BlkStreamFileName(name);
  BYTE temporary = 0;
  in->ReadByte(&temporary);
  m_temporary = temporary != 0;
  // From now on MayWrite and Destroy check the folder of this name, until a rename or a new
  // storage clears the flag.
  m_fromDocument = true;
}

HRESULT BlkIStream::SaveBase(IBinOutStream *out, DWORD kind) {
  if (!out) return E_POINTER;
  out->WriteLong(kind);
  out->WriteLong(2);
  out->WriteString(m_fileName.AsInterface());
  out->WriteByte(m_temporary ? 1 : 0);
  return out->GetStatus();
}

// Leaves the stream just behind the header if there is one. Otherwise the data counts as version 1
// and the position returns to the start, so that the four bytes are read again as data; this also
// covers streams shorter than four bytes.
bool BlkIStream::ReadDataVersion() {
  DWORD word = 0;
  ULONG read = 0;
  HRESULT hr = m_stream->Read(&word, 4, &read);
  if (SUCCEEDED(hr) && read == 4 &&
      (word & ZEL::kBlockDataHeaderMask) == ZEL::kBlockDataHeaderBase) {
    // The version is the third byte in file order. The bytes 55 55 03 AA from WriteHeader load as
    // 0xAA035555 on a little-endian machine, and the shift and mask give 3.
    m_dataVersion = (word >> 16) & 0xFF;
    return true;
  }
  m_dataVersion = 1;
  LARGE_INTEGER zero{};
  if (FAILED(m_stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
    Close();
    return false;
  }
  return true;
}

bool BlkIStream::MayWrite() const { return !m_fromDocument || ZEL::IsOwnTemporaryFile(m_fileName); }

// OLEBlkIStream --------------------------------------------------------------------------

OLEBlkIStream::OLEBlkIStream(const String &fileName, const char *streamName)
    : BlkIStream(fileName) {
  m_streamName = ZEL::LowerStreamName(streamName);
  m_heap = nullptr;
}

OLEBlkIStream::~OLEBlkIStream() {
  if (m_storage) m_storage->Release();
}

void OLEBlkIStream::LoadStreamName(IBinInStream *in) {
  String name;
  in->ReadString(name.Out());
  std::u16string text = name.ToStdWString();
  for (auto &c : text) c = char16_t(std::towlower(wint_t(c)));
  m_streamName = String::FromStdWString(text);
}

HRESULT OLEBlkIStream::Save(IBinOutStream *out) {
  HRESULT hr = SaveBase(out, ZEL::kBlkStreamOle);
  if (FAILED(hr)) return hr;
  out->WriteString(m_streamName.AsInterface());
  return out->GetStatus();
}

// Opens the named stream in the storage already held. If a stream is open, it is kept and the call
// succeeds without comparing the mode, so a caller that needs other access must close first.
HRESULT OLEBlkIStream::OpenStreamOfStorage(DWORD mode) {
  DWORD stgMode = STGM_SHARE_EXCLUSIVE | ((mode & ZEL::kBlkOpenWrite) ? STGM_READWRITE : STGM_READ);
  if (m_storage && !m_stream) {
    if (m_streamName.IsEmpty()) return E_FAIL;
    IStream *stream = nullptr;
    HRESULT hr = m_storage->OpenStream(m_streamName.c_str(), nullptr, stgMode, 0, &stream);
    if (hr == STG_E_FILENOTFOUND) {
      // Names are kept in lower case; a storage whose names keep their case (a folder
      // storage) is searched for the name ignoring case.
      String actual = ZEL::FindStreamIgnoringCase(m_storage, m_streamName, m_fileName);
      if (!actual.IsEmpty())
        hr = m_storage->OpenStream(actual.c_str(), nullptr, stgMode, 0, &stream);
    }
    // Creation is the last resort: both lookups must have reported the stream missing, and the
    // mode masked with these two flags must leave exactly 2.
    if (hr == STG_E_FILENOTFOUND && (mode & (ZEL::kBlkOpenWrite | ZEL::kBlkOpenNoCreate)) == 2)
      hr = m_storage->CreateStream(m_streamName.c_str(), stgMode, 0, 0, &stream);
    if (FAILED(hr)) {
      m_open = false;
      return hr;
    }
    m_stream = stream;
    m_open = true;
    m_mode = mode;
    if (!ReadDataVersion()) return E_FAIL;
  }
  return m_stream ? S_OK : E_FAIL;
}

HRESULT OLEBlkIStream::Open(DWORD mode) {
  if ((mode & ZEL::kBlkOpenWrite) && !m_storage && !MayWrite()) return STG_E_ACCESSDENIED;
  DWORD stgMode = STGM_SHARE_EXCLUSIVE | ((mode & ZEL::kBlkOpenWrite) ? STGM_READWRITE : STGM_READ);
  // A storage already held, from SetStorage or from the own-format open of a derived class, is
  // used as it is; the file is opened here only without one.
  if (!m_storage && !m_fileName.IsEmpty()) {
    IStorage *storage = nullptr;
    HRESULT hr = StgOpenStorage(m_fileName.c_str(), nullptr, stgMode, nullptr, 0, &storage);
    if (FAILED(hr)) {
      m_open = false;
      return hr;
    }
    m_storage = storage;
  }
  return OpenStreamOfStorage(mode);
}

void OLEBlkIStream::Close() {
  BlkIStream::Close();
  if (m_storage) m_storage->Release();
  m_storage = nullptr;
}

HRESULT OLEBlkIStream::Commit(DWORD flags) { return m_storage ? m_storage->Commit(flags) : E_FAIL; }

// Needs a storage that has a file name; without one it returns false before anything is closed or
// changed. Since the file name changes, a registered stream must go through SetStorageInRegistry.
bool OLEBlkIStream::SetStorage(IStorage *storage) {
  if (!storage) return false;
  String name;
  if (!ZEL::GetStorageFileName(storage, name, true) || name.IsEmpty()) return false;
  Close();
  storage->AddRef();
  m_storage = storage;
  m_fileName = name;
  m_fromDocument = false;  // the caller's own storage
  return true;
}

// ZELBlkIStream --------------------------------------------------------------------------

ZELBlkIStream::ZELBlkIStream(const String &fileName, const char *streamName, DWORD lockBytesKind)
    : OLEBlkIStream(fileName, streamName) {
  m_lockBytesKind = lockBytesKind;
}

ZELBlkIStream::ZELBlkIStream(IStorage *storage, const char *streamName)
    : OLEBlkIStream(String(), streamName) {
  if (!storage) return;
  storage->AddRef();
  m_storage = storage;
  String name;
  // A storage without a file leaves the name empty, and the registry then tells such streams apart
  // by their storage.
  if (ZEL::GetStorageFileName(storage, name, true)) m_fileName = name;
#if QV_HAVE_OWN_COMPOUND_FILE
  IZELStorage *own = nullptr;
  if (SUCCEEDED(storage->QueryInterface(IID_IZELStorage, reinterpret_cast<void **>(&own))) && own) {
    ULONG flag = 0;
    // The kind is part of the registry key, so it is taken from the storage itself; a stream on
    // the same file with the same kind can then be recognized as equal.
    if (SUCCEEDED(own->GetMappedFlag(&flag))) m_lockBytesKind = flag;
    own->Release();
  }
#endif
}

// MakeUnique deletes a duplicate without calling Close, so the destructors also have to release
// what is held. After a Close the pointers are null and nothing is released twice.
ZELBlkIStream::~ZELBlkIStream() {
  if (m_zelStream) m_zelStream->Release();
  if (m_fixedBytes) m_fixedBytes->Release();
}

void ZELBlkIStream::LoadLockBytesKind(IBinInStream *in) {
  DWORD kind = 0;
  in->ReadClassId(&kind);
  m_lockBytesKind = kind;
}

HRESULT ZELBlkIStream::Save(IBinOutStream *out) {
  HRESULT hr = SaveBase(out, ZEL::kBlkStreamOwn);
  if (FAILED(hr)) return hr;
  out->WriteString(m_streamName.AsInterface());
  out->WriteClassId(m_lockBytesKind);
  return out->GetStatus();
}

// Sets m_storage only on success. Kinds below 0x10000 open the file directly, while higher ones
// are class ids whose provider supplies the lock bytes on which the storage is opened. The kind
// may come from a document, hence the check against the registered kinds before any object is
// created.
HRESULT ZELBlkIStream::OpenOwnFile(DWORD access) {
#if QV_HAVE_OWN_COMPOUND_FILE
  IStorage *storage = nullptr;
  HRESULT hr;
  if (m_lockBytesKind < 0x10000) {
    hr = ZELStgOpenStorage(m_fileName, nullptr, access, nullptr, ZEL::kStgTryMapped, &storage);
  } else {
    // Only a registered lock-bytes kind is asked of the class registry.
    if (!ZEL::IsLockBytesKind(m_lockBytesKind)) return REGDB_E_CLASSNOTREG;
    IVEKClassRegistry *registry = ZEL::PersistClassRegistry();
    if (!registry) return E_FAIL;
    ILockBytesProvider *factory = nullptr;
    hr = registry->GetClassObject(m_lockBytesKind, IID_ILockBytesProvider,
                                  reinterpret_cast<void **>(&factory));
    if (FAILED(hr)) return hr;
    if (!factory) return E_FAIL;
    ILockBytes *lockBytes = nullptr;
    hr = factory->OpenLockBytes(nullptr, m_fileName.c_str(), access, ZEL::kStgTryMapped, 0,
                                &lockBytes);
    factory->Release();
    if (FAILED(hr)) return hr;
    if (!lockBytes) return E_FAIL;
    hr = ZELStgOpenStorageOnLockBytes(lockBytes, access, ZEL::kStgTryMapped, &storage);
    lockBytes->Release();
  }
  if (FAILED(hr)) return hr;
  m_storage = storage;
  return S_OK;
#else
  (void)access;
  return E_NOTIMPL;
#endif
}

// Completes the open after the storage has been chosen, then looks for the extra interfaces that
// direct access needs. Their absence is no error: the stream still opens, and reads go through
// m_stream.
HRESULT ZELBlkIStream::FinishOpen(DWORD mode) {
  HRESULT hr = OLEBlkIStream::Open(mode);
  if (FAILED(hr)) return hr;
#if QV_HAVE_OWN_COMPOUND_FILE
  if (m_stream && !m_zelStream) {
    IZELStream *own = nullptr;
    if (SUCCEEDED(m_stream->QueryInterface(IID_IZELStream, reinterpret_cast<void **>(&own))))
      m_zelStream = own;
  }
  if (m_zelStream && !m_fixedBytes) {
    ILockBytes *bytes = nullptr;
    if (SUCCEEDED(static_cast<IZELStream *>(m_zelStream)->GetLockBytes(&bytes)) && bytes) {
      IZELLockBytes *own = nullptr;
      STATSTG st{};
      const bool mapped =
          SUCCEEDED(bytes->QueryInterface(IID_IZELLockBytes, reinterpret_cast<void **>(&own))) &&
          own && own->GetMappedBase();
      if (own) own->Release();
      // The lock bytes are kept only if they are mapped and read-only, the condition for handing
      // out pinned addresses. The low two bits of grfMode hold the access: 0x20 gives 0, which is
      // STGM_READ, while 0x22 gives 2, which is STGM_READWRITE. The reference from GetLockBytes
      // passes to m_fixedBytes or is released.
      if (mapped && SUCCEEDED(bytes->Stat(&st, STATFLAG_NONAME)) && (st.grfMode & 3) == STGM_READ)
        m_fixedBytes = bytes;
      else
        bytes->Release();
    }
  }
#endif
  return hr;
}

HRESULT ZELBlkIStream::Open(DWORD mode) {
  if ((mode & ZEL::kBlkOpenWrite) && !m_storage && !MayWrite()) return STG_E_ACCESSDENIED;
  // Whatever is not a standard compound file goes to the own format, including a path that cannot
  // be examined. A standard one is left to StgOpenStorage in OLEBlkIStream::Open.
  if (!m_storage && !m_fileName.IsEmpty() && StgIsStorageFile(m_fileName.c_str()) != S_OK) {
    HRESULT hr = OpenOwnFile((mode & ZEL::kBlkOpenWrite) | STGM_SHARE_DENY_WRITE);
    if (FAILED(hr)) {
      m_open = false;
      return hr;
    }
  }
  return FinishOpen(mode);
}

void ZELBlkIStream::Close() {
  if (m_zelStream) m_zelStream->Release();
  m_zelStream = nullptr;
  if (m_fixedBytes) m_fixedBytes->Release();
  m_fixedBytes = nullptr;
  OLEBlkIStream::Close();
}

// Returns null whenever the range has no direct address, and any result but S_OK counts as that.
// The caller must then read through the stream.
void *ZELBlkIStream::DirectAccess(ULONGLONG position, ULONG length) {
#if QV_HAVE_OWN_COMPOUND_FILE
  if (!m_zelStream) return nullptr;
  void *address = nullptr;
  if (static_cast<IZELStream *>(m_zelStream)->GetDirectPointer(position, length, &address) != S_OK)
    return nullptr;
  return address;
#else
  (void)position;
  (void)length;
  return nullptr;
#endif
}

// Like DirectAccess, but the address comes with a reference to the lock bytes, so closing this
// stream does not drop the last hold on them. The caller releases the pin when done; if null is
// returned, the pin is null too.
void *ZELBlkIStream::PinnedAccess(ULONGLONG position, ULONG length, IUnknown **pin) {
  *pin = nullptr;
  if (!m_fixedBytes) return nullptr;
  void *address = DirectAccess(position, length);
  if (!address) return nullptr;
  m_fixedBytes->AddRef();
  *pin = m_fixedBytes;
  return address;
}

// RelBlkIStream --------------------------------------------------------------------------

HRESULT RelBlkIStream::Save(IBinOutStream *out) {
  // The fields have the same layout as in ZELBlkIStream::Save and differ only in the kind, which
  // lets ReadBlkIStream load both in one branch.
  HRESULT hr = SaveBase(out, ZEL::kBlkStreamRelative);
  if (FAILED(hr)) return hr;
  out->WriteString(m_streamName.AsInterface());
  out->WriteClassId(m_lockBytesKind);
  return out->GetStatus();
}

HRESULT RelBlkIStream::Open(DWORD mode) {
  if ((mode & ZEL::kBlkOpenWrite) && !m_storage && !MayWrite()) return STG_E_ACCESSDENIED;
  if (!m_storage && !m_fileName.IsEmpty()) {
    DWORD access = (mode & ZEL::kBlkOpenWrite) | STGM_SHARE_DENY_WRITE;
    DWORD attributes = GetFileAttributesW(m_fileName.c_str());
    HRESULT hr = S_OK;
    // A folder is opened as a storage whose streams are its files.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
#if QV_HAVE_OWN_COMPOUND_FILE
      IStorage *storage = nullptr;
      hr = ZELStgOpenFolderStorage(m_fileName, nullptr, access, 0, &storage);
      if (SUCCEEDED(hr)) m_storage = storage;
#else
      hr = E_NOTIMPL;
#endif
    } else if (StgIsStorageFile(m_fileName.c_str()) == S_FALSE) {
      // Reached only when the file exists and is not a compound file (S_FALSE). On other errors,
      // such as a missing file, FinishOpen tries StgOpenStorage and returns its error.
      hr = OpenOwnFile(access);
    }
    if (FAILED(hr)) {
      m_open = false;
      return hr;
    }
  }
  return FinishOpen(mode);
}

// FileBlkIStream -------------------------------------------------------------------------

FileBlkIStream::FileBlkIStream(const String &fileName) : BlkIStream(fileName) { m_heap = nullptr; }

HRESULT FileBlkIStream::Save(IBinOutStream *out) { return SaveBase(out, ZEL::kBlkStreamFile); }

HRESULT FileBlkIStream::Open(DWORD mode) {
  if (!m_stream && !m_fileName.IsEmpty()) {
    if ((mode & ZEL::kBlkOpenWrite) && !MayWrite()) return STG_E_ACCESSDENIED;
    DWORD access = GENERIC_READ | ((mode & ZEL::kBlkOpenWrite) ? GENERIC_WRITE : 0);
    // OPEN_EXISTING means a missing file is an error and is never created. Other handles may read
    // meanwhile but not write.
    HANDLE file = CreateFileW(m_fileName.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      m_open = false;
      return E_FAIL;
    }
    // The new stream owns the handle from here on and closes it when it is destroyed.
    m_stream = new HandleStream(file);
    m_open = true;
    m_mode = mode;
    if (!ReadDataVersion()) return E_FAIL;
  }
  return m_open ? S_OK : E_FAIL;
}

// The length counts from the start of the file, header included, so 4 keeps just a four-byte
// header. On success the stream stays open for writing.
bool FileBlkIStream::Truncate(ULONGLONG length) {
  if (!MayWrite()) return false;
  // Open would accept the existing read-only stream as it is, so that one is closed first to get a
  // handle with write access.
  if (m_open && !(m_mode & ZEL::kBlkOpenWrite)) Close();
  if (FAILED(Open(m_mode | ZEL::kBlkOpenWrite))) return false;
  ULARGE_INTEGER size{};
  size.QuadPart = length;
  return SUCCEEDED(m_stream->SetSize(size));
}

// The factory ----------------------------------------------------------------------------

namespace ZEL {

// Returns a new, unregistered stream, or null if there is no input, the kind cannot be read or the
// kind is unknown. Exceptions from loading pass on to the caller after the partly loaded stream is
// deleted.
BlkIStream *ReadBlkIStream(IBinInStream *in) {
  if (!in) return nullptr;
  DWORD kind = 0;
  if (FAILED(in->ReadLong(&kind))) return nullptr;
  BlkIStream *stream = nullptr;
  try {
    switch (kind) {
      case kBlkStreamOwn:
      case kBlkStreamRelative: {
        ZELBlkIStream *own = kind == kBlkStreamOwn ? new ZELBlkIStream(String(), "", 0)
                                                   : new RelBlkIStream(String(), "", 0);
        // Stored before loading starts so that the catch block can delete the object if a read
        // throws.
        stream = own;
        own->LoadBase(in);
        own->LoadStreamName(in);
        own->LoadLockBytesKind(in);
        if (kind == kBlkStreamRelative) {
          auto *map = dynamic_cast<MapIStream *>(in);
          BlkIStream *document = map ? map->DocumentStream() : nullptr;
          IStorage *storage = document ? document->Storage() : nullptr;
          // If the input belongs to a document with a named storage, that storage replaces the
          // file name just read. The temporary flag is cleared because the file is now the
          // document's own and must not be deleted with the stream. Otherwise the loaded name
          // stays in use.
          if (storage && own->SetStorage(storage)) own->SetTemporary(false);
        }
        break;
      }
      case kBlkStreamOle: {
        auto *ole = new OLEBlkIStream(String(), "");
        stream = ole;
        ole->LoadBase(in);
        ole->LoadStreamName(in);
        break;
      }
      case kBlkStreamFile:
        stream = new FileBlkIStream(String());
        stream->LoadBase(in);
        break;
      default:
        return nullptr;
    }
  } catch (...) {
    delete stream;
    throw;
  }
  return stream;
}

// The loaded stream may be deleted in favour of an equal registered one, so only the result of
// MakeUnique goes into the handle.
HBlkIStream LoadBlkIStream(IBinInStream *in) {
  BlkIStream *stream = ReadBlkIStream(in);
  return HBlkIStream(stream ? stream->MakeUnique() : nullptr);
}

HBlkIStream FileBlockStream(const String &fileName) {
  return HBlkIStream((new FileBlkIStream(fileName))->MakeUnique());
}

HRESULT BlockDataWriter::WriteHeader() {
  // Errors stick: after the first failure nothing more is written, and later calls return the same
  // error.
  if (FAILED(m_error)) return m_error;
  const BYTE word[4] = {0x55, 0x55, 0x03, 0xAA};
  ULONG written = 0;
  HRESULT hr = m_stream ? m_stream->Write(word, 4, &written) : E_FAIL;
  if (FAILED(hr) || written != 4) m_error = E_FAIL;
  return m_error;
}

// Returns the offset from the start of the stream, so a header written at offset 0 is counted and
// the next position is 4. The result is -1 without a stream or after an error, and a failed seek
// becomes the lasting error.
LONGLONG BlockDataWriter::Position() {
  if (FAILED(m_error) || !m_stream) return -1;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER position{};
  HRESULT hr = m_stream->Seek(zero, STREAM_SEEK_CUR, &position);
  if (FAILED(hr)) {
    m_error = hr;
    return -1;
  }
  return LONGLONG(position.QuadPart);
}

}  // namespace ZEL

// Map streams ----------------------------------------------------------------------------

MapIStream::MapIStream(std::streambuf *buffer, BlkIStream *documentStream)
    : BinInStreamImpl(buffer), m_documentStream(documentStream) {
  SetMapFlags(kMapBackingReferences);
  // The map stream holds its own reference, so the document stream is still there when
  // ReadBlkIStream asks for its storage during loading.
  if (m_documentStream) m_documentStream->AddRef();
}

MapIStream::~MapIStream() {
  if (m_documentStream) m_documentStream->Release();
}

void MapIStream::SetDocumentStream(BlkIStream *stream) {
  // The new stream gains its reference before the old one loses its own; if both are the same
  // object, its count cannot reach 0 in between.
  if (stream) stream->AddRef();
  if (m_documentStream) m_documentStream->Release();
  m_documentStream = stream;
}

StorageMapIStream::StorageMapIStream(IStorage *storage, const char *streamName,
                                     BlkIStream *documentStream)
    : MapIStream(StorageInStreamBuf::Open(storage, streamName, ZEL::kModeIn | ZEL::kModeBinary),
                 documentStream) {}
