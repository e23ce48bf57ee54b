/*
 * Maps numeric handles to shared kernel objects and gives callers shared references, so an object
 * lives on while a handle or a running call still holds it. Handles and names sit in one table
 * under one mutex, while waitable state has a separate lock and condition of its own. The public
 * calls at the end look a handle up before they act on it. The path helpers between them build
 * file names and a private folder for lock files.
 */
#include "platform/kernel/objects_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/error.h"
#include "platform/kernel/handle.h"

namespace qv::kernel {
namespace {

struct Table {
  std::mutex mu;
  // These strong references keep an object alive between calls. `named` holds weak ones, so a name
  // alone keeps nothing alive.
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  uintptr_t next = 0x1000;
  std::map<std::pair<int, std::u16string>, std::weak_ptr<Object>> named;
};

Table &T() {
  static Table *t = new Table;  // outlives static destructors that close handles
  return *t;
}

}  // namespace

HANDLE Insert(std::shared_ptr<Object> obj) {
  Table &t = T();
  std::lock_guard lk(t.mu);
  uintptr_t h = t.next;
  // Values are not reused: the first are 0x1000, 0x1004 and 0x1008. A closed handle thus fails
  // lookup instead of reaching a newer object.
  t.next += 4;
  t.objects.emplace(h, std::move(obj));
  return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<Object> Lookup(HANDLE h) {
  Table &t = T();
  {
    std::lock_guard lk(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    if (it != t.objects.end()) return it->second;
  }
  SetLastErrorRaw(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool Remove(HANDLE h) {
  std::shared_ptr<Object> dying;  // destroyed outside the table lock
  Table &t = T();
  std::lock_guard lk(t.mu);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.objects.end()) return false;
  dying = std::move(it->second);
  t.objects.erase(it);
  return true;
}

std::shared_ptr<Object> FindNamed(Kind k, const std::u16string &name) {
  Table &t = T();
  std::lock_guard lk(t.mu);
  auto it = t.named.find({static_cast<int>(k), name});
  if (it == t.named.end()) return nullptr;
  auto sp = it->second.lock();
  // The last holder is gone, so the dead entry goes and the name counts as free again.
  if (!sp) t.named.erase(it);
  return sp;
}

void AddNamed(Kind k, const std::u16string &name, const std::shared_ptr<Object> &obj) {
  Table &t = T();
  std::lock_guard lk(t.mu);
  t.named[{static_cast<int>(k), name}] = obj;
}

std::mutex &WaitLock() {
  // Never freed, so it stays valid for threads that still run while static destructors do.
  static std::mutex *m = new std::mutex;
  return *m;
}

std::condition_variable &WaitCondition() {
  static std::condition_variable *c = new std::condition_variable;
  return *c;
}

void NotifyWaiters() { WaitCondition().notify_all(); }

std::string PathToUtf8(const char16_t *p) { return p ? Utf16ToUtf8(p) : std::string(); }

std::string EscapeName(const std::u16string &name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned, since isalnum needs a non-negative value and the shift indexes
  // `hex`. The name `a\b` gives `a%5Cb`.
  for (unsigned char c : Utf16ToUtf8(name)) {
    if (isalnum(c) || c == '_' || c == '-' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string RuntimeFolder() {
  std::string dir;
  if (const std::string x = qv::EnvValue("XDG_RUNTIME_DIR").value_or(""); !x.empty()) {
    dir = x + "/quorvane";
  } else {
    const std::string t = qv::EnvValue("TMPDIR").value_or("");
    dir = (t.empty() ? std::string("/tmp") : t) + "/quorvane-" + std::to_string(getuid());
  }
  // The result is not tested, because the folder may exist already; the lstat below decides.
  mkdir(dir.c_str(), 0700);
  // In a shared folder another user may have made the name first, or put a link there.
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    errno = EACCES;
    return {};
  }
  // Closes an existing folder to others: mode 0755 masked with 077 leaves 055, so it becomes 0700.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

}  // namespace qv::kernel

using namespace qv::kernel;

BOOL CloseHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Pseudo-handles of the current process and thread need no closing.
  auto v = reinterpret_cast<intptr_t>(h);
  if (v == -1 || v == -2) return TRUE;
  std::shared_ptr<Object> o = Lookup(h);
  if (!o) return FALSE;
  if (o->kind == Kind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Remove(h);
  return TRUE;
}

BOOL DuplicateHandle(HANDLE, HANDLE src, HANDLE, HANDLE *dst, DWORD, BOOL, DWORD options) {
  if (!dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto o = Lookup(src);
  if (!o || o->kind == Kind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *dst = Insert(o);
  // The new handle is in the table before the old one goes, so the object survives the change.
  if (options & DUPLICATE_CLOSE_SOURCE) Remove(src);
  return TRUE;
}

BOOL GetHandleInformation(HANDLE h, DWORD *flags) {
  if (!Lookup(h)) return FALSE;
  if (flags) *flags = 0;
  return TRUE;
}

BOOL SetHandleInformation(HANDLE h, DWORD, DWORD) { return Lookup(h) ? TRUE : FALSE; }
