/*
 * Keeps a registry in two text files, one for the user and one for the machine, and answers the
 * Reg calls from trees held in memory. A call that reads or changes keys takes g_mu, turns its
 * handle into a hive and a path, and passes a lambda to WithHive, which brings the tree up to
 * date, runs the lambda and saves the whole tree after a change. Handles store paths rather than
 * node pointers, because a reload replaces the nodes; a later call walks the path again and may
 * find the key gone.
 */
#include "platform/kernel/registry.h"
#include "platform/kernel/atomicwrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/ofd_lock_internal.h"

namespace qv {

namespace {

// The steps of an atomic write on the real file system. Steps that can fail the write return a
// failure value and leave errno as the system call set it, which WriteFileAtomically relies on.
class PosixWriteOps final : public AtomicWriteOps {
 public:
  // mkstemp overwrites the X characters in place, so afterwards `pathTemplate` holds the real
  // name, which the rename and the cleanup need.
  int CreateTemporary(std::string &pathTemplate) override { return mkstemp(pathTemplate.data()); }
  bool Write(int fd, const char *data, size_t size) override {
    size_t off = 0;
    while (off < size) {
      // A write may take fewer bytes than asked. With 10 bytes and a first write of 4, the next
      // one asks for 6 from offset 4.
      ssize_t n = write(fd, data + off, size - off);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      off += static_cast<size_t>(n);
    }
    return true;
  }
  // mkstemp creates the file with mode 0600, so without this step a replaced file would lose its
  // permissions. Where no file exists yet, the new one gets 0644.
  void KeepMode(int fd, const std::string &path) override {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
      fchmod(fd, st.st_mode & 07777);
    else
      fchmod(fd, 0644 & ~0022);
  }
  bool Sync(int fd) override { return fsync(fd) == 0; }
  bool Close(int fd) override { return close(fd) == 0; }
  bool Rename(const std::string &from, const std::string &to) override {
    return rename(from.c_str(), to.c_str()) == 0;
  }
  void Remove(const std::string &path) override { unlink(path.c_str()); }
  // Flushes the folder entry, so that the rename itself lasts through a power loss. Errors are not
  // reported, since the new content is already in place.
  void SyncFolder(const std::string &folder) override {
    int d = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      fsync(d);
      close(d);
    }
  }
};

PosixWriteOps g_posixOps;
std::atomic<AtomicWriteOps *> g_writeOps{&g_posixOps};

}  // namespace

// The pointer is not owned, so the object must outlive every write that may use it. Null brings
// back the file system's own operations.
void SetAtomicWriteOps(AtomicWriteOps *ops) { g_writeOps = ops ? ops : &g_posixOps; }

// Writes a temporary file, flushes it and renames it over the target, so a reader opens either the
// old content or the new. Renaming before the flush could leave a cut file after a crash. When a
// step up to the rename fails, the target stays as it was.
bool WriteFileAtomically(const std::string &path, const std::string &bytes) {
  // Loaded once, so that one write uses the same operations from start to end even if they are
  // exchanged meanwhile.
  AtomicWriteOps &ops = *g_writeOps.load();
  auto slash = path.rfind('/');
  // The folder to flush at the end: `a/b` gives `a`, `/b` gives `/`, and `b` gives `.`.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The temporary file sits beside the target because rename does not work across file systems.
  std::string tmp = path + ".tmpXXXXXX";
  int fd = ops.CreateTemporary(tmp);
  if (fd < 0) return false;
  bool ok = ops.Write(fd, bytes.data(), bytes.size());
  // Keep the permissions of the file being replaced.
  if (ok) ops.KeepMode(fd, path);
  ok = ok && ops.Sync(fd);
  int saved = errno;
  // Close stands before `&& ok` so that the descriptor is released even when an earlier step
  // failed. A failing close also fails the write.
  ok = ops.Close(fd) && ok;
  if (!ok || !ops.Rename(tmp, path)) {
    saved = errno ? errno : saved;
    ops.Remove(tmp);
    // Remove may change errno, and callers turn errno into their own error code.
    errno = saved;
    return false;
  }
  ops.SyncFolder(dir);
  return true;
}

}  // namespace qv

