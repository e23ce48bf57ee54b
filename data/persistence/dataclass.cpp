/*
 * Hands out recording data objects from one shared class object, which Register gives to the class
 * registry. A caller can ask for an empty object by interface id, or through IRecordDataClass for
 * an empty one or one laid over existing data.
 */
#include "data/persistence/dataclass.h"

#include <atomic>

#include "data/recording/memdatashim.h"
#include "data/recording/trevomemdata.h"
#include "storage/persist.h"

namespace TrevoData {

namespace {

constexpr DWORD kInitialBlockRoom = 256;

}  // namespace

ClassObject &ClassObject::Instance() {
  static ClassObject object;
  return object;
}

HRESULT ClassObject::Register(IVEKClassRegistry *registry) {
  if (!registry) registry = ZEL::PersistClassRegistry();
  if (!registry) return E_FAIL;
  return registry->RegisterClassObject(static_cast<IGenericClassObject *>(&Instance()));
}

// The type index fills the high half and the low half stays zero: index 0x12 gives 0x00120000. The
// static keeps the index between calls.
DWORD ClassObject::ClassId() {
  static std::atomic<WORD> space{0};
  return DWORD(ZEL::CachedIdSpace(space, kClassGuid)) << 16;
}

STDMETHODIMP ClassObject::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IGenericClassObject, IVEKClassObject, IRecordDataClass>(this, iid,
                                                                                        object);
}

STDMETHODIMP ClassObject::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

STDMETHODIMP ClassObject::GetGuid(const GUID **guid) {
  if (!guid) return E_POINTER;
  *guid = &kClassGuid;
  return S_OK;
}

STDMETHODIMP ClassObject::GetName(IZELString **name) {
  if (!name) return E_POINTER;
  static const ZEL::String kName(u"TrevoMemData");
  kName.GetInterface(name);
  return S_OK;
}

STDMETHODIMP ClassObject::IsOtherGuid(const GUID *guid) {
  // A null guid counts as a different one and answers S_FALSE, not an error.
  return guid && *guid == kClassGuid ? S_OK : S_FALSE;
}

STDMETHODIMP ClassObject::CreateInstance(IUnknown *outer, REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *data = new ZELData::TrevoMemData(kInitialBlockRoom);
  const HRESULT hr = static_cast<ITrevoData2 *>(data)->QueryInterface(iid, object);
  // Drops the reference the object was made with. After a successful query the caller's reference
  // keeps it alive; after a failed one this frees it.
  data->Release();
  return hr;
}

STDMETHODIMP ClassObject::CreateData(IRecordData **out) {
  if (!out) return E_POINTER;
  *out = new ZELData::TrevoMemData(kInitialBlockRoom);
  return S_OK;
}

STDMETHODIMP ClassObject::CreateDataOver(IRecordData *source, IRecordData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return TrevoMemDataShim::Make(source, out);
}

}  // namespace TrevoData
