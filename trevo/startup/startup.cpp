/*
 * Sets up what the program needs before its real work: a private data folder, numbered boot logs,
 * OLE, a memory reserve and the state used when it crashes. Constructing InitOleAndBootLog rotates
 * the log files, starts OLE, opens and registers the log, and then routes fault lines, debug
 * output and the disk-full question through it; the destructor takes this down again. Normal log
 * lines go through BootLogMilestone. Fault code instead reads atomics and writes to descriptors
 * opened beforehand, so it needs no lock to find them.
 */
#include "trevo/startup/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/classobject.h"
#include "framework/owlapp.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/folders.h"
#include "platform/owl/app/except.h"
#include "platform/win/geometry.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "storage/discardheap.h"
#include "storage/persistheap.h"
#include "storage/zelstg.h"
#include "utility/system/crash.h"
#include "utility/text/resstring.h"
#include "utility/locale/zeltime.h"

ZEL::String g_machineDataFolder;
int g_argc = 0;
char16_t **g_argv = nullptr;
CommandLine g_commandLine;
void *g_memoryReserve = nullptr;

// These two values hold when a folder has no index yet; Read then writes them out as the first
// index.
int BootLogIndex::LatestBootLogId = 1;
int BootLogIndex::NumberOfBootLogs = 100;