namespace {

// ---------------------------------------------------------------------------------------
// The tree

char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  // Latin-1 capitals: 0xC9 becomes 0xE9. 0xD7 is the multiplication sign, and adding 32 would make
  // it the division sign. Letters above 0xFF are not folded, so names that differ in their case
  // stay distinct.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

std::u16string Folded(std::u16string_view s) {
  std::u16string o(s);
  for (auto &c : o) c = Fold(c);
  return o;
}

struct Value {
  std::u16string name;
  DWORD type;
  // Raw bytes as the caller gave them. Text is held as UTF-16, two bytes a unit, and may lack a
  // closing NUL.
  std::string data;
};

struct Key {
  std::u16string name;
  // Owns the children. The folded order is also the order in which RegEnumKeyExW reports them,
  // while `name` keeps the spelling used at creation.
  std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name
  std::vector<Value> values;

  Key *Child(std::u16string_view n) {
    auto it = subkeys.find(Folded(n));
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  // Returns a pointer into the vector, valid only until a value is added or erased. The empty name
  // finds the key's default value.
  Value *Find(std::u16string_view n) {
    std::u16string f = Folded(n);
    for (auto &v : values)
      if (Folded(v.name) == f) return &v;
    return nullptr;
  }
};

// Tells whether a file has changed since it was read. The size -1 stands for no file; two such ids
// are equal, so a file that is still absent causes no reload.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  bool operator==(const FileId &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
  }
};

struct Hive {
  std::string path;
  std::unique_ptr<Key> root = std::make_unique<Key>();
  FileId id;
  bool loaded = false;
  bool damaged = false;
};

// Guards the hives, the handles and the two file names. It is not recursive, so code that holds it
// must not call a function that takes it.
std::mutex g_mu;
std::map<std::string, std::unique_ptr<Hive>> &Hives() {
  static auto *h = new std::map<std::string, std::unique_ptr<Hive>>;
  return *h;
}
std::string g_userFile, g_machineFile;

// ---------------------------------------------------------------------------------------
// The file form: a header line, then for each key a "K <path>" line followed by its
// "V <type> <name> <hex data>" lines, then "END". Names are UTF-8 with '%', '\', blanks
// and control characters written as %XX.

std::string Escape(std::u16string_view s) {
  // `My Key` becomes `My%20Key`. With blanks and line ends escaped, a name stays one word on one
  // line, and an escaped backslash cannot pass for the separator between path parts.
  std::string u = qv::Utf16ToUtf8(s), o;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : u) {
    if (c <= 0x20 || c == 0x7F || c == '%' || c == '\\') {
      o.push_back('%');
      o.push_back(hex[c >> 4]);
      o.push_back(hex[c & 15]);
    } else {
      o.push_back(static_cast<char>(c));
    }
  }
  return o;
}

using qv::detail::HexDigit;

bool Unescape(const std::string &s, std::u16string &out) {
  std::string u;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (i + 2 >= s.size()) return false;
      int a = HexDigit(s[i + 1]), b = HexDigit(s[i + 2]);
      if (a < 0 || b < 0) return false;
      u.push_back(static_cast<char>(a * 16 + b));
      i += 2;
    } else {
      u.push_back(s[i]);
    }
  }
  out = qv::Utf8ToUtf16(u);
  return true;
}

