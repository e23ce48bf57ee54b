// A shared library with resources of its own.
#include "platform/resources/resources.h"

extern "C" __attribute__((visibility("default"))) HMODULE qv_res_test_module_handle() {
  return qv::res::ModuleOfAddress(reinterpret_cast<const void *>(&qv_res_test_module_handle));
}
