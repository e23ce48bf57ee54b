/*
 * Collects unit tests, runs the cases that a filter and a time limit select, and reports the
 * results to a file or in a message box, with an echo to stderr. RunTests drives the whole path:
 * OpenOutput picks the destination, a first pass over the registered tests builds the selection, a
 * second runs it case by case, and MoveOutput and WriteFailureList publish the results.
 * UnitTestOutput carries the state of a run between the static methods, so OpenOutput has to come
 * before WriteOutput and MoveOutput. Message boxes, progress and the main window are reached
 * through g_services.
 */
#include "utility/diagnostics/unittest_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cwctype>
#include <filesystem>

#include "platform/base/utf16.h"
#include "platform/kernel/folders.h"
#include "platform/win/win.h"

namespace UTF {

namespace {

constexpr UINT kIconError = 16;
constexpr UINT kIconInformation = 64;

RunnerServices g_services;

int ShowBox(HWND owner, const ZEL::String &text, const ZEL::String &caption, UINT style, DWORD id) {
  return g_services.messageBox ? g_services.messageBox(owner, text, caption, style, id) : 1;
}

// ASCII letters are mapped by hand, so their result does not depend on the C locale; towlower,
// which does, gets the rest. Names and filters both pass through here, which makes their
// comparison ignore case.
std::u16string Lower(std::u16string s) {
  for (auto &c : s) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    } else {
      c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    }
  }
  return s;
}

std::u16string Text(IZELString *s) {
  return s ? ZEL::String::FromInterface(s).ToStdWString() : std::u16string();
}

std::u16string Decimal(unsigned long long n) { return qv::Widen(std::to_string(n)); }

void Echo(const std::u16string &text) {
  std::string utf8 = qv::Utf16ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

// UTF-8 with every line feed written as carriage return and line feed.
std::string FileBytes(const std::u16string &text) {
  std::string utf8 = qv::Utf16ToUtf8(text), out;
  out.reserve(utf8.size() + utf8.size() / 16);
  for (char c : utf8) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// write may take only part of the bytes or be interrupted by a signal, so the loop goes on from
// where it stopped. A result of zero counts as failure, which keeps the loop from spinning
// forever.
bool WriteAll(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the file complete beside its final place, then renames it over the old one.
bool ReplaceFile(const std::string &path, const std::string &bytes) {
  // The temporary file lies in the target's folder because rename cannot cross file systems, and
  // the process id in its name keeps two processes from writing to the same one.
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close stands on the left so that it also runs when the write or the sync failed.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool CopyInto(const std::string &from, const std::string &to) {
  int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return n == 0 && ReplaceFile(to, bytes);
}

// The text read as a decimal number; 0 when it does not start with one.
double ParseLimit(const std::u16string &text) {
  std::string s = qv::Utf16ToUtf8(text);
  // from_chars accepts neither leading blanks nor a plus sign, so they are skipped first: " +90 s"
  // gives 90, and the text behind the number is ignored.
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '+') ++i;
  double value = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), value);
  return r.ec == std::errc() ? value : 0;
}

std::u16string LimitText(double limit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", limit);
  return qv::Widen(buf);
}

}  // namespace

void SetRunnerServices(const RunnerServices &services) { g_services = services; }

UnitTestFramework::UnitTestFramework() : m_tests(0) {}

UnitTestFramework::~UnitTestFramework() { ReleaseTests(); }

STDMETHODIMP UnitTestFramework::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IUnitTestFramework>(this, iid, out);
}

STDMETHODIMP UnitTestFramework::RegisterTest(IUnitTest *test) {
  if (!test) return E_POINTER;
  test->AddRef();
  m_tests.Add(test);
  // The test is already in the list when OnRegistered runs; its result goes back to the caller,
  // and a failure does not take the test out again.
  return test->OnRegistered();
}

void UnitTestFramework::ReleaseTests() { m_tests.SetSize(0); }

ZEL::String UnitTestFramework::DataFolder() {
  std::string folder = qv::MachineDataFolder();
  qv::MakeFolders(folder);
  return ZEL::String::FromUtf8(folder + "/");
}

ZEL::String UnitTestFramework::TempOutputPath(UnitTestOutput &) {
  ZEL::String path = DataFolder();
  path += u"UnitTestTemp.txt";
  return path;
}