// Writes a key, then its children depth first, each K line carrying the full path. The root's path
// is empty, so its line is just `K ` and holds the root's own values.
void Serialise(const Key &k, const std::string &path, std::string &out) {
  out += "K " + path + "\n";
  static const char hex[] = "0123456789abcdef";
  for (const auto &v : k.values) {
    // The '=' keeps this field from being empty for the default value; without it the parser would
    // take the data for the name. A value `Count` of type 4 with bytes 01 00 00 00 gives `V 4
    // =Count 01000000`.
    out += "V " + std::to_string(v.type) + " =" + Escape(v.name) + " ";
    for (unsigned char c : v.data) {
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
    out += "\n";
  }
  for (const auto &[f, child] : k.subkeys)
    Serialise(*child, path.empty() ? Escape(child->name) : path + "\\" + Escape(child->name), out);
}

constexpr const char *kHeader = "QVREG 1";

// Parses the file's text; false when it is damaged (what was read is kept).
bool Parse(const std::string &text, Key &root) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  Key *cur = nullptr;
  while (std::getline(in, line)) {
    if (line == "END") return true;
    if (line.compare(0, 2, "K ") == 0) {
      // Paths are absolute, so each K line starts again at the root and creates the parents it
      // does not find.
      cur = &root;
      std::string p = line.substr(2);
      size_t i = 0;
      // For `A\B`, i goes 0, 2, 4 and the loop ends past size 3. The `<=` lets a trailing
      // backslash yield an empty name, which marks the file as damaged.
      while (!p.empty() && i <= p.size()) {
        size_t j = p.find('\\', i);
        if (j == std::string::npos) j = p.size();
        std::u16string name;
        if (!Unescape(p.substr(i, j - i), name) || name.empty()) return false;
        Key *c = cur->Child(name);
        if (!c) {
          auto nk = std::make_unique<Key>();
          nk->name = name;
          c = nk.get();
          cur->subkeys.emplace(Folded(name), std::move(nk));
        }
        cur = c;
        i = j + 1;
      }
    } else if (line.compare(0, 2, "V ") == 0 && cur) {
      std::istringstream ls(line.substr(2));
      std::string type, name, hex;
      ls >> type >> name;
      // A value without data has nothing after its name, so a failed read here is no error.
      if (!(ls >> hex)) hex.clear();
      if (type.empty() || name.empty() || name[0] != '=' || hex.size() % 2) return false;
      Value v;
      v.type = static_cast<DWORD>(strtoul(type.c_str(), nullptr, 10));
      if (!Unescape(name.substr(1), v.name)) return false;
      for (size_t i = 0; i < hex.size(); i += 2) {
        int a = HexDigit(hex[i]), b = HexDigit(hex[i + 1]);
        if (a < 0 || b < 0) return false;
        v.data.push_back(static_cast<char>(a * 16 + b));
      }
      // When a name occurs twice in a key, the later line wins.
      if (Value *old = cur->Find(v.name))
        *old = std::move(v);
      else
        cur->values.push_back(std::move(v));
    } else if (!line.empty()) {
      return false;
    }
  }
  return false;  // no END: cut short
}

FileId IdOf(const std::string &path) {
  struct stat st;
  FileId id;
  if (stat(path.c_str(), &st) == 0) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return id;
}

