/*
 * Builds the text of two report sections, one line at a time, into the caller's stream.
 * SystemConfig queries the operating system and the registry, and its .NET level and version-4
 * flag are filled in only as FindDotNetVersions runs, so they read 0 and false before the first
 * WriteText. ApplicationConfig reads the module's version resource and turns packed version
 * numbers into text through VersionText and WriteStageSuffix. The static helpers depend on their
 * arguments alone and can be called without a section object.
 */
#include "config/configsections.h"
#include "config/virtualmachine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/version.h"
#include "platform/owl/app/module.h"
#include "utility/system/filesys.h"
#include "utility/text/numtext.h"

#ifndef QV_BUILD_BRANCH
// Used only when the build does not define the macro; a definition must be a narrow string
// literal, since it is passed to Ascii.
#define QV_BUILD_BRANCH "unknown"
#endif
#ifndef QV_BUILD_COMMIT
#define QV_BUILD_COMMIT "000000000000"
#endif

namespace Config {

namespace {

constexpr const char16_t *kLineEnd = u"\r\n";

// %1 to %3 of a text replaced by the arguments.
std::u16string Fill(const std::u16string &text, std::initializer_list<std::u16string> arguments) {
  // The text is scanned once and inserted arguments are not scanned again, so a computer name
  // containing "%1" comes out unchanged. A placeholder without a matching argument is copied as it
  // stands.
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'3' &&
        size_t(text[i + 1] - u'1') < arguments.size()) {
      out += arguments.begin()[text[i + 1] - u'1'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::u16string Number(unsigned long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Widens byte by byte, so the text must be ASCII and not null.
std::u16string Ascii(const char *text) { return std::u16string(text, text + std::strlen(text)); }

// The build's date and time as month/day/year hours:minutes:seconds AM or PM.
std::u16string BuildTime() {
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const char *date = __DATE__;  // "Mmm dd yyyy"
  const char *time = __TIME__;  // "hh:mm:ss"
  // The offset of the name divided by 3 gives the month: "Mar" is found at 6, so 6 / 3 + 1 = 3.
  const int month = int((std::strstr(months, std::string(date, 3).c_str()) - months) / 3) + 1;
  // A day below 10 is padded with a space in __DATE__, which atoi skips.
  const int day = std::atoi(date + 4), year = std::atoi(date + 7);
  int hour = std::atoi(time);
  const bool pm = hour >= 12;
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM. The afternoon test has to come
  // first, because the remainder loses it.
  hour %= 12;
  if (hour == 0) hour = 12;
  char text[48];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%.2s:%.2s %s", month, day, year, hour, time + 3,
                time + 6, pm ? "PM" : "AM");
  return Ascii(text);
}

}  // namespace

STDMETHODIMP CountedSection::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKConfigInfo>(this, iid, out);
}

// The count lives inside the object, so nothing may touch a member after the last release.
STDMETHODIMP_(ULONG) CountedSection::Release() { return m_refs.Release(this); }

ZEL::String SystemConfig::Title() { return ZEL::String(u"System"); }

std::u16string SystemConfig::OperatingSystemLine(DWORD platform, DWORD major, DWORD minor,
                                                 DWORD build, const std::u16string &servicePack) {
  std::u16string os;
  if (platform == 0) {
    os = u"Win32s on Windows 3.1 version %1.%2, build %3";
  } else if (platform == 2 && major == 6) {
    static const char16_t *const names[] = {u"Windows Vista", u"Windows 7", u"Windows 8",
                                            u"Windows 8.1"};
    // The bound keeps minor inside the four names.
    if (minor < 4) os = std::u16string(names[minor]) + u" version %1.%2, build %3";
  } else if (platform == 2 && major == 10) {
    os = build < 22000 ? u"Windows 10 version %1.%2, build %3"
                       : u"Windows 11 version %1.%2, build %3";
  } else {
    os = u"Unknown operating system";
  }
  // Only the low 16 bits of the build are printed, while the Windows 10 or 11 choice above uses
  // the full value.
  std::u16string line = Fill(os, {Number(major), Number(minor), Number(build & 0xFFFF)});
  if (!servicePack.empty()) line += u", " + servicePack;
  return line + u", 64 bit.";
}

std::u16string SystemConfig::ProcessorLine(DWORD count, const std::u16string &model) {
  const std::u16string kind = model.empty() ? u"unknown" : model;
  if (count == 1) return u"1 " + kind + u" processor";
  return Number(count) + u" " + kind + u" processors";
}

int SystemConfig::DotNetLevelOf(double version, bool servicePack) {
  // Tested from the highest version down, so each test can rely on the earlier ones having failed:
  // 3.5 with a service pack gives 6, 3.0 gives 3.
  if (version >= 4) return 7;
  if (version >= 3.5) return servicePack ? 6 : 5;
  if (version >= 3) return 3;
  if (version >= 2) return servicePack ? 2 : 1;
  return 0;
}

void SystemConfig::FindDotNetVersions(ZEL::WOStream &out) {
  HKEY ndp = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP", 0,
                    KEY_READ, &ndp) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      WCHAR name[256];
      if (RegEnumKeyW(ndp, index, name, 256) != ERROR_SUCCESS) break;
      HKEY sub = nullptr;
      if (RegOpenKeyExW(ndp, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) break;
      const std::u16string key(name);
      // Takes only subkeys named "v" plus a digit; other keys under NDP are passed over.
      if (key.size() > 1 && key[0] == u'v' && key[1] >= u'0' && key[1] <= u'9') {
        // strtod stops at the second dot, so "v2.0.50727" yields 2.0.
        const double number =
            std::strtod(ZEL::String(key.substr(1).c_str()).ToUtf8().c_str(), nullptr);
        std::u16string sp;
        DWORD type = 0;
        BYTE data[256] = {};
        // Holding back two bytes of the zeroed buffer keeps a REG_SZ value terminated even if it
        // was stored without its terminator.
        DWORD size = sizeof data - 2;
        if (RegQueryValueExW(sub, u"SP", nullptr, &type, data, &size) == ERROR_SUCCESS) {
          if (type == REG_DWORD)
            sp = Number(*reinterpret_cast<const DWORD *>(data));
          else if (type == REG_SZ)
            sp = reinterpret_cast<const char16_t *>(data);
        }
        out << u".NET " << (sp.empty() ? key : key + u" SP" + sp) << kLineEnd;
        const int level = DotNetLevelOf(number, !sp.empty());
        // Keeps the maximum, so the order in which the registry lists the versions does not
        // matter.
        if (level > m_dotNetLevel) m_dotNetLevel = level;
        if (level == 7) m_dotNet4 = true;
      }
      RegCloseKey(sub);
    }
    RegCloseKey(ndp);
  }
}

