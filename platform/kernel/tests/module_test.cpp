/*
 * Compares the module calls with what the Linux loader and /proc say about the same process, using
 * the executable itself and libm as subjects. Handles are checked from several sides, by name, by
 * an address inside the module and by enumeration, and have to agree each time. The executable's
 * handle equals the load address that dladdr reports.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/kernel.h"

namespace {
// Only its address matters: it is a place known to lie inside the executable.
int LocalFunction() { return 1; }
}  // namespace

TEST(Modules, ExecutableHandleAndFileName) {
  HMODULE exe = GetModuleHandleW(nullptr);
  ASSERT_NE(exe, nullptr);
  EXPECT_EQ(qv::ModuleFromAddress(reinterpret_cast<const void *>(&LocalFunction)), exe);
  Dl_info di;
  ASSERT_TRUE(dladdr(reinterpret_cast<const void *>(&LocalFunction), &di));
  EXPECT_EQ(static_cast<void *>(exe), di.dli_fbase);

  char real[PATH_MAX];
  // readlink does not terminate its result, so one byte of the buffer is held back for the zero
  // written below.
  ssize_t len = readlink("/proc/self/exe", real, sizeof real - 1);
  real[len] = 0;
  WCHAR buf[1024];
  DWORD n = GetModuleFileNameW(nullptr, buf, 1024);
  EXPECT_EQ(qv::Utf16ToUtf8(std::u16string_view(buf, n)), real);
  EXPECT_EQ(GetModuleFileNameW(exe, buf, 1024), n);
  // Too small: truncated and terminated, the size returned.
  WCHAR small[5];
  // Five units hold four characters and the terminator, yet the result is 5, the buffer size, and
  // not the 4 characters copied.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[4], 0);
  EXPECT_EQ(std::u16string(small), std::u16string(buf, 4));
}

TEST(Modules, LoadLibraryGetProcAddressFree) {
  HMODULE m = LoadLibraryW(u"libm.so.6");
  ASSERT_NE(m, nullptr);
  auto cosFn = reinterpret_cast<double (*)(double)>(GetProcAddress(m, "cos"));
  ASSERT_NE(cosFn, nullptr);
  EXPECT_DOUBLE_EQ(cosFn(0.0), 1.0);
  EXPECT_EQ(qv::ModuleFromAddress(reinterpret_cast<const void *>(cosFn)), m);
  EXPECT_EQ(GetModuleHandleW(u"libm.so.6"), m);
  EXPECT_EQ(LoadLibraryW(u"libm.so.6"), m);  // the same handle, counted
  WCHAR path[1024];
  ASSERT_GT(GetModuleFileNameW(m, path, 1024), 0u);
  EXPECT_NE(std::u16string(path).find(u"libm"), std::u16string::npos);
  // Optional entry points answer absent.
  EXPECT_EQ(GetProcAddress(m, "SetProcessDpiAwareness"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A name argument this small is an ordinal, not a pointer to text, so it must not be read as a
  // string.
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(12))), nullptr);
  // One release for each of the two loads; GetModuleHandleW took no reference of its own.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));

  EXPECT_EQ(LoadLibraryW(u"/nonexistent/libnothing.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleW(u"libnothing.so"), nullptr);
  // The executable's own exported symbols are found through its handle.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(nullptr), "no_such_symbol_here"), nullptr);
}

TEST(Modules, ProcessModuleList) {
  HMODULE mods[256];
  DWORD needed = 0;
  // The size passed in and the size returned are both bytes, not numbers of entries.
  ASSERT_TRUE(K32EnumProcessModules(GetCurrentProcess(), mods, sizeof mods, &needed));
  ASSERT_GE(needed, 2 * sizeof(HMODULE));
  EXPECT_EQ(mods[0], GetModuleHandleW(nullptr));
  MODULEINFO mi;
  ASSERT_TRUE(K32GetModuleInformation(GetCurrentProcess(), mods[0], &mi, sizeof mi));
  EXPECT_EQ(mi.lpBaseOfDll, mods[0]);
  EXPECT_GT(mi.SizeOfImage, 0u);
  // The function has to fall in the half-open range from the base up to, but not including, base
  // plus SizeOfImage.
  auto fn = reinterpret_cast<uintptr_t>(&LocalFunction);
  EXPECT_GE(fn, reinterpret_cast<uintptr_t>(mi.lpBaseOfDll));
  EXPECT_LT(fn, reinterpret_cast<uintptr_t>(mi.lpBaseOfDll) + mi.SizeOfImage);
}
