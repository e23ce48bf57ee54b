// Writes a small saved recording: a data file with two channels, no records and the default
// settings, the least file the program opens as a recording. Used by the program-level tests.
//   recording_maker <path>
#include <cstdio>

#include "data/recording/channelnames.h"
#include "platform/com/objbase.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recording_maker <path>\n");
    return 2;
  }
  constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgCreateStorage(ZEL::String::FromUtf8(argv[1]), STGM_CREATE | kRW, 0, &storage.p)))
    return 1;
  CComPtr<IStream> map;
  if (FAILED(storage->CreateStream(u"Map", STGM_CREATE | kRW, 0, 0, &map.p))) return 1;
  {
    StorageBinOutStream out(map, 0);
    out.PutShort(25);
    out.PutBytes("Morvelanthics Trevo Data", 25);
    out.PutShort(3);  // header word
    out.PutShort(7);  // map version
    out.PutShort(2);  // channels
    out.WriteByte(1);
    out.PutLong(0xFFFFFFFF);  // no records
    ZEL::ChannelNamesArray names;
    names.SetSize(2);
    names.Write(out);
    out.PutInt64(0);
    out.PutInt64(0);
    out.WriteString(ZEL::String(u""));
    out.Close();
  }
  map.Release();
  CComPtr<IStream> blocks;
  if (FAILED(storage->CreateStream(u"Blocks_0", STGM_CREATE | kRW, 0, 0, &blocks.p))) return 1;
  blocks.Release();
  return storage->Commit(STGC_DEFAULT) == S_OK ? 0 : 1;
}
