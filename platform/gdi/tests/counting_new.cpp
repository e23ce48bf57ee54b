/*
 * Replaces global operator new and delete so that a test can count the heap allocations of a
 * stretch of code. The new forms here go through Counted, which adds to a per-thread total between
 * StartCounting and StopCounting. The memory comes from malloc, so the delete forms have to
 * release it with free.
 */
#include "platform/gdi/tests/counting_new.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local int64_t t_allocations = 0;

void *Counted(std::size_t n) {
  if (t_counting) ++t_allocations;
  // A new of zero bytes must still give a non-null pointer, which malloc(0) need not.
  return std::malloc(n ? n : 1);
}

void *CountedOrThrow(std::size_t n) {
  if (void *p = Counted(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace gditest {

void StartCounting() {
  t_allocations = 0;
  t_counting = true;
}

int64_t StopCounting() {
  t_counting = false;
  return t_allocations;
}

}  // namespace gditest

void *operator new(std::size_t n) { return CountedOrThrow(n); }
void *operator new[](std::size_t n) { return CountedOrThrow(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return Counted(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return Counted(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
