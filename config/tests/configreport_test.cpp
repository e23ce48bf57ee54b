// The configuration report: sections kept by order number, a tab's text by its title, the
// XML report and its document type declaration.
#include <gtest/gtest.h>

#include "platform/testing/kernel_env.h"
#include "platform/testing/stderr_capture.h"

#include "platform/kernel/registry.h"
#include "platform/kernel/version.h"
#include "utility/text/stringstream.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "config/configsections.h"
#include "config/tests/fakesection.h"
#include "config/vekapplication.h"
#include "config/virtualmachine.h"
#include "framework/classobject.h"
#include "framework/settings/configsection.h"

namespace {

using config_testing::Section;

// Gives each test its own application object on which SetUp has not been called, so its report
// begins without sections and a test sees just those it adds.
class ConfigReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateInstance hands out an object whose reference count is still zero. The QueryInterface
    // that follows takes the first reference, and application holds it from then on; without it
    // nothing would own the object.
    ASSERT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&application.p));
  }
  // The title selects a tab, the key names the XML element, and the order number places the
  // section. The local reference ends with this call, so later reads depend on the one the
  // application keeps.
  void Add(const char16_t *title, const char16_t *key, DWORD order, const char16_t *text = u"") {
    CComPtr<IVEKConfigInfo> section(new Section(title, key, order, text));
    EXPECT_EQ(application->AddConfigSection(section), S_OK);
  }
  std::u16string Tab(const char16_t *title, HRESULT want = S_OK) {
    ZEL::String text;
    EXPECT_EQ(application->GetConfigTabText(ZEL::String(title).AsInterface(), text.Out()), want)
        << ZEL::String(title).ToUtf8();
    return text.ToStdWString();
  }

  // The set-up records the run's version in the user settings.
  qv::testing::ScopedKernelFolders folders;
  // A plain pointer for calls that are not on the interface, valid only while application holds
  // its reference. Members go in reverse order, so the application is released before the folders
  // are taken away.
  ATL::CComObject<VEKApplication> *made = nullptr;
  CComPtr<IVEKApplication> application;
};

TEST_F(ConfigReport, SectionsByOrderTabsReportAndDeclaration) {
  // Sections are added out of order on purpose: 40, 10, 40, 40. The report must put 10 first and
  // keep LateOne before LateTwo, the order in which the equal numbers were added.
  Add(u"Late", u"LateOne", 40);
  Add(u"System", u"System", 10);
  Add(u"Contacts", u"Contacts", 40);
  Add(u"Later", u"LateTwo", 40);

  EXPECT_EQ(Tab(u"System"), u"System brief");
  // A star at the end of the title asks for the full text instead of the brief one. Elsewhere it
  // is an ordinary character, so "Sys*tem*" looks for a title that does not exist and gives
  // S_FALSE.
  EXPECT_EQ(Tab(u"System*"), u"System full");
  Tab(u"system", S_FALSE);  // titles compare exactly
  Tab(u"Sys*tem*", S_FALSE);

  ZEL::String report;
  ASSERT_EQ(application->WriteConfigurationReport(report.Out()), S_OK);
  const std::string xml = report.ToUtf8();
  const size_t system = xml.find("<System><![CDATA[System full]]></System>");
  const size_t late = xml.find("<LateOne><![CDATA[LateOne full]]></LateOne>");
  const size_t later = xml.find("<LateTwo><![CDATA[LateTwo full]]></LateTwo>");
  // These stop the test when a section is absent. The order checks below could not tell, since
  // npos is the largest value and would pass as the right-hand side of a less-than.
  ASSERT_NE(system, std::string::npos) << xml;
  ASSERT_NE(late, std::string::npos) << xml;
  ASSERT_NE(later, std::string::npos) << xml;
  EXPECT_LT(system, late);
  EXPECT_LT(late, later);
  EXPECT_EQ(xml.find("Contacts"), std::string::npos) << xml;
  // Searching backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(xml.rfind("<configuration-description>", 0), 0u) << xml;

  ZEL::String dtd;
  ASSERT_EQ(application->GetConfigurationDTD(dtd.Out()), S_OK);
  // The commas make the content model a sequence, so the declaration must name the elements in the
  // same order as the report writes them, and leave out the same ones.
  EXPECT_EQ(dtd.ToUtf8(),
            "<!DOCTYPE configuration-description [\n"
            "<!ELEMENT configuration-description (System, LateOne, LateTwo)>\n"
            "<!ELEMENT System (#PCDATA)>\n<!ELEMENT LateOne (#PCDATA)>\n"
            "<!ELEMENT LateTwo (#PCDATA)>\n]>");
}

