/*
 * Hands a test's application object to COM as an in-process class object that repeated lookups can
 * share.
 */
#include "framework/testing/appstub.h"

#include "platform/com/objbase.h"

namespace fwtest {

HRESULT RegisterApplication(IVEKApplication *app) {
  DWORD cookie = 0;
  return CoRegisterClassObject(CLSID_VEKApplication, app, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                               &cookie);
}

}  // namespace fwtest
