// Highway's entry points of dynamic dispatch (and the abort its assertions call), defined here
// so that its shared library is loaded when first wanted (or ahead, on a thread of its own)
// instead of with the program: loading it runs a static initialiser that measures the timer
// for milliseconds. The choice of
// target stays the library's own (its detection and its state, test overrides included); only
// when the library cannot be loaded does dispatch keep to the target the code was built for.
#include "platform/base/hwytargets.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <hwy/base.h>
#include <hwy/targets.h>

#ifndef QV_HWY_SONAME
#define QV_HWY_SONAME "libhwy.so.1"
#endif

namespace {

struct HighwayLibrary {
  hwy::ChosenTarget *chosen = nullptr;
  int64_t (*supported)() = nullptr;
};

hwy::ChosenTarget g_builtChosen;

int64_t BuiltTargets() { return HWY_STATIC_TARGET; }

const HighwayLibrary &Library() {
  static const HighwayLibrary library = [] {
    HighwayLibrary l;
    // Kept loaded for the process's life; the symbols are looked up in the library itself,
    // never in the global scope, where these definitions may come first.
    if (void *h = dlopen(QV_HWY_SONAME, RTLD_NOW | RTLD_LOCAL)) {
      using Chosen = hwy::ChosenTarget &(*)();
      auto chosen = reinterpret_cast<Chosen>(dlsym(h, "_ZN3hwy15GetChosenTargetEv"));
      auto supported = reinterpret_cast<int64_t (*)()>(dlsym(h, "_ZN3hwy16SupportedTargetsEv"));
      if (chosen && supported) {
        l.chosen = &chosen();
        l.supported = supported;
        return l;
      }
    }
    l.chosen = &g_builtChosen;
    l.supported = &BuiltTargets;
    return l;
  }();
  return library;
}

}  // namespace

namespace qv {

void LoadVectorTargetsAhead() {
  // Detached: it ends with the load, and an exit meanwhile waits for the loader's lock.
  std::thread([] { Library(); }).detach();
}

}  // namespace qv

namespace hwy {

ChosenTarget &GetChosenTarget() { return *Library().chosen; }

int64_t SupportedTargets() { return Library().supported(); }

// A failed assertion of the vector code: its place and message, then the end of the process,
// without the library loaded for it.
void Abort(const char *file, int line, const char *format, ...) {
  char message[2000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::fprintf(stderr, "Abort at %s:%d: %s\n", file, line, message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace hwy