// The output of a command run through the shell, and its exit status.
std::pair<int, std::string> Shell(const std::string &command) {
  std::string out;
  // Error output is joined to the pipe, because xmllint writes its complaints there and they are
  // wanted in the failure message.
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, out};
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The pipe has been read to its end by now, so the command cannot be stuck on a full pipe while
  // pclose waits for it. The number is a wait status, not the bare exit code; zero still means
  // success.
  return {pclose(pipe), out};
}

// The report, preceded by its declaration, is a valid document: a "Contacts" section stays
// out of both, a "]]>" in a text does not end its CDATA section early, and two sections of
// one name are declared once. An empty report is valid as well.
TEST_F(ConfigReport, TheReportIsValidUnderItsDeclaration) {
  ASSERT_EQ(Shell("command -v xmllint").first, 0) << "xmllint (libxml2-utils) is needed";
  const auto validate = [&](const std::string &name) {
    ZEL::String report, dtd;
    EXPECT_EQ(application->WriteConfigurationReport(report.Out()), S_OK);
    EXPECT_EQ(application->GetConfigurationDTD(dtd.Out()), S_OK);
    const std::string path = ::testing::TempDir() + "qv_config_" + name + ".xml";
    // The temporary stream closes the file at the end of the statement, before xmllint is started
    // on it.
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          << dtd.ToUtf8() << "\n"
                                          << report.ToUtf8();
    const auto [status, out] = Shell("xmllint --valid --noout '" + path + "'");
    EXPECT_EQ(status, 0) << out << "\n" << dtd.ToUtf8() << "\n" << report.ToUtf8();
    // XPath's string() takes the first node of a set. With two Files elements in the report the
    // text returned is that of the first, with its CDATA pieces joined again.
    const auto [parsed, text] = Shell("xmllint --xpath 'string(/*/Files)' '" + path + "'");
    std::remove(path.c_str());
    return text;
  };
  validate("empty");
  Add(u"System", u"System", 10, u"Computer name: a]]>b\r\n");
  Add(u"Contacts", u"Contacts", 30, u"Write to us");
  Add(u"Files", u"Files", 40, u"  /data/x]]>y/]]>.adi\r\n");
  // A second title with the same key puts two Files elements into the report. XML allows an
  // element type to be declared once only, so the declaration must not simply repeat itself for
  // each section.
  Add(u"More files", u"Files", 50);
  // The text as read back, CR LF as LF, then xmllint's own line end.
  EXPECT_EQ(validate("sections"), "  /data/x]]>y/]]>.adi\n\n");
}

