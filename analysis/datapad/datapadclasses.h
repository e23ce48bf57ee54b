// The 42 class objects of the data pad functions (41 classes; Number of Points is published
// under two categories), their category and description records, and their ids.
//
// The class objects are process-lifetime statics on the framework's registration list, built
// in table order (so the list holds them reversed); start-up registers them with the class
// registry. Their texts are loaded from the string table on first use. Class ids and
// category ids are computed on first request and cached once they are above 0xFFFF (a
// lower value means the id space was not known yet).
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "analysis/datapad/datapadfunction.h"
#include "framework/classobject.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace datapad {

class DataPadFuncClass;
class DataPadFuncBase;

// Makes a function object of a class (count 1) for the host and channel.
using FunctionMaker = DataPadFuncBase *(*)(const DataPadFuncClass *cls, IAutoTrevoDoc *host,
                                           LONG channel);

struct DataPadFuncCategory {
  const GUID *guid;  // the category id space
  LONG index;        // 0 to 5
  UINT nameId;
  LONG order;
};

struct DataPadFuncClassInfo {
  const GUID *kind;  // the class id space
  DWORD functionId;
  const char16_t *internalName;  // null: the display name
  UINT displayNameId;
  LONG order;
  UINT shortName1Id;  // 0: empty
  UINT shortName2Id;
  UINT descriptionId;
  DWORD flags;
};

// Flag of the flags word: the function reads a channel and names it.
inline constexpr DWORD kReadsChannelFlag = 0x20000000;

class DataPadFuncClass final : public IDataPadFunctionClass2, public VEKClassObject {
 public:
  DataPadFuncClass(const DataPadFuncCategory &category, const DataPadFuncClassInfo &info,
                   FunctionMaker maker);
  ~DataPadFuncClass() override;

  // IUnknown: IUnknown, IVEKClassObject, IDataPadFunctionClass and IDataPadFunctionClass2, all
  // one face; the counts never destroy the object.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  // IVEKClassObject
  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;
  // IDataPadFunctionClass
  STDMETHODIMP GetCategoryName(DWORD reserved, IZELString **name) override;
  STDMETHODIMP GetCategoryOrder(DWORD reserved, LONG *order) override;
  STDMETHODIMP GetDisplayName(DWORD reserved, IZELString **name) override;
  STDMETHODIMP GetSortOrder(DWORD reserved, LONG *order) override;
  STDMETHODIMP GetDescription(DWORD reserved, IZELString **text) override;
  STDMETHODIMP GetFlags(DWORD reserved, DWORD flags[2]) override;
  STDMETHODIMP GetReservedValue(DWORD, DWORD, ULONGLONG *value) override;
  STDMETHODIMP ReservedQuery(DWORD, DWORD, DWORD, DWORD, DWORD, ULONGLONG *out) override;
  STDMETHODIMP CreateFunction(IAutoTrevoDoc *host, LONG channel, IUnknown *outer,
                              IDataPadFunction **function) override;
  // IDataPadFunctionClass2
  STDMETHODIMP CreateFunction2(IAutoTrevoDoc *host, LONG channel, DWORD reserved,
                               IUnknown *outer, IDataPadFunction **function) override;
  // VEKClassObject
  IVEKClassObject *GetClassObject() override { return this; }

  // The ids; 0 while the id space is not known.
  DWORD ClassId() const;
  DWORD CategoryId() const;
  DWORD FunctionId() const { return m_info.functionId; }
  DWORD FlagsWord() const { return m_info.flags; }
  LONG CategoryIndex() const { return m_category.index; }
  const ZEL::String &DisplayName() const;
  const ZEL::String &ShortName1() const;
  const ZEL::String &ShortName2() const;
  const ZEL::String &InternalName() const;

 private:
  struct Texts {
    ZEL::String category, display, shortName1, shortName2, description, internal;
  };
  const Texts &Loaded() const;

  DataPadFuncCategory m_category;
  DataPadFuncClassInfo m_info;
  FunctionMaker m_maker;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>> m_refs;
  mutable std::atomic<DWORD> m_classId{0};
  mutable std::atomic<DWORD> m_categoryId{0};
  mutable std::once_flag m_loadOnce;
  mutable Texts m_texts;
};

inline constexpr size_t kClassObjectCount = 42;

// The class objects in table order (Mean first, File Name last).
const std::array<DataPadFuncClass *, kClassObjectCount> &ClassObjects();
// Mean's class object; the application computes its class id once at start-up.
DataPadFuncClass &MeanClass();

}  // namespace datapad
