/*
 * Carries files from a later start of the program to the running one. The sender's walk makes each
 * path canonical and sends it through MutexHolder::HandOff; on the other side the callback set by
 * Listen passes it to a receiver such as DeliverHandedOverFile, which checks it again and asks the
 * main frame by window message. A receiver's false becomes an exception in that callback, and a
 * file HandOff reports as not taken is counted as dropped, which decides the exit code. The first
 * instance's own files take the same walk but end in TrevoApp::OpenFileByPath.
 */
#include "trevo/startup/singleinstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "config/cmdline.h"
#include "platform/base/utf16.h"
#include "platform/kernel/atom.h"
#include "platform/kernel/single_instance.h"
#include "platform/win/message.h"
#include "platform/win/shell.h"
#include "platform/win/window.h"
#include "trevo/app/trevoapp.h"
#include "trevo/startup/startup.h"
#include "utility/xzel.h"

namespace {

// The frame's answer to WM_USER+1 may take as long as opening a file does.
constexpr UINT kOpenTimeoutMs = 120000;
// Five seconds longer than kOpenTimeoutMs, which leaves time for the reply after one full wait for
// the frame.
constexpr int kReplyTimeoutMs = 125000;
constexpr UINT kOpenFileMessage = TrevoApp::OpenFileHandoffMessage;

std::u16string Widen(const std::string &s) { return qv::Utf8ToUtf16(s); }

}  // namespace

std::optional<std::u16string> CanonicalHandOffPath(const std::u16string &path,
                                                   std::string *reason) {
  auto fail = [&](const char *why) -> std::optional<std::u16string> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (path.empty()) return fail("empty path");
  // The calls below take a C string and would stop at the NUL, so they would test a shorter path
  // than the one given.
  if (path.find(u'\0') != std::u16string::npos) return fail("path holds a NUL");
  std::string narrow = qv::Utf16ToUtf8(path);
  char real[PATH_MAX];
  if (!::realpath(narrow.c_str(), real)) return fail("no such file");
  struct stat st {};
  if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a regular file");
  std::u16string canonical = qv::Utf8ToUtf16(real);
  // Measured after links are resolved, since a short link can lead to a long path.
  if (canonical.size() > kMaxHandOffPath) return fail("path longer than 255 characters");
  return canonical;
}

bool AcceptHandedOverPath(const std::u16string &path, std::string *reason) {
  if (path.empty() || path[0] != u'/') {
    if (reason) *reason = "not an absolute path";
    return false;
  }
  if (path.size() > kMaxHandOffPath) {
    if (reason) *reason = "path longer than 255 characters";
    return false;
  }
  auto canonical = CanonicalHandOffPath(path, reason);
  if (!canonical) return false;
  // "/tmp/../home/a.zeltvo" is refused because its canonical form is "/home/a.zeltvo". So is a
  // path that has become a link since it was sent.
  if (*canonical != path) {
    if (reason) *reason = "not a canonical path";
    return false;
  }
  return true;
}

