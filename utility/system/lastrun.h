// The framework application object's last-run version bookkeeping, its first-run queries
// and the holder of one attached interface, as the application object implements them.
#pragma once

#include <type_traits>

#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"
#include "utility/text/zelstring.h"

class LastRunRecord {
 public:
  LastRunRecord() = default;
  LastRunRecord(const LastRunRecord &) = delete;
  LastRunRecord &operator=(const LastRunRecord &) = delete;
  virtual ~LastRunRecord();

  // Compares the version recorded under "zel\last_run_version\major" and "...\minor" in the
  // application's user settings with the application's own, records the current one when
  // it is missing or differs, and sets the process-wide first-run flags. App is the
  // framework application's face (GetUserSettings(Settings **), GetVersion(major, minor));
  // Settings the settings store's (GetInt32(IZELString *, value), SetInt32, Release).
  template <class App>
  static void CheckLastRunVersion(App *app);

  // Kind 0: no version was recorded before this run; 1: the recorded version was written
  // during this run; 2: a different version was recorded before. *out (when not null) is
  // VARIANT_TRUE or VARIANT_FALSE; S_OK for true, S_FALSE for false, E_INVALIDARG for any
  // other kind.
  static HRESULT IsFirstRun(LONG kind, VARIANT_BOOL *out);

  // The attached interface with one added reference (null when none); the first argument
  // is not used.
  HRESULT GetAttached(LONG reserved, IUnknown **out);
  // Holds p (with a reference) in place of the interface held before.
  HRESULT SetAttached(LONG reserved, IUnknown *p);

  static const WCHAR kMajorKey[];
  static const WCHAR kMinorKey[];
  // The flags of this run: clears both, or sets them as found.
  static void SetFirstRunFlags(bool notRecorded, bool writtenNow);

 private:
  // The pointee of a member operation's last parameter.
  template <class F>
  struct OutOf;
  template <class C, class T>
  struct OutOf<HRESULT (C::*)(T *)> {
    using type = T;
  };
  template <class C, class K, class T>
  struct OutOf<HRESULT (C::*)(K, T *)> {
    using type = T;
  };

  IUnknown *m_attached = nullptr;
};

template <class App>
void LastRunRecord::CheckLastRunVersion(App *app) {
  using Settings = std::remove_pointer_t<typename OutOf<decltype(&App::GetUserSettings)>::type>;
  using Version = typename OutOf<decltype(&App::GetVersion)>::type;
  using Value = typename OutOf<decltype(&Settings::GetInt32)>::type;
  SetFirstRunFlags(false, false);
  if (!app) return;
  Settings *settings = nullptr;
  app->GetUserSettings(&settings);
  if (!settings) return;
  Version major = 0, minor = 0;
  if (SUCCEEDED(app->GetVersion(&major, &minor))) {
    ZEL::String majorKey(kMajorKey), minorKey(kMinorKey);
    Value storedMajor = 0, storedMinor = 0;
    bool readMajor = SUCCEEDED(settings->GetInt32(majorKey.AsInterface(), &storedMajor));
    bool readMinor = SUCCEEDED(settings->GetInt32(minorKey.AsInterface(), &storedMinor));
    bool recorded = readMajor && readMinor;
    bool same = recorded && static_cast<Version>(storedMajor) == major &&
                static_cast<Version>(storedMinor) == minor;
    if (!same) {
      settings->SetInt32(majorKey.AsInterface(), static_cast<Value>(major));
      settings->SetInt32(minorKey.AsInterface(), static_cast<Value>(minor));
    }
    SetFirstRunFlags(!recorded, !same);
  }
  settings->Release();
}