// After the set-up the report holds the system, application and "Add-Ons" sections, in
// that order.
TEST_F(ConfigReport, TheSetUpAddsItsThreeSections) {
  ZEL::String before;
  ASSERT_EQ(application->WriteConfigurationReport(before.Out()), S_OK);
  EXPECT_EQ(before.ToUtf8().find("Extensions"), std::string::npos);
  // The set-up accepts a null host. The section checked before and after it has the title
  // "Add-Ons" but the element name Extensions, so the tab and the report are searched by different
  // words.
  made->SetUp(nullptr);
  EXPECT_EQ(Tab(u"Add-Ons"), u"No Add-Ons Installed\r\n\n");
  ZEL::String report;
  ASSERT_EQ(application->WriteConfigurationReport(report.Out()), S_OK);
  const std::string xml = report.ToUtf8();
  // The system line names the system it runs on.
  const size_t system = xml.find("<System><![CDATA[" + qv::SystemDescription() + ", 64 bit.");
  EXPECT_EQ(xml.find(" unknown processor"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Windows 10"), std::string::npos) << xml;
  const size_t program = xml.find("<Quorvane><![CDATA[");
  const size_t addOns = xml.find("<Extensions><![CDATA[No Add-Ons Installed");
  ASSERT_NE(system, std::string::npos) << xml;
  ASSERT_NE(program, std::string::npos) << xml;
  ASSERT_NE(addOns, std::string::npos) << xml;
  EXPECT_LT(system, program);
  EXPECT_LT(program, addOns);
  EXPECT_NE(xml.find("Computer name: "), std::string::npos);
  EXPECT_NE(xml.find("Memory page size: "), std::string::npos);
  // The test program has no version resource to describe it.
  EXPECT_NE(xml.find("<Quorvane><![CDATA[Exception attempting to read version resource: "),
            std::string::npos);
}

using qv::testing::CaptureStderr;

// The identification source is a plain function, which cannot carry state of its own, so the
// identity it returns has to lie in a global.
Config::ProcessorIdentity g_identity;
Config::ProcessorIdentity FakeIdentity() { return g_identity; }

// Replaces the processor's identification for one test.
struct FakeProcessor {
  // The identity is filled in before the source is switched over, so the fake never answers with a
  // previous test's values. Only one of these should live at a time: the destructor sets the
  // source to null, not to the one before.
  FakeProcessor(bool hypervisor, std::string vendor) {
    g_identity = {hypervisor, std::move(vendor)};
    Config::SetProcessorIdentitySource(&FakeIdentity);
  }
  ~FakeProcessor() { Config::SetProcessorIdentitySource(nullptr); }
};

TEST(ConfigSections, VirtualMachinesByTheHypervisorSignature) {
  const struct {
    bool hypervisor;
    const char *vendor;
    bool vmware, hyperV;
  } cases[] = {
      {true, "VMwareVMware", true, false},
      {false, "VMwareVMware", true, false},  // the signature alone tells VMware
      {true, "Microsoft Hv", false, true},
      {false, "Microsoft Hv", false, false},  // Hyper-V needs the hypervisor bit
      {true, "KVMKVMKVM\0\0\0", false, false},
      {false, "", false, false},
  };
  for (const auto &c : cases) {
    // The signature is always 12 characters, and the length is given because KVM's ends in three
    // zero characters that a plain C string would lose. For the empty vendor the factor is 0,
    // which avoids reading beyond its single terminator.
    FakeProcessor fake(c.hypervisor, std::string(c.vendor, 12 * (c.vendor[0] != 0)));
    EXPECT_EQ(Config::IsRunningInVMware(), c.vmware) << c.vendor;
    EXPECT_EQ(Config::IsRunningInHyperV(), c.hyperV) << c.vendor;
    // The fake has no case for Parallels, so that answer is taken from the real check; otherwise
    // the result would depend on the machine the test runs on.
    EXPECT_EQ(Config::IsRunningInVirtualMachine(),
              c.vmware || c.hyperV || Config::IsRunningInParallels())
        << c.vendor;
    CComPtr<IVEKConfigInfo> system(new Config::SystemConfig);
    ZEL::String text;
    ASSERT_EQ(system->GetText(text.Out(), 1), S_OK);
    const std::string lines = text.ToUtf8();
    EXPECT_EQ(lines.find("\r\nRunning in VMWare\r\n") != std::string::npos, c.vmware) << lines;
    // Hyper-V is reported under the name VirtualPC.
    EXPECT_EQ(lines.find("\r\nRunning in VirtualPC\r\n") != std::string::npos, c.hyperV)
        << lines;
  }
}

// Making the application writes the system section and then the program's to the start-up
// log, each as its title and its text.
TEST(ConfigSections, TheApplicationLogsTheSystemAndProgramSectionsWhenMade) {
  ASSERT_NE(VEK::GetBootLog(), nullptr);
  // The fake processor gives the system section a line that is known beforehand. Finding it
  // between the two titles shows that the section's text follows its own title.
  FakeProcessor fake(true, "VMwareVMware");
  // Declared outside the capture so that the object outlives it. If creation fails, the ASSERT
  // leaves only the lambda, and the searches below then fail on the missing titles.
  CComPtr<IVEKApplication> application;
  const std::string out = CaptureStderr([&] {
    ATL::CComObject<VEKApplication> *made = nullptr;
    ASSERT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&application.p));
  });
  const size_t system = out.find(": System\n");
  const size_t vmware = out.find("Running in VMWare");
  const size_t program = out.find(": Quorvane\n");
  const size_t version = out.find("Exception attempting to read version resource: ");
  ASSERT_NE(system, std::string::npos) << out;
  ASSERT_NE(program, std::string::npos) << out;
  EXPECT_LT(system, vmware);
  EXPECT_LT(vmware, program);
  EXPECT_LT(program, version);
  // Needed besides the order check above, which a missing text would pass because npos is greater
  // than any position.
  EXPECT_NE(version, std::string::npos) << out;
}

