// The global atom table.
#include "platform/kernel/atom.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/error.h"

namespace {

std::mutex &TableMutex() {
  static auto *m = new std::mutex;  // lives until exit, as the table does
  return *m;
}

// An entry keeps the spelling of its first add; later adds in another case only raise refs.
struct AtomEntry {
  std::u16string name;
  int refs;
};

std::map<ATOM, AtomEntry> &Atoms() {
  static auto *m = new std::map<ATOM, AtomEntry>;
  return *m;
}

// The table is keyed by number, so a search by name walks all entries. The caller must hold
// TableMutex.
ATOM FindAtomLocked(LPCWSTR name) {
  for (auto &kv : Atoms())
    if (qv::StrICmpAscii(kv.second.name.c_str(), name) == 0) return kv.first;
  return 0;
}

// Integer atoms are written "#123" or passed as MAKEINTATOM; they need no table entry.
bool IntegerAtom(LPCWSTR name, ATOM *out) {
  // A null pointer would pass as integer 0 here, so the callers deal with null beforehand.
  if (IS_INTRESOURCE(name)) {
    *out = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return true;
  }
  if (name[0] != u'#') return false;
  unsigned v = 0;
  const char16_t *p = name + 1;
  if (!*p) return false;
  for (; *p; ++p) {
    if (*p < u'0' || *p > u'9') return false;
    v = v * 10 + (*p - u'0');
    // Checked at each digit, so v cannot overflow however long the text is. "#65536", like "#" or
    // "#12a", is then treated as an ordinary string name.
    if (v > 0xFFFF) return false;
  }
  *out = static_cast<ATOM>(v);
  return true;
}

ATOM AddAtomLocked(LPCWSTR name) {
  ATOM a;
  if (IntegerAtom(name, &a)) {
    // Integer atoms must stay below the string range: "#49151" is accepted, "#49152" (0xC000) is
    // not.
    if (a == 0 || a >= 0xC000) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return a;
  }
  size_t len = qv::StrLen(name);
  if (len == 0 || len > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (ATOM found = FindAtomLocked(name)) {
    ++Atoms()[found].refs;
    return found;
  }
  // Takes the lowest free number, so numbers of deleted atoms are used again. ATOM has 16 bits:
  // past 0xFFFF the counter wraps to 0, which is never a key, and this ends the search when all
  // 16384 numbers are taken.
  ATOM next = 0xC000;
  while (Atoms().count(next)) ++next;
  if (next == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Atoms()[next] = {std::u16string(name, len), 1};
  return next;
}

}  // namespace

ATOM GlobalAddAtomW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(TableMutex());
  return AddAtomLocked(name);
}

ATOM GlobalFindAtomW(LPCWSTR name) {
  if (!name) return 0;
  std::lock_guard lock(TableMutex());
  ATOM a;
  if (IntegerAtom(name, &a)) return a < 0xC000 ? a : 0;
  ATOM f = FindAtomLocked(name);
  if (!f) SetLastError(ERROR_FILE_NOT_FOUND);
  return f;
}

// Returns 0 on success and the atom itself on failure. Integer atoms have no count to lower and
// simply succeed.
ATOM GlobalDeleteAtom(ATOM atom) {
  std::lock_guard lock(TableMutex());
  if (atom < 0xC000) return 0;
  auto it = Atoms().find(atom);
  if (it == Atoms().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }
  if (--it->second.refs <= 0) Atoms().erase(it);
  return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The name is copied under the lock, so the caller's buffer is written after it is released.
  std::u16string name;
  {
    std::lock_guard lock(TableMutex());
    if (atom < 0xC000) {
      if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      name = u"#" + qv::Widen(std::to_string(atom));
    } else {
      auto it = Atoms().find(atom);
      if (it == Atoms().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
      }
      name = it->second.name;
    }
  }
  // A long name is cut to leave room for the NUL: "Button" with a size of 4 gives "But" and
  // returns 3.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<UINT>(n);
}
