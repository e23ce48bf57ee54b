// The application object's own sections of the configuration report: the computer
// ("System", order 10) and the program ("Quorvane", order 20, titled with the application
// name). Both write the same text in either format. Threads: GUI thread.
#pragma once

#include <atomic>
#include <string>

#include "framework/settings/configsection.h"
#include "platform/base/wintypes.h"
#include "platform/com/refcount.h"

namespace Config {

// A section counted from 0 and deleted at 0; it answers IVEKConfigInfo and IUnknown.
class CountedSection : public ConfigInfo {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

 private:
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
};

class SystemConfig final : public CountedSection {
 public:
  ZEL::String Title() override;
  void WriteText(ZEL::WOStream &out, DWORD format) override;
  DWORD Order() override { return 10; }
  ZEL::String Key() override { return ZEL::String(u"System"); }

  // The .NET level (0 to 7) and whether a version 4 or later was seen; they only grow.
  int DotNetLevel() const { return m_dotNetLevel; }
  bool HasDotNet4() const { return m_dotNet4; }

  // The operating system line without its line end, from the version the system reports.
  static std::u16string OperatingSystemLine(DWORD platform, DWORD major, DWORD minor, DWORD build,
                                            const std::u16string &servicePack);
  // "1 <model> processor" or "<count> <model> processors"; "unknown" for an empty model.
  static std::u16string ProcessorLine(DWORD count, const std::u16string &model);
  // The level of one .NET version.
  static int DotNetLevelOf(double version, bool servicePack);
  // One ".NET <version>" line per version under the NDP key of the machine registry; raises
  // the .NET level and sets the version-4 flag from what it finds.
  void FindDotNetVersions(ZEL::WOStream &out);

 private:
  int m_dotNetLevel = 0;
  bool m_dotNet4 = false;
};

class ApplicationConfig final : public CountedSection {
 public:
  // module: whose version resource describes the program (null: the executable).
  explicit ApplicationConfig(HMODULE module, ZEL::String title)
      : m_module(module), m_title(std::move(title)) {}
  ZEL::String Title() override { return m_title; }
  void WriteText(ZEL::WOStream &out, DWORD format) override;
  DWORD Order() override { return 20; }
  ZEL::String Key() override { return ZEL::String(u"Quorvane"); }

  // The stage suffix of a version's low word (" Beta 3", "A", nothing for 1024).
  static std::u16string WriteStageSuffix(WORD low);
  // major.minor, ".third" when the low double word is above 0xFFFF, and the stage suffix.
  static std::u16string VersionText(DWORD high, DWORD low);

 private:
  HMODULE m_module;
  ZEL::String m_title;
};

}  // namespace Config