void SystemConfig::WriteText(ZEL::WOStream &out, DWORD) {
  OSVERSIONINFOEXW version{};
  // The size must be set before the call: it tells GetVersionExW that the longer structure, with
  // the suite mask, was passed.
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&version));
  // The system it really runs on, not the version the platform layer answers for Windows.
  out << qv::Utf8ToUtf16(qv::SystemDescription()) + u", 64 bit." << kLineEnd;
  if (version.dwPlatformId == 2) {
    // The flags are separate bits, so one system can produce several of these lines.
    const struct {
      WORD flag;
      const char16_t *text;
    } suites[] = {{0x04, u"BackOffice installed."},
                  {0x01, u"Small Business Server."},
                  {0x20, u"Client restrictive Small Business Server."},
                  {0x10, u"Terminal services installed."}};
    for (const auto &suite : suites)
      if (version.wSuiteMask & suite.flag) out << suite.text << kLineEnd;
  }
  if (IsRunningInParallels()) out << u"Running in Parallels" << kLineEnd;
  if (IsRunningInHyperV()) out << u"Running in VirtualPC" << kLineEnd;
  if (IsRunningInVMware()) out << u"Running in VMWare" << kLineEnd;

  FindDotNetVersions(out);

  WCHAR name[257] = {};
  DWORD length = 257;
  // On failure the name is emptied and the line is still written with its label alone.
  if (!GetComputerNameW(name, &length)) name[0] = 0;
  out << Fill(u"Computer name: %1", {std::u16string(name)}) << kLineEnd;
  WCHAR user[257] = {};
  // The call above replaced the capacity with the length of the computer name, so it is set again.
  length = 257;
  if (!GetUserNameW(user, &length)) user[0] = 0;
  out << Fill(u"User name: %1", {std::u16string(user)}) << kLineEnd;

  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  out << ProcessorLine(system.dwNumberOfProcessors, qv::Utf8ToUtf16(qv::ProcessorModel()))
      << kLineEnd;
  out << u"Memory page size: " << ZEL::FormatByteSize(system.dwPageSize).ToStdWString() << kLineEnd;
  MEMORYSTATUSEX memory{};
  // GlobalMemoryStatusEx fails unless dwLength is set; on failure the four memory lines are left
  // out.
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) {
    out << u"Total physical memory: "
        << ZEL::FormatByteSize(double(memory.ullTotalPhys)).ToStdWString() << kLineEnd;
    out << u"Available physical memory: "
        << ZEL::FormatByteSize(double(memory.ullAvailPhys)).ToStdWString() << kLineEnd;
    out << u"Total virtual swap space: "
        << ZEL::FormatByteSize(double(memory.ullTotalPageFile)).ToStdWString() << kLineEnd;
    out << u"Available virtual swap space: "
        << ZEL::FormatByteSize(double(memory.ullAvailPageFile)).ToStdWString() << kLineEnd;
  }
  // The two arrays run in parallel: freeKB[i] belongs to roots[i]. The whole-number division
  // rounds down, so 1536 KB prints as 1 MB.
  ZEL::StringArray roots;
  ZEL::ULongArray freeKB;
  ZEL::FixedDrives::Scan(roots, freeKB, nullptr, nullptr);
  if (roots.GetCount() > 0) {
    out << (roots.GetCount() == 1 ? u"Local fixed disk:" : u"Local fixed disks:") << kLineEnd;
    for (ULONG i = 0; i < roots.GetCount(); ++i)
      out << Fill(u"  %1 has %2 MB free", {roots[i].ToStdWString(), Number(freeKB[i] / 1024)})
          << kLineEnd;
  }
}

