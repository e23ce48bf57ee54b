/*
 * Runs LastRunRecord against a fake application of version 9.0 and a fake settings store.
 * CheckLastRunVersion compares the stored version with the running one, stores the new one if
 * needed and sets flags that IsFirstRun later reports. Those flags are reached without an instance
 * and outlast a call, so the check has to run before the answers are read. A last test follows the
 * reference counts of an interface attached to a record.
 */
#include "utility/system/lastrun.h"
#include "platform/com/refcount.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A settings store of 32-bit values by key text.
class FakeSettings {
 public:
  HRESULT GetInt32(IZELString *key, LONG *value) {
    auto it = values.find(std::u16string(key->GetData()));
    if (it == values.end()) return E_FAIL;
    *value = it->second;
    return S_OK;
  }
  HRESULT SetInt32(IZELString *key, LONG value) {
    values[std::u16string(key->GetData())] = value;
    // Counts calls, so that rewriting an equal value can be told from not writing at all.
    ++writes;
    return S_OK;
  }
  ULONG Release() { return --refs; }
  std::map<std::u16string, LONG> values;
  int writes = 0;
  // Starts at 0 because GetUserSettings adds the caller's reference; 0 at the end means it was
  // given back.
  ULONG refs = 0;
};

class FakeApp {
 public:
  HRESULT GetUserSettings(FakeSettings **out) {
    *out = settings;
    if (settings) ++settings->refs;
    return settings ? S_OK : E_FAIL;
  }
  HRESULT GetVersion(ULONG *major, ULONG *minor) {
    *major = 9;
    *minor = 0;
    // The numbers are filled in even when this is a failure, so a caller must go by the result
    // code.
    return versionResult;
  }
  FakeSettings *settings = nullptr;
  HRESULT versionResult = S_OK;
};

const std::u16string kMajor = u"zel\\last_run_version\\major";
const std::u16string kMinor = u"zel\\last_run_version\\minor";

// The answers for kinds 0, 1 and 2.
std::string Answers() {
  std::string out;
  for (LONG kind = 0; kind < 3; ++kind) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten is caught.
    VARIANT_BOOL v = 7;
    HRESULT hr = LastRunRecord::IsFirstRun(kind, &v);
    EXPECT_EQ(hr, v == VARIANT_TRUE ? S_OK : S_FALSE);
    EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE);
    out += v == VARIANT_TRUE ? 'T' : 'F';
  }
  return out;
}

}  // namespace

TEST(LastRunVersion, FreshOlderAndSameStoredVersion) {
  // Each answer string holds kinds 0, 1 and 2 in order. A lone major number counts as nothing
  // stored, even though it equals 9. Coming from 8.1 turns kind 0 off and kind 2 on, while kind 1
  // is true in both situations.
  struct Case {
    const char *what;
    std::map<std::u16string, LONG> stored;
    std::string answers;
    int writes;
  } cases[] = {
      {"nothing stored", {}, "TTF", 2},
      {"only the major stored", {{kMajor, 9}}, "TTF", 2},
      {"upgrade from 8.1", {{kMajor, 8}, {kMinor, 1}}, "FTT", 2},
      {"same version", {{kMajor, 9}, {kMinor, 0}}, "FFF", 0},
  };
  for (const Case &c : cases) {
    FakeSettings settings;
    settings.values = c.stored;
    FakeApp app;
    app.settings = &settings;
    LastRunRecord::CheckLastRunVersion(&app);
    EXPECT_EQ(Answers(), c.answers) << c.what;
    EXPECT_EQ(settings.writes, c.writes) << c.what;
    EXPECT_EQ(settings.values[kMajor], 9) << c.what;
    // Indexing the map would create a missing key with 0, so it is the write count above that
    // shows the minor number was really stored.
    EXPECT_EQ(settings.values[kMinor], 0) << c.what;
    EXPECT_EQ(settings.refs, 0u) << c.what;  // the store is released
  }
}

TEST(LastRunVersion, WithoutSettingsOrVersionNothingIsRecorded) {
  FakeSettings settings;
  FakeApp app;
  app.settings = &settings;
  LastRunRecord::CheckLastRunVersion(&app);  // sets the flags
  app.versionResult = E_FAIL;
  // The flags were set by the call before, so this shows that a failed version query clears them
  // instead of leaving old answers.
  LastRunRecord::CheckLastRunVersion(&app);
  EXPECT_EQ(Answers(), "FFF");
  EXPECT_EQ(settings.refs, 0u);
  FakeApp none;
  LastRunRecord::CheckLastRunVersion(&none);
  EXPECT_EQ(Answers(), "FFF");

  VARIANT_BOOL v = 5;
  EXPECT_EQ(LastRunRecord::IsFirstRun(3, &v), E_INVALIDARG);
  EXPECT_EQ(LastRunRecord::IsFirstRun(-1, nullptr), E_INVALIDARG);
  // A refused kind leaves the output as it was.
  EXPECT_EQ(v, 5);
  // For a valid kind the output pointer may be null; the answer is then in the return code alone.
  EXPECT_EQ(LastRunRecord::IsFirstRun(0, nullptr), S_FALSE);
}

namespace {
class Held : public qv::ImmortalObject<IUnknown> {
 public:
  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
};
}  // namespace

TEST(LastRunVersion, AttachedInterface) {
  Held a, b;
  {
    LastRunRecord core;
    // Starts non-null to prove that a record with nothing attached writes null.
    IUnknown *out = &a;
    EXPECT_EQ(core.GetAttached(0, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(core.SetAttached(0, &a), S_OK);
    EXPECT_EQ(a.RefCount(), 2u);
    // The number differs from the one used in SetAttached, yet the same interface comes back, with
    // a reference for the caller.
    EXPECT_EQ(core.GetAttached(123, &out), S_OK);
    EXPECT_EQ(out, &a);
    EXPECT_EQ(a.RefCount(), 3u);
    out->Release();
    // Attaching the same object again must not pile up references: the count stays at 2, the
    // test's and the record's.
    EXPECT_EQ(core.SetAttached(0, &a), S_OK);  // the same one again
    EXPECT_EQ(a.RefCount(), 2u);
    EXPECT_EQ(core.SetAttached(0, &b), S_OK);
    EXPECT_EQ(a.RefCount(), 1u);
    EXPECT_EQ(b.RefCount(), 2u);
    EXPECT_EQ(core.GetAttached(0, nullptr), S_OK);
  }
  // Destroying the record released the interface it still held.
  EXPECT_EQ(b.RefCount(), 1u);
}
