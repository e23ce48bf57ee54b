/*
 * Replaces the program's global operator new and delete with malloc and free, and tallies requests
 * between StartCounting and StopCounting. The tallies are atomics shared by all threads, so
 * allocations of other threads in that span count too.
 */
#include "printing/clipboard/tests/counting_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<std::size_t> g_largest{0};

void *Counted(std::size_t n) {
  if (g_counting) {
    ++g_allocations;
    std::size_t seen = g_largest;
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has stored one at least as large.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  // malloc(0) may return null, which CountedOrThrow would take for exhausted memory.
  return std::malloc(n ? n : 1);
}

void *CountedOrThrow(std::size_t n) {
  if (void *p = Counted(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace cliptest {

void StartCounting() {
  g_allocations = 0;
  g_largest = 0;
  g_counting = true;
}

Allocations StopCounting() {
  g_counting = false;
  return {g_allocations.load(), g_largest.load()};
}

}  // namespace cliptest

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
