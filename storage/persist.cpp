/*
 * Writes and reads streams of nested COM objects. Each object becomes a record: a marker long, a
 * class id, what its Save writes, and the record's start position repeated as a check. The sharing
 * streams also keep an object map and a class table, which Close appends as a trailer and points
 * to from the header; Open reads them back, so shared objects can be found by index and failed
 * ones skipped. The unshared streams at the end have no tables and name each class in full by
 * GUID. All of them translate classes through one process-wide message factory and class registry.
 */
#include "storage/persist.h"

#include <mutex>

#include "utility/xzel.h"

namespace ZEL {

// --- services ----------------------------------------------------------------------------

namespace {

// The overrides hold references of their own, while the two raw pointers only cache what the
// framework gave. The mutex guards all four.
struct Services {
  std::mutex mutex;
  CComPtr<IMessageFactory> factoryOverride;
  CComPtr<IVEKClassRegistry> registryOverride;
  IMessageFactory *factory = nullptr;
  IVEKClassRegistry *registry = nullptr;
};

Services &TheServices() {
  static Services *s = new Services;  // outlives every static stream
  return *s;
}

template <class I>
I *FromFramework() {
  I *p = nullptr;
  if (FAILED(CoGetClassObject(CLSID_VEKFrameWork, CLSCTX_ALL, nullptr, __uuidof(I),
                              reinterpret_cast<void **>(&p))))
    return nullptr;
  // The framework's services live as long as the process; no reference is kept.
  if (p) p->Release();
  return p;
}

}  // namespace

// Gives a pointer without adding a reference, so the caller must not release it. An override wins
// over the cached framework service; a failed lookup leaves the cache null and is tried again at
// the next call. The lookup runs under the lock, and std::mutex is not recursive, so it must not
// come back here on the same thread.
IMessageFactory *PersistMessageFactory() {
  Services &s = TheServices();
  std::lock_guard lock(s.mutex);
  if (s.factoryOverride) return s.factoryOverride;
  if (!s.factory) s.factory = FromFramework<IMessageFactory>();
  return s.factory;
}

// Zero in the cache means not yet known, so a failed lookup is not stored and the next call asks
// again. Two threads may both miss and ask; each then stores the answer it got.
WORD CachedIdSpace(std::atomic<WORD> &cache, const GUID &space) {
  WORD s = cache.load(std::memory_order_acquire);
  if (s != 0) return s;
  IMessageFactory *factory = PersistMessageFactory();
  if (!factory || FAILED(factory->GetIdSpace(space, &s)) || s == 0) return 0;
  cache.store(s, std::memory_order_release);
  return s;
}

IVEKClassRegistry *PersistClassRegistry() {
  Services &s = TheServices();
  std::lock_guard lock(s.mutex);
  if (s.registryOverride) return s.registryOverride;
  if (!s.registry) s.registry = FromFramework<IVEKClassRegistry>();
  return s.registry;
}

// Passing null for a service goes back to the framework's own. A BinInStreamImpl takes its
// registry once, in its constructor, so a change here does not reach input streams that already
// exist.
void SetPersistServices(IMessageFactory *factory, IVEKClassRegistry *registry) {
  Services &s = TheServices();
  std::lock_guard lock(s.mutex);
  s.factoryOverride = factory;
  s.registryOverride = registry;
}

}  // namespace ZEL

using namespace ZEL;

// Drops the references but keeps the entries, whose positions, sizes and components are still
// needed after the objects are gone. The identities go too, since an address may be reused once
// its object is released.
void ObjectMap::ReleaseObjects() {
  identities.clear();
  for (auto &e : objects) e.object.Release();
}

namespace {

// COM promises the same IUnknown pointer for the same object whichever interface one starts from,
// so these pointers can be compared to tell whether two objects are one.
CComPtr<IUnknown> IdentityOf(IUnknown *object) {
  CComPtr<IUnknown> identity;
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity.p));
  return identity;
}

// Reduces the registry's answers to two cases: S_OK with an object, or a failure with null. An
// object handed out along with a failure is released here, and a success without an object becomes
// E_FAIL, so callers need not test for mixed results.
HRESULT CreateAndLoad(IVEKClassRegistry *registry, DWORD classId, IBinInStream *in,
                      IUnknown **object) {
  *object = nullptr;
  if (!registry) return REGDB_E_CLASSNOTREG;
  HRESULT hr = qv::ComBoundary([&] { return registry->CreateAndLoad(classId, in, object); });
  if (FAILED(hr) && *object) {
    (*object)->Release();
    *object = nullptr;
  }
  if (SUCCEEDED(hr) && !*object) hr = E_FAIL;
  // A failure code that is not negative would read as success.
  if (hr == S_OK || SUCCEEDED(hr)) return S_OK;
  return hr;
}

