/*
 * Answers two kinds of version question: what a module's VS_VERSIONINFO block says, and which
 * operating system and processor the program runs on. Block bytes come from an installed reader;
 * GetFileVersionInfoW copies them to the caller and caps the root length, and VerQueryValueW then
 * walks that copy node by node without going back to the reader. GetVersionExW, GetVersion and
 * VerifyVersionInfoW answer from one stored record that SetOsVersion can replace, not from the
 * running kernel. The two description functions at the end do read the real system, through
 * os-release, uname and cpuinfo.
 */
#include "platform/kernel/version.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/utsname.h>

#include "platform/base/utf16.h"

namespace {

std::atomic<qv::VersionResourceReader> g_reader{nullptr};
qv::OsVersion g_os{10, 0, 19041, VER_PLATFORM_WIN32_NT};

// One node of a VS_VERSIONINFO tree.
struct Node {
  const BYTE *start;
  WORD length;
  // Counts UTF-16 units when type is 1 (text) and bytes otherwise, so a 5 means 10 bytes in a text
  // node but 5 in a binary one.
  WORD valueLength;
  WORD type;
  const char16_t *key;
  size_t keyLen;
  const BYTE *value;
  const BYTE *children;
  const BYTE *end;
};

WORD Rd16(const BYTE *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Rounds p up to a multiple of four counted from base, not from address zero, because the padding
// in a block is relative to its start. Offset 5 becomes (5 + 3) & ~3 = 8; offset 8 stays 8.
const BYTE *Align4(const BYTE *base, const BYTE *p) {
  size_t off = static_cast<size_t>(p - base);
  return base + ((off + 3) & ~size_t{3});
}

// Parses the node at `p` within [base, limit); false when it is damaged.
bool ParseNode(const BYTE *base, const BYTE *p, const BYTE *limit, Node &n) {
  if (limit - p < 6) return false;
  n.start = p;
  n.length = Rd16(p);
  n.valueLength = Rd16(p + 2);
  n.type = Rd16(p + 4);
  // A length below the 6-byte header could make a walk over siblings stand still, and one beyond
  // limit would let later reads leave the parent.
  if (n.length < 6 || n.length > limit - p) return false;
  n.end = p + n.length;
  const BYTE *k = p + 6;
  size_t chars = 0;
  while (k + 2 * chars + 1 < n.end && Rd16(k + 2 * chars) != 0) ++chars;
  if (k + 2 * chars + 1 >= n.end) return false;
  n.key = reinterpret_cast<const char16_t *>(k);
  n.keyLen = chars;
  n.value = Align4(base, k + 2 * (chars + 1));
  size_t valueBytes = n.type == 1 ? n.valueLength * 2u : n.valueLength;
  if (n.value > n.end || valueBytes > static_cast<size_t>(n.end - n.value)) {
    // With no value, the padding after the key may round past the end of the node. That is not
    // damage, so value is set to end and the node is kept.
    if (n.valueLength == 0) {
      n.value = n.end;
    } else {
      return false;
    }
  }
  n.children = Align4(base, n.value + valueBytes);
  if (n.children > n.end) n.children = n.end;
  return true;
}

bool KeyIs(const Node &n, std::u16string_view want) {
  return qv::StrICmpAscii(std::u16string_view(n.key, n.keyLen), want) == 0;
}

}  // namespace

namespace qv {
void SetVersionResourceReader(VersionResourceReader reader) { g_reader.store(reader); }
VersionResourceReader GetVersionResourceReader() { return g_reader.load(); }
OsVersion SetOsVersion(OsVersion v) {
  OsVersion prev = g_os;
  g_os = v;
  return prev;
}
OsVersion GetOsVersion() { return g_os; }
}  // namespace qv

namespace {
bool ReadBlock(LPCWSTR path, std::vector<BYTE> &out) {
  auto reader = g_reader.load();
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!reader || !reader(path, out) || out.size() < 6) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  return true;
}
}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  std::vector<BYTE> data;
  if (!ReadBlock(path, data)) return 0;
  return static_cast<DWORD>(data.size());
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD len, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<BYTE> block;
  if (!ReadBlock(path, block)) return FALSE;
  if (len < 6) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  size_t n = block.size() < len ? block.size() : len;
  std::memcpy(data, block.data(), n);
  // The root length is what VerQueryValueW walks within: never more than the bytes copied,
  // whatever the block claims.
  auto *p = static_cast<BYTE *>(data);
  // A 900-byte root copied into 600 bytes is written back as 600; one that claims 500 in a
  // 900-byte block stays 500.
  size_t held = std::min<size_t>({n, Rd16(p), 0xFFFF});
  p[0] = static_cast<BYTE>(held & 0xFF);
  p[1] = static_cast<BYTE>((held >> 8) & 0xFF);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, LPUINT len) {
  if (!block || !subBlock || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE *base = static_cast<const BYTE *>(block);
  WORD total = Rd16(base);
  Node node;
  if (!ParseNode(base, base, base + total, node)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::u16string_view path(subBlock);
  size_t i = 0;
  // Each pass goes down one level, replacing node with the matching child. Runs of backslashes are
  // skipped, so a lone backslash has no parts and leaves node at the root, whose value is the
  // fixed info.
  while (i < path.size()) {
    while (i < path.size() && path[i] == u'\\') ++i;
    if (i >= path.size()) break;
    size_t j = path.find(u'\\', i);
    if (j == std::u16string_view::npos) j = path.size();
    std::u16string_view part = path.substr(i, j - i);
    i = j;
    bool found = false;
    for (const BYTE *c = node.children; c + 6 <= node.end;) {
      Node child;
      if (!ParseNode(base, c, node.end, child)) break;
      if (KeyIs(child, part)) {
        node = child;
        found = true;
        break;
      }
      // Siblings start on a four-byte boundary. ParseNode accepts no length under 6, so c moves
      // forward on each pass.
      c = Align4(base, child.end);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
  }
  if (node.valueLength == 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<BYTE *>(node.value);
  // Units for text, bytes for binary, straight from the node header. The returned pointer lies
  // inside the caller's block and is valid only as long as that is.
  if (len) *len = node.valueLength;
  return TRUE;
}

// The operating-system version ---------------------------------------------------------

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  bool ex = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW);
  DWORD size = info->dwOSVersionInfoSize;
  // The size is saved first because the clearing wipes it too. Exactly the announced size is
  // cleared, so the shorter structure is not written past its end, and the service-pack text is
  // left empty.
  std::memset(info, 0, size);
  info->dwOSVersionInfoSize = size;
  info->dwMajorVersion = g_os.major;
  info->dwMinorVersion = g_os.minor;
  info->dwBuildNumber = g_os.build;
  info->dwPlatformId = g_os.platformId;
  if (ex) reinterpret_cast<OSVERSIONINFOEXW *>(info)->wProductType = VER_NT_WORKSTATION;
  return TRUE;
}

DWORD GetVersion() {
  // 10.0 build 19041 (0x4A61) gives 0x4A61000A. The build is cut to 15 bits to keep the top bit
  // clear, since that bit marks a platform other than NT.
  DWORD v = (g_os.major & 0xFF) | ((g_os.minor & 0xFF) << 8);
  if (g_os.platformId == VER_PLATFORM_WIN32_NT)
    v |= (g_os.build & 0x7FFF) << 16;
  else
    v |= 0x80000000u;
  return v;
}

namespace {
// Each type bit has three condition bits, in the order of the bit numbers.
int BitIndex(DWORD typeBit) {
  for (int i = 0; i < 8; ++i)
    if (typeBit == (1u << i)) return i;
  return -1;
}
BYTE Condition(ULONGLONG mask, DWORD typeBit) {
  int i = BitIndex(typeBit);
  return i < 0 ? 0 : static_cast<BYTE>((mask >> (i * 3)) & 7);
}
bool Compare(DWORD have, DWORD want, BYTE cond) {
  switch (cond) {
    case VER_EQUAL:
      return have == want;
    case VER_GREATER:
      return have > want;
    case VER_GREATER_EQUAL:
      return have >= want;
    case VER_LESS:
      return have < want;
    case VER_LESS_EQUAL:
      return have <= want;
    default:
      return false;
  }
}
}  // namespace

ULONGLONG VerSetConditionMask(ULONGLONG mask, DWORD typeBit, BYTE condition) {
  // typeBit may combine several bits, which then get the same condition. The old three bits are
  // cleared first, so a second call replaces a condition instead of merging with it.
  // VER_MAJORVERSION (0x2, index 1) with VER_GREATER_EQUAL (3) puts 3 << 3 = 0x18 in the mask.
  for (int i = 0; i < 8; ++i) {
    if (typeBit & (1u << i)) {
      mask &= ~(7ull << (i * 3));
      mask |= static_cast<ULONGLONG>(condition & 7) << (i * 3);
    }
  }
  return mask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
  if (!info || typeMask == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool ok = true;
  // Major, minor and service pack compare as one version number when they share a
  // condition, as Windows does.
  DWORD versionBits = typeMask & (VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR |
                                  VER_SERVICEPACKMINOR);
  if (versionBits) {
    BYTE cond = 0;
    // The first nonzero condition in this order, from major down, decides the whole combined
    // comparison.
    for (DWORD b : {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR})
      if ((typeMask & b) && !cond) cond = Condition(conditionMask, b);
    // Packs the parts so that one integer comparison ranks them: 10.0 against a wanted 6.1 with
    // VER_GREATER_EQUAL holds because the major part decides, though minor 0 is below 1. Major and
    // minor are zeroed on both sides when not asked for. The running service pack counts as 0, so
    // have has no bits there.
    uint64_t have =
        (static_cast<uint64_t>(g_os.major) << 48) | (static_cast<uint64_t>(g_os.minor) << 32);
    uint64_t want = 0;
    if (typeMask & VER_MAJORVERSION)
      want |= static_cast<uint64_t>(info->dwMajorVersion) << 48;
    else
      have &= ~(0xFFFFull << 48);
    if (typeMask & VER_MINORVERSION)
      want |= static_cast<uint64_t>(info->dwMinorVersion) << 32;
    else
      have &= ~(0xFFFFull << 32);
    if (typeMask & VER_SERVICEPACKMAJOR)
      want |= static_cast<uint64_t>(info->wServicePackMajor) << 16;
    if (typeMask & VER_SERVICEPACKMINOR) want |= info->wServicePackMinor;
    switch (cond) {
      case VER_EQUAL:
        ok = have == want;
        break;
      case VER_GREATER:
        ok = have > want;
        break;
      case VER_GREATER_EQUAL:
        ok = have >= want;
        break;
      case VER_LESS:
        ok = have < want;
        break;
      case VER_LESS_EQUAL:
        ok = have <= want;
        break;
      default:
        ok = false;
    }
  }
  if (ok && (typeMask & VER_BUILDNUMBER))
    ok = Compare(g_os.build, info->dwBuildNumber, Condition(conditionMask, VER_BUILDNUMBER));
  if (ok && (typeMask & VER_PLATFORMID))
    ok = Compare(g_os.platformId, info->dwPlatformId, Condition(conditionMask, VER_PLATFORMID));
  if (ok && (typeMask & VER_PRODUCT_TYPE))
    ok =
        Compare(VER_NT_WORKSTATION, info->wProductType, Condition(conditionMask, VER_PRODUCT_TYPE));
  if (!ok) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

std::string qv::SystemDescription(const std::string &root) {
  std::string name;
  const std::string base = root.empty() || root.back() != '/' ? root + "/" : root;
  for (const char *file : {"etc/os-release", "usr/lib/os-release"}) {
    std::ifstream in(base + file);
    // An empty PRETTY_NAME leaves name empty, so the search goes on, in this file and then in the
    // next.
    for (std::string line; name.empty() && std::getline(in, line);) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      name = line.substr(12);
      if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
          name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    }
    if (!name.empty()) break;
  }
  std::string kernel;
  if (utsname u{}; ::uname(&u) == 0)
    kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
  if (name.empty()) return kernel.empty() ? "Linux" : kernel;
  return kernel.empty() ? name : name + ", " + kernel;
}

std::string qv::ProcessorModel(const std::string &root) {
  const std::string base = root.empty() || root.back() != '/' ? root + "/" : root;
  static const char *const keys[] = {"model name", "Processor", "cpu model", "cpu"};
  // Parallel to keys, whose order is the preference: the whole file is read first, so a later
  // "model name" still beats an earlier "cpu".
  std::string found[4];
  std::ifstream in(base + "proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    // For a blank key find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole key is
    // erased.
    key.erase(key.find_last_not_of(" \t") + 1);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r") + 1);
    for (int i = 0; i < 4; ++i)
      if (key == keys[i] && found[i].empty()) found[i] = value;
  }
  for (const std::string &value : found)
    if (!value.empty()) return value;
  return {};
}