std::u16string ApplicationConfig::WriteStageSuffix(WORD low) {
  // The low word is read as signed, so 0xFFFF gives " Dev -1". Each stage spans 256 values and
  // prints its offset: 515 is 512 + 3, " Beta 3".
  const int w = int(short(low));
  if (w < 256) return w < 0 ? u" Dev -" + Number(unsigned(-w)) : u" Dev " + Number(unsigned(w));
  if (w < 512) return u" Alpha " + Number(w - 256);
  if (w < 768) return u" Beta " + Number(w - 512);
  if (w < 1024) return u" Final candidate " + Number(w - 768);
  if (w == 1024) return {};
  // 1025 to 1050 map to the letters A to Z, as 1025 - 960 = 65 is "A"; beyond that the count goes
  // on after a Z, so 1051 is "Z1".
  if (w <= 1050) return std::u16string(1, char16_t(w - 960));
  return u"Z" + Number(w - 1050);
}

std::u16string ApplicationConfig::VersionText(DWORD high, DWORD low) {
  // Each double word packs two numbers: high 0x00050002 with low 0x00030400 gives "5.2.3", and the
  // low word 0x0400 is 1024, which adds no suffix.
  std::u16string text = Number(high >> 16) + u"." + Number(high & 0xFFFF);
  if (low > 0xFFFF) text += u"." + Number(low >> 16);
  return text + WriteStageSuffix(WORD(low & 0xFFFF));
}

void ApplicationConfig::WriteText(ZEL::WOStream &out, DWORD) {
  // Lines written before an exception stay in the stream, and the error line follows them.
  try {
    owl::TModuleVersionInfo info(m_module);
    std::u16string value;
    // value is reused by every getter, so it is written only when that getter reports success.
    if (info.GetProductName(value)) out << value << u" ";
    if (info.GetProductVersion(value)) out << value << u" ";
    out << kLineEnd;
    if (info.GetLegalCopyright(value)) out << value << kLineEnd;
    if (info.GetOriginalFilename(value)) out << u"Original file name: " << value << kLineEnd;
    out << u"File version: " << VersionText(info.GetFileVersionMS(), info.GetFileVersionLS())
        << kLineEnd;
    out << u"Product version: "
        << VersionText(info.GetProductVersionMS(), info.GetProductVersionLS()) << kLineEnd;
    out << u"Compiled: " << BuildTime() << kLineEnd;
    out << u"Branch: " << Ascii(QV_BUILD_BRANCH) << kLineEnd;
    out << u"Commit: " << Ascii(QV_BUILD_COMMIT) << kLineEnd;
    const DWORD flags = info.GetFileFlags();  // the flags within their mask
    if ((flags & 0x20) && info.GetSpecialBuild(value)) out << value << kLineEnd;
    // The flag words share one line: 0x01 with 0x04 reads "Debug version, Patched".
    if (flags & 0x01) out << u"Debug version";
    if (flags & 0x04) out << u", Patched";
    if (flags & 0x02) out << u", Pre-release";
    if (flags & 0x08) out << u", Private build";
    out << kLineEnd << kLineEnd;
  } catch (const std::exception &error) {
    out << u"Exception attempting to read version resource: " << Ascii(error.what()) << kLineEnd;
  }
}

}  // namespace Config