namespace {

constexpr const char *kDataSubfolder = "Morvelanthics/Quorvane9Reader";

// The folder exists (made 0700 when missing), is a real folder of this account and is
// closed to group and others.
bool UsableFolder(const std::string &path) {
  if (path.empty()) return false;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
  // test below even if it points to a good folder.
  if (::lstat(path.c_str(), &st) != 0) {
    qv::MakeFolders(path, true);
    // Looking again tests what is really there, whatever the attempt to make it reported.
    if (::lstat(path.c_str(), &st) != 0) return false;
  }
  // The mask covers the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and
  // fails. A folder that is too open is passed over, not tightened.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string Utf8(const ZEL::String &s) { return s.ToUtf8(); }

void DeleteLog(const ZEL::String &folder, int n, bool latest) {
  ::unlink(Utf8(BootLogFileName(folder, n, latest)).c_str());
}

}  // namespace

namespace {

// The first usable of the folders, each + kDataSubfolder + "/".
ZEL::String FirstUsable(std::initializer_list<std::string> bases) {
  for (const std::string &base : bases) {
    // An empty base would otherwise turn into a path directly under the root.
    if (base.empty()) continue;
    std::string path = base + "/" + kDataSubfolder;
    if (UsableFolder(path)) return ZEL::String::FromUtf8(path + "/");
  }
  // An empty result means that no folder can be used; PrepareBootLogFile then gives an empty path
  // and touches no files.
  return ZEL::String();
}

}  // namespace

ZEL::String GetMachineDataFolder() {
  if (qv::MachineFolderSet())
    return FirstUsable({qv::MachineDataFolder(), qv::UserStateFolder(), qv::UserDataFolder()});
  return FirstUsable({qv::UserStateFolder(), qv::UserDataFolder()});
}

ZEL::String GetCacheFolder() {
  // With a machine folder set, cached files share the data folder instead of going to the user's
  // cache.
  if (qv::MachineFolderSet()) return GetMachineDataFolder();
  return FirstUsable({qv::UserCacheFolder(), qv::UserStateFolder()});
}

// Number 7 gives "ZELTrevoBootLog7-Latest.txt" for the current run and "ZELTrevoBootLog7.txt" once
// it is over. The folder must end in "/", as the results of FirstUsable do.
ZEL::String BootLogFileName(const ZEL::String &folder, int n, bool latest) {
  std::string name =
      Utf8(folder) + "ZELTrevoBootLog" + std::to_string(n) + (latest ? "-Latest" : "") + ".txt";
  return ZEL::String::FromUtf8(name);
}

// The word decides which value is set, so the two entries may come in either order. A count out of
// range is clamped (5000 becomes 1000), while an id out of range starts over at 1. Unreadable
// input leaves both values as they were.
void BootLogIndex::ReadEntry(std::istream &in) {
  if (!in) return;
  std::string word;
  long long value = 0;
  if (!(in >> word >> value)) return;
  if (word == "NumberOfBootLogs")
    NumberOfBootLogs = value < 1 ? 1 : value > 1000 ? 1000 : int(value);
  else if (word == "LatestBootLogId")
    LatestBootLogId = (value >= 1 && value <= 1000) ? int(value) : 1;
}

void BootLogIndex::Read(const ZEL::String &folder) {
  std::ifstream in(Utf8(folder) + kBootLogIndexName);
  if (!in.is_open()) {
    Write(folder);
    return;
  }
  ReadEntry(in);
  ReadEntry(in);
}

void BootLogIndex::Write(const ZEL::String &folder) {
  std::string path = Utf8(folder) + kBootLogIndexName;
  // O_NOFOLLOW makes the open fail if the index name is a symbolic link, so truncation cannot hit
  // the file it points to. On failure the index is not saved, but the values in memory still serve
  // this run.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  std::string text = "LatestBootLogId\t\t" + std::to_string(LatestBootLogId) +
                     "\nNumberOfBootLogs\t" + std::to_string(NumberOfBootLogs) + "\n";
  VEKBootLog::WriteRaw(fd, text.data(), text.size());
  ::close(fd);
}

// With latest 5 and 3 logs to keep, "5-Latest" becomes plain 5, log 3 is deleted and the new run
// gets "6-Latest", leaving 4, 5 and 6.
ZEL::String PrepareBootLogFile(const ZEL::String &folder) {
  if (folder.IsEmpty()) return ZEL::String();
  BootLogIndex::Read(folder);
  const int latest = BootLogIndex::LatestBootLogId;
  DeleteLog(folder, latest, false);
  bool renamed = ::rename(Utf8(BootLogFileName(folder, latest, true)).c_str(),
                          Utf8(BootLogFileName(folder, latest, false)).c_str()) == 0;
  const int n = BootLogIndex::NumberOfBootLogs < 1 ? 1 : BootLogIndex::NumberOfBootLogs;
  // Ids wrap at ten times the number kept, but at no more than 1000, the largest id ReadEntry
  // accepts.
  const int cap = 10 * n < 1000 ? 10 * n : 1000;
  int oldest = latest - n + 1;
  // Just after a wrap the oldest log lies at the top of the range: latest 1 with 3 kept gives -1,
  // and a cap of 30 turns that into 29.
  if (oldest < 1) oldest += cap;
  DeleteLog(folder, oldest, false);
  // The id moves on only if there was a latest log to rename. On a first run it stays the same, so
  // no number is skipped.
  if (renamed) {
    int next = latest + 1;
    BootLogIndex::LatestBootLogId = next > cap ? 1 : next;
  }
  ZEL::String path = BootLogFileName(folder, BootLogIndex::LatestBootLogId, true);
  BootLogIndex::NumberOfBootLogs = n;
  BootLogIndex::Write(folder);
  PrepareMemLeakVariable(folder);
  return path;
}

void PrepareMemLeakVariable(const ZEL::String &folder) {
  if (folder.IsEmpty()) return;
  // Through the call that holds Qt's environment lock, which Qt's own threads take for their
  // reads. The libraries' threads (the font configuration's, the display's) read without it:
  // the program sets the variable before its first thread starts, so that this finds it set.
  const std::u16string leakName(kMemLeakVariable, kMemLeakVariable + std::strlen(kMemLeakVariable));
  // With no buffer the call returns 0 when the variable does not exist, so a value set from
  // outside is kept.
  if (!GetEnvironmentVariableW(leakName.c_str(), nullptr, 0))
    SetEnvironmentVariableW(leakName.c_str(), folder.c_str());
}

ZEL::String PrepareBootLogFile() { return PrepareBootLogFile(GetMachineDataFolder()); }

namespace {

int StartupTraceFd() {
  // The variable is read and the file opened once, at the first call; later changes to the
  // environment have no effect. -1 means that tracing is off.
  static const int fd = [] {
    const std::string path = qv::EnvValue("QV_STARTUP_TRACE").value_or("");
    if (path.empty()) return -1;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  }();
  return fd;
}

}  // namespace

void StartupTrace(const char *text) {
  const int fd = StartupTraceFd();
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Written in nanoseconds: 12 s and 5 ns give 12000000005. The cast widens the seconds before
  // they are multiplied.
  std::string line = std::to_string(LONGLONG(now.tv_sec) * 1000000000LL + now.tv_nsec) + " ";
  // Line breaks become blanks, so that each call stays one line of the trace. A null text leaves
  // just the time.
  for (const char *p = text; p && *p; ++p) line += (*p == '\r' || *p == '\n') ? ' ' : *p;
  line += '\n';
  VEKBootLog::WriteRaw(fd, line.data(), line.size());
}

namespace {

// The standard id is tried first. Failing that, the window's direct children are searched for a
// visible button whose caption is "Cancel" once the '&' marks are dropped, so "&Cancel" matches
// too.
HWND CancelButtonOf(HWND window) {
  HWND cancel = ::GetDlgItem(window, IDCANCEL);
  if (cancel && ::IsWindowVisible(cancel)) return cancel;
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    WCHAR cls[16] = {}, text[16] = {};
    ::GetClassNameW(child, cls, 16);
    if (std::u16string_view(cls) != u"Button" && std::u16string_view(cls) != u"BUTTON") continue;
    ::GetWindowTextW(child, text, 16);
    std::u16string plain;
    for (const WCHAR *p = text; *p; ++p)
      if (*p != u'&') plain.push_back(*p);
    if (plain == u"Cancel") return child;
  }
  return nullptr;
}

}  // namespace