void UnitTestFramework::OpenOutput(UnitTestOutput &output, const ZEL::String &requestedPath) {
  if (requestedPath.IsEmpty() || requestedPath == u"-") {
    output.toFile = false;
    return;
  }
  output.toFile = true;
  std::error_code ec;
  std::filesystem::path p(requestedPath.ToUtf8());
  // The path is made absolute now, so a test that changes the current directory cannot move the
  // results elsewhere; if that fails, the text is used as given.
  std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  output.requestedPath =
      ec ? requestedPath : ZEL::String::FromUtf8(absolute.lexically_normal().string());
  output.tempPath = TempOutputPath(output);
  output.tempFile =
      ::open(output.tempPath.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output.tempFile < 0) {
    std::u16string text = u"Error - couldn't write to " + output.tempPath.ToStdWString();
    Echo(text + u"\n");
    ShowBox(nullptr, ZEL::String::FromStdWString(text), ZEL::String(u"Couldn't Run Unit Tests"),
            kIconError, 0x800B002A);
    // With no file to write, the run still goes ahead: WriteOutput now collects in memory and
    // MoveOutput shows the text in a box.
    output.toFile = false;
  }
}

void UnitTestFramework::WriteOutput(UnitTestOutput &output, const std::u16string &text) {
  if (output.toFile) {
    WriteAll(output.tempFile, FileBytes(text));
  } else {
    output.memoryText += text;
  }
  Echo(text);
}

void UnitTestFramework::WriteCount(UnitTestOutput &output, ULONG number) {
  WriteOutput(output, Decimal(number));
}

void UnitTestFramework::MoveOutput(UnitTestOutput &output) {
  if (!output.toFile) {
    HWND owner = g_services.mainWindow ? g_services.mainWindow() : nullptr;
    ShowBox(owner, ZEL::String::FromStdWString(output.memoryText), ZEL::String(u"RESULTS"),
            kIconInformation, 0x800B002C);
    return;
  }
  if (output.tempFile >= 0) {
    ::fsync(output.tempFile);
    ::close(output.tempFile);
    output.tempFile = -1;
  }
  // The complete output takes the old file's place in one step.
  std::string temp = output.tempPath.ToUtf8(), target = output.requestedPath.ToUtf8();
  // rename fails with EXDEV when the requested path is on another file system; then the bytes are
  // copied over and the temporary file is deleted. If that fails too, the temporary file stays.
  bool moved = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!moved && errno == EXDEV && CopyInto(temp, target)) {
    ::unlink(temp.c_str());
    moved = true;
  }
  if (!moved)
    ShowBox(nullptr, output.requestedPath,
            ZEL::String(u"Couldn't Rename Unit Test Output to Given File"), kIconError, 0x800B002B);
}

void UnitTestFramework::AddToFailureList(std::vector<std::u16string> &list, IUnitTest *test) {
  ZEL::String name;
  test->GetName(name.Out());
  std::u16string lower = Lower(name.ToStdWString());
  for (const auto &n : list)
    if (n.find(lower) != std::u16string::npos) return;
  list.push_back(lower);
}

// An empty list still replaces the file, so a run without failures clears the names of the run
// before.
void UnitTestFramework::WriteFailureList(std::vector<std::u16string> &list) {
  std::u16string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += u", ";
    text += list[i];
  }
  ZEL::String path = DataFolder();
  path += u"EmailFailureList.txt";
  ReplaceFile(path.ToUtf8(), FileBytes(text));
  list.clear();
}

