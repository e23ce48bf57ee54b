// Heap allocations made through operator new by the calling thread while it counts.
#pragma once

#include <cstdint>

namespace gditest {

void StartCounting();
// The allocations since StartCounting.
int64_t StopCounting();

}  // namespace gditest
