// The class object of the recording data: makes empty data objects for the class registry and
// for documents through IRecordDataClass.
#pragma once

#include "data/recording/datainterfaces.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"

QV_DEFINE_IID(IRecordDataClass, "{A1D6E2C4-5B37-4F08-9E1A-7C3B2D4F6E81}");
struct DECLSPEC_NOVTABLE IRecordDataClass : public IUnknown {
  // A new empty data object with one reference.
  STDMETHOD(CreateData)(IRecordData **out) PURE;
  // A data object over existing data (computed channels over data that lives elsewhere).
  STDMETHOD(CreateDataOver)(IRecordData *source, IRecordData **out) PURE;
};

namespace TrevoData {

// The class GUID and the type-id space the class id is taken from.
inline constexpr GUID kClassGuid = qv::MakeGuid("{087B8989-C731-48AF-9B76-A38483EAB354}");

class ClassObject final : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>,
                                                IGenericClassObject, IRecordDataClass> {
 public:
  static ClassObject &Instance();
  // Registers the object with the registry (the framework's when null).
  static HRESULT Register(IVEKClassRegistry *registry = nullptr);
  // The type index of kClassGuid << 16, looked up once; 0 without a type-id registry.
  static DWORD ClassId();

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;

  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;
  // A new empty data object (block index room 256) asked for iid.
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override;

  STDMETHODIMP CreateData(IRecordData **out) override;
  // A shim over source (TrevoMemDataShim), one reference; E_POINTER for a null source.
  STDMETHODIMP CreateDataOver(IRecordData *source, IRecordData **out) override;
};

}  // namespace TrevoData