ZEL::String CancelButtonLine(HWND window) {
  HWND cancel = window ? CancelButtonOf(window) : nullptr;
  if (!cancel) return ZEL::String();
  RECT outer{}, button{};
  ::GetWindowRect(window, &outer);
  ::GetWindowRect(cancel, &button);
  WCHAR caption[256] = {};
  ::GetWindowTextW(window, caption, 256);
  char place[64];
  // The position counts from the window's outer corner, not its client area. A window at 100,100
  // with a button from 300,250 to 375,273 gives "200,150 75x23".
  std::snprintf(place, sizeof place, "\" Cancel %ld,%ld %ldx%ld", long(button.left - outer.left),
                long(button.top - outer.top), long(button.right - button.left),
                long(button.bottom - button.top));
  ZEL::String line(u"Window \"");
  line += ZEL::String(caption);
  line += ZEL::String::FromUtf8(place);
  return line;
}

void BootLogMilestone(const char *text) { BootLogMilestone(ZEL::String::FromUtf8(text)); }

void BootLogMilestone(const ZEL::String &text) {
  // The test comes before the call so that the text is not converted when tracing is off.
  if (StartupTraceFd() >= 0) StartupTrace(text.ToUtf8().c_str());
  char stamp[32];
  // Milliseconds are shown as seconds: 1234 becomes "1.234: ".
  std::snprintf(stamp, sizeof stamp, "%.3f: ", VEK::BootLogElapsedMs() / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(stamp);
  line += text;
  VEK::BootLogLine(line);
}

// ---- The start-up-log holder

namespace {

// The descriptor of the run's log, for fault lines written in a signal handler.
std::atomic<int> g_faultLogFd{-1};

void FaultLineWriter(const char *text) {
  // Read once, so that the test and both writes use the same descriptor even if the destructor
  // resets it meanwhile.
  int fd = g_faultLogFd.load();
  if (fd < 0) return;
  size_t n = 0;
  while (text[n]) ++n;
  VEKBootLog::WriteRaw(fd, text, n);
  VEKBootLog::WriteRaw(fd, "\n", 1);
}

DWORD FaultLineClock() { return VEK::BootLogElapsedMs(); }

// The layers' boot-log tracing in the debug output ("ZELBOOTLOG: " lines) goes to the run's
// log, as US-ASCII; the rest of the debug output is dropped as before.
void DebugOutputToLog(const char16_t *text) {
  const int fd = g_faultLogFd.load();
  // rfind with position 0 compares only the beginning of the text, so the marker further inside
  // does not count.
  if (fd < 0 || !text || std::u16string_view(text).rfind(u"ZELBOOTLOG: ", 0) != 0) return;
  std::string line;
  for (; *text; ++text) line.push_back(*text < 0x80 ? char(*text) : '?');
  VEKBootLog::WriteRaw(fd, line.data(), line.size());
}

// A write to a full disk asks in a task-modal box, captioned with the application's name,
// whether to retry once room has been made.
bool AskRetryOnDiskFull(const ZEL::String &text) {
  const ZEL::String caption = ZEL::GetApplicationName();
  return MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_TASKMODAL | MB_RETRYCANCEL) ==
         IDRETRY;
}

void CheckOle(HRESULT hr) {
  // Success codes other than S_OK pass, such as the S_FALSE that OleInitialize returns when OLE
  // was already initialised on the thread. That call must be balanced as well, so
  // m_uninitialiseOle stays true for it.
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
    throw owl::TXOle(u"OLE call failed, " + qv::Utf8ToUtf16(code), hr);
  }
}

}  // namespace

