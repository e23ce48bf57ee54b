// Work over the rows of an image split into bands that run on several threads at once.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qv {

namespace detail {
void ForRowBands(int first, int end, int64_t rowPixels, void (*fn)(void *, int, int), void *fnData);
}

// Calls fn(begin, end) over bands that together cover the rows [first, end) once, each row
// rowPixels wide: on several threads at once when the rows hold enough pixels for that to
// pay, else in one call on this thread. Each call must touch only its own rows. Returns when
// every band is done.
template <class F>
void ForRowBands(int first, int end, int64_t rowPixels, F &&fn) {
  using Fn = std::remove_reference_t<F>;
  detail::ForRowBands(
      first, end, rowPixels,
      [](void *f, int begin, int stop) { (*static_cast<Fn *>(f))(begin, stop); },
      const_cast<void *>(static_cast<const void *>(&fn)));
}

// Wakes the threads that ForRowBands splits work among, so that work asked of them soon
// does not wait for them to wake. Returns at once.
void WakeRowBandThreads();

}  // namespace qv
