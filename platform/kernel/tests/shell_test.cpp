/*
 * Covers calls whose effects leave the process or end it: opening documents and help, faults,
 * event reports, crash dumps and package installs, along with floating point control and process
 * memory. Where a real effect would reach the desktop or the system, a replacement handler, sink
 * or installer takes the call and records it. These are shared by the whole process, so each test
 * puts the former or default one back at its end. Faults are raised in child processes, and the
 * parent judges them by exit code.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/base/sanitizers.h"
#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_env.h"

namespace {
// Global because the handler that fills it is a lambda without captures.
std::vector<std::string> g_opened;
// The handle returned by ShellExecuteW is really a number: above 32 means success, anything else
// is an error code.
intptr_t Code(HINSTANCE h) { return reinterpret_cast<intptr_t>(h); }
}  // namespace

TEST(Shell, OpensOnlyWebAddressesAndExistingPaths) {
  qv::SetShellOpenHandler([](const std::string &t) {
    g_opened.push_back(t);
    return true;
  });
  qv::testing::ScopedTempDir dir;
  // Written first because a path is passed on only if it exists.
  std::ofstream(dir.File("manual.pdf")) << "%PDF";
  EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, u"https://example.org/a?b=c", nullptr, nullptr,
                               SW_SHOWNORMAL)),
            32);
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", dir.WFile("manual.pdf").c_str(), nullptr, nullptr,
                               SW_SHOW)),
            32);
  EXPECT_GT(
      Code(ShellExecuteW(nullptr, u"explore", dir.wpath().c_str(), nullptr, nullptr, SW_SHOW)), 32);
  ASSERT_EQ(g_opened.size(), 3u);
  EXPECT_EQ(g_opened[1], dir.File("manual.pdf"));

  // Each row is a request that must be refused, with its code. A missing absolute path gives
  // SE_ERR_PNF, a relative name or malformed address SE_ERR_FNF, and an unsupported verb
  // SE_ERR_NOASSOC even when the address alone would be fine.
  struct Bad {
    const char16_t *verb, *file;
    intptr_t code;
  } bad[] = {
      {u"open", u"/nonexistent/dir/file.pdf", SE_ERR_PNF},
      {nullptr, u"relative.pdf", SE_ERR_FNF},
      {nullptr, u"-x", SE_ERR_FNF},           // never an option to the opener
      {nullptr, u"https://a b", SE_ERR_FNF},  // a blank in an address
      {nullptr, u"file:///etc/passwd; rm -rf /", SE_ERR_FNF},
      {u"print", u"https://example.org", SE_ERR_NOASSOC},
  };
  for (const auto &b : bad)
    EXPECT_EQ(Code(ShellExecuteW(nullptr, b.verb, b.file, nullptr, nullptr, SW_SHOW)), b.code)
        << qv::Utf16ToUtf8(b.file);
  // The file exists, but explore wants a folder.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"explore", dir.WFile("manual.pdf").c_str(), nullptr,
                               nullptr, SW_SHOW)),
            SE_ERR_PNF);
  // The count has not moved since the three accepted calls, so no refused request reached the
  // handler.
  EXPECT_EQ(g_opened.size(), 3u);

  // Help: the file part of a compound topic path must exist.
  std::ofstream(dir.File("Help.chm")) << "x";
  // The path is cut at the first "::", so only Help.chm is checked and opened; the second "::"
  // belongs to the topic.
  std::u16string topic = dir.WFile("Help.chm") + u"::/redirect.htm#other.chm::/page.htm";
  EXPECT_NE(HtmlHelpW(nullptr, topic.c_str(), HH_DISPLAY_TOPIC, 0), nullptr);
  EXPECT_EQ(g_opened.back(), dir.File("Help.chm"));
  EXPECT_EQ(HtmlHelpW(nullptr, u"/nonexistent/Help.chm::/x.htm", HH_DISPLAY_TOC, 0), nullptr);
  EXPECT_EQ(HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0), nullptr);
  qv::SetShellOpenHandler(nullptr);
  g_opened.clear();

  // A null sound name means stop playing, which succeeds with nothing to stop.
  EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
  EXPECT_FALSE(PlaySoundW(u"/nonexistent.wav", nullptr, SND_FILENAME | SND_ASYNC));
  DWORD flags = 0;
  BOOL online = InternetGetConnectedState(&flags, 0);
  // Whether there is a network depends on the machine, so the test checks only that the result and
  // the flag agree.
  EXPECT_EQ(online != FALSE, (flags & INTERNET_CONNECTION_LAN) != 0);
}

namespace {
// Runs inside the fault. Exit code 99 reports a wrong record: an access violation must carry 1,
// for a write, in the first slot and the address 16 in the second. Code 98 reports a missing
// instruction pointer. Otherwise the process is left to end with the exception's own code, which
// the parent checks.
LONG ExitWithCode(EXCEPTION_POINTERS *p) {
  // The faulting address and the access kind come with the record.
  if (p->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
      (p->ExceptionRecord->ExceptionInformation[1] != 16 ||
       p->ExceptionRecord->ExceptionInformation[0] != 1))
    _exit(99);
  if (p->ContextRecord->Rip == 0) _exit(98);
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

TEST(FaultsChild, DISABLED_AccessViolation) {
  SetUnhandledExceptionFilter(ExitWithCode);
  // volatile keeps the compiler from seeing a constant bad address and changing or dropping the
  // write.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int *>(address) = 1;
}

TEST(FaultsChild, DISABLED_IntegerDivideByZero) {
  SetUnhandledExceptionFilter(ExitWithCode);
  // volatile again, so that the division is carried out at run time and not folded away.
  volatile int zero = 0;
  volatile int r = 10 / zero;
  (void)r;
}

TEST(Faults, FilterSeesTheExceptionCode) {
#if defined(QV_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer owns the fault handlers";
#endif
  // An exit status keeps only the low 8 bits, so 0xC0000005 arrives as 0x05 and 0xC0000094 as
  // 0x94.
  EXPECT_EQ(qv::testing::RunChildTest("FaultsChild.DISABLED_AccessViolation", {}), 0x05);
  EXPECT_EQ(qv::testing::RunChildTest("FaultsChild.DISABLED_IntegerDivideByZero", {}), 0x94);
  EXPECT_STREQ(qv::ExceptionCodeName(0xC0000005), "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_EQ(qv::ExceptionCodeName(0x12345), nullptr);
}

TEST(FloatingPoint, ControlWordMasksAndStatus) {
  // A mask of 0 selects no bits, so the call changes nothing and only returns the current control
  // word.
  unsigned before = _control87(0, 0);
  EXPECT_EQ(before & (_EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW),
            _EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW);
  unsigned w = _control87(0, _EM_ZERODIVIDE);  // unmask: trap on divide by zero
  EXPECT_EQ(w & _EM_ZERODIVIDE, 0u);
  // The exceptions must be masked again before the division below, which would otherwise trap
  // instead of setting a status flag.
  w = _control87(0x1C, 0x1C);
  EXPECT_EQ(w & 0x1C, 0x1Cu);
  // Clears older flags, so that the one checked below can only come from this division.
  _clearfp();
  volatile double zero = 0.0;
  volatile double r = 1.0 / zero;
  (void)r;
  // _clearfp returns the flags as they were before clearing, so this line both reads and resets
  // them, and the status after it is 0.
  EXPECT_TRUE(_clearfp() & _SW_ZERODIVIDE);
  EXPECT_EQ(_statusfp(), 0u);
}

TEST(EventLog, ReportsGoToTheSink) {
  // Static, so that the sink, a lambda without captures, can write to them.
  static std::u16string seen;
  static WORD seenType = 0;
  auto prev = qv::SetEventSink([](WORD type, DWORD, const char16_t *text) {
    seenType = type;
    seen = text;
  });
  HANDLE log = RegisterEventSourceW(nullptr, u"Quorvane");
  ASSERT_NE(log, nullptr);
  LPCWSTR strings[] = {u"first", u"second"};
  EXPECT_TRUE(ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 1000, nullptr, 2, 0, strings, nullptr));
  // The two strings reach the sink as one text, joined by a blank.
  EXPECT_EQ(seen, u"first second");
  EXPECT_EQ(seenType, EVENTLOG_ERROR_TYPE);
  EXPECT_TRUE(DeregisterEventSource(log));
  qv::SetEventSink(prev);
}

TEST(CrashDump, WritesTheExceptionAndModules) {
  qv::testing::ScopedTempDir dir;
  HANDLE f = CreateFileW(dir.WFile("crash.dmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXCEPTION_RECORD rec{};
  rec.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT ctx{};
  ctx.Rip = 0x1234;
  EXCEPTION_POINTERS ptrs{&rec, &ctx};
  // The exception is made up rather than raised, which gives known values to look for. FALSE says
  // that the pointers are valid in this process.
  MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), &ptrs, FALSE};
  ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), f, 0x50, &info, nullptr,
                                nullptr));
  // Closed before the file is read back through a separate stream.
  CloseHandle(f);
  std::ifstream in(dir.File("crash.dmp"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
  // The dump is readable text, with the address padded to 16 hex digits.
  EXPECT_NE(text.find("rip 0000000000001234"), std::string::npos);
  EXPECT_NE(text.find("modules"), std::string::npos);
  EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), nullptr, 0, nullptr,
                                 nullptr, nullptr));
}

namespace {
// Takes the installer's place: it knows one package and keeps a record of each install request.
class FakeInstaller : public qv::IPackageInstaller {
 public:
  bool ReadProperties(const std::u16string &path,
                      std::map<std::u16string, std::u16string> &props) override {
    if (path != u"/data/ExtInstall/pageview.msi") return false;
    props[u"ProductName"] = u"Page View";
    return true;
  }
  UINT Install(const std::u16string &path, const std::u16string &cmd, int level) override {
    calls.push_back(path + u"|" + cmd + u"|" + qv::Widen(std::to_string(level)));
    // One command line answers with an error, so that the test can see an installer's result
    // passed through unchanged.
    return cmd == u"REMOVE=ALL" ? ERROR_INSTALL_USEREXIT : ERROR_SUCCESS;
  }
  std::vector<std::u16string> calls;
};
}  // namespace

TEST(Installer, CallsGoToTheInstalledInstaller) {
  MSIHANDLE h = 7;
  // With no installer set, opening and installing both fail, each with its own code.
  EXPECT_EQ(MsiOpenPackageW(u"/data/ExtInstall/pageview.msi", &h),
            ERROR_INSTALL_PACKAGE_OPEN_FAILED);
  EXPECT_EQ(MsiInstallProductW(u"/x.msi", u""), ERROR_INSTALL_SERVICE_FAILURE);
  FakeInstaller fake;
  qv::SetPackageInstaller(&fake);
  // 0x43 is 67 in decimal, the level that appears at the end of the recorded call below.
  MsiSetInternalUI(static_cast<INSTALLUILEVEL>(0x43), nullptr);
  ASSERT_EQ(MsiOpenPackageW(u"/data/ExtInstall/pageview.msi", &h), ERROR_SUCCESS);
  WCHAR name[260];
  DWORD len = 260;
  // len goes in as the buffer size and comes back as the 9 characters of the name, without the
  // terminator. The short buffer below gets the same 9 together with ERROR_MORE_DATA.
  ASSERT_EQ(MsiGetProductPropertyW(h, u"ProductName", name, &len), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Page View");
  EXPECT_EQ(len, 9u);
  len = 3;
  EXPECT_EQ(MsiGetProductPropertyW(h, u"ProductName", name, &len), ERROR_MORE_DATA);
  EXPECT_EQ(len, 9u);
  EXPECT_EQ(MsiCloseHandle(h), ERROR_SUCCESS);
  EXPECT_EQ(MsiCloseHandle(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(MsiInstallProductW(u"/p.msi", u"DIR_QUORVANE=\"/opt/q\""), ERROR_SUCCESS);
  EXPECT_EQ(MsiInstallProductW(u"/p.msi", u"REMOVE=ALL"), ERROR_INSTALL_USEREXIT);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], u"/p.msi|DIR_QUORVANE=\"/opt/q\"|67");
  // fake lives on this test's stack, so it must be unset before the test returns or a dangling
  // pointer would stay behind.
  qv::SetPackageInstaller(nullptr);
  MsiSetInternalUI(INSTALLUILEVEL_DEFAULT, nullptr);

  // Other processes' memory is out of reach; this one's is copied.
  EXPECT_EQ(OpenProcess(PROCESS_VM_READ, FALSE, 1), nullptr);
  int src = 5, dst = 0;
  SIZE_T n = 0;
  EXPECT_TRUE(ReadProcessMemory(OpenProcess(PROCESS_VM_READ, FALSE, GetCurrentProcessId()), &src,
                                &dst, sizeof dst, &n));
  EXPECT_EQ(dst, 5);
  // Starts as a non-null value that is never followed, so that the check below shows the failing
  // call clearing it.
  void *meta = reinterpret_cast<void *>(1);
  EXPECT_EQ(CLRCreateInstance(IID_NULL, IID_NULL, &meta), E_NOTIMPL);
  EXPECT_EQ(meta, nullptr);
}
