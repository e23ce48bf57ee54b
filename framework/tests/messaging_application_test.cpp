// The application getters, the run-time visibility setting and the application message box,
// against a fake application object registered as the application class.
#include "framework/application.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/settings/xmlsettings.h"
#include "platform/com/objbase.h"

namespace {

// A run-time store holding at most the one boolean.
class Store final : public fwtest::StoreBase {
 public:
  STDMETHODIMP GetBoolean(IZELString *key, bool *value) override {
    askedKey = ZEL::String::FromInterface(key).ToStdWString();
    if (!has) return E_FAIL;
    *value = visible;
    return S_OK;
  }
  bool has = false;
  bool visible = false;
  std::u16string askedKey;
};

class App final : public fwtest::AppStubOf<ITrevoApplication> {
 public:
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **settings) override {
    store.AddRef();
    *settings = &store;
    return S_OK;
  }
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG code,
                          LONG *result, ULONGLONG argument, LONG *status,
                          DWORD argument2) override {
    box = {owner, text, caption, style, code, *result, argument, status, argument2};
    *result = 7;  // IDNO
    return S_OK;
  }
  struct Box {
    HWND owner;
    std::u16string text, caption;
    UINT style;
    LONG code, presetResult;
    ULONGLONG argument;
    LONG *status;
    DWORD argument2;
  } box{};
  Store store;
  CComPtr<IXMLSettings> user;  // none until a test sets one

  STDMETHODIMP GetUserSettings(IXMLSettings **settings) override {
    if (!user) return E_FAIL;
    *settings = user;
    user.p->AddRef();
    return S_OK;
  }

  STDMETHODIMP GetUnitLibrary(DWORD, IUnitLibrary **) override { return E_NOTIMPL; }
  STDMETHODIMP GetPrinterAccess(DWORD, ITrevoAppPrinterAccess **) override { return E_NOTIMPL; }
  STDMETHODIMP RunUnitsConversionDialog(HWND, UnitsConversionRequest *, IMessageHandler *,
                                         IUnknown *) override {
    return E_NOTIMPL;
  }
};

// One application object for the process: the getters keep what they found.
App g_app;

class Application : public fwtest::FrameworkTest {};

TEST_F(Application, GettersVisibilityAndTheMessageBox) {
  // Before the application registers itself: no object, visible, and no box (IDOK).
  EXPECT_EQ(VEK::GetApplication(), nullptr);
  EXPECT_TRUE(VEK::IsApplicationVisible());
  EXPECT_EQ(VEK::AppMessageBox(nullptr, u"text", u"caption", 0x30, VEKIds::BoxSettingsUnreadable),
            1);

  ASSERT_EQ(fwtest::RegisterApplication(&g_app), S_OK);
  EXPECT_EQ(VEK::GetApplication(), static_cast<IVEKApplication *>(&g_app));
  EXPECT_EQ(VEK::GetTrevoApplication(), static_cast<ITrevoApplication *>(&g_app));

  struct Case {
    bool has, visible, expected;
  } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
  for (const Case &c : cases) {
    g_app.store.has = c.has;
    g_app.store.visible = c.visible;
    EXPECT_EQ(VEK::IsApplicationVisible(), c.expected) << c.has << c.visible;
  }
  EXPECT_EQ(g_app.store.askedKey, u"zel\\application\\visible");

  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(VEK::AppMessageBox(owner, u"Recovery?", u"Quorvane", 0x34, 0x800B0022), 7);
  EXPECT_EQ(g_app.box.owner, owner);
  EXPECT_EQ(g_app.box.text, u"Recovery?");
  EXPECT_EQ(g_app.box.caption, u"Quorvane");
  EXPECT_EQ(g_app.box.style, 0x34u);
  EXPECT_EQ(g_app.box.code, LONG(0x800B0022));
  EXPECT_EQ(g_app.box.presetResult, 1);  // IDOK until the box answers
  EXPECT_EQ(g_app.box.argument, 0u);
  EXPECT_EQ(g_app.box.status, nullptr);
  EXPECT_EQ(g_app.box.argument2, 0u);
}

// Truth values of the user settings: int32 1 or 0; missing, unreadable or without a store,
// true.
TEST_F(Application, UserTruthValues) {
  if (!VEK::GetApplication()) {
    ASSERT_EQ(fwtest::RegisterApplication(&g_app), S_OK);
  }
  const ZEL::String key(u"zel\\new_document\\clone_current");
  EXPECT_TRUE(VEK::GetUserBoolSetting(key));  // no store
  VEK::SetUserBoolSetting(key, 0);            // nowhere to go
  g_app.user.Attach(new XMLSettings(""));
  EXPECT_TRUE(VEK::GetUserBoolSetting(key));  // never stored
  VEK::SetUserBoolSetting(key, 0);
  EXPECT_FALSE(VEK::GetUserBoolSetting(key));
  LONG stored = 9;
  EXPECT_EQ(g_app.user->GetInt32(key.AsInterface(), &stored), S_OK);
  EXPECT_EQ(stored, 0);
  VEK::SetUserBoolSetting(key, 0x101);  // the low byte only
  EXPECT_EQ(g_app.user->GetInt32(key.AsInterface(), &stored), S_OK);
  EXPECT_EQ(stored, 1);
  EXPECT_TRUE(VEK::GetUserBoolSetting(key));
  VEK::SetUserBoolSetting(key, 0x100);
  EXPECT_FALSE(VEK::GetUserBoolSetting(key));
  // A value of another kind under the key does not read as int32.
  const ZEL::String other(u"zel\\new_document\\close_current");
  g_app.user->SetString(other.AsInterface(), ZEL::String(u"0").AsInterface());
  EXPECT_TRUE(VEK::GetUserBoolSetting(other));
  g_app.user.Release();
}

}  // namespace