// Takes over the caller's reference to the object: it is released whether or not the query
// succeeds. A null object with a success code passes through as success, which is how a null
// record reaches the typed readers' callers.
HRESULT QueryAs(HRESULT hr, IUnknown *object, REFIID iid, void **out) {
  if (FAILED(hr) || !object) return hr;
  hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

// The object readers' text: only a bad stream fails; a short read still gives its text.
HRESULT ReadStringObject(ZEL::BinIStream &in, IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (in.State() & ZEL::BinIStream::kBad) return E_FAIL;
  try {
    String s;
    in.ReadString(s);
    s.GetInterface(text);
  } catch (...) {
    // A damaged count: the stream fails and no text is given.
    if (in.Good()) in.SetState(ZEL::BinIStream::kShort);
    return qv::CurrentExceptionCode();
  }
  return S_OK;
}

}  // namespace

// --- BinOutStreamImpl --------------------------------------------------------------------

BinOutStreamImpl::BinOutStreamImpl(std::streambuf *buffer, bool owning, bool append, LONG variant)
    : RefCounted(buffer, owning, variant) {
  if (!buffer) return;
  if (append) {
    ReopenForAppend();
  } else {
    // The header goes where the buffer stands now, so a stream may begin partway into it. A
    // negative answer counts as 0.
    m_headerPosition = std::max<std::streamoff>(TellOut(), 0);
    ClearState();
    WriteHeader();
  }
}

BinOutStreamImpl::~BinOutStreamImpl() {
  Close();
  m_map.ReleaseObjects();
}

STDMETHODIMP BinOutStreamImpl::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<qv::NoUnknown, IBinOutStream>(this, iid, object);
}

// Writes four longs: magic, kind, class-table offset and object-map offset. The offsets stay 0
// until Close fills them in, 8 bytes after the header's start, past the magic and the kind.
void BinOutStreamImpl::WriteHeader() {
  if (!Good()) return;
  PutLong(m_variant < 0 ? kOldVariantMagic : kMagic);
  PutLong(2);
  PutLong(0);
  PutLong(0);
}

// Takes the existing class table and object map into memory, then moves to where the trailer
// begins, so that new records overwrite it and Close writes a longer one. Old indices stay valid
// because the new entries are added after the loaded ones.
void BinOutStreamImpl::ReopenForAppend() {
  m_headerPosition = std::max<std::streamoff>(TellIn(), 0);
  ClearState();
  VersionBinIStream in(m_buffer);
  in.ReadFormatVersion();
  if (in.FormatVersion() < 6) {
    // No header to append to: write after the data.
    SeekOut(0, std::ios_base::end);
    return;
  }
  in.GetLong();  // kind
  DWORD t = in.Good() ? in.GetLong() : 0;
  DWORD m = in.Good() ? in.GetLong() : 0;
  try {
    // Offsets past the stream's end would grow it at the seek.
    if ((t != 0 && !in.InsideIn(t)) || (m != 0 && !in.InsideIn(m)))
      throw XZEL(kErrMapUnreadable);
    // Keep the class numbering of the existing stream.
    if (t != 0 && in.FormatVersion() >= 12) {
      in.SeekIn(t, std::ios_base::beg);
      DWORD n = in.GetLong();
      DWORD check = in.GetLong();
      // A count is stored with its negation, and the 32-bit sum must wrap to 0: 3 is followed by
      // 0xFFFFFFFD. This catches an offset that points at other data before the count drives a
      // loop.
      if (DWORD(n + check) != 0 || n > kMaxClasses) throw XZEL(kErrBadCount);
      IMessageFactory *factory = PersistMessageFactory();
      for (DWORD k = 0; k < n && in.Good(); ++k) {
        GUID g;
        if (!in.GetGuid(&g)) break;
        WORD space = 0;
        if (!factory || FAILED(factory->GetIdSpace(g, &space))) space = 0;
        // The GUID is kept even when the factory does not know it. Leaving it out would shift the
        // number of every class after it; only the lookup by id space goes without it.
        m_classes.push_back(g);
        if (space) m_classHash.emplace(space, k);
      }
    }
    if (m != 0) {
      in.SeekIn(m, std::ios_base::beg);
      in.GetLong();  // object-map version
      DWORD e = in.GetLong();
      DWORD check = in.GetLong();
      if (DWORD(e + check) != 0) throw XZEL(kErrBadCount);
      for (DWORD i = 0; i < e && in.Good(); ++i) {
        ObjectMap::ObjectEntry entry;
        DWORD flag = in.GetLong();
        entry.position = in.GetLong();
        entry.size = in.GetLong();
        entry.component = flag ? in.GetLong() : ObjectMap::kNoComponent;
        if (in.Good()) m_map.objects.push_back(std::move(entry));
      }
      DWORD c = in.GetLong();
      check = in.GetLong();
      if (in.Good() && DWORD(c + check) != 0) throw XZEL(kErrBadCount);
      for (DWORD i = 0; i < c && in.Good(); ++i) {
        ObjectMap::ExtensionEntry comp;
        in.ReadString(comp.name);
        if (in.Good()) m_map.components.push_back(std::move(comp));
      }
    }
  } catch (const XZEL &) {
    SetState(kBad);
    return;
  }
  if (!in.Good()) {
    // A trailer that cannot be read is not overwritten.
    SetState(kBad);
    return;
  }
  // Close writes the class table before the object map, so the table's offset, when there is one,
  // is the start of the trailer.
  if (t != 0)
    SeekOut(t, std::ios_base::beg);
  else if (m != 0)
    SeekOut(m, std::ios_base::beg);
  else
    SeekOut(0, std::ios_base::end);
}

