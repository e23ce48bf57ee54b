// A saved recording built by hand, for the tests that open or save one through the manager.
#pragma once

#include <gtest/gtest.h>

#include "data/testing/recording_builder.h"
#include "trevo/document/settingsdocument.h"

namespace dmtest {

inline constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// A saved recording of two channels and no samples: its data-file header in "Map", the
// document class's default settings in "Settings" and an empty block stream.
inline void BuildRecording(const ZEL::String &path, Trevo::SettingsChildDoc &settings) {
  HRESULT saved = S_OK;
  const HRESULT hr = datatesting::MakeLeastRecordingFile(path, [&](IStorage *sub) {
    saved = settings.Save(sub, FALSE, 0, FALSE);
    return saved >= 0 ? S_OK : saved;
  });
  ASSERT_GE(saved, 0);
  ASSERT_EQ(hr, S_OK);
}

}  // namespace dmtest