// Versions 10.0 with builds 19045 and 22631 differ only in the build number, and that decides
// between Windows 10 and 11. Of a build only the low 16 bits are printed: 0x10001DB1 gives 0x1DB1,
// which is 7601. An empty service pack adds no extra comma. An unlisted 6.x version leaves the
// name out, while 5.1 is called unknown.
TEST(ConfigSections, OperatingSystemLines) {
  const struct {
    DWORD platform, major, minor, build;
    const char16_t *servicePack, *line;
  } cases[] = {
      {2, 10, 0, 19045, u"", u"Windows 10 version 10.0, build 19045, 64 bit."},
      {2, 10, 0, 22631, u"", u"Windows 11 version 10.0, build 22631, 64 bit."},
      {2, 6, 1, 0x10001DB1, u"Service Pack 1",
       u"Windows 7 version 6.1, build 7601, Service Pack 1, 64 bit."},
      {2, 6, 4, 1, u"", u", 64 bit."},
      {2, 5, 1, 2600, u"", u"Unknown operating system, 64 bit."},
      {0, 3, 1, 7, u"", u"Win32s on Windows 3.1 version 3.1, build 7, 64 bit."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Config::SystemConfig::OperatingSystemLine(c.platform, c.major, c.minor, c.build,
                                                        c.servicePack),
              c.line);
}

TEST(ConfigSections, ProcessorLines) {
  EXPECT_EQ(Config::SystemConfig::ProcessorLine(1, u"Cortex-A72"), u"1 Cortex-A72 processor");
  EXPECT_EQ(Config::SystemConfig::ProcessorLine(8, u"Intel(R) Xeon(R) CPU @ 2.40GHz"),
            u"8 Intel(R) Xeon(R) CPU @ 2.40GHz processors");
  EXPECT_EQ(Config::SystemConfig::ProcessorLine(2, u""), u"2 unknown processors");
}

TEST(ConfigSections, DotNetVersionsAreReadFromTheNdpKey) {
  qv::testing::ScopedKernelFolders folders;
  const std::u16string ndp = u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";
  // Creating the key also creates the missing keys above it. A null sp leaves the SP value out,
  // which is how a version without a service pack looks.
  const auto make = [&](const std::u16string &name, const DWORD *sp) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (ndp + name).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (sp)
      RegSetValueExW(key, u"SP", 0, REG_DWORD, reinterpret_cast<const BYTE *>(sp), sizeof *sp);
    RegCloseKey(key);
  };
  const DWORD one = 1;
  // Two of the three names must be passed over: "CDF" does not begin with a v, and "vNext" has no
  // number after it. Only v3.5 is listed, and its SP value of 1 adds "SP1".
  make(u"CDF", nullptr);
  make(u"v3.5", &one);
  make(u"vNext", nullptr);

  CComPtr<Config::SystemConfig> system(new Config::SystemConfig);
  ZEL::OStringStream first;
  system->FindDotNetVersions(first);
  EXPECT_EQ(first.str().ToStdWString(), u".NET v3.5 SP1\r\n");
  EXPECT_EQ(system->DotNetLevel(), 6);
  EXPECT_FALSE(system->HasDotNet4());

  // The same object is asked again, so its level must move from 6 to 7 with the new key. The v3.5
  // key is still there, which is why the second listing is searched and not compared whole.
  make(u"v4", nullptr);
  ZEL::OStringStream second;
  system->FindDotNetVersions(second);
  EXPECT_NE(second.str().ToStdWString().find(u".NET v4\r\n"), std::u16string::npos);
  EXPECT_EQ(system->DotNetLevel(), 7);
  EXPECT_TRUE(system->HasDotNet4());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\NET Framework Setup");
}

// A service pack raises 3.5 from level 5 to 6 and 2.0 from 1 to 2, but 1.1 stays at 0 even with
// one. In the version numbers the high value holds major and minor, 16 bits each: 0x00090002 is
// 9.2. In 0x00010203 the upper half is the third number, 2 selects Beta and 3 is its count, giving
// "9.0.1 Beta 3". Release counts become letters, 1 being A; 0x1B is 27, one past Z, so it reads
// Z1.
TEST(ConfigSections, DotNetLevelsAndVersionTexts) {
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(3.5, true), 6);
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(3.5, false), 5);
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(4.0, false), 7);
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(3.0, true), 3);
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(2.0, true), 2);
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(2.0, false), 1);
  EXPECT_EQ(Config::SystemConfig::DotNetLevelOf(1.1, true), 0);
  const struct {
    DWORD high, low;
    const char16_t *text;
  } versions[] = {
      {0x00090000, 0x00010400, u"9.0.1"},
      {0x00090000, 0x00010203, u"9.0.1 Beta 3"},
      {0x00090000, 0x00000401, u"9.0A"},
      {0x00090000, 0x0000041B, u"9.0Z1"},
      {0x00090000, 0x00000005, u"9.0 Dev 5"},
      {0x00090002, 0x00000105, u"9.2 Alpha 5"},
      {0x00090000, 0x00000301, u"9.0 Final candidate 1"},
  };
  for (const auto &v : versions)
    EXPECT_EQ(Config::ApplicationConfig::VersionText(v.high, v.low), v.text);
}

}  // namespace