STDMETHODIMP BinOutStreamImpl::Restart() {
  Reset();
  return Status();
}

// Starts the stream again at its header with no objects and no class numbers. The component list
// and its lookup both stay, so the slots in the lookup still match the list.
void BinOutStreamImpl::Reset() {
  if (Good()) SeekOut(m_headerPosition, std::ios_base::beg);
  m_map.ReleaseObjects();
  m_map.objects.clear();
  DropHandleMap();
  m_classHash.clear();
  m_classes.clear();
  m_trailerWritten = false;
  WriteHeader();
}

STDMETHODIMP BinOutStreamImpl::WriteClassIndex(WORD idSpace) {
  return WriteClassId(DWORD(idSpace) << 16);
}

// Replaces the process's id space in the high word by a number local to the stream. The first use
// of a space gives it the next number and writes its GUID as well. For the first class with low
// word 5 that is 0x40010005 and the GUID, and later uses write just 0x00010005. A negative variant
// marks the first use with 0x7FFF and no number. Zero and ids with the top bit set go out
// unchanged.
STDMETHODIMP BinOutStreamImpl::WriteClassId(DWORD classId) {
  return Guarded([&]() -> HRESULT {
    if (classId == 0 || (classId & 0x80000000u)) {
      PutLong(classId);
      return S_OK;
    }
    WORD t = WORD(classId >> 16);
    DWORD v = classId & 0xFFFF;
    auto found = m_classHash.find(t);
    if (found != m_classHash.end()) {
      // Numbers start at 1, matching the empty slot 0 that the reader puts at the front of its
      // table.
      PutLong(((found->second + 1) << 16) | v);
      return S_OK;
    }
    DWORD k = DWORD(m_classes.size());
    if (k + 1 > kMaxClasses) return E_FAIL;
    GUID g = GUID_NULL;
    IMessageFactory *factory = PersistMessageFactory();
    // A space the factory cannot name is written as GUID_NULL and still takes a number, so the
    // numbering stays in step with the reader's.
    if (!factory || FAILED(factory->GetGuidOfIdSpace(t, &g))) g = GUID_NULL;
    m_classHash.emplace(t, k);
    m_classes.push_back(g);
    PutLong(m_variant < 0 ? ((0x7FFFu << 16) | v) : ((((k + 1) | 0x4000) << 16) | v));
    PutGuid(g);
    return S_OK;
  });
}

// Appends the map entry and gives its index, which goes into the record's marker. The entry keeps
// a reference to the object: while it lives its address cannot pass to another object, so the
// identity lookup cannot confuse the two.
DWORD BinOutStreamImpl::AddToMap(IPersistObject *object, ULONGLONG position) {
  ObjectMap::ObjectEntry entry;
  entry.position = position;
  entry.object = IdentityOf(object);
  DWORD classId = 0;
  IVEKClassRegistry *registry = PersistClassRegistry();
  DWORD index = 0;
  // Registry component indices are turned into dense slots of the stream's own list. If index 7
  // comes first, the lookup grows to 8 places and place 7 holds slot 0, where the component's name
  // is added. The bound of 0x10000 limits how far the lookup can grow.
  if (registry && SUCCEEDED(object->GetClassId(&classId)) &&
      SUCCEEDED(registry->GetComponentIndex(classId, &index)) && index < 0x10000) {
    if (m_map.componentLookup.size() <= index)
      m_map.componentLookup.resize(index + 1, ObjectMap::kNoComponent);
    DWORD &slot = m_map.componentLookup[index];
    if (slot == ObjectMap::kNoComponent) {
      ObjectMap::ExtensionEntry comp;
      IZELString *name = nullptr;
      if (SUCCEEDED(registry->GetComponentName(index, &name)) && name) {
        comp.name = StringOf(name);
        name->Release();
      }
      m_map.components.push_back(std::move(comp));
      slot = DWORD(m_map.components.size() - 1);
    }
    entry.component = slot;
  }
  m_map.objects.push_back(std::move(entry));
  return DWORD(m_map.objects.size() - 1);
}