InitOleAndBootLog::InitOleAndBootLog() { Start(PrepareBootLogFile()); }

InitOleAndBootLog::InitOleAndBootLog(const ZEL::String &logPath) { Start(logPath); }

void InitOleAndBootLog::Start(const ZEL::String &logPath) {
  m_uninitialiseOle = true;
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr)) m_uninitialiseOle = false;
  // Thrown outside the try block because nothing has to be undone when OLE itself did not start.
  CheckOle(hr);
  try {
    CheckOle(CoGetMalloc(MEMCTX_TASK, &m_malloc));
    // The core library registers a boot log of its own (the error stream); it is loaded
    // first so that the run's log, registered after it, is the one found.
    VEK::LoadFramework();
    m_log = new VEKBootLog(logPath);
    m_log->AddRef();
    CoRegisterClassObject(CLSID_VEKBootLog, static_cast<IVEKBootLog *>(m_log), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &m_cookie);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so what was obtained up
    // to here is given back by hand.
    if (m_malloc) m_malloc->Release();
    m_malloc = nullptr;
    if (m_uninitialiseOle) OleUninitialize();
    throw;
  }
  // From here on other code can reach the log, so this waits until the log exists and nothing
  // above can throw any more.
  g_faultLogFd.store(m_log->Descriptor());
  ZEL::SetBootLog(FaultLineWriter, FaultLineClock);
  m_previousDebugSink = qv::SetDebugSink(&DebugOutputToLog);
  m_debugSinkSet = true;
  ZEL::SetDiskFullPrompt(&AskRetryOnDiskFull);

  VEK::BootLogLine(ZEL::String());
  VEK::BootLogLine(ZEL::String::FromChar(60, u'-'));
  VEK::BootLogLine(ZEL::String());
  BootLogMilestone("Logging Initialised");
  TimeDate now;
  ZEL::GetLocalTimeAndZone(&now);
  ZEL::String when;
  ZEL::FormatDateTime(now, when, true, 3, true);
  BootLogMilestone(when);

  // Comes last, so that the log is already in place for whatever the core does as it starts.
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
}

// The connections to the log are cut before its reference is released, so that fault and debug
// lines no longer use its descriptor. OLE goes last because revoking the class object and
// releasing the allocator still need it.
InitOleAndBootLog::~InitOleAndBootLog() {
  ZEL::SetDiskFullPrompt(nullptr);
  // A cookie of 0 means that no registration was made.
  if (m_cookie) CoRevokeClassObject(m_cookie);
  m_cookie = 0;
  if (m_debugSinkSet) qv::SetDebugSink(m_previousDebugSink);
  m_debugSinkSet = false;
  g_faultLogFd.store(-1);
  ZEL::SetBootLog(nullptr, nullptr);
  if (m_log) m_log->Release();
  m_log = nullptr;
  if (m_malloc) m_malloc->Release();
  m_malloc = nullptr;
  if (m_uninitialiseOle) OleUninitialize();
}

// ---- Memory

