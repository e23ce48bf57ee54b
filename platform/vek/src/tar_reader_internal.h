// The ustar header walk and the member names behind the TAR reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct TarMember {
  std::string name;    // the name field, as stored
  std::string prefix;  // ustar's prefix field (empty in other archives)
  char type = '0';
  uint64_t size = 0;        // bytes of data (0 for types without data)
  uint64_t dataOffset = 0;  // where the data starts in the file
};

// Reads the headers of the archive in fd (fileSize bytes long). False when the archive is
// refused; members holds the headers read before the fault then.
bool ReadTarHeaders(int fd, uint64_t fileSize, std::vector<TarMember> &members);

// The member's name under GetEntryName's flags, as UTF-8.
std::string TarMemberName(const TarMember &member, uint32_t flags);

}  // namespace vek
