// The recording's child documents in its file: the Set Selection settings document's Locked
// and As seconds saved with the recording and there again when the file is reopened.
#include "analysis/selection/setselectiondoc.h"
#include "framework/documents/docclass.h"
#include "framework/documents/documentagg.h"
#include "framework/vekids.h"
#include "trevo/testing/docsave_fixtures.h"

namespace {

using namespace savetest;

constexpr GUID kTestFrameworkClass = qv::MakeGuid("{5B0F7D52-3C1E-4E57-9B64-2F7A1C9D0E31}");

// The settings document's class, as the program registers it.
class SettingsClass final : public VEKDocumentClassBase {
 public:
  // DocumentClassId() is read when the object is constructed, so the aggregate classes must be
  // registered first. SetUp does this and checks that the id is not 0.
  SettingsClass()
      : VEKDocumentClassBase(u"SelectionTag Document", &GUID_VEKSpaceCC67F537,
                             &kTestFrameworkClass, SetSelection::DocumentClassId(), 1, 0) {}
  STDMETHODIMP CreateDocument(IDocManager *, IDocumentSite *site, DWORD flags, IUnknown **out,
                              IUnknown *) override {
    // The added reference belongs to the caller, who receives the document through its
    // ICustomDocument2 face.
    auto *made = new SetSelection::Document(site, static_cast<ICustomDocClass *>(this), flags);
    made->AddRef();
    *out = static_cast<ICustomDocument2 *>(made);
    return S_OK;
  }
};

class ChildDocsSaveTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(nullptr), S_OK);
    ASSERT_NE(SetSelection::DocumentClassId(), 0u);
    // The static makes and registers the class on the first test only; later tests in the same
    // process reuse that registration.
    static SettingsClass *settingsClass = [] {
      auto *made = new SettingsClass;  // registered for the process
      VEK::GetClassRegistry()->RegisterClassObject(made);
      return made;
    }();
    (void)settingsClass;
  }
  // Looks the settings document up from the recording on each call and returns a plain pointer.
  // Open puts another recording in place, so a pointer from before it should be fetched again.
  SetSelection::Document *Settings() {
    CComPtr<IDocument> recording;
    data->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&recording.p));
    return SetSelection::DocumentOf(recording);
  }
};

TEST_F(ChildDocsSaveTest, LockedAndAsSecondsAreSavedWithTheRecordingAndReadWhenItReopens) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  ASSERT_NE(Settings(), nullptr);
  EXPECT_FALSE(Settings()->GetSettings().IsLoaded()) << "a file without the part";
  EXPECT_FALSE(Settings()->GetSettings().Locked());
  // Each save writes the values of the moment, over the part an earlier save left.
  const struct { bool locked, asSeconds; } cases[] = {{true, true}, {false, true}, {true, false}};
  // The sequence changes the values between saves: from case 0 to 1 only Locked falls, and from 1
  // to 2 both flip. A save that left the earlier part in the file would be read back with the
  // wrong value.
  for (const auto &c : cases) {
    // The index for the failure text comes from the element's address, which works only while c is
    // a reference into cases and not a copy.
    const int at = int(&c - cases);
    Settings()->GetSettings().SetLocked(c.locked);
    Settings()->GetSettings().SetAsSeconds(c.asSeconds);
    // Marks the recording dirty by hand, so this test does not depend on the setters doing so. The
    // next test covers that.
    data->SetDirty(true);
    ASSERT_EQ(data->SaveInPlace(0x80000000, 0, 0), S_OK) << at;
    Open("doc.zeltvo");
    SetSelection::Document *reopened = Settings();
    ASSERT_NE(reopened, nullptr) << at;
    EXPECT_TRUE(reopened->GetSettings().IsLoaded()) << at;
    EXPECT_EQ(reopened->GetSettings().Locked(), c.locked) << at;
    EXPECT_EQ(reopened->GetSettings().AsSeconds(), c.asSeconds) << at;
    EXPECT_EQ(Settings(), reopened) << "one settings document per recording";
    EXPECT_TRUE(data->boxes.empty()) << at;
  }
}

TEST_F(ChildDocsSaveTest, ChangingOnlyTheSettingsMakesTheRecordingDirtyUntilItIsSaved) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  ASSERT_NE(Settings(), nullptr);
  // A recording already dirty after opening would make the checks below pass without the settings
  // having any effect.
  ASSERT_FALSE(Dirty());
  Settings()->GetSettings().SetLocked(true);
  EXPECT_TRUE(Dirty()) << "Locked alone";
  ASSERT_EQ(data->SaveInPlace(0x80000000, 0, 0), S_OK);
  EXPECT_FALSE(Dirty()) << "after the save";
  // Flips the value instead of setting a fixed one, so it is a real change whatever the default
  // is.
  Settings()->GetSettings().SetAsSeconds(!Settings()->GetSettings().AsSeconds());
  EXPECT_TRUE(Dirty()) << "As seconds alone";
  // The second save keeps the first one's value.
  ASSERT_EQ(data->SaveInPlace(0x80000000, 0, 0), S_OK);
  EXPECT_FALSE(Dirty());
  Open("doc.zeltvo");
  ASSERT_NE(Settings(), nullptr);
  // Locked was set before the first save and not touched since, so finding it here shows that the
  // second save wrote the whole part, not just the changed value.
  EXPECT_TRUE(Settings()->GetSettings().Locked());
  EXPECT_FALSE(Dirty()) << "a reopened recording";
}

}  // namespace