HRESULT BinOutStreamImpl::WriteRecord(DWORD index, IPersistObject *object) {
  // The top bit says that a body follows, and adding one keeps 0 free for null. Index 0 gives
  // 0x80000001, while a later reference to the same object is plain 1.
  PutLong((index | 0x80000000u) + 1);
  DWORD classId = 0;
  if (FAILED(object->GetClassId(&classId))) return E_FAIL;
  DWORD p = 0;
  if (!TellOut32(&p) && Good()) return E_FAIL;
  if (!Good()) p = 0;
  if (FAILED(WriteClassId(classId))) return E_FAIL;
  HRESULT hr = qv::ComBoundary([&] { return object->Save(static_cast<IBinOutStream *>(this)); });
  if (FAILED(hr)) return hr;
  // The position taken after the marker is written again behind the body, so the reader can tell
  // whether the object's load consumed exactly what its Save wrote.
  PutLong(p);
  DWORD end = 0;
  // The size runs from the class id through the repeated position. With p at 20, a 4-byte class
  // id, 30 bytes of body and 4 bytes of position, the end is 58 and the size 38. The entry is
  // looked up by index again because nested saves may have moved the vector's storage.
  if (TellOut32(&end) && end >= p) m_map.objects[index].size = end - p;
  return S_OK;
}

// The map records the position before the marker, because ReadSharedObject goes there and reads
// the record from its marker on. WriteRecord's own position lies one long further.
HRESULT BinOutStreamImpl::WriteNewObject(IPersistObject *object, IUnknown *identity) {
  std::streamoff position = TellOut();
  // Positions in records are 32 bits; a stream beyond 4 GiB cannot hold the object.
  if (Good() && (position < 0 || position > std::streamoff(0xFFFFFFFFu))) {
    SetState(kShort);
    return E_FAIL;
  }
  // The highest index let through is 0x7FFFFFFD, whose marker is 0xFFFFFFFE. Index 0x7FFFFFFF
  // would wrap the marker to 0, which means null.
  if (m_map.objects.size() >= 0x7FFFFFFE) return E_FAIL;
  DWORD index = AddToMap(object, ULONGLONG(std::max<std::streamoff>(position, 0)));
  // Entered before the object is saved: if Save reaches the same object again through
  // WriteSharedObject, it finds the index and writes a reference instead of recursing without end.
  if (identity) m_map.identities.emplace(identity, index);
  return WriteRecord(index, object);
}

// Writes a full record at each call, even for an object written before. Its identity is not
// entered, so a later WriteSharedObject of the same object writes a record of its own too.
STDMETHODIMP BinOutStreamImpl::WriteObject(IPersistObject *object) {
  return Guarded([&]() -> HRESULT {
    if (!object) {
      PutLong(0);
      return S_OK;
    }
    return WriteNewObject(object, nullptr);
  });
}

STDMETHODIMP BinOutStreamImpl::WriteSharedObject(IPersistObject *object) {
  return Guarded([&]() -> HRESULT {
    if (!object) {
      PutLong(0);
      return S_OK;
    }
    CComPtr<IUnknown> identity = IdentityOf(object);
    auto found = m_map.identities.find(identity.p);
    if (found != m_map.identities.end()) {
      PutLong(found->second + 1);
      return S_OK;
    }
    return WriteNewObject(object, identity);
  });
}

// An object that does not offer IPersistObject is written as null, a single 0, and the call
// reports no error of its own for it.
STDMETHODIMP BinOutStreamImpl::WriteObjectUnknown(IUnknown *object) {
  CComPtr<IPersistObject> persist;
  if (object) object->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  return WriteObject(persist);
}

STDMETHODIMP BinOutStreamImpl::WriteSharedObjectUnknown(IUnknown *object) {
  CComPtr<IPersistObject> persist;
  if (object) object->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  return WriteSharedObject(persist);
}

STDMETHODIMP BinOutStreamImpl::WriteString(IZELString *text) {
  BinOStream::WriteString(text);
  return S_OK;
}