// Reads the file again when its id differs from the one last seen, which is how changes by other
// processes arrive. Both Hive and its path stay, but the tree is replaced, so no Key pointer may
// be kept across this call.
void Refresh(Hive &h) {
  FileId id = IdOf(h.path);
  if (h.loaded && id == h.id) return;
  h.root = std::make_unique<Key>();
  h.damaged = false;
  h.id = id;
  h.loaded = true;
  if (id.size < 0) return;  // no file yet
  std::ifstream f(h.path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The keys read before the damage stay usable, and the flag makes Save copy the file aside
  // first.
  if (!Parse(text, *h.root)) h.damaged = true;
}

// Writes the whole tree, not just the change. The caller must hold the cross-process lock and have
// refreshed the hive under it, or another process's newer changes would be overwritten.
LONG Save(Hive &h) {
  auto slash = h.path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !qv::MakeFolders(h.path.substr(0, slash)))
    return static_cast<LONG>(ERROR_ACCESS_DENIED);
  if (h.damaged) {
    // Keep the damaged file for inspection before it is replaced.
    std::string bak = h.path + ".damaged";
    std::ifstream f(h.path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    qv::WriteFileAtomically(bak, text);
    h.damaged = false;
  }
  std::string out = std::string(kHeader) + "\n";
  Serialise(*h.root, "", out);
  out += "END\n";
  if (!qv::WriteFileAtomically(h.path, out)) {
    int e = errno;
    h.loaded = false;  // read the file again: the change did not happen
    return static_cast<LONG>(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
  }
  // The rename gave the file a new inode. Taking its id now spares the next Refresh from reading
  // back what is already in memory.
  h.id = IdOf(h.path);
  return static_cast<LONG>(ERROR_SUCCESS);
}

// ---------------------------------------------------------------------------------------
// Handles

enum HiveId { kUser = 0, kMachine = 1, kNone = 2 };

struct KeyHandle {
  HiveId hive;
  std::vector<std::u16string> path;
  REGSAM sam;
  // Marks the built-in roots, which are valid even when nothing is stored at their path. A missing
  // key then reads as not found or empty instead of deleted.
  bool predefined = false;
};

std::map<uintptr_t, KeyHandle> &Handles() {
  static auto *m = new std::map<uintptr_t, KeyHandle>;
  return *m;
}
// Counts up by 8 without reuse, so a closed handle does not come to name another key.
uintptr_t g_nextHandle = 0x10000;

// Worked out on each call, so a handle opened before SetRegistryFiles refers to the new file
// afterwards.
std::string HivePath(HiveId id) {
  if (id == kUser)
    return g_userFile.empty() ? qv::UserSettingsFolder() + "/registry.qvreg" : g_userFile;
  return g_machineFile.empty() ? qv::MachineDataFolder() + "/registry.qvreg" : g_machineFile;
}

Hive &GetHive(HiveId id) {
  std::string p = HivePath(id);
  auto &m = Hives();
  auto it = m.find(p);
  if (it == m.end()) {
    auto h = std::make_unique<Hive>();
    h->path = p;
    it = m.emplace(p, std::move(h)).first;
  }
  return *it->second;
}

// The hive and path a key handle names; false for an unknown handle.
bool Base(HKEY key, KeyHandle &out) {
  auto v = reinterpret_cast<uintptr_t>(key);
  switch (v) {
    case 0x80000000u:
      // This root is a path inside the user hive, so a key `x` below it is the same key as
      // `Software\Classes\x` under 0x80000001.
      out = {kUser, {u"Software", u"Classes"}, KEY_ALL_ACCESS, true};
      return true;
    case 0x80000001u:
      out = {kUser, {}, KEY_ALL_ACCESS, true};
      return true;
    case 0x80000002u:
      out = {kMachine, {}, KEY_ALL_ACCESS, true};
      return true;
    case 0x80000003u:
    case 0x80000004u:
    case 0x80000005u:
      // These roots have no file behind them. WithHive refuses them before it looks for a hive.
      out = {kNone, {}, KEY_READ, true};
      return true;
    default:
      break;
  }
  auto it = Handles().find(v);
  if (it == Handles().end()) return false;
  out = it->second;
  return true;
}

// Empty parts are dropped, so `\A\\B\` gives A and B. A null or empty subkey gives no parts and
// thus names the key itself.
std::vector<std::u16string> Split(LPCWSTR sub) {
  std::vector<std::u16string> parts;
  if (!sub) return parts;
  std::u16string s(sub), cur;
  for (char16_t c : s) {
    if (c == u'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Follows the first `n` names and returns null as soon as one is missing. With n = 0 it returns
// `k` itself.
Key *Walk(Key *k, const std::vector<std::u16string> &path, size_t n) {
  for (size_t i = 0; i < n && k; ++i) k = k->Child(path[i]);
  return k;
}

// Locks a separate `.lock` file, because each save replaces the hive file with a new inode and a
// lock on the old one would exclude nobody. The constructor waits until the lock is free.
class CrossProcessLock {
 public:
  explicit CrossProcessLock(const std::string &hivePath) {
    auto slash = hivePath.rfind('/');
    if (slash != std::string::npos && slash > 0) qv::MakeFolders(hivePath.substr(0, slash));
    fd_ = open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    qv::kernel::OfdLock(fd_, F_WRLCK, 0, 0, true);
  }
  ~CrossProcessLock() {
    // Closing the descriptor gives up the lock, as it belongs to this open.
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

// Runs `f(hive root, key handle info)` on the current state of the hive. For writes the
// hive is locked against other processes, read again, changed and saved.
template <class F>
LONG WithHive(const KeyHandle &kh, bool write, F f) {
  if (kh.hive == kNone)
    return static_cast<LONG>(write ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
  Hive &h = GetHive(kh.hive);
  std::unique_ptr<CrossProcessLock> lock;
  if (write) lock = std::make_unique<CrossProcessLock>(h.path);
  // Must come after the lock is taken: read earlier, the tree could miss a save that another
  // process makes in between, and saving would undo it.
  Refresh(h);
  bool changed = false;
  LONG r = f(*h.root, changed);
  // Skips the write when nothing changed, such as creating a key that exists. The lock is still
  // held here and goes when the function returns.
  if (write && changed && r == static_cast<LONG>(ERROR_SUCCESS)) r = Save(h);
  return r;
}

HKEY NewHandle(const KeyHandle &kh) {
  uintptr_t v = g_nextHandle;
  g_nextHandle += 8;
  Handles().emplace(v, kh);
  return reinterpret_cast<HKEY>(v);
}

LONG Err(DWORD e) { return static_cast<LONG>(e); }

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM sam, bool create, PHKEY result,
                  LPDWORD disposition) {
  if (!result) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::lock_guard lk(g_mu);
  KeyHandle base;
  if (!Base(key, base)) return Err(ERROR_INVALID_HANDLE);
  auto parts = Split(subKey);
  KeyHandle kh = base;
  // The new handle carries the access asked for in this call, not that of its parent. It is also
  // no longer a built-in root, so it can become invalid when its key is deleted.
  kh.sam = sam;
  kh.predefined = false;
  for (auto &p : parts) {
    if (p.size() > 255) return Err(ERROR_INVALID_PARAMETER);
    kh.path.push_back(p);
  }
  bool created = false;
  // Creating uses the write path, with the file lock; a plain open only reads.
  LONG r = WithHive(kh, create, [&](Key &root, bool &changed) {
    // A handle whose key was deleted opens and creates nothing below it.
    if (!base.predefined && !Walk(&root, base.path, base.path.size()))
      return Err(ERROR_KEY_DELETED);
    if (!create)
      return Walk(&root, kh.path, kh.path.size()) ? Err(ERROR_SUCCESS) : Err(ERROR_FILE_NOT_FOUND);
    Key *cur = &root;
    for (auto &p : kh.path) {
      Key *c = cur->Child(p);
      if (!c) {
        auto nk = std::make_unique<Key>();
        nk->name = p;
        c = nk.get();
        cur->subkeys.emplace(Folded(p), std::move(nk));
        // Set for each missing level, so creating `A\B` where only A exists adds B, reports a new
        // key and causes one save.
        changed = created = true;
      }
      cur = c;
    }
    return Err(ERROR_SUCCESS);
  });
  // No handle is made on failure, and `*result` stays null.
  if (r != Err(ERROR_SUCCESS)) return r;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(kh);
  return r;
}

// Resolves key + optional subkey to a handle description for one call.
LONG Resolve(HKEY key, LPCWSTR subKey, KeyHandle &out) {
  if (!Base(key, out)) return Err(ERROR_INVALID_HANDLE);
  for (auto &p : Split(subKey)) out.path.push_back(p);
  return Err(ERROR_SUCCESS);
}

// With no buffer it reports the size alone. A short buffer gets ERROR_MORE_DATA and the needed
// size, with no bytes copied: 4 bytes of data and `*len` 2 sets `*len` to 4.
LONG CopyData(const std::string &data, LPBYTE out, LPDWORD len) {
  if (!len) return out ? Err(ERROR_INVALID_PARAMETER) : Err(ERROR_SUCCESS);
  DWORD need = static_cast<DWORD>(data.size());
  if (!out) {
    *len = need;
    return Err(ERROR_SUCCESS);
  }
  if (*len < need) {
    *len = need;
    return Err(ERROR_MORE_DATA);
  }
  std::memcpy(out, data.data(), data.size());
  *len = need;
  return Err(ERROR_SUCCESS);
}

LONG CopyName(const std::u16string &name, LPWSTR out, LPDWORD len) {
  if (!out || !len) return Err(ERROR_INVALID_PARAMETER);
  // On entry `*len` counts the place for the NUL, on return it does not. A name of 3 characters
  // needs at least 4 and returns 3.
  if (*len <= name.size()) return Err(ERROR_MORE_DATA);
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *len = static_cast<DWORD>(name.size());
  return Err(ERROR_SUCCESS);
}

// Times are not stored for single keys, so a key reports the time its hive's file was last
// written, or zero when there is no file.
FILETIME HiveTime(HiveId id) {
  struct stat st;
  if (stat(HivePath(id).c_str(), &st) != 0) return FILETIME{0, 0};
  return qv::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

}  // namespace

namespace qv {
std::string UserRegistryFile() {
  std::lock_guard lk(g_mu);
  return HivePath(kUser);
}
std::string MachineRegistryFile() {
  std::lock_guard lk(g_mu);
  return HivePath(kMachine);
}
void SetRegistryFiles(const std::string &user, const std::string &machine) {
  std::lock_guard lk(g_mu);
  g_userFile = user;
  g_machineFile = machine;
}
// Open handles survive this, as they hold paths; the next call reads the files again.
void ResetRegistryCache() {
  std::lock_guard lk(g_mu);
  Hives().clear();
}
}  // namespace qv

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM sam, PHKEY result) {
  return OpenOrCreate(key, subKey, sam, false, result, nullptr);
}

LSTATUS RegOpenKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, false, result, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM sam,
                        const SECURITY_ATTRIBUTES *, PHKEY result, LPDWORD disposition) {
  return OpenOrCreate(key, subKey, sam, true, result, disposition);
}

LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result) {
  return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, true, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
  std::lock_guard lk(g_mu);
  auto v = reinterpret_cast<uintptr_t>(key);
  // The built-in roots are not in the handle table, so closing them succeeds and changes nothing.
  if (v >= 0x80000000u && v <= 0x80000005u) return Err(ERROR_SUCCESS);
  return Handles().erase(v) ? Err(ERROR_SUCCESS) : Err(ERROR_INVALID_HANDLE);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                         LPDWORD dataLen) {
  if (data && !dataLen) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, nullptr, kh)) return r;
  return WithHive(kh, false, [&](Key &root, bool &) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    // A handle that was opened once had a key, so a missing one means it was deleted since.
    if (!k) return Err(kh.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
    Value *v = k->Find(name ? name : u"");
    if (!v) return Err(ERROR_FILE_NOT_FOUND);
    if (type) *type = v->type;
    return CopyData(v->data, data, dataLen);
  });
}

LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR name, DWORD flags, LPDWORD type, PVOID data,
                     LPDWORD dataLen) {
  if (data && !dataLen) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, subKey, kh)) return r;
  return WithHive(kh, false, [&](Key &root, bool &) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    if (!k) return Err(ERROR_FILE_NOT_FOUND);
    Value *v = k->Find(name ? name : u"");
    if (!v) return Err(ERROR_FILE_NOT_FOUND);
    DWORD bit = v->type == REG_SZ          ? RRF_RT_REG_SZ
                : v->type == REG_EXPAND_SZ ? RRF_RT_REG_EXPAND_SZ
                : v->type == REG_BINARY    ? RRF_RT_REG_BINARY
                : v->type == REG_DWORD     ? RRF_RT_REG_DWORD
                : v->type == REG_MULTI_SZ  ? RRF_RT_REG_MULTI_SZ
                : v->type == REG_QWORD     ? RRF_RT_REG_QWORD
                : v->type == REG_NONE      ? RRF_RT_REG_NONE
                                           : 0;
    std::string bytes = v->data;
    DWORD t = v->type;
    if (t == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
      std::u16string s(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
      while (!s.empty() && s.back() == 0) s.pop_back();
      // The first call only asks for the length, which includes the closing NUL; the second fills
      // the text.
      DWORD need = ExpandEnvironmentStringsW(s.c_str(), nullptr, 0);
      std::u16string e(need, 0);
      ExpandEnvironmentStringsW(s.c_str(), e.data(), need);
      bytes.assign(reinterpret_cast<const char *>(e.data()), need * 2);
      t = REG_SZ;
      // An expanded text is reported as REG_SZ, yet it passes the filter when the caller allows
      // either REG_SZ or REG_EXPAND_SZ.
      bit = (flags & RRF_RT_REG_EXPAND_SZ) ? RRF_RT_REG_EXPAND_SZ : RRF_RT_REG_SZ;
    }
    if (!(flags & bit)) return Err(ERROR_UNSUPPORTED_TYPE);
    // Texts come back NUL-terminated even when stored without.
    if ((t == REG_SZ || t == REG_EXPAND_SZ) &&
        (bytes.size() < 2 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0)) {
      // An odd length is first filled up to a whole unit: 3 bytes become 4, and the NUL makes them
      // 6.
      if (bytes.size() % 2) bytes.push_back(0);
      bytes.append(2, '\0');
    }
    if (type) *type = t;
    return CopyData(bytes, static_cast<LPBYTE>(data), dataLen);
  });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE *data, DWORD dataLen) {
  if (!data && dataLen) return Err(ERROR_NOACCESS);
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, nullptr, kh)) return r;
  // Tests the access asked for when the handle was opened, before the hive is locked or read.
  if (!(kh.sam & KEY_SET_VALUE)) return Err(ERROR_ACCESS_DENIED);
  std::u16string n = name ? name : u"";
  if (n.size() > 16383) return Err(ERROR_INVALID_PARAMETER);
  return WithHive(kh, true, [&](Key &root, bool &changed) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    if (!k) return Err(kh.predefined ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED);
    std::string bytes(reinterpret_cast<const char *>(data), dataLen);
    if (Value *v = k->Find(n)) {
      v->type = type;
      v->data = std::move(bytes);
    } else {
      k->values.push_back(Value{n, type, std::move(bytes)});
    }
    changed = true;
    return Err(ERROR_SUCCESS);
  });
}

