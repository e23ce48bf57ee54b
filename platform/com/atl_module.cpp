// The process's default ATL module and the module pointer.
#include "platform/com/atlbase.h"

namespace ATL {

namespace {
CAtlModule *DefaultModule();
bool g_makingDefault = false;
}  // namespace

CAtlModule *_pAtlModule = DefaultModule();

CAtlModule::CAtlModule() {
  if (!g_makingDefault) _pAtlModule = this;
}

CAtlModule::~CAtlModule() {
  if (_pAtlModule == this) _pAtlModule = DefaultModule();
}

namespace {
CAtlModule *DefaultModule() {
  // Never destroyed, so objects released during exit still find a module.
  static CAtlModule *module = [] {
    g_makingDefault = true;
    auto *m = new CAtlModule;
    g_makingDefault = false;
    return m;
  }();
  return module;
}
}  // namespace

}  // namespace ATL