// Writes the trailer at most once, so the destructor's call after an explicit Close only syncs.
// Without objects there is no trailer and the header's offsets stay as they are. The header is
// filled in last and only while the stream is good, so it gets new offsets only for a trailer
// written in full.
STDMETHODIMP BinOutStreamImpl::Close() {
  // Also run by the destructor: nothing may leave it.
  return Guarded([&]() -> HRESULT {
    if (!m_trailerWritten) {
      m_trailerWritten = true;
      if (!m_map.objects.empty()) {
        DWORD classTable = 0, objectMap = 0;
        if (!m_classes.empty()) {
          TellOut32(&classTable);
          DWORD m = DWORD(m_classes.size());
          PutLong(m);
          PutLong(0u - m);
          for (const GUID &g : m_classes) PutGuid(g);
        }
        if (TellOut32(&objectMap)) {
          PutLong(1);
          DWORD e = DWORD(m_map.objects.size());
          PutLong(e);
          PutLong(0u - e);
          for (const auto &entry : m_map.objects) {
            // This flag tells the reader that a component field follows in the entry; it is 1 even
            // when that field is kNoComponent.
            PutLong(1);
            // The cast loses nothing for records written here, since WriteNewObject refuses
            // positions above 0xFFFFFFFF.
            PutLong(DWORD(entry.position));
            PutLong(entry.size);
            PutLong(entry.component);
          }
          DWORD c = DWORD(m_map.components.size());
          PutLong(c);
          PutLong(0u - c);
          for (const auto &comp : m_map.components) BinOStream::WriteString(comp.name);
          if (Good()) {
            SeekOut(m_headerPosition + 8, std::ios_base::beg);
            PutLong(classTable);
            PutLong(objectMap);
          }
        }
      }
    }
    Sync();
    return Status();
  });
}

// --- BinInStreamImpl ---------------------------------------------------------------------

BinInStreamImpl::BinInStreamImpl(std::streambuf *buffer) : RefCounted(buffer, true) {
  m_registry = PersistClassRegistry();
  if (buffer) Open();
}

BinInStreamImpl::~BinInStreamImpl() { m_map.ReleaseObjects(); }

// GUIDs are what the stream stores; id spaces are looked up again at reading. A GUID the factory
// does not know gives 0, which still fills its place in the class table.
WORD BinInStreamImpl::SpaceOfGuid(const GUID &guid) {
  IMessageFactory *factory = PersistMessageFactory();
  WORD space = 0;
  if (!factory || FAILED(factory->GetIdSpace(guid, &space))) return 0;
  return space;
}

void BinInStreamImpl::GrowTable(size_t size) {
  // A stream numbers at most 0x3FFF classes (0x7FFF in the oldest forms).
  if (size > 0x8000) throw XZEL(kErrBadObject);
  if (m_classTable.size() < size) m_classTable.resize(size, 0);
}

// Loads the class table and object map named in the header, then returns to the first byte after
// the header, where the records begin. Formats before 6 have no header and are left where the
// version check ended. A count that fails its check throws, and the exception leaves the
// constructor.
void BinInStreamImpl::Open() {
  ReadFormatVersion();
  if (m_formatVersion < 6) return;
  m_headerKind = Good() ? GetLong() : 0;
  DWORD t = Good() ? GetLong() : 0;
  DWORD m = Good() ? GetLong() : 0;
  if (m_headerKind == 1 && (t != 0 || m != 0)) {
    SetState(kBad);
    return;
  }
  std::streamoff s = TellIn();
  if (!Good()) return;
  // A class table or object map said to lie past the stream's end: the header is refused.
  if ((t != 0 && !InsideIn(t)) || (m != 0 && !InsideIn(m))) {
    SetState(kBad);
    return;
  }
  // Formats after 11 number classes from 1, so slot 0 is filled with an empty entry. Without it
  // every number would pick its neighbour's class.
  if (m_formatVersion > 11) m_classTable.push_back(0);
  if (t != 0) {
    SeekIn(t, std::ios_base::beg);
    DWORD n = GetLong();
    DWORD check = GetLong();
    if (DWORD(n + check) != 0) throw XZEL(kErrBadCount);
    if (Good() && n > 0x8000) throw XZEL(kErrBadCount);
    for (DWORD k = 0; k < n && Good(); ++k) {
      GUID g;
      if (!GetGuid(&g)) break;
      m_classTable.push_back(SpaceOfGuid(g));
    }
  }
  if (m != 0) {
    SeekIn(m, std::ios_base::beg);
    GetLong();  // object-map version
    DWORD e = GetLong();
    DWORD check = GetLong();
    if (DWORD(e + check) != 0) throw XZEL(kErrBadCount);
    for (DWORD i = 0; i < e && Good(); ++i) {
      ObjectMap::ObjectEntry entry;
      DWORD flag = GetLong();
      entry.position = GetLong();
      entry.size = GetLong();
      entry.component = flag ? GetLong() : ObjectMap::kNoComponent;
      if (Good()) m_map.objects.push_back(std::move(entry));
    }
    DWORD c = GetLong();
    check = GetLong();
    if (DWORD(c + check) != 0) throw XZEL(kErrBadCount);
    for (DWORD i = 0; i < c && Good(); ++i) {
      ObjectMap::ExtensionEntry comp;
      BinIStream::ReadString(comp.name);
      if (Good()) m_map.components.push_back(std::move(comp));
    }
  }
  if (Good() && (t != 0 || m != 0)) SeekIn(s, std::ios_base::beg);
}

