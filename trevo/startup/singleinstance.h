// One interactive instance per account, and the hand-off of a later instance's files.
//
// The first instance holds the single-instance lock (a lock file in the account's 0700 runtime
// folder, platform/kernel/single_instance.h) for its whole life and publishes its product
// version in a named block "<name>_SharedMem" (UTF-16 with its NUL; a later instance never
// changes it). A later instance finds the lock held and hands each file of its command line
// over, one message per file; the first instance answers per file whether its main frame took
// it. Paths travel absolute and canonical, name an existing regular file and are at most 255
// units long (what a global atom carries); anything else is dropped and logged on both sides.
//
// Threads: the first instance's receiver runs on the lock's listener thread and hands each
// file to the main frame's thread (WM_USER+1 with a global atom), waiting for its answer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/sharedmem.h"
#include "platform/base/wintypes.h"
#include "utility/text/zelstring.h"

namespace qv {
class SingleInstance;
}
class TrevoApp;

// The name of the single-instance lock and the window class the hand-off looks for.
inline constexpr const char16_t *kSingleInstanceName = u"MorvelanthicsTrevoAppMutex";
inline constexpr const char16_t *kMainWindowClass = u"ZELTrevoMainWin";
// The longest path an atom carries.
inline constexpr size_t kMaxHandOffPath = 255;

// The absolute, canonical form of an existing regular file's path (a relative path is taken
// from the current folder); nothing when the file is missing or not regular, or the canonical
// form is longer than kMaxHandOffPath. *reason (when given) says why.
std::optional<std::u16string> CanonicalHandOffPath(const std::u16string &path,
                                                   std::string *reason = nullptr);
// A received path is accepted only when it already is its own canonical form (see above).
bool AcceptHandedOverPath(const std::u16string &path, std::string *reason = nullptr);

namespace ZEL {

class MutexHolder {
 public:
  // Takes the lock named name, or finds it held; the version block gets version when this is
  // the first instance, the empty text otherwise. Raises XZEL when the account's runtime
  // folder cannot hold the lock.
  MutexHolder(const String &name, const String &version);
  virtual ~MutexHolder();
  MutexHolder(const MutexHolder &) = delete;
  MutexHolder &operator=(const MutexHolder &) = delete;

  // True when another live instance holds the lock.
  bool AlreadyExists() const { return m_alreadyExists; }
  // The first instance's version as the block holds it.
  String SharedVersion() const;
  qv::SingleInstance &Lock() { return *m_lock; }

  // As the first instance: each received message's files go to receiver on the listener
  // thread; it answers per file whether it was taken. False when listening failed.
  using Receiver = std::function<bool(const std::u16string &file)>;
  bool Listen(Receiver receiver);
  // As a later instance: hands one file over; true when the first instance took it. An empty
  // text only brings the first instance's main window forward.
  bool HandOff(const std::u16string &file) const;

 private:
  std::unique_ptr<qv::SingleInstance> m_lock;
  bool m_alreadyExists = false;
  std::unique_ptr<NamedSharedMem> m_versionBlock;
};

}  // namespace ZEL

// Walks a command line's files after the program path.
class FilesOnCommandLine {
 public:
  virtual ~FilesOnCommandLine() = default;
  // The per-file operation; true when the file was taken.
  virtual bool HandleFile(const ZEL::String &path) = 0;
  // A token that names no file to hand on (missing, not regular, over-long) or a file that
  // was not taken; logged by the subclass.
  virtual void Dropped(const std::u16string &token, const std::string &reason) = 0;

  // Each file of the parsed command line goes, as its canonical path, to HandleFile. A file
  // is taken literally (no wildcards). Answers the number of files HandleFile took.
  unsigned ProcessFiles(const std::vector<std::u16string> &files);
  // The same over one line (CommandLine::FromLine): the program path and the switches are
  // skipped; a token that filled the token buffer was cut and is dropped.
  unsigned ProcessCommandLine(const WCHAR *commandLine);
  // The number of tokens dropped by the last walk, files not taken included.
  unsigned DroppedCount() const { return m_dropped; }

 private:
  unsigned m_dropped = 0;
};

// A later instance's walk: each file to the first instance; those not taken are named on
// standard error.
class SendFilesOnCommandLine final : public FilesOnCommandLine {
 public:
  explicit SendFilesOnCommandLine(const ZEL::MutexHolder &holder) : m_holder(holder) {}
  bool HandleFile(const ZEL::String &path) override;
  void Dropped(const std::u16string &token, const std::string &reason) override;

 private:
  const ZEL::MutexHolder &m_holder;
};

// The first instance's own walk at start-up: each file through TrevoApp::OpenFileByPath.
class LoadFilesOnCommandLine final : public FilesOnCommandLine {
 public:
  explicit LoadFilesOnCommandLine(TrevoApp &app) : m_app(app) {}
  bool HandleFile(const ZEL::String &path) override;
  void Dropped(const std::u16string &token, const std::string &reason) override;

 private:
  TrevoApp &m_app;
};

// The first instance's answer to one received file, on the listener thread: checked, then
// the main frame (of windowClass) restored and its last active popup brought
// forward, the path put in a global atom and sent with WM_USER+1; taken when the frame
// answered 1. Refusals are written to the start-up log.
bool DeliverHandedOverFile(const std::u16string &file,
                           const char16_t *windowClass = kMainWindowClass);

// Step 9 of the start-up for a later instance: hands the command line's files to the first
// instance and answers the exit code: 0 when every file was taken, 1 otherwise (each file not
// taken named on standard error).
int HandCommandLineToFirstInstance(const ZEL::MutexHolder &holder, const WCHAR *commandLine);
// The same for the files of the command line parsed at start.
int HandFilesToFirstInstance(const ZEL::MutexHolder &holder,
                             const std::vector<std::u16string> &files);
