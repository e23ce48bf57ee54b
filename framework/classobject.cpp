/*
 * Keeps the process-wide chain of class objects and hands it to the class registry, writes and
 * times the boot log, and makes settings keys. Nodes link themselves in their constructor and out
 * in their destructor; RegisterClassObjects later walks from the head and asks each for its class
 * object. The head and the links change under one mutex. The log and key functions share nothing
 * with the list.
 */
#include "framework/classobject.h"

#include <mutex>

#include "platform/com/atlbase.h"
#include "platform/kernel/systime.h"
#include "storage/binoutstreamclass.h"

namespace {

// Constant initialisation is needed here: nodes in other source files may be constructed before
// this file's dynamic initialisers run, and must find a valid head and mutex.
constinit VEKClassObject *g_head = nullptr;
constinit std::mutex g_listMutex;

// The storage layer's binary-out-stream class on the registration list.
class BinOutStreamClassNode final : public VEKClassObject {
 public:
  IVEKClassObject *GetClassObject() override { return &BinOutStreamClass::Instance(); }
};
BinOutStreamClassNode g_binOutStreamClassNode;

}  // namespace

VEKClassObject::VEKClassObject() {
  std::lock_guard lock(g_listMutex);
  m_next = g_head;
  g_head = this;
}

VEKClassObject::~VEKClassObject() {
  std::lock_guard lock(g_listMutex);
  // Walks the links rather than the nodes, so unlinking the head needs no special case.
  for (VEKClassObject **link = &g_head; *link; link = &(*link)->m_next) {
    if (*link == this) {
      *link = m_next;
      break;
    }
  }
}

VEKClassObject *VEKClassObject::Head() {
  std::lock_guard lock(g_listMutex);
  return g_head;
}

HRESULT VEK::RegisterClassObjects(VEKClassObject *stopAt) {
  IVEKClassRegistry *registry = GetClassRegistry();
  if (!registry) return E_FAIL;
  HRESULT result = S_OK;
  for (VEKClassObject *node = VEKClassObject::Head(); node && node != stopAt;) {
    IVEKClassObject *object = node->GetClassObject();
    HRESULT hr = object ? registry->RegisterClassObject(object) : E_POINTER;
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    // Locked only for the step to the next node, not around GetClassObject or RegisterClassObject,
    // so those may construct further nodes without a deadlock.
    std::lock_guard lock(g_listMutex);
    node = node->Next();
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Boot log

void VEK::BootLogLine(const ZEL::String &text) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (IVEKBootLog *log = GetBootLog()) log->Write(text.AsInterface());
}

namespace {

struct BootClock {
  DWORD offset = 0;
  LARGE_INTEGER frequency{};
  ULONGLONG startMs = 0;
};

ULONGLONG CounterMs(const LARGE_INTEGER &frequency) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  ULONGLONG f = ULONGLONG(frequency.QuadPart);
  if (f == 0) return GetTickCount64();
  ULONGLONG c = ULONGLONG(now.QuadPart);
  // Whole seconds and the rest are scaled apart, as c * 1e9 would overflow 64 bits after about
  // half an hour at 10 MHz. With f = 10000000 and c = 25000000, 2 s plus 5000000 ticks give
  // 2500000000 ns, so 2500 ms.
  ULONGLONG ns = (c / f) * 1000000000ull + (c % f) * 1000000000ull / f;
  return ns / 1000000ull;
}

}  // namespace

DWORD VEK::BootLogElapsedMs() {
  static BootClock clock;
  static std::once_flag once;
  std::call_once(once, [] {
    DWORD start = 0;
    bool known = false;
    if (IVEKBootLog *log = GetBootLog()) {
      CComPtr<IVEKInfo> info;
      if (SUCCEEDED(log->QueryInterface(IID_IVEKInfo, reinterpret_cast<void **>(&info.p))) &&
          info && SUCCEEDED(info->GetInfo(&start)))
        known = true;
    }
    // Unsigned subtraction stays right when the tick count wraps. A log begun at tick 1000 and a
    // first call at 1250 give offset 250; 40 ms later the function answers 290.
    clock.offset = known ? GetTickCount() - start : 0;
    QueryPerformanceFrequency(&clock.frequency);
    clock.startMs = CounterMs(clock.frequency);
  });
  return DWORD(CounterMs(clock.frequency) - clock.startMs) + clock.offset;
}

// ---------------------------------------------------------------------------------------
// Keys

namespace {

template <class F>
HRESULT MakeKey(ISettingsRegistrarKey **key, F &&make) {
  if (!key) return E_POINTER;
  if (*key) {
    (*key)->Release();
    *key = nullptr;
  }
  IKeyFactory *factory = VEK::GetKeyFactory();
  if (!factory) return E_FAIL;
  HRESULT hr = make(factory, key);
  // A factory that fails may still have written a pointer; it is released so that the caller sees
  // null after a failure.
  if (FAILED(hr) && *key) {
    (*key)->Release();
    *key = nullptr;
  }
  return hr;
}

}  // namespace

HRESULT VEK::CreateKey(ISettingsRegistrarKey **key, DWORD id) {
  return MakeKey(key,
                 [&](IKeyFactory *f, ISettingsRegistrarKey **k) { return f->CreateKey(id, 0, k); });
}

HRESULT VEK::CreateKeyWithParams(ISettingsRegistrarKey **key, DWORD id, DWORD value,
                                 const GUID *object) {
  return MakeKey(key, [&](IKeyFactory *f, ISettingsRegistrarKey **k) {
    return f->CreateKeyWithParams(id, value, object, k);
  });
}

HRESULT VEK::CreateKeyWith3(ISettingsRegistrarKey **key, DWORD id, DWORD value1, DWORD value2,
                            const GUID *object) {
  return MakeKey(key, [&](IKeyFactory *f, ISettingsRegistrarKey **k) {
    return f->CreateKeyWith2(id, value1, value2, object, k);
  });
}

HRESULT VEK::CreateKeyWith3Wide(ISettingsRegistrarKey **key, DWORD id, DWORD value1, DWORD value2,
                                ULONGLONG value3) {
  return MakeKey(key, [&](IKeyFactory *f, ISettingsRegistrarKey **k) {
    return f->CreateKeyWith2Wide(id, value1, value2, value3, k);
  });
}

HRESULT VEK::CreateKeyWith3Int(ISettingsRegistrarKey **key, DWORD id, DWORD value1, DWORD value2,
                               LONG value3) {
  return MakeKey(key, [&](IKeyFactory *f, ISettingsRegistrarKey **k) {
    return f->CreateKeyWith2Int(id, value1, value2, value3, k);
  });
}