STDMETHODIMP BinInStreamImpl::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<qv::NoUnknown, IBinInStream>(this, iid, object);
}

STDMETHODIMP BinInStreamImpl::Rewind() {
  // Objects read so far are let go; the entries keep their places in the stream.
  m_map.ReleaseObjects();
  for (auto &e : m_map.objects) {
    // Clearing the result lets an object that failed earlier be tried again; ReadSharedObject
    // would otherwise keep returning the old failure.
    e.loadResult = S_OK;
    e.loading = false;
  }
  ClearState();
  // ClearState would also make a stream without a buffer look usable, so the bad state is put
  // back.
  if (!m_buffer) SetState(kBad);
  SeekIn(0, std::ios_base::beg);
  return Status();
}

STDMETHODIMP BinInStreamImpl::ReadClassIndex(WORD *idSpace) {
  if (!idSpace) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    if (m_formatVersion > 10) {
      DWORD id = 0;
      HRESULT hr = ReadClassId(&id);
      *idSpace = WORD(id >> 16);
      return hr;
    }
    *idSpace = 0;
    // Up to format 10 this long is the table index itself, not shifted into the high word as in a
    // class id. With the top bit set, its low word is the id space.
    DWORD i = GetLong();
    if (!Good()) return E_FAIL;
    if (i & 0x80000000u) {
      *idSpace = WORD(i);
    } else {
      if (i >= m_classTable.size()) throw XZEL(kErrBadObject);
      *idSpace = m_classTable[i];
    }
    return S_OK;
  });
}

// Undoes the writer's class numbering. Up to format 10 the high word indexes the class table
// directly. Later, bit 30 announces a GUID that introduces the class, and an id without it must
// name a slot already in the table, or the read throws.
STDMETHODIMP BinInStreamImpl::ReadClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = 0;
  return Guarded([&]() -> HRESULT {
    if (!Good()) return E_FAIL;
    DWORD v = GetLong();
    if (!Good()) return E_FAIL;
    DWORD i = v >> 16;
    DWORD r = v & 0xFFFF;
    if (m_formatVersion <= 10) {
      if (v & 0x80000000u) {
        *classId = v;
      } else {
        if (i >= m_classTable.size()) throw XZEL(kErrBadObject);
        *classId = (DWORD(m_classTable[i]) << 16) | r;
      }
      return Status();
    }
    if (v == 0 || (v & 0x80000000u)) {
      *classId = v;
      return S_OK;
    }
    if (v & 0x40000000u) {
      GUID g;
      if (!GetGuid(&g)) {
        *classId = r;
        return Status();
      }
      if (m_formatVersion < 20) {
        // Before format 20 the introduction carries no usable number, so classes take the next
        // free slot in the order they appear.
        GrowTable(m_classTable.size() + 1);
        WORD space = SpaceOfGuid(g);
        m_classTable.back() = space;
        *classId = (DWORD(space) << 16) | r;
      } else {
        // The number is in the low 14 bits of the high word: 0x40010005 gives slot 1 and low word
        // 5. If Open has already filled that slot from the class table, the slot is used and the
        // GUID is merely read past; otherwise the table grows to reach it, with zeros in the gap.
        DWORD k = i & 0x3FFF;
        if (k < m_classTable.size()) {
          *classId = (DWORD(m_classTable[k]) << 16) | r;
        } else {
          WORD space = SpaceOfGuid(g);
          GrowTable(size_t(k) + 1);
          m_classTable[k] = space;
          *classId = (DWORD(space) << 16) | r;
        }
      }
      return Status();
    }
    // A later use names a class the stream has already introduced.
    if (i >= m_classTable.size()) throw XZEL(kErrBadObject);
    *classId = (DWORD(m_classTable[i]) << 16) | r;
    return Status();
  });
}