void NewHandlerSetter::NewHandler() {
  // The reserve is freed before the milestone is logged, since logging needs memory itself. The
  // pointer is already null by then, so running out again during the logging goes straight to the
  // throw.
  if (g_memoryReserve) {
    std::free(g_memoryReserve);
    g_memoryReserve = nullptr;
    BootLogMilestone("Out of memory - NewHandlerSetter::NewHandler()");
  }
  // Returning would make operator new try again. Throwing fails this allocation and leaves the
  // freed reserve for the code that handles the error.
  throw std::bad_alloc();
}

std::new_handler InstallMemoryReserve() {
  std::new_handler previous = std::set_new_handler(&NewHandlerSetter::NewHandler);
  // An existing reserve is kept, so a repeated call does not leak it. The caller must pass the
  // returned handler to ReleaseMemoryReserve.
  if (!g_memoryReserve) g_memoryReserve = std::malloc(kMemoryReserveSize);
  return previous;
}

void ReleaseMemoryReserve(std::new_handler previous) {
  // The reserve may already have been used up by NewHandler; freeing null does nothing.
  std::free(g_memoryReserve);
  g_memoryReserve = nullptr;
  std::set_new_handler(previous);
}

void SetProcessExceptionPolicy() {}

// ---- Heaps and the fault filter

namespace {

std::mutex g_discardHeapLock;
DiscardHeap *g_discardHeap = nullptr;
std::atomic<ZELUtil::PersistentHeap *> g_faultHeap{nullptr};
std::atomic<int> g_faultHeapFd{-1};
std::atomic<bool> g_docManReady{false};
std::atomic<int> g_filterCalls{0};

}  // namespace

DiscardHeap *ProcessDiscardHeap() {
  // The lock makes sure that just one heap is created. It does not cover what callers do with the
  // returned pointer.
  std::lock_guard hold(g_discardHeapLock);
  if (!g_discardHeap) g_discardHeap = new DiscardHeap();
  return g_discardHeap;
}

void SetProcessDiscardHeap(DiscardHeap *heap) {
  std::lock_guard hold(g_discardHeapLock);
  DiscardHeap *previous = g_discardHeap;
  g_discardHeap = heap;
  // The heap passed in is owned from now on and the former one is deleted, so pointers to that one
  // must no longer be in use. After a null, the next ProcessDiscardHeap makes a new heap.
  if (previous != heap) delete previous;
}

// Opens the heap's file ahead of time, so that the fault filter only has to set its length and
// close it. The heap stays the caller's, who should pass null here before destroying it.
void SetFaultPersistentHeap(ZELUtil::PersistentHeap *heap) {
  int fd = -1;
  if (heap && !heap->FileName().IsEmpty())
    fd = ::open(heap->FileName().ToUtf8().c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  // The new descriptor is put in place before the old one is closed, so the filter cannot pick up
  // a closed one from the variable.
  int old = g_faultHeapFd.exchange(fd);
  if (old >= 0) ::close(old);
  g_faultHeap.store(heap);
}

ZELUtil::PersistentHeap *FaultPersistentHeap() { return g_faultHeap.load(); }

void SetFaultDocManagerReady(bool ready) { g_docManReady.store(ready); }

LONG TopLevelExceptionFilter(EXCEPTION_POINTERS *pointers) {
  // fetch_add returns the count before this call, so just the first fault gets past. A second one,
  // from another thread or from the dump itself, leaves at once instead of repeating the work.
  if (g_filterCalls.fetch_add(1) > 0) return EXCEPTION_EXECUTE_HANDLER;
  ZELUtil::PersistentHeap *heap = g_faultHeap.load();
  int fd = g_faultHeapFd.load();
  // The file is set to the heap's used length only once the document manager is ready and a file
  // is open; otherwise it is left alone.
  if (g_docManReady.load() && heap && fd >= 0) {
    (void)::ftruncate(fd, off_t(heap->UsedLength()));
    ::close(fd);
    g_faultHeapFd.store(-1);
  }
  // Written after the heap file is settled, so a failure while dumping does not cost that step.
  MiniDump::WriteDump(nullptr, pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Counts the calls that were turned away as well as the first.
int TopLevelFilterCalls() { return g_filterCalls.load(); }
