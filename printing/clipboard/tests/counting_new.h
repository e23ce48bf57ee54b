// The allocations of this test program while counting is on (every replaceable form of
// operator new but the aligned ones).
#pragma once

#include <cstddef>

namespace cliptest {

struct Allocations {
  long count = 0;
  std::size_t largest = 0;  // bytes of the largest block
};

void StartCounting();
Allocations StopCounting();

}  // namespace cliptest
