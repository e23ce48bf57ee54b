// Used by the sources the resource compiler generates: each module registers its
// resources, keyed by its module handle, while it is initialised.
#pragma once

#include <cstddef>

namespace qv::res::detail {

class Registration {
 public:
  Registration(const unsigned char *blob, size_t size);
  ~Registration();
  Registration(const Registration &) = delete;
  Registration &operator=(const Registration &) = delete;

 private:
  const unsigned char *blob_;
};

}  // namespace qv::res::detail