LSTATUS RegSetKeyValueW(HKEY key, LPCWSTR subKey, LPCWSTR name, DWORD type, LPCVOID data,
                        DWORD dataLen) {
  HKEY k;
  // The two calls take g_mu in turn, so it must not be held here. Between them another thread may
  // delete the key, and the set then returns ERROR_KEY_DELETED.
  if (LONG r = RegCreateKeyExW(key, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr))
    return r;
  LONG r = RegSetValueExW(k, name, 0, type, static_cast<const BYTE *>(data), dataLen);
  RegCloseKey(k);
  return r;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, nullptr, kh)) return r;
  if (!(kh.sam & KEY_SET_VALUE)) return Err(ERROR_ACCESS_DENIED);
  return WithHive(kh, true, [&](Key &root, bool &changed) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    if (!k) return Err(ERROR_KEY_DELETED);
    std::u16string f = Folded(name ? name : u"");
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
      if (Folded(it->name) == f) {
        // Erasing invalidates `it`, so the lambda returns at once; names are unique within a key.
        k->values.erase(it);
        changed = true;
        return Err(ERROR_SUCCESS);
      }
    }
    return Err(ERROR_FILE_NOT_FOUND);
  });
}

namespace {
LONG DeleteKey(HKEY key, LPCWSTR subKey, bool tree) {
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, subKey, kh)) return r;
  if (kh.path.empty()) return Err(ERROR_ACCESS_DENIED);  // a hive's root stays
  return WithHive(kh, true, [&](Key &root, bool &changed) {
    // Stops one level short, because removing a key means erasing it from its parent's map, which
    // also destroys everything below it.
    Key *parent = Walk(&root, kh.path, kh.path.size() - 1);
    Key *k = parent ? parent->Child(kh.path.back()) : nullptr;
    if (!k) return Err(ERROR_FILE_NOT_FOUND);
    // Without `tree`, a key that still has subkeys is refused; its values do not matter.
    if (!tree && !k->subkeys.empty()) return Err(ERROR_ACCESS_DENIED);
    parent->subkeys.erase(Folded(kh.path.back()));
    changed = true;
    return Err(ERROR_SUCCESS);
  });
}
}  // namespace

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  // An empty string, unlike null, is accepted and names the key of the handle itself.
  if (!subKey) return Err(ERROR_INVALID_PARAMETER);
  return DeleteKey(key, subKey, false);
}
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM, DWORD) {
  return RegDeleteKeyW(key, subKey);
}
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  if (!subKey || !*subKey) {
    // Without a subkey, everything below the key goes and the key stays.
    std::lock_guard lk(g_mu);
    KeyHandle kh;
    if (LONG r = Resolve(key, nullptr, kh)) return r;
    return WithHive(kh, true, [&](Key &root, bool &changed) {
      Key *k = Walk(&root, kh.path, kh.path.size());
      if (!k) return Err(ERROR_KEY_DELETED);
      k->subkeys.clear();
      k->values.clear();
      changed = true;
      return Err(ERROR_SUCCESS);
    });
  }
  // The lock taken in the branch above is not held here, as DeleteKey takes it itself.
  return DeleteKey(key, subKey, true);
}
LSTATUS SHDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKey(key, subKey, true); }

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLen, LPDWORD, LPWSTR cls,
                      LPDWORD clsLen, LPFILETIME lastWrite) {
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, nullptr, kh)) return r;
  if (kh.hive == kNone) return Err(ERROR_NO_MORE_ITEMS);
  return WithHive(kh, false, [&](Key &root, bool &) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    if (!k) return Err(kh.predefined ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED);
    if (index >= k->subkeys.size()) return Err(ERROR_NO_MORE_ITEMS);
    auto it = k->subkeys.begin();
    // Indexes follow the folded name order, so deleting the key at index 0 moves the next one to
    // 0. A caller that deletes while it lists must allow for this.
    std::advance(it, index);
    LONG r = CopyName(it->second->name, name, nameLen);
    if (r) return r;
    if (cls && clsLen && *clsLen) cls[0] = 0;
    if (clsLen) *clsLen = 0;
    if (lastWrite) *lastWrite = HiveTime(kh.hive);
    return Err(ERROR_SUCCESS);
  });
}

