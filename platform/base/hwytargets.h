// The loading of the SIMD library behind the vector kernels' dispatch.
#pragma once

namespace qv {

// Loads the library the first vector dispatch needs on a thread of its own, so that the
// dispatch finds it loaded; returns at once. Without it the first dispatch loads it.
void LoadVectorTargetsAhead();

}  // namespace qv
