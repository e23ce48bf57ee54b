// The configuration report: sections kept by order number, a tab's text by its title, the
// XML report and its document type declaration.
#include <gtest/gtest.h>

#include <string>

#include "config/vekapplication.h"
#include "framework/configsection.h"

namespace {

class Section final : public ConfigInfo {
 public:
  Section(std::u16string title, std::u16string key, DWORD order)
      : m_title(std::move(title)), m_key(std::move(key)), m_order(order) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IVEKConfigInfo) return E_NOINTERFACE;
    *out = static_cast<IVEKConfigInfo *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  ZEL::String Title() override { return ZEL::String::FromStdWString(m_title); }
  void WriteText(ZEL::WOStream &out, DWORD format) override {
    out << m_key << (format & 1 ? u" full" : u" brief");
  }
  DWORD Order() override { return m_order; }
  ZEL::String Key() override { return ZEL::String::FromStdWString(m_key); }

 private:
  ULONG m_refs = 0;
  std::u16string m_title, m_key;
  DWORD m_order;
};

class ConfigReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ATL::CComObject<VEKApplication>::CreateInstance(&made), S_OK);
    made->QueryInterface(IID_IVEKApplication, reinterpret_cast<void **>(&application.p));
  }
  void Add(const char16_t *title, const char16_t *key, DWORD order) {
    CComPtr<IVEKConfigInfo> section(new Section(title, key, order));
    EXPECT_EQ(application->AddConfigSection(section), S_OK);
  }
  std::u16string Tab(const char16_t *title, HRESULT want = S_OK) {
    ZEL::String text(u"untouched");
    EXPECT_EQ(application->GetConfigTabText(ZEL::String(title).AsInterface(), text.Out()), want)
        << ZEL::String(title).ToUtf8();
    return text.ToStdWString();
  }

  ATL::CComObject<VEKApplication> *made = nullptr;
  CComPtr<IVEKApplication> application;
};

TEST_F(ConfigReport, SectionsByOrderTabsReportAndDeclaration) {
  Add(u"Late", u"LateOne", 40);
  Add(u"System", u"System", 10);
  Add(u"Contacts", u"Contacts", 40);
  Add(u"Later", u"LateTwo", 40);

  EXPECT_EQ(Tab(u"System"), u"System brief");
  EXPECT_EQ(Tab(u"System*"), u"System full");
  EXPECT_EQ(Tab(u"system"), u"untouched");  // titles compare exactly
  Tab(u"system", S_FALSE);
  EXPECT_EQ(Tab(u"Sys*tem*", S_FALSE), u"untouched");

  ZEL::String report;
  ASSERT_EQ(application->WriteConfigurationReport(report.Out()), S_OK);
  const std::string xml = report.ToUtf8();
  const size_t system = xml.find("<System><![CDATA[System full]]></System>");
  const size_t late = xml.find("<LateOne><![CDATA[LateOne full]]></LateOne>");
  const size_t later = xml.find("<LateTwo><![CDATA[LateTwo full]]></LateTwo>");
  ASSERT_NE(system, std::string::npos) << xml;
  ASSERT_NE(late, std::string::npos) << xml;
  ASSERT_NE(later, std::string::npos) << xml;
  EXPECT_LT(system, late);
  EXPECT_LT(late, later);
  EXPECT_EQ(xml.find("Contacts"), std::string::npos) << xml;
  EXPECT_EQ(xml.rfind("<configuration-description>", 0), 0u) << xml;

  ZEL::String dtd;
  ASSERT_EQ(application->GetConfigurationDTD(dtd.Out()), S_OK);
  EXPECT_EQ(dtd.ToUtf8(),
            "<!DOCTYPE configuration-description [\n"
            "<!ELEMENT configuration-description (System, LateOne, Contacts, LateTwo)>\n"
            "<!ELEMENT System (#PCDATA)>\n<!ELEMENT LateOne (#PCDATA)>\n"
            "<!ELEMENT Contacts (#PCDATA)>\n<!ELEMENT LateTwo (#PCDATA)>\n]>");
}

// After the set-up the report holds the extension manager's "Add-Ons" section.
TEST_F(ConfigReport, TheSetUpAddsTheAddOnsSection) {
  ZEL::String before;
  ASSERT_EQ(application->WriteConfigurationReport(before.Out()), S_OK);
  EXPECT_EQ(before.ToUtf8().find("Extensions"), std::string::npos);
  made->SetUp(nullptr);
  EXPECT_EQ(Tab(u"Add-Ons"), u"No Add-Ons Installed\r\n\n");
  ZEL::String report;
  ASSERT_EQ(application->WriteConfigurationReport(report.Out()), S_OK);
  EXPECT_NE(report.ToUtf8().find("<Extensions><![CDATA[No Add-Ons Installed"), std::string::npos)
      << report.ToUtf8();
}

}  // namespace
