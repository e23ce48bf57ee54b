// A module that carries the test commands' images.
#include "platform/resources/resources.h"

extern "C" __attribute__((visibility("default"))) HMODULE qv_command_images_handle() {
  return qv::res::ModuleOfAddress(reinterpret_cast<const void *>(&qv_command_images_handle));
}
