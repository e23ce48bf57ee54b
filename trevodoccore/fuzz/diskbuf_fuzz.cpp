// libFuzzer entry for disk buffers read after a crash. With the first byte odd the rest is a
// left-over master file whose listed paths are read and weighed as the start-up check does, in a
// fresh disk-buffer folder beside a file that must survive; else the rest is split into "DocInfo",
// "FullMap" and "IncMap" of a buffer in memory, rebuilt by RecoverMap. Every failure must be an
// XZEL; nothing outside the folder is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "data/recording/trevomemdata.h"
#include "platform/com/objbase.h"
#include "platform/win/msgbox.h"
#include "storage/persistheap.h"
#include "storage/zelstg.h"
#include "trevodoccore/baredocument.h"
#include "trevodoccore/diskbuffers.h"

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class RecoveringDoc final : public baredoc::BareDocument {};

void PutStream(IStorage *storage, const char16_t *name, const uint8_t *data, size_t size) {
  CComPtr<IStream> stream;
  if (FAILED(storage->CreateStream(name, STGM_CREATE | kRW, 0, 0, &stream.p))) return;
  ULONG written = 0;
  stream->Write(data, ULONG(size), &written);
}

const std::string &Root() {
  static const std::string root = [] {
    char templ[] = "/tmp/qvdiskbuf-fuzz-XXXXXX";
    const char *made = mkdtemp(templ);
    return std::string(made ? made : "/tmp");
  }();
  return root;
}

void CheckMaster(const uint8_t *data, size_t size) {
  const std::string folder = Root() + "/ZELWMDiskBuffers";
  const std::string sentinel = Root() + "/PH_sentinel";
  std::ofstream(sentinel) << "keep";
  Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(Root()));
  ::mkdir(folder.c_str(), 0700);
  {
    std::ofstream out(folder + "/DuzirArovozDiskBufW.ZELBuf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
  }
  // What the start-up check reads of a master: "RootInfo" and the document streams, each
  // path weighed for deletion. (The manager itself needs the framework library.)
  CComPtr<IStorage> master;
  if (SUCCEEDED(ZELStgOpenStorage(ZEL::String::FromUtf8(folder + "/DuzirArovozDiskBufW.ZELBuf"),
                                  nullptr, Trevo::kMasterStorageMode, nullptr, 0, &master.p)) &&
      master) {
    const ZEL::String own = ZEL::String::FromUtf8(folder + "/");
    std::vector<ZEL::String> names{ZEL::String(Trevo::kRootInfoStream)};
    CComPtr<IEnumSTATSTG> items;
    if (SUCCEEDED(master->EnumElements(0, nullptr, 0, &items.p)) && items) {
      STATSTG st{};
      ULONG got = 0;
      while (items->Next(1, &st, &got) == S_OK && got == 1 && names.size() < 64) {
        if (st.pwcsName) names.emplace_back(st.pwcsName);
        CoTaskMemFree(st.pwcsName);
        st = STATSTG{};
      }
    }
    for (const ZEL::String &name : names)
      for (const ZEL::String &path : Trevo::ReadCountedStrings(master, name.c_str(), 64))
        if (Trevo::IsOwnDiskBufferFile(own, path)) ::unlink(path.ToUtf8().c_str());
  }
  struct stat st {};
  if (::stat(sentinel.c_str(), &st) != 0) std::abort();  // a file outside the folder went
  std::string cmd = "rm -rf '" + folder + "'";
  (void)!system(cmd.c_str());
}

void Recover(const uint8_t *data, size_t size) {
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgCreateStorageOnLockBytes(bytes, STGM_CREATE | kRW, 0, &storage.p))) return;
  const size_t third = size / 3;
  PutStream(storage, u"DocInfo", data, third);
  PutStream(storage, u"FullMap", data + third, third);
  PutStream(storage, u"IncMap", data + 2 * third, size - 2 * third);
  PutStream(storage, u"Blocks_0", data, 0);
  storage->Commit(STGC_DEFAULT);
  auto *doc = new RecoveringDoc();
  doc->AddRef();
  try {
    doc->RecoverMap(storage, false, nullptr);
  } catch (const XZEL &) {
  }
  doc->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static bool quiet = [] {
    // No box waits for an answer: the run has no framework library beside it.
    qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return IDOK; });
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    Trevo::SetDiskBufferLogSink([](const ZEL::String &) {});
    return true;
  }();
  (void)quiet;
  if (data[0] & 1)
    CheckMaster(data + 1, size - 1);
  else
    Recover(data + 1, size - 1);
  return 0;
}
