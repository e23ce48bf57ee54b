// A saved recording built by hand, for the tests that open or save one through the manager.
#pragma once

#include <gtest/gtest.h>

#include "data/recording/channelnames.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"
#include "trevo/document/settingsdocument.h"

namespace dmtest {

inline constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The data-file header of a recording of two channels and no records, as its "Map" stream.
inline void WriteLeastMap(IStorage *storage) {
  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(u"Map", STGM_CREATE | kRW, 0, 0, &stream.p), S_OK);
  StorageBinOutStream out(stream, 0);
  out.PutShort(25);
  out.PutBytes("Morvelanthics Trevo Data", 25);
  out.PutShort(3);
  out.PutShort(7);
  out.PutShort(2);
  out.WriteByte(1);
  out.PutLong(0xFFFFFFFF);
  ZEL::ChannelNamesArray names;
  names.SetSize(2);
  names.Write(out);
  out.PutInt64(0);
  out.PutInt64(0);
  out.WriteString(ZEL::String(u""));
  out.Close();
}

// A saved recording of two channels and no samples: its data-file header in "Map", the
// document class's default settings in "Settings" and an empty block stream.
inline void BuildRecording(const ZEL::String &path, Trevo::SettingsChildDoc &settings) {
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgCreateStorage(path, STGM_CREATE | kRW, 0, &storage.p), S_OK);
  WriteLeastMap(storage);
  CComPtr<IStorage> sub;
  ASSERT_EQ(storage->CreateStorage(u"Settings", STGM_CREATE | kRW, 0, 0, &sub.p), S_OK);
  ASSERT_GE(settings.Save(sub, FALSE, 0, FALSE), 0);
  sub->Commit(STGC_DEFAULT);
  CComPtr<IStream> blocks;
  ASSERT_EQ(storage->CreateStream(u"Blocks_0", STGM_CREATE | kRW, 0, 0, &blocks.p), S_OK);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

}  // namespace dmtest
