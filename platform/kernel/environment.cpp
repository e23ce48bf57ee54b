/*
 * Provides the Windows calls for environment variables, the command line, user and host names and
 * debug output on top of Qt, /proc and POSIX. Text is UTF-16 at the interface and UTF-8
 * underneath. Single variables are read through EnvValue, while starting a program uses an
 * EnvironmentCopy taken under the same mutex that SetEnvironmentVariableW holds for its changes.
 * Command-line pointers given to callers refer to strings that are kept for the life of the
 * process.
 */
#include "platform/kernel/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/qglobal.h>

#include "platform/base/utf16.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/memory.h"

extern char **environ;

namespace {

// Held by every change of the environment the platform makes after start-up and by every copy
// of it, so that a copy never reads a table a change is moving.
std::mutex g_envChangeMu;

// The result means two things. On success it is the length without the NUL; if the buffer is null
// or too small, nothing is written and it is the size needed with the NUL. For "abc", a size of 4
// returns 3 and a size of 3 returns 4.
DWORD CopyOut(const std::u16string &s, LPWSTR buf, DWORD size) {
  if (!buf || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), buf);
  buf[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

// The environment is read and changed under Qt's environment lock, which Qt's own threads
// take for their reads: a change made beside a thread that starts would otherwise move the
// table that thread is reading.
bool GetEnvUtf16(const std::u16string &name, std::u16string &out) {
  const std::optional<std::string> v = qv::EnvValue(qv::Utf16ToUtf8(name).c_str());
  if (!v) return false;
  out = qv::Utf8ToUtf16(*v);
  return true;
}

std::u16string QuoteArg(const std::u16string &a) {
  // An empty argument still goes on to be quoted; written bare it would vanish from the joined
  // line.
  if (!a.empty() && a.find_first_of(u" \t\n\v\"") == std::u16string::npos) return a;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : a) {
    if (c == u'\\') {
      ++backslashes;
    } else if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
      out.push_back(u'"');
      backslashes = 0;
      continue;
    } else {
      backslashes = 0;
    }
    out.push_back(c);
  }
  out.append(backslashes, u'\\');
  out.push_back(u'"');
  return out;
}

std::u16string RealCommandLine() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::u16string out;
  size_t i = 0;
  while (i < all.size()) {
    size_t j = all.find('\0', i);
    // The kernel separates arguments with NUL. Text after the last NUL, if there is any, is taken
    // as a final argument.
    if (j == std::string::npos) j = all.size();
    // Testing out for emptiness is enough to detect the first argument, since QuoteArg turns even
    // an empty one into two quotes.
    if (!out.empty()) out.push_back(u' ');
    out += QuoteArg(qv::Utf8ToUtf16(all.substr(i, j - i)));
    i = j + 1;
  }
  return out;
}

// Guards both the override and the cached real command line.
std::mutex g_cmdMu;
std::unique_ptr<std::u16string> g_cmdOverride;
std::u16string *g_cmdReal = nullptr;
std::atomic<qv::DebugSink> g_sink{nullptr};

}  // namespace

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buf, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string v;
  if (!GetEnvUtf16(name, v)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyOut(v, buf, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // An '=' cannot be part of a name, because the table stores name=value and a reader would split
  // at the wrong place.
  if (!name || !*name || std::u16string(name).find(u'=') != std::u16string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string n = qv::Utf16ToUtf8(name);
  // Cleared so that a failure which leaves errno untouched can be told from one that sets it; the
  // former is reported as ENOMEM.
  errno = 0;
  std::lock_guard lock(g_envChangeMu);
  // A null value removes the variable, whereas an empty string sets it to empty.
  const bool done = value ? qputenv(n.c_str(), QByteArray::fromStdString(qv::Utf16ToUtf8(value)))
                          : qunsetenv(n.c_str());
  if (!done) {
    if (errno == 0) errno = ENOMEM;
    qv::SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string in(src), out;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] == u'%') {
      size_t j = in.find(u'%', i + 1);
      // Needs at least one character between the signs, so "%%" is copied as it stands. With NO
      // unset and HOME=/h, "%NO%HOME%" first yields "%NO", then the second '%' opens HOME, giving
      // "%NO/h".
      if (j != std::u16string::npos && j > i + 1) {
        std::u16string v;
        if (GetEnvUtf16(in.substr(i + 1, j - i - 1), v)) {
          out += v;
          i = j + 1;
          continue;
        }
        // An unknown name stays, and its closing '%' may open the next name.
        out += in.substr(i, j - i);
        i = j;
        continue;
      }
    }
    out.push_back(in[i++]);
  }
  // The size needed, NUL included, is returned whether or not the text was copied. A caller
  // detects a short buffer by comparing it with the size passed; dst is then left untouched.
  DWORD need = static_cast<DWORD>(out.size() + 1);
  if (dst && size >= need) {
    std::copy(out.begin(), out.end(), dst);
    dst[out.size()] = 0;
  }
  return need;
}

