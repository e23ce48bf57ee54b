// The shared object's class for tests: a class object registered under the add-on service's
// class id (VEK::GetSharedObject finds it, and keeps it for the process once found). The
// service's own slots are the test's. Counted, never deleted.
#pragma once

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

namespace fwtest {

class AddonServiceClass : public qv::ImmortalObject<IVEKClassObject, IVEKAddonService> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKClassObject, IVEKAddonService>(this, iid, out);
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = DWORD(VEK::IdSpaceOf(CLSID_VEKAddonService)) << 16;
    return S_OK;
  }
  STDMETHODIMP GetGuid(const GUID **guid) override {
    *guid = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetName(IZELString **name) override {
    ZEL::String(u"Installer").GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP IsOtherGuid(const GUID *guid) override { return guid ? S_FALSE : S_OK; }
};

}  // namespace fwtest