// Reads one record after its marker, where j is the marker less one: the top bit must be set and
// the rest is the map index. A failed load is noted in the map and stepped over, so the caller
// gets the error yet can go on with the next record.
HRESULT BinInStreamImpl::ReadBody(DWORD j, IUnknown **object) {
  *object = nullptr;
  if (!(j & 0x80000000u)) return kErrBadObject;
  DWORD i = j & 0x7FFFFFFF;
  DWORD p = 0;
  // Taken at the same point as in WriteRecord, right after the marker, so it must equal the
  // position stored behind the body.
  if (!TellIn32(&p)) return E_FAIL;
  DWORD classId = 0;
  HRESULT hr = ReadClassId(&classId);
  if (FAILED(hr)) return hr;
  ObjectMap::ObjectEntry *entry = i < m_map.objects.size() ? &m_map.objects[i] : nullptr;
  CComPtr<IUnknown> created;
  if (m_depth >= kMaxDepth || (entry && entry->loading)) {
    // Objects nested without end, or an object that contains itself.
    hr = kErrBadObject;
  } else {
    ++m_depth;
    if (entry) entry->loading = true;
    hr = CreateAndLoad(m_registry, classId, static_cast<IBinInStream *>(this), &created.p);
    --m_depth;
    // Loading may have read further entries; the vector does not change size, but take
    // the entry again to be safe.
    entry = i < m_map.objects.size() ? &m_map.objects[i] : nullptr;
    if (entry) entry->loading = false;
  }
  DWORD q = GetLong();
  if (SUCCEEDED(hr) && (q != p || !Good())) hr = kErrBadObject;
  // Without a map entry there is no size to skip by and no place for the result, so even an object
  // that loaded is let go here.
  if (!entry) throw XZEL(kErrMapUnreadable);
  if (FAILED(hr)) {
    entry->loadResult = hr;
    if (entry->component < m_map.components.size() &&
        m_map.components[entry->component].firstFailure == S_OK)
      m_map.components[entry->component].firstFailure = hr;
    ++m_map.failureCount;
    // Skip the rest of the object.
    if (m_state != kBad) {
      // The failed load may have run the stream short, which would block the seek. With p at 20
      // and a size of 38, reading goes on at 58. A stream already bad is left as it is.
      ClearState();
      const std::streamoff next = std::streamoff(p) + entry->size;
      if (InsideIn(next))
        SeekIn(next, std::ios_base::beg);
      else
        SetState(kBad);
    }
    return hr;
  }
  // The map keeps a reference of its own for later shared reads, and the one in created passes to
  // the caller.
  if (!entry->object) entry->object = created;
  *object = created.Detach();
  return S_OK;
}

// Null and a stream that has run out both give S_OK with a null object. A plain reference, without
// the top bit, is refused by ReadBody; only ReadSharedObject follows those.
STDMETHODIMP BinInStreamImpl::ReadObject(IUnknown **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return Guarded([&]() -> HRESULT {
    if (m_state & kBad) return E_FAIL;
    if (!Good()) return S_OK;
    DWORD w = GetLong();
    if (!Good() || w == 0) return S_OK;
    return ReadBody(w - 1, object);
  });
}

STDMETHODIMP BinInStreamImpl::ReadObjectAs(REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IUnknown *unk = nullptr;
  HRESULT hr = ReadObject(&unk);
  return QueryAs(hr, unk, iid, object);
}

// A marker with the top bit is read in place, like ReadObject does. Otherwise it names an earlier
// index, 1 for entry 0, answered from the map if the object is loaded and else by reading its
// record at the noted position.
STDMETHODIMP BinInStreamImpl::ReadSharedObject(IUnknown **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return Guarded([&]() -> HRESULT {
    if (m_state & kBad) return E_FAIL;
    if (!Good()) return S_OK;
    DWORD w = GetLong();
    if (!Good() || w == 0) return S_OK;
    DWORD j = w - 1;
    if (j & 0x80000000u) return ReadBody(j, object);
    if (j >= m_map.objects.size()) throw XZEL(kErrMapUnreadable);
    ObjectMap::ObjectEntry &entry = m_map.objects[j];
    if (entry.object) {
      *object = entry.object;
      (*object)->AddRef();
      return S_OK;
    }
    // An object that failed once is not loaded again; each further reference gets the same error
    // until Rewind.
    if (entry.loadResult != S_OK) return entry.loadResult;
    // A reference to an object whose load is under way is a cycle of the stream.
    if (entry.loading || m_depth >= kMaxDepth) return kErrBadObject;
    // Read the object at its place in the stream, then come back.
    std::streamoff noted = TellIn();
    if (!InsideIn(std::streamoff(entry.position))) {
      SetState(kBad);
      return kErrMapUnreadable;
    }
    SeekIn(std::streamoff(entry.position), std::ios_base::beg);
    // ReadBody counts a level as well, so an object loaded through a reference uses two levels of
    // the depth limit.
    ++m_depth;
    HRESULT hr = ReadObject(object);
    --m_depth;
    // A seek back is made only while the stream is good, so an error met at the distant record is
    // not covered up.
    if (Good()) SeekIn(noted, std::ios_base::beg);
    return hr;
  });
}

STDMETHODIMP BinInStreamImpl::ReadSharedObjectAs(REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IUnknown *unk = nullptr;
  HRESULT hr = ReadSharedObject(&unk);
  return QueryAs(hr, unk, iid, object);
}

STDMETHODIMP BinInStreamImpl::ReadString(IZELString **text) {
  return ReadStringObject(*this, text);
}

