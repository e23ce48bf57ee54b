// An extension library for the loader tests. QV_EXT_MODE picks its behaviour; each entry
// point it runs appends "<mode> <entry>" to the file named by QV_EXTTEST_LOG.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/base/base.h"

struct IVEKApplication;

namespace {

void Note(const char *entry) {
  if (const char *log = std::getenv("QV_EXTTEST_LOG")) {
    if (FILE *f = std::fopen(log, "a")) {
      std::fprintf(f, "%s %s\n", QV_EXT_MODE_NAME, entry);
      std::fclose(f);
    }
  }
}

// The library's boundary: what escapes becomes E_FAIL.
template <class F>
HRESULT Boundary(F f) {
  try {
    return f();
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

#define MODE_GOOD 1
#define MODE_READER_ONLY 2
#define MODE_REGISTER_ONLY 3
#define MODE_DECLINES 4
#define MODE_THROWS 5
#define MODE_THROWS_RAW 6
#define MODE_CLASSES_FAIL 7

#if QV_EXT_MODE != MODE_REGISTER_ONLY
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjectsInDuzirArovoz(
    IVEKApplication *) {
  Note("reader");
#if QV_EXT_MODE == MODE_DECLINES
  return S_FALSE;
#elif QV_EXT_MODE == MODE_THROWS
  return Boundary([]() -> HRESULT { throw std::runtime_error("reader"); });
#elif QV_EXT_MODE == MODE_THROWS_RAW
  throw std::runtime_error("reader");
#else
  return S_OK;
#endif
}
#endif

#if QV_EXT_MODE != MODE_READER_ONLY
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjects(
    IVEKApplication *) {
  Note("register");
#if QV_EXT_MODE == MODE_CLASSES_FAIL
  // A class of its own, registered through the test program's hook.
  if (auto hook = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "QvExtTestRegisterClass")))
    hook();
#endif
  return S_OK;
}
#endif

#if QV_EXT_MODE == MODE_CLASSES_FAIL
extern "C" __attribute__((visibility("default"))) HRESULT RegisterClasses() {
  Note("classes");
  return E_FAIL;
}
#endif

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterClassObjectsPostLoad(
    IVEKApplication *) {
  Note("postload");
  return S_OK;
}

// The library another one needs, and the one that needs it.
#ifdef QV_EXT_PROVIDES
extern "C" __attribute__((visibility("default"))) int QvExtNeededSymbol() { return 1; }
#endif
#ifdef QV_EXT_NEEDS
extern "C" int QvExtNeededSymbol();
extern "C" __attribute__((visibility("default"))) int QvExtUsesNeededSymbol() {
  return QvExtNeededSymbol();
}
#endif