LSTATUS RegEnumKeyW(HKEY key, DWORD index, LPWSTR name, DWORD nameLen) {
  // Works on a copy, since this form has no way to return the length.
  DWORD n = nameLen;
  return RegEnumKeyExW(key, index, name, &n, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLen, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD dataLen) {
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, nullptr, kh)) return r;
  if (kh.hive == kNone) return Err(ERROR_NO_MORE_ITEMS);
  return WithHive(kh, false, [&](Key &root, bool &) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    if (!k) return Err(kh.predefined ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED);
    if (index >= k->values.size()) return Err(ERROR_NO_MORE_ITEMS);
    const Value &v = k->values[index];
    // The name is copied before the data, so a data buffer that is too small gives ERROR_MORE_DATA
    // with the name and type already filled in.
    LONG r = CopyName(v.name, name, nameLen);
    if (r) return r;
    if (type) *type = v.type;
    return CopyData(v.data, data, dataLen);
  });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR cls, LPDWORD clsLen, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values,
                         LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD securityDescriptor,
                         LPFILETIME lastWrite) {
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  if (LONG r = Resolve(key, nullptr, kh)) return r;
  // Fills the outputs that are not null; a null key gives zero counts. Lengths are the largest
  // found, names in characters without the NUL and data in bytes.
  auto fill = [&](Key *k) {
    DWORD nk = 0, mk = 0, nv = 0, mvn = 0, mv = 0;
    if (k) {
      nk = static_cast<DWORD>(k->subkeys.size());
      for (auto &[f, c] : k->subkeys) mk = std::max<DWORD>(mk, static_cast<DWORD>(c->name.size()));
      nv = static_cast<DWORD>(k->values.size());
      for (auto &v : k->values) {
        mvn = std::max<DWORD>(mvn, static_cast<DWORD>(v.name.size()));
        mv = std::max<DWORD>(mv, static_cast<DWORD>(v.data.size()));
      }
    }
    if (cls && clsLen && *clsLen) cls[0] = 0;
    if (clsLen) *clsLen = 0;
    if (subKeys) *subKeys = nk;
    if (maxSubKeyLen) *maxSubKeyLen = mk;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = nv;
    if (maxValueNameLen) *maxValueNameLen = mvn;
    if (maxValueLen) *maxValueLen = mv;
    if (securityDescriptor) *securityDescriptor = 0;
    if (lastWrite) *lastWrite = kh.hive == kNone ? FILETIME{0, 0} : HiveTime(kh.hive);
  };
  if (kh.hive == kNone) {
    fill(nullptr);
    return Err(ERROR_SUCCESS);
  }
  return WithHive(kh, false, [&](Key &root, bool &) {
    Key *k = Walk(&root, kh.path, kh.path.size());
    if (!k && !kh.predefined) return Err(ERROR_KEY_DELETED);
    // A built-in root whose path is not stored yet arrives here as null and is reported as an
    // empty key.
    fill(k);
    return Err(ERROR_SUCCESS);
  });
}

LSTATUS RegFlushKey(HKEY key) {
  std::lock_guard lk(g_mu);
  KeyHandle kh;
  // Changes are already written and flushed by the call that makes them, so only the handle is
  // checked.
  return Base(key, kh) ? Err(ERROR_SUCCESS) : Err(ERROR_INVALID_HANDLE);
}