namespace ZEL {

MutexHolder::MutexHolder(const String &name, const String &version)
    : m_lock(std::make_unique<qv::SingleInstance>(name.ToStdWString())) {
  // Neither first nor second means that the lock itself failed, so no instance can be told from
  // another.
  if (!m_lock->IsFirst() && !m_lock->AlreadyExists())
    throw XZEL(String(u"The single-instance lock cannot be taken in the account's runtime folder"),
               HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  m_alreadyExists = m_lock->AlreadyExists();
  const String text = m_alreadyExists ? String() : version;
  String blockName = name;
  blockName += u"_SharedMem";
  // The size counts the NUL: "1.2" takes (3 + 1) units of two bytes, 8 in all, and a later
  // instance's empty text takes 2.
  m_versionBlock = std::make_unique<NamedSharedMem>(
      blockName, size_t(text.Length() + 1) * sizeof(WCHAR), text.c_str());
}

MutexHolder::~MutexHolder() {
  // The block goes while the lock is still held; otherwise a new first instance could take the
  // lock while the old block is still open.
  m_versionBlock.reset();
  m_lock.reset();
}

String MutexHolder::SharedVersion() const {
  return m_versionBlock ? m_versionBlock->Text() : String();
}

bool MutexHolder::Listen(Receiver receiver) {
  if (!receiver) return false;
  return m_lock->Listen([receiver = std::move(receiver)](const std::vector<std::u16string> &files) {
    // An empty list is the request to come forward; the receiver gets an empty text and its answer
    // is ignored.
    if (files.empty()) {
      receiver(std::u16string());
      return;
    }
    bool taken = true;
    // The receiver is called before "&& taken", so files after a refused one are still tried.
    for (const std::u16string &file : files) taken = receiver(file) && taken;
    // A refusal tells the sender that its file was not taken.
    if (!taken) throw std::runtime_error("file not taken");
  });
}

bool MutexHolder::HandOff(const std::u16string &file) const {
  std::vector<std::u16string> files;
  if (!file.empty()) files.push_back(file);
  return m_lock->HandOff(files, kReplyTimeoutMs);
}

}  // namespace ZEL

// ---- Command-line walks

unsigned FilesOnCommandLine::ProcessFiles(const std::vector<std::u16string> &files) {
  m_dropped = 0;
  unsigned taken = 0;
  for (const std::u16string &text : files) {
    if (text.empty()) continue;
    std::string reason;
    auto path = CanonicalHandOffPath(text, &reason);
    if (!path) {
      ++m_dropped;
      Dropped(text, reason);
      continue;
    }
    if (HandleFile(ZEL::String::FromStdWString(*path))) {
      ++taken;
    } else {
      ++m_dropped;
      Dropped(*path, "not taken");
    }
  }
  return taken;
}

unsigned FilesOnCommandLine::ProcessCommandLine(const WCHAR *commandLine) {
  std::vector<std::u16string> cut;
  const CommandLine line = CommandLine::FromLine(commandLine, &cut);
  const unsigned taken = ProcessFiles(line.files);
  // Cut tokens are counted after ProcessFiles, because that call sets the count back to zero.
  for (const std::u16string &text : cut) {
    ++m_dropped;
    Dropped(text, "name longer than the token buffer");
  }
  return taken;
}

bool SendFilesOnCommandLine::HandleFile(const ZEL::String &path) {
  return m_holder.HandOff(path.ToStdWString());
}

void SendFilesOnCommandLine::Dropped(const std::u16string &token, const std::string &reason) {
  std::fprintf(stderr, "quorvane: not opened by the running instance: %s (%s)\n",
               qv::Utf16ToUtf8(token).c_str(), reason.c_str());
}

bool LoadFilesOnCommandLine::HandleFile(const ZEL::String &path) {
  return m_app.OpenFileByPath(path);
}

void LoadFilesOnCommandLine::Dropped(const std::u16string &token, const std::string &reason) {
  BootLogMilestone(
      ZEL::String::FromStdWString(u"Not opening >" + token + u"< (" + Widen(reason) + u")"));
}

bool DeliverHandedOverFile(const std::u16string &file, const char16_t *windowClass) {
  std::string reason;
  // An empty text carries no path to check and only brings the window forward.
  if (!file.empty() && !AcceptHandedOverPath(file, &reason)) {
    // A refused path can have any length, so the log gets at most its first 300 units.
    BootLogMilestone(ZEL::String::FromStdWString(u"Hand-off: dropped >" + file.substr(0, 300) +
                                                 u"< (" + Widen(reason) + u")"));
    return false;
  }
  HWND frame = FindWindowW(windowClass, nullptr);
  if (!frame) {
    if (!file.empty())
      BootLogMilestone(
          ZEL::String::FromStdWString(u"Hand-off: no main window for >" + file + u"<"));
    return false;
  }
  // On the frame's thread: restored and its last active popup brought forward.
  qv::win::HandOffFiles(frame, kOpenFileMessage, {}, kOpenTimeoutMs);
  if (file.empty()) return true;
  ATOM atom = GlobalAddAtomW(file.c_str());
  if (!atom) return false;
  WCHAR back[kMaxHandOffPath + 2] = {};
  UINT n = GlobalGetAtomNameW(atom, back, int(kMaxHandOffPath + 2));
  DWORD_PTR answer = 0;
  // The atom is read back before it is sent because Win32 atom names ignore case: with
  // "/d/A.zeltvo" in the table, adding "/d/a.zeltvo" can give the older spelling, which names a
  // different file here.
  const bool sent = std::u16string_view(back, n) == file &&
                    SendMessageTimeoutW(frame, kOpenFileMessage, WPARAM(atom), 0, SMTO_NORMAL,
                                        kOpenTimeoutMs, &answer);
  // The send has returned by now, so the frame must read the name while it handles the message and
  // not later.
  GlobalDeleteAtom(atom);
  // The answer starts at 0, so a send that timed out also counts as not taken.
  if (!sent || answer != 1)
    BootLogMilestone(
        ZEL::String::FromStdWString(u"Hand-off: the main window did not take >" + file + u"<"));
  return sent && answer == 1;
}

int HandCommandLineToFirstInstance(const ZEL::MutexHolder &holder, const WCHAR *commandLine) {
  SendFilesOnCommandLine sender(holder);
  const unsigned taken = sender.ProcessCommandLine(commandLine);
  // With no file to hand over the first instance's window is still brought forward.
  if (taken == 0 && sender.DroppedCount() == 0) holder.HandOff(std::u16string());
  // The count holds both tokens that named no usable file and files the first instance refused.
  // Whether the bare request to come forward succeeded does not change the exit code.
  return sender.DroppedCount() == 0 ? 0 : 1;
}

int HandFilesToFirstInstance(const ZEL::MutexHolder &holder,
                             const std::vector<std::u16string> &files) {
  SendFilesOnCommandLine sender(holder);
  const unsigned taken = sender.ProcessFiles(files);
  // With no file to hand over the first instance's window is still brought forward.
  if (taken == 0 && sender.DroppedCount() == 0) holder.HandOff(std::u16string());
  return sender.DroppedCount() == 0 ? 0 : 1;
}
