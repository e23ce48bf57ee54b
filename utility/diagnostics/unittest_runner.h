// The built-in unit-test runner behind "/unittest": components register IUnitTest objects,
// a run executes the selected cases, writes the results to a file (or shows them) and
// writes the names of the failed tests to "EmailFailureList.txt".
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/refcount.h"
#include "platform/win/types.h"
#include "utility/arrays/arrays.h"
#include "utility/progress.h"
#include "utility/text/zelstring.h"

// The class object of the runner that the application registers.
inline constexpr CLSID CLSID_UnitTestFramework =
    qv::MakeGuid("{E116149C-B118-4599-B6B2-C66DD6BEA7E5}");

// One test with numbered cases.
QV_DEFINE_IID(IUnitTest, "{3F566265-26AD-45E3-BD53-9D17D07BC563}");
struct DECLSPEC_NOVTABLE IUnitTest : public IUnknown {
  STDMETHOD(GetCaseCount)(ULONG *count) PURE;
  STDMETHOD(RunCase)(ULONG index) PURE;
  STDMETHOD(GetCaseName)(ULONG index, IZELString **name) PURE;
  // The result of the case run last: passed non-zero, and a message.
  STDMETHOD(GetCaseResult)(SHORT *passed, IZELString **message) PURE;
  STDMETHOD(OnRegistered)() PURE;
  STDMETHOD(GetName)(IZELString **name) PURE;
  // The expected duration, compared with the run's time limit.
  STDMETHOD(GetCaseDuration)(ULONG index, double *duration) PURE;
};

QV_DEFINE_IID(IUnitTestFramework, "{500FCAA6-ED64-454F-A41B-6AA43047823B}");
struct DECLSPEC_NOVTABLE IUnitTestFramework : public IUnknown {
  STDMETHOD(RegisterTest)(IUnitTest *test) PURE;
  STDMETHOD(RunTests)
  (IZELString *outputPath, IZELString *filter, IZELString *options, IZELString *timeLimit) PURE;
};

namespace UTF {

// What the runner needs of the layers above it; the start-up code points these at the
// recording model's progress indicator, the application message box and the main window.
// Without them a run shows no progress and no boxes (a box answers IDOK).
struct RunnerServices {
  void (*createProgress)(IProgress **out, const ZEL::String &caption, const ZEL::String &message,
                         ULONG steps, LONG style, const ZEL::String &third) = nullptr;
  int (*messageBox)(HWND owner, const ZEL::String &text, const ZEL::String &caption, UINT style,
                    DWORD boxId) = nullptr;
  HWND (*mainWindow)() = nullptr;
};
void SetRunnerServices(const RunnerServices &services);

// The output of one run: a temporary file moved to the requested path at the end, or text
// in memory shown in a box.
struct UnitTestOutput {
  bool toFile = false;
  std::u16string memoryText;
  int tempFile = -1;
  ZEL::String tempPath;
  ZEL::String requestedPath;
};

class UnitTestFramework final : public qv::RefCounted<ATL::CComMultiThreadModelNoCS,
                                                      qv::DeleteAtZero<0>, IUnitTestFramework> {
 public:
  UnitTestFramework();
  virtual ~UnitTestFramework();
  UnitTestFramework(const UnitTestFramework &) = delete;
  UnitTestFramework &operator=(const UnitTestFramework &) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
  STDMETHOD(RegisterTest)(IUnitTest *test) override;
  STDMETHOD(RunTests)
  (IZELString *outputPath, IZELString *filter, IZELString *options, IZELString *timeLimit) override;

  // The per-machine data folder with a trailing separator.
  static ZEL::String DataFolder();
  static ZEL::String TempOutputPath(UnitTestOutput &output);
  static void OpenOutput(UnitTestOutput &output, const ZEL::String &requestedPath);
  static void WriteOutput(UnitTestOutput &output, const std::u16string &text);
  static void WriteCount(UnitTestOutput &output, ULONG number);
  static void MoveOutput(UnitTestOutput &output);
  static void AddToFailureList(std::vector<std::u16string> &list, IUnitTest *test);
  static void WriteFailureList(std::vector<std::u16string> &list);

  ULONG TestCount() const { return m_tests.GetCount(); }

 private:
  void ReleaseTests();

  InterfaceArray<IUnitTest> m_tests;
};

}  // namespace UTF