namespace ZEL {

// --- unshared streams --------------------------------------------------------------------

STDMETHODIMP BinOutStreamNoShare::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<qv::NoUnknown, IBinOutStream>(this, iid, object);
}

// With no class table to refer to, each use of a class carries the 0x7FFF mark and its GUID, even
// when the same class came just before.
STDMETHODIMP BinOutStreamNoShare::WriteClassId(DWORD classId) {
  if (classId == 0 || (classId & 0x80000000u)) {
    PutLong(classId);
    return S_OK;
  }
  GUID g = GUID_NULL;
  IMessageFactory *factory = PersistMessageFactory();
  if (!factory || FAILED(factory->GetGuidOfIdSpace(WORD(classId >> 16), &g))) g = GUID_NULL;
  PutLong((0x7FFFu << 16) | (classId & 0xFFFF));
  PutGuid(g);
  return S_OK;
}

// The marker is a bare 1, as there is no map to index. The start position is still repeated after
// the body for the reader's check, but no size is kept.
STDMETHODIMP BinOutStreamNoShare::WriteObject(IPersistObject *object) {
  if (!object) {
    PutLong(0);
    return S_OK;
  }
  PutLong(1);
  DWORD classId = 0;
  if (FAILED(object->GetClassId(&classId))) return E_FAIL;
  DWORD p = 0;
  if (!TellOut32(&p) && Good()) return E_FAIL;
  WriteClassId(classId);
  HRESULT hr = qv::ComBoundary([&] { return object->Save(static_cast<IBinOutStream *>(this)); });
  if (FAILED(hr)) return hr;
  PutLong(p);
  return S_OK;
}

STDMETHODIMP BinOutStreamNoShare::WriteObjectUnknown(IUnknown *object) {
  CComPtr<IPersistObject> persist;
  if (object) object->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  return WriteObject(persist);
}

STDMETHODIMP BinOutStreamNoShare::WriteString(IZELString *text) {
  BinOStream::WriteString(text);
  return S_OK;
}

STDMETHODIMP BinInStreamNoShare::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<qv::NoUnknown, IBinInStream>(this, iid, object);
}

STDMETHODIMP BinInStreamNoShare::ReadClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = 0;
  DWORD v = GetLong();
  if (!Good()) return E_FAIL;
  if (v == 0 || (v & 0x80000000u)) {
    *classId = v;
  } else if ((v >> 16) == 0x7FFF) {
    GUID g;
    WORD space = 0;
    IMessageFactory *factory = PersistMessageFactory();
    // A GUID the factory does not know leaves the id space 0 and keeps the low word; the registry
    // then decides whether such a class can be created.
    if (GetGuid(&g) && factory && FAILED(factory->GetIdSpace(g, &space))) space = 0;
    *classId = (DWORD(space) << 16) | (v & 0xFFFF);
  } else {
    *classId = v & 0xFFFF;
  }
  return Status();
}

STDMETHODIMP BinInStreamNoShare::ReadClassIndex(WORD *idSpace) {
  if (!idSpace) return E_POINTER;
  DWORD id = 0;
  HRESULT hr = ReadClassId(&id);
  *idSpace = WORD(id >> 16);
  return hr;
}

// Takes any non-zero marker as a record that follows in place. With no size recorded, a failed
// load cannot be skipped: the stream stays where the load and the read of the check position left
// it.
STDMETHODIMP BinInStreamNoShare::ReadObject(IUnknown **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (m_state & kBad) return E_FAIL;
  if (!Good()) return S_OK;
  DWORD w = GetLong();
  if (!Good() || w == 0) return S_OK;
  DWORD p = 0;
  if (!TellIn32(&p)) return E_FAIL;
  DWORD classId = 0;
  HRESULT hr = ReadClassId(&classId);
  if (FAILED(hr)) return hr;
  CComPtr<IUnknown> created;
  if (m_depth >= BinInStreamImpl::kMaxDepth) {
    hr = kErrBadObject;
  } else {
    ++m_depth;
    hr = CreateAndLoad(PersistClassRegistry(), classId, static_cast<IBinInStream *>(this),
                       &created.p);
    --m_depth;
  }
  DWORD q = GetLong();
  if (FAILED(hr)) return hr;
  if (q != p || !Good()) return kErrBadObject;
  *object = created.Detach();
  return S_OK;
}

STDMETHODIMP BinInStreamNoShare::ReadObjectAs(REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IUnknown *unk = nullptr;
  HRESULT hr = ReadObject(&unk);
  return QueryAs(hr, unk, iid, object);
}

STDMETHODIMP BinInStreamNoShare::ReadString(IZELString **text) {
  return ReadStringObject(*this, text);
}

}  // namespace ZEL
