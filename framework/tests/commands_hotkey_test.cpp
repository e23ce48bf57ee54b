// The current shortcut of a command from the hotkey entries of a settings store.
#include <string>
#include <vector>

#include "framework/commands/commandpath.h"
#include "framework/commands/hotkeys.h"
#include "framework/testing/messaging_fixtures.h"

namespace {

// The entries of one context, each handed out as (name, value).
class Entries final : public qv::ImmortalObject<IContextEnum> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IContextEnum>(this, iid, out);
  }
  // The counter goes up before the end check, so a call that finds no more entries is counted as
  // well. All entries share one name, as the lookup has to tell them apart by their values.
  STDMETHODIMP NextString(IZELString **name, IZELString **value) override {
    ++asked;
    if (next >= values.size()) return S_FALSE;
    ZEL::String(u"hotkeys").GetInterface(name);
    ZEL::String::FromUtf8(values[next++]).GetInterface(value);
    return S_OK;
  }
  STDMETHODIMP NextInt32(IZELString **, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP NextDouble(IZELString **, double *) override { return E_NOTIMPL; }
  STDMETHODIMP NextRect(IZELString **, RECT *) override { return E_NOTIMPL; }
  std::vector<std::string> values;
  size_t next = 0;
  int asked = 0;
};

class Store final : public fwtest::StoreBase {
 public:
  // Records the key that was asked for and starts the entries from the beginning, so one Entries
  // object serves several lookups. Its asked counter is not reset. The caller receives a reference
  // of its own.
  STDMETHODIMP EnumContext(IZELString *key, IContextEnum **items) override {
    askedKey = ZEL::String::FromInterface(key).ToUtf8();
    if (!entries) return E_FAIL;
    entries->next = 0;
    *items = entries;
    entries->AddRef();
    return S_OK;
  }
  Entries *entries = nullptr;
  std::string askedKey;
};

class CommandHotkeys : public fwtest::FrameworkTest {};

TEST_F(CommandHotkeys, FirstMenusEntryWithTheNormalisedPathGivesTheShortcut) {
  const ZEL::String path = VEK::NormaliseMenuPath(u"File|&Save^SAVE_1");
  // Hotkey entries hold the shortcut as a decimal number with the key in the upper word and the
  // modifiers in the lower: 0x53 and 0x09 give 5439497.
  const std::string ctrlS = std::to_string((0x53u << 16) | 0x09u);
  Entries entries;
  entries.values = {
      ctrlS + "#x#Toolbars#file|save^save_1#",   // another context
      ctrlS + "#x#Menus#File|&Save^SAVE_1#",     // the path as written
      "1e400#x#Menus#file|save^save_1#",         // not finite
      ctrlS + "#x#MainMenus#file|save^save_1#",  // the one
      "5#x#Menus#file|save^save_1#",
  };
  Store store;
  store.entries = &entries;
  // A recognisable starting value, so that the failing lookups further down can show they leave
  // the shortcut untouched.
  VEK::Accelerator shortcut{0x01, 0x70};
  EXPECT_TRUE(VEK::FindHotkey(&store, path, shortcut));
  EXPECT_EQ(store.askedKey, "zel\\hotkey_manager\\");
  EXPECT_EQ(shortcut.modifiers, 0x09u);
  EXPECT_EQ(shortcut.key, 0x53u);
  // Four reads mean that the search stopped at the first match. The fifth entry also fits but
  // comes too late, so its value 5 is not used. The matching entry has the context "MainMenus",
  // which is accepted although it is not exactly "Menus".
  EXPECT_EQ(entries.asked, 4);

  // Keeps just the three entries that were refused, so the search runs to the end and reports no
  // match.
  entries.values.resize(3);
  shortcut = {0x01, 0x70};
  EXPECT_FALSE(VEK::FindHotkey(&store, path, shortcut));
  EXPECT_EQ(shortcut.key, 0x70u);

  store.entries = nullptr;
  EXPECT_FALSE(VEK::FindHotkey(&store, path, shortcut));
  EXPECT_FALSE(VEK::FindHotkey(nullptr, path, shortcut));
  EXPECT_EQ(shortcut.key, 0x70u);
}

TEST_F(CommandHotkeys, WithoutAnApplicationTheResourceShortcutHolds) {
  // A registered application with a store could supply a different shortcut, so the expectation
  // holds just without one. The store handed out by GetUserSettings is released before the test is
  // skipped.
  if (IVEKApplication *app = VEK::GetApplication()) {
    IXMLSettings *store = nullptr;
    if (SUCCEEDED(app->GetUserSettings(&store)) && store) {
      store->Release();
      GTEST_SKIP() << "an application with a settings store is registered in this process";
    }
  }
  VEK::Accelerator shortcut = VEK::CurrentShortcut(u"file|save", {0x09, 0x53});
  EXPECT_EQ(shortcut.modifiers, 0x09u);
  EXPECT_EQ(shortcut.key, 0x53u);
}

}  // namespace
