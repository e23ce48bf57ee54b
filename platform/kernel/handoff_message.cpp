// The hand-off message: reading and writing, kept apart from the sockets so that it can be
// fuzzed alone.
#include <cstring>

#include "platform/kernel/single_instance.h"

namespace qv {

namespace {

constexpr char kMagic[4] = {'Q', 'V', 'H', 'O'};

// Writes the low byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
void PutU32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

uint32_t GetU32(const uint8_t *p) {
  // Each byte is widened to unsigned before shifting; otherwise a top byte of 0x80 or more would
  // be shifted into the sign bit of an int.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Layout: magic, payload length in bytes, then each name as little-endian UTF-16 with a NUL. The
// single name "ab" is 3 units, so the length field is 6 and the message 14 bytes. An oversized
// list gives an empty vector.
std::vector<uint8_t> EncodeHandOff(const std::vector<std::u16string> &files) {
  size_t units = 0;
  for (auto &f : files) units += f.size() + 1;
  if (units > (kMaxHandOffBytes - 8) / 2) return {};
  std::vector<uint8_t> v(kMagic, kMagic + 4);
  PutU32(v, static_cast<uint32_t>(units * 2));
  for (auto &f : files) {
    for (char16_t c : f) {
      v.push_back(static_cast<uint8_t>(c));
      v.push_back(static_cast<uint8_t>(c >> 8));
    }
    v.push_back(0);
    v.push_back(0);
  }
  return v;
}

// `header` must hold 8 readable bytes. `claimed` keeps the announced size even when that exceeds
// the limit, which tells this case from a wrong magic, where it stays 0.
std::optional<size_t> HandOffMessageSize(const uint8_t *header, size_t *claimed) {
  if (claimed) *claimed = 0;
  if (!header || std::memcmp(header, kMagic, 4) != 0) return std::nullopt;
  size_t whole = 8 + static_cast<size_t>(GetU32(header + 4));
  if (claimed) *claimed = whole;
  if (whole > kMaxHandOffBytes) return std::nullopt;
  return whole;
}

std::optional<std::vector<std::u16string>> DecodeHandOff(const uint8_t *data, size_t size) {
  if (!data || size < 8 || size > kMaxHandOffBytes) return std::nullopt;
  if (std::memcmp(data, kMagic, 4) != 0) return std::nullopt;
  uint32_t count = GetU32(data + 4);
  // The length must match exactly, and an odd count would make the loop read past the end.
  if (count != size - 8 || count % 2) return std::nullopt;
  std::vector<std::u16string> files;
  std::u16string current;
  bool open = false;
  for (size_t i = 8; i < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) {
      if (current.empty()) return std::nullopt;
      files.push_back(std::move(current));
      current.clear();
      open = false;
    } else {
      current.push_back(c);
      open = true;
    }
  }
  // A last name without its NUL rejects the whole message.
  if (open) return std::nullopt;
  return files;
}

}  // namespace qv
