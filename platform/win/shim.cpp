// Clock and thread identity until the kernel library provides them.
#include <atomic>
#include <chrono>

#include "platform/win/internal.h"

namespace qv::win::detail {

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD CurrentThreadId() {
  static std::atomic<DWORD> next{1000};
  thread_local DWORD id = next.fetch_add(4);
  return id;
}

static thread_local DWORD g_lastError = 0;
void SetError(DWORD code) { g_lastError = code; }

}  // namespace qv::win::detail