const WCHAR *_wgetenv(const WCHAR *name) {
  if (!name) return nullptr;
  std::u16string v;
  if (!GetEnvUtf16(name, v)) return nullptr;
  // Values are kept per name; an unchanged value keeps its pointer.
  static std::mutex mu;
  static auto *cache = new std::map<std::u16string, std::vector<std::unique_ptr<std::u16string>>>;
  std::lock_guard lk(mu);
  // Older values stay in the list so that pointers returned earlier remain valid. Just the newest
  // is compared, so a value that changes from A to B and back to A takes three entries if read
  // each time.
  auto &list = (*cache)[name];
  if (list.empty() || *list.back() != v) list.push_back(std::make_unique<std::u16string>(v));
  return list.back()->c_str();
}

// The pointer stays valid after the lock is released: the real line is built once and never freed,
// and SetCommandLine retires overrides instead of deleting them.
LPWSTR GetCommandLineW() {
  std::lock_guard lk(g_cmdMu);
  if (g_cmdOverride) return g_cmdOverride->data();
  if (!g_cmdReal) g_cmdReal = new std::u16string(RealCommandLine());
  return g_cmdReal->data();
}

// Splits the line into arguments, then packs the pointers and their text into one LocalAlloc
// block, so the caller releases everything with a single LocalFree.
LPWSTR *CommandLineToArgvW(LPCWSTR cmdLine, int *argc) {
  if (!argc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  std::u16string line = cmdLine ? cmdLine : u"";
  if (line.empty()) {
    // An empty line gives the program's path.
    char buf[4096];
    // readlink adds no NUL, so the returned count sets the length. On failure the count is -1 and
    // the single argument is an empty string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    args.push_back(qv::Utf8ToUtf16(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0)));
  } else {
    size_t i = 0, n = line.size();
    // The program name: up to the next blank, or between quotes, with no escapes.
    std::u16string first;
    if (line[0] == u'"') {
      ++i;
      while (i < n && line[i] != u'"') first.push_back(line[i++]);
      if (i < n) ++i;
    } else {
      while (i < n && line[i] != u' ' && line[i] != u'\t') first.push_back(line[i++]);
    }
    // Pushed even when empty: a line starting with a blank gives an empty first argument. Text
    // directly after a closing quote starts the next argument, so "a"b gives a and b.
    args.push_back(first);
    for (;;) {
      while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
      // Trailing blanks end here and add no argument, while a pair of quotes does produce an empty
      // one.
      if (i >= n) break;
      std::u16string a;
      bool quoted = false;
      while (i < n) {
        char16_t c = line[i];
        // Blanks end the argument outside quotes alone. An unclosed quote therefore runs to the
        // end of the line.
        if (!quoted && (c == u' ' || c == u'\t')) break;
        if (c == u'\\') {
          size_t k = i;
          while (k < n && line[k] == u'\\') ++k;
          size_t count = k - i;
          // Backslashes are special just before a quote, where each pair gives one. Three and a
          // quote give one backslash and a literal quote; two and a quote give one backslash and a
          // quote that opens or closes. In C:\dir they are copied unchanged.
          if (k < n && line[k] == u'"') {
            a.append(count / 2, u'\\');
            if (count % 2) {
              a.push_back(u'"');
              i = k + 1;
            } else {
              i = k;  // the quote is handled next
            }
          } else {
            a.append(count, u'\\');
            i = k;
          }
          continue;
        }
        if (c == u'"') {
          // "" inside quotes is a literal quote.
          if (quoted && i + 1 < n && line[i + 1] == u'"') {
            a.push_back(u'"');
            i += 2;
            continue;
          }
          quoted = !quoted;
          ++i;
          continue;
        }
        a.push_back(c);
        ++i;
      }
      args.push_back(a);
    }
  }
  size_t chars = 0;
  for (auto &a : args) chars += a.size() + 1;
  // The extra pointer is the null that ends the array. With 8-byte pointers, the arguments a and b
  // take 3 * 8 + 4 * 2 = 32 bytes, and the text starts at offset 24. Pointers come first so that
  // they are aligned.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR) + chars * sizeof(WCHAR);
  auto *block = static_cast<BYTE *>(LocalAlloc(LPTR, bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto **ptrs = reinterpret_cast<LPWSTR *>(block);
  auto *text = reinterpret_cast<WCHAR *>(block + (args.size() + 1) * sizeof(LPWSTR));
  for (size_t k = 0; k < args.size(); ++k) {
    ptrs[k] = text;
    std::copy(args[k].begin(), args[k].end(), text);
    text[args[k].size()] = 0;
    text += args[k].size() + 1;
  }
  ptrs[args.size()] = nullptr;
  *argc = static_cast<int>(args.size());
  return ptrs;
}

namespace {
// On input *size is the buffer's capacity. On success it becomes the length without the NUL; if
// the buffer is missing or too small it becomes the size needed with the NUL. "HOST" with a
// capacity of 4 fails and reports 5.
BOOL NameOut(const std::string &name, LPWSTR buf, LPDWORD size, DWORD tooSmallError) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string w = qv::Utf8ToUtf16(name);
  if (!buf || *size <= w.size()) {
    *size = static_cast<DWORD>(w.size() + 1);
    SetLastError(tooSmallError);
    return FALSE;
  }
  std::copy(w.begin(), w.end(), buf);
  buf[w.size()] = 0;
  *size = static_cast<DWORD>(w.size());
  return TRUE;
}
}  // namespace

BOOL GetUserNameW(LPWSTR buf, LPDWORD size) {
  std::string name;
  // The account database is preferred over USER, which any parent process can set. If neither has
  // a name, the call succeeds with an empty one.
  if (passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
    name = pw->pw_name;
  else if (const std::optional<std::string> u = qv::EnvValue("USER"))
    name = *u;
  BOOL ok = NameOut(name, buf, size, ERROR_INSUFFICIENT_BUFFER);
  // The user name counts its NUL on success, as Windows does.
  if (ok) ++*size;
  return ok;
}

BOOL GetComputerNameW(LPWSTR buf, LPDWORD size) {
  char host[256] = {};
  // The last byte of the zeroed array is never offered, so the name is terminated even if it was
  // cut short.
  gethostname(host, sizeof host - 1);
  std::string h = host;
  auto dot = h.find('.');
  // Keeps the first label of a full host name, so node1.example.org becomes NODE1 after the loop
  // below.
  if (dot != std::string::npos) h.resize(dot);
  for (auto &c : h) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (h.size() > MAX_COMPUTERNAME_LENGTH) h.resize(MAX_COMPUTERNAME_LENGTH);
  return NameOut(h, buf, size, ERROR_BUFFER_OVERFLOW);
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  if (auto sink = g_sink.load()) {
    sink(text);
    return;
  }
  // The variable's presence is what counts; an empty value also turns the output on.
  if (!qv::EnvValue("QUORVANE_DEBUG_OUTPUT")) return;
  std::string s = qv::Utf16ToUtf8(text);
  fputs(s.c_str(), stderr);
  fflush(stderr);
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // Narrow text is in the ANSI code page.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return;
  // n includes the terminating NUL because the source length was -1. The string thus holds that
  // NUL as well, and passing c_str() stops the text at it.
  std::u16string w(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, w.data(), n);
  OutputDebugStringW(w.c_str());
}

BOOL IsDebuggerPresent() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    // The field is the tracing process's id, or 0 when there is none. The ten characters skipped
    // are the label, and atoi passes over the blank that follows.
    if (line.compare(0, 10, "TracerPid:") == 0) return atoi(line.c_str() + 10) != 0;
  }
  return FALSE;
}

namespace qv {
std::optional<std::string> EnvValue(const char *name) {
  if (!name || !*name) return std::nullopt;
  // One read under the lock: a null array for a variable not set, an empty one for a
  // variable set empty.
  const QByteArray v = qgetenv(name);
  if (v.isNull()) return std::nullopt;
  return std::string(v.constData(), static_cast<size_t>(v.size()));
}

EnvironmentCopy::EnvironmentCopy() {
  {
    std::lock_guard lock(g_envChangeMu);
    for (char **e = environ; e && *e; ++e) m_vars.emplace_back(*e);
  }
  m_block.reserve(m_vars.size() + 1);
  // Pointers are taken in a second pass, once m_vars has stopped growing: a reallocation moves the
  // strings, and short ones hold their text inside the object. m_vars must not change afterwards,
  // as m_block points into it.
  for (std::string &v : m_vars) m_block.push_back(v.data());
  m_block.push_back(nullptr);
}

// The '=' must stand right after the name, so PATH matches "PATH=/bin" and gives "/bin" but does
// not match "PATHX=1". A variable set empty gives an empty string, not nullopt.
std::optional<std::string> EnvironmentCopy::Value(std::string_view name) const {
  for (const std::string &v : m_vars)
    if (v.size() > name.size() && v[name.size()] == '=' && v.compare(0, name.size(), name) == 0)
      return v.substr(name.size() + 1);
  return std::nullopt;
}

// Returns 0 or an error number, as posix_spawn does, instead of setting errno. A file name
// containing a slash is used as given, without the search.
int SpawnProgram(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                 char *const argv[]) {
  if (!file || !*file) return ENOENT;
  const EnvironmentCopy env;
  if (std::strchr(file, '/')) return posix_spawn(pid, file, actions, nullptr, argv, env.Block());
  // The PATH search of posix_spawnp, over the copy (its default when PATH is not set).
  const std::string path = env.Value("PATH").value_or("/bin:/usr/bin");
  int result = ENOENT;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(path.find(':', at), path.size());
    std::string dir = path.substr(at, end - at);
    // An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b.
    if (dir.empty()) dir = ".";
    const std::string full = dir + '/' + file;
    if (access(full.c_str(), X_OK) == 0) {
      result = posix_spawn(pid, full.c_str(), actions, nullptr, argv, env.Block());
      // Errors that concern this candidate alone let the search go on; others, such as a lack of
      // memory, would recur and end it. If no entry works, the last of these errors is returned,
      // or ENOENT if none was tried.
      if (result == 0 || (result != ENOENT && result != EACCES && result != ENOEXEC)) return result;
    }
    if (end >= path.size()) return result;
    at = end + 1;
  }
}

void SetCommandLine(const char16_t *cmdLine) {
  std::lock_guard lk(g_cmdMu);
  // Earlier overrides stay allocated: callers may hold their pointers.
  static std::vector<std::unique_ptr<std::u16string>> *old =
      new std::vector<std::unique_ptr<std::u16string>>;
  // The move leaves g_cmdOverride empty, so a null cmdLine makes GetCommandLineW return the real
  // line again.
  if (g_cmdOverride) old->push_back(std::move(g_cmdOverride));
  if (cmdLine) g_cmdOverride = std::make_unique<std::u16string>(cmdLine);
}
DebugSink SetDebugSink(DebugSink sink) { return g_sink.exchange(sink); }
}  // namespace qv
