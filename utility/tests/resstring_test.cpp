/*
 * Checks string resource lookup, the replacement of branding tokens, the OEM branding file and the
 * application name. The ResString fixture pins the user interface language before each of its
 * tests and clears both language hooks afterwards, so a test can steer the lookup through
 * g_language and GermanApp. The OEM tests put a real file at the path the code under test reads,
 * for as long as a BrandingFile object lives.
 */
#include "utility/text/resstring.h"

#include <gtest/gtest.h>

#include "utility/tests/print_string.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/owl/app/applicat.h"
#include "platform/resources/resources.h"
#include "utility/system/oembranding.h"

using ZEL::GetResString;
using ZEL::String;

namespace {

constexpr UINT kBrand = 100, kTwice = 101, kLongToken = 102, kGerman = 103, kEnglishOnly = 104,
               kEmptyInBlock = 105, kSelf = 106;

LANGID g_language = 0;
bool GermanApp(LANGID *language) {
  *language = g_language;
  return true;
}

class ResString : public ::testing::Test {
 protected:
  void SetUp() override { qv::res::SetUserDefaultUILanguageOverride(0x0409); }
  // Runs after a failed assertion too, so no test hands its language on to the next one.
  void TearDown() override {
    ZEL::SetAppLanguageQuery(nullptr);
    qv::res::SetUserDefaultUILanguageOverride(0);
  }
};

}  // namespace

TEST_F(ResString, MissingStringsAreEmpty) {
  // String tables keep sixteen strings per block: 105 falls in block 105 / 16 + 1 = 7 with ids 96
  // to 111, so its block exists although it has no text. 0x12345 does not fit in the 16 bits of a
  // resource id.
  for (UINT id : {0u, 4000u, kEmptyInBlock, 0x12345u}) EXPECT_TRUE(GetResString(nullptr, id, true).IsEmpty()) << id;
  // Starts with text, to prove that a failed load clears the target.
  String out(u"old");
  ZEL::LoadResString(out, nullptr, 4000, false);
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(ResString, ApplicationLanguageFallsBackToTheDefault) {
  EXPECT_EQ(GetResString(nullptr, kGerman, false), u"Hello");  // no application object
  g_language = 0x0407;
  ZEL::SetAppLanguageQuery(&GermanApp);
  EXPECT_EQ(GetResString(nullptr, kGerman, false), u"Hallo");
  EXPECT_EQ(GetResString(nullptr, kEnglishOnly, false), u"Only in English");
  g_language = 0x040C;  // a language without any table
  EXPECT_EQ(GetResString(nullptr, kGerman, false), u"Hello");
}

TEST_F(ResString, BrandingTokensInOrder) {
  // TREVOFORWINDOWS must be matched whole; replacing TREVO first would leave "Quorvane
  // ZaridaFORWINDOWS". Matching ignores word ends, so OEMS becomes MorvelanthicsS.
  struct Case {
    UINT id;
    const char16_t *substituted, *plain;
  } cases[] = {
      {kBrand, u"Configuring Quorvane Zarida", u"Configuring TREVO"},
      {kLongToken, u"Loading Quorvane Zarida on Tarnivox", u"Loading TREVOFORWINDOWS on TARNIVOX"},
      {kTwice, u"Please contact Morvelanthics for advice, Morvelanthics knows MorvelanthicsS",
       u"Please contact OEM for advice, OEM knows OEMS"},
      // A replacement holding its own token is not searched again.
      {kSelf, u"Ask Tarnivox at Tarnivox", u"Ask Tarnivox at TARNIVOX"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetResString(nullptr, c.id, true), c.substituted) << c.id;
    EXPECT_EQ(GetResString(nullptr, c.id, false), c.plain) << c.id;
  }
}

TEST_F(ResString, FirstSubstitutionFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (GetResString(nullptr, kBrand, true) != u"Configuring Quorvane Zarida") ++wrong;
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Branding, SubstitutionOfAGivenText) {
  String text(u"TREVOFORWINDOWS and TREVO by OEM");
  ZEL::ApplyBranding(text, nullptr);
  EXPECT_EQ(text, u"Quorvane Zarida and Quorvane Zarida by Morvelanthics");
}

namespace {

// Writes the branding file beside the test program and removes it afterwards, with its
// folder when it made it and nothing else is in it (the build puts the standard extensions
// there too).
class BrandingFile {
 public:
  explicit BrandingFile(const char *content) : m_path(ReadOemPath()) {
    m_folder = m_path.substr(0, m_path.rfind('/'));
    // True only when a folder was really created, so one that existed before is left alone by the
    // destructor.
    m_madeFolder = std::filesystem::create_directories(m_folder);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // constructor returns.
    std::ofstream(m_path) << content;
  }
  ~BrandingFile() {
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
    if (m_madeFolder) std::filesystem::remove(m_folder, ignored);  // only when empty
  }
  static std::string ReadOemPath() { return OemBrandingFilePath().ToUtf8(); }

 private:
  std::string m_path;
  std::string m_folder;
  bool m_madeFolder = false;
};

}  // namespace

TEST(OemBrandingFile, FlagsAndTexts) {
  EXPECT_NE(BrandingFile::ReadOemPath().find("/Essential Files/Ofig.zelini"), std::string::npos);
  // Needs the branding file to be absent, so it comes before the first BrandingFile.
  EXPECT_FALSE(IsOemSpecific(u"ShowOEMURL"));  // no file
  EXPECT_EQ(GetOemBrandingValue(u"OEMURL", u"https://default.example"), u"https://default.example");
  {
    BrandingFile file("[OEM Specific]\nShowOEMURL=Yes\nOEMURL=\nOther=on\nOne=1\n");
    EXPECT_TRUE(IsOemSpecific(u"ShowOEMURL"));
    EXPECT_FALSE(IsOemSpecific(u"Other"));
    EXPECT_TRUE(IsOemSpecific(u"One"));
    // A key that is present but empty wins over the default.
    EXPECT_TRUE(GetOemBrandingValue(u"OEMURL", u"https://default.example").IsEmpty());
  }
  {
    std::string longValue(400, 'u');
    // A value of 400 characters is cut to 255.
    BrandingFile file(("[OEM Specific]\nOEMURL=" + longValue + "\n").c_str());
    EXPECT_EQ(GetOemBrandingValue(u"OEMURL", u"").length(), 255u);
  }
}

TEST(ApplicationName, IsTheRunningApplicationObjectsNameOrEmpty) {
  EXPECT_TRUE(ZEL::GetApplicationName().IsEmpty());
  {
    owl::TApplication app(u"Probe Program");
    EXPECT_EQ(ZEL::GetApplicationName(), u"Probe Program");
  }
  EXPECT_TRUE(ZEL::GetApplicationName().IsEmpty());
}
