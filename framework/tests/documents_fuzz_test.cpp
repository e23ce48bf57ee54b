// Damaged files: seeded random mutations of a file with child documents load safely, in a
// child process bounded in time and memory.
#include <unistd.h>

#include <fstream>
#include <random>

#include "framework/fuzz/childdocs_check.h"
#include "framework/tests/documents_fixtures.h"
#include "platform/testing/bounded.h"

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void Put(IStorage *in, const char16_t *name, const GUID &guid, const std::string &text) {
  CComPtr<IStream> s;
  ASSERT_EQ(in->CreateStream(name, kRW | STGM_CREATE, 0, 0, &s.p), S_OK);
  WriteClassStm(s, guid);
  s->Write(text.data(), ULONG(text.size()), nullptr);
}

// A file with a stream child and a storage child of the reader class, an element of an
// unknown class and one of an add-on class.
std::vector<uint8_t> SeedFile() {
  char path[] = "/tmp/qv_childseedXXXXXX";
  close(mkstemp(path));
  {
    CComPtr<IStorage> file;
    EXPECT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(path), kRW | STGM_CREATE, 0, &file.p),
              S_OK);
    CComPtr<IStorage> children, element;
    file->CreateStorage(u"ChildDocuments", kRW, 0, 0, &children.p);
    Put(children, u"ZELStdPart0", fwfuzz::kReaderPart, "stream child data!");
    children->CreateStorage(u"ZELStdPart4", kRW, 0, 0, &element.p);
    WriteClassStg(element, fwfuzz::kReaderPart);
    Put(element, u"data", GUID_NULL, "storage child data");
    Put(children, u"Foreign", qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-4000000000FF}"), "keep");
    Put(children, u"ZELStdPart9", kAddonModuleClassB, "");
    element.Release();
    children->Commit(STGC_DEFAULT);
    children.Release();
    file->Commit(STGC_DEFAULT);
  }
  std::vector<uint8_t> bytes = qv::testing::ReadFileBytes(path);
  unlink(path);
  return bytes;
}

class ChildFuzz : public doctest::DocumentTest {};

TEST_F(ChildFuzz, SeedLoadsAndRandomMutationsLoadSafely) {
  const std::vector<uint8_t> seed = SeedFile();
  ASSERT_GT(seed.size(), 512u);
  if (const char *dir = std::getenv("QV_FUZZ_SEED_DIR"))
    std::ofstream(std::string(dir) + "/childdocs0", std::ios::binary)
        .write(reinterpret_cast<const char *>(seed.data()), std::streamsize(seed.size()));
  fwfuzz::ReaderClass *reader = fwfuzz::TheReaderClass();
  int before = reader->made;
  ASSERT_TRUE(fwfuzz::ChildLoadIsClean(seed.data(), seed.size()));
  EXPECT_EQ(reader->made - before, 2);

  qv::testing::Bounds bounds;
  bounds.cpuSeconds = 120;
  qv::testing::BoundedRun run = qv::testing::RunBounded(
      [&] {
        std::mt19937 random(20261219);
        for (int i = 0; i < 600; ++i) {
          std::vector<uint8_t> bytes = seed;
          int changes = 1 + int(random() % 12);
          for (int c = 0; c < changes; ++c) {
            size_t at = random() % bytes.size();
            bytes[at] = random() % 3 == 0 ? 0xFF : uint8_t(random());
          }
          if (random() % 10 == 0) bytes.resize(random() % bytes.size());
          if (!fwfuzz::ChildLoadIsClean(bytes.data(), bytes.size())) return 1;
        }
        return 0;
      },
      bounds);
  EXPECT_TRUE(run.Clean(bounds)) << run.Describe();
}

}  // namespace