// Answers S_OK whatever the outcome: failed cases show only in the output and the failure list.
// The tests are released at the end, so a further run finds none until they are registered anew.
STDMETHODIMP UnitTestFramework::RunTests(IZELString *outputPath, IZELString *filterText,
                                         IZELString *options, IZELString *timeLimit) {
  UnitTestOutput output;
  std::vector<std::u16string> failures;
  IProgress *progress = nullptr;
  try {
    OpenOutput(output, ZEL::String::FromStdWString(Text(outputPath)));
    bool verbose = Text(options).find(u'v') != std::u16string::npos;

    std::u16string filter = Text(filterText);
    // An empty filter or one that starts with '*' selects every case. A leading '!' turns the rest
    // round: "!disk" keeps the cases whose names do not contain "disk".
    bool filterActive = !(filter.empty() || filter[0] == u'*');
    bool negative = false;
    if (filterActive && filter[0] == u'!') {
      negative = true;
      filter.erase(0, 1);
    }
    filter = Lower(filter);

    double limit = ParseLimit(Text(timeLimit));
    if (limit <= 0) limit = 10800;

    // The pointers are borrowed: the reference taken in RegisterTest keeps each test alive, so
    // ReleaseTests must not run before the loop over the selection is done.
    struct Selected {
      IUnitTest *test;
      ULONG index;
      std::u16string name;
    };
    std::vector<Selected> selected;
    ULONG matched = 0;  // cases the filter selects, whatever their duration
    for (ULONG t = 0; t < m_tests.GetCount(); ++t) {
      IUnitTest *test = m_tests.GetAt(t);
      ULONG count = 0;
      if (FAILED(test->GetCaseCount(&count))) count = 0;
      for (ULONG c = 0; c < count; ++c) {
        ZEL::String name;
        test->GetCaseName(c, name.Out());
        double duration = 0;
        test->GetCaseDuration(c, &duration);
        std::u16string lower = Lower(name.ToStdWString());
        bool byFilter = !filterActive || ((lower.find(filter) != std::u16string::npos) != negative);
        if (!byFilter) continue;
        ++matched;
        if (duration <= limit) selected.push_back({test, c, lower});
      }
    }
    auto total = static_cast<ULONG>(selected.size());

    if (g_services.createProgress)
      g_services.createProgress(&progress, ZEL::String(u"Unit Test Progress:"), ZEL::String(),
                                total, 0, ZEL::String());
    if (progress) progress->SetPosition(0);

    ULONG passed = 0;
    bool anyFailed = false;
    for (ULONG n = 1; n <= total; ++n) {
      const Selected &s = selected[n - 1];
      if (progress) {
        // Counts finished cases, so case 3 of 8 starts at 2 * 100 / 8 = 25; the product is widened
        // first to keep it from overflowing.
        progress->SetPosition(
            static_cast<LONG>(static_cast<unsigned long long>(n - 1) * 100 / total));
        std::u16string message = Decimal(n) + u" / " + Decimal(total) + u"   " + s.name;
        progress->SetMessage(ZEL::String::FromStdWString(message).AsInterface());
      }
      // Written before the case runs: if it brings the process down, the requested file names the
      // culprit. If it returns, the next case overwrites this text, and MoveOutput at last puts
      // the real results there.
      if (output.toFile)
        ReplaceFile(output.requestedPath.ToUtf8(),
                    FileBytes(u"FAIL: " + s.name + u" -- CRASHED!\n"));
      s.test->RunCase(s.index);
      SHORT ok = 0;
      ZEL::String message;
      s.test->GetCaseResult(&ok, message.Out());
      if (ok) {
        ++passed;
        if (verbose) WriteOutput(output, u"  OK: " + s.name + u"\n");
      } else {
        WriteOutput(output, u"FAIL: " + s.name + u"\n         " + message.ToStdWString() + u"\n");
        AddToFailureList(failures, s.test);
        anyFailed = true;
      }
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }

    // Tells apart three reasons for an empty selection: all matches too long for the limit, no
    // match for the filter, or no cases at all.
    if (total == 0) {
      if (matched > 0)
        WriteOutput(output, u"  OK: No unit tests are within the time limit of " +
                                LimitText(limit) + u" seconds, so nothing was run.");
      else if (filterActive)
        WriteOutput(output, u"  OK: No unit tests matched the filter [" + filter + u"].");
      else
        WriteOutput(output, u"  OK: No unit tests were registered, so nothing was run.");
    } else if (anyFailed) {
      WriteCount(output, passed);
      WriteOutput(output, u" of ");
      WriteCount(output, total);
      WriteOutput(output, u" Unit Tests passed.\n");
    } else {
      WriteOutput(output, u"All ");
      WriteCount(output, total);
      WriteOutput(output, u" Unit Tests finished successfully.\n");
    }
  } catch (...) {
    // The output and the failure list are still written below.
  }
  ReleaseTests();
  if (progress) progress->Release();
  MoveOutput(output);
  WriteFailureList(failures);
  return S_OK;
}

}  // namespace UTF
