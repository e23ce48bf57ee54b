// Damaged compound files give STG_E_ codes, never a crash or an unbounded allocation.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <random>

#include "platform/base/sanitizers.h"
#include "platform/com/cfb_internal.h"
#include "platform/com/objbase.h"
#include "platform/com/tests/cfb_fuzz_one.h"
#include "platform/com/tests/cfb_test_util.h"

namespace {

using cfbtest::Pattern;
using cfbtest::PutStream;

// Feeds the storage code images that are broken, cross-linked, very deep or randomly changed and
// checks the codes that come back. Sample makes a sound image through the interfaces, Image
// patches it in place at raw offsets, and OpenAndWalk opens a copy, reads it and can also commit a
// change to it. DeeplyNested instead writes its image by hand, without the storage code. Image
// follows sector links as it finds them, so a test looks up the entries and offsets it needs
// before breaking the links they depend on. The last test runs a libFuzzer program built on the
// spot.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Raw access to an image of 512-byte sectors.
struct Image {
  std::vector<uint8_t> b;
  uint32_t Get(size_t off) const {
    return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
  }
  void Put(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  // The header fills the first 512 bytes, so sector 0 starts at 512 and sector 1 at 1024.
  size_t Sect(uint32_t s) const { return (static_cast<size_t>(s) + 1) * 512; }
  // Entry s lies in FAT sector s / 128, whose number is taken from the header table at 0x4C: s =
  // 130 uses the second number and offset 8. Only FAT sectors listed in the header can be reached
  // this way.
  size_t FatEntry(uint32_t s) const { return Sect(Get(0x4C + 4 * (s / 128))) + 4 * (s % 128); }
  uint32_t Next(uint32_t s) const { return Get(FatEntry(s)); }
  // Offset of directory entry i.
  size_t Dir(uint32_t i) const {
    uint32_t s = Get(0x30);
    // Four entries fill a sector, so entry 5 takes one step along the chain and lies 128 bytes
    // into that sector.
    for (uint32_t k = 0; k < i / 4; ++k) s = Next(s);
    return Sect(s) + 128 * (i % 4);
  }
  void SetName(uint32_t id, const std::string &n) {
    size_t e = Dir(id);
    for (size_t k = 0; k < 64; ++k) b[e + k] = 0;
    for (size_t k = 0; k < n.size(); ++k) b[e + 2 * k] = static_cast<uint8_t>(n[k]);
    // The length counts bytes with the terminator: "BIG" gives 8 and an empty name 2.
    b[e + 0x40] = static_cast<uint8_t>((n.size() + 1) * 2);
  }
  // Id of the entry named n (ASCII).
  uint32_t Find(const std::string &n) const {
    for (uint32_t i = 0; i < 64; ++i) {
      size_t e = Dir(i);
      std::string name;
      for (size_t k = 0; k + 1 < b[e + 0x40] / 2u; ++k) name.push_back(static_cast<char>(b[e + 2 * k]));
      if (name == n) return i;
    }
    return ~0u;
  }
};

HRESULT OpenAndWalk(const std::vector<uint8_t> &bytes, bool alsoWrite = false) {
  HRESULT hr = cfbfuzz::OpenAndWalk(bytes.data(), bytes.size(), alsoWrite);
  EXPECT_NE(hr, E_UNEXPECTED) << "a commit over damaged input left an unreadable file";
  return hr;
}

Image Sample() {
  ILockBytes *lb = nullptr;
  EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
  IStorage *root = nullptr;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(lb, kCreate, 0, &root), S_OK);
  // 6000 bytes lie above the 4096-byte cutoff and get regular sectors; the 200 and 300 byte
  // streams go to the mini stream, so the cases can damage both kinds of chain.
  PutStream(root, u"Big", Pattern(6000, 1));
  PutStream(root, u"Small", Pattern(200, 2));
  IStorage *sub = nullptr;
  root->CreateStorage(u"Sub", kCreate, 0, 0, &sub);
  PutStream(sub, u"Inner", Pattern(300, 3));
  sub->Release();
  root->Release();
  STATSTG st{};
  lb->Stat(&st, STATFLAG_NONAME);
  Image img;
  img.b.resize(static_cast<size_t>(st.cbSize.QuadPart));
  ULARGE_INTEGER zero{};
  // Copied out after the storages are released, so the image is that of a closed file, and before
  // the lock bytes free their memory.
  lb->ReadAt(zero, img.b.data(), static_cast<ULONG>(img.b.size()), nullptr);
  lb->Release();
  return img;
}

// The baseline for the tests below: unless the untouched sample reads with S_OK, a refusal would
// say nothing about the damage.
TEST(CfbDamage, SampleIsSound) { EXPECT_EQ(OpenAndWalk(Sample().b), S_OK); }

// Each damage, the code it gives, at open or when the damaged part is read.
TEST(CfbDamage, RefusedWithStgCodes) {
  struct Case {
    const char *what;
    std::function<void(Image &)> damage;
    HRESULT want;
  };
  // The codes fall in three groups: bytes not recognised as a compound file give
  // STG_E_FILEALREADYEXISTS, a recognised header with unusable fields STG_E_INVALIDHEADER, and
  // counts, chains or directory entries that do not hold together STG_E_DOCFILECORRUPT.
  const Case cases[] = {
      {"signature", [](Image &i) { i.b[0] = 0; }, STG_E_FILEALREADYEXISTS},
      {"truncated header", [](Image &i) { i.b.resize(100); }, STG_E_FILEALREADYEXISTS},
      {"major version", [](Image &i) { i.b[0x1A] = 5; }, STG_E_INVALIDHEADER},
      {"byte order", [](Image &i) { i.b[0x1C] = 0; }, STG_E_INVALIDHEADER},
      {"sector shift", [](Image &i) { i.b[0x1E] = 12; }, STG_E_INVALIDHEADER},
      {"mini cutoff", [](Image &i) { i.Put(0x38, 100); }, STG_E_INVALIDHEADER},
      {"huge FAT count", [](Image &i) { i.Put(0x2C, 0x7FFFFFFF); }, STG_E_DOCFILECORRUPT},
      {"huge DIFAT count", [](Image &i) { i.Put(0x48, 0xFFFFFFF0); }, STG_E_DOCFILECORRUPT},
      {"DIFAT loop",
       [](Image &i) {
         // More FAT sectors than the header holds, with a DIFAT sector chained to itself.
         i.b.resize(512 * 151, 0);
         // 120 FAT sectors exceed the 109 in the header by 11, which one DIFAT sector could list.
         // With the link in its last four bytes leading back to sector 1, a reader that simply
         // followed the chain would never reach an end.
         i.Put(0x2C, 120);
         i.Put(0x44, 1);
         i.Put(0x48, 3);
         i.Put(i.Sect(1) + 508, 1);
       },
       STG_E_DOCFILECORRUPT},
      {"FAT sector out of range", [](Image &i) { i.Put(0x4C, 0x00FFFFFF); }, STG_E_DOCFILECORRUPT},
      {"directory chain loop", [](Image &i) { i.Put(i.FatEntry(i.Get(0x30)), i.Get(0x30)); }, STG_E_DOCFILECORRUPT},
      {"directory start out of range", [](Image &i) { i.Put(0x30, 0x12345); }, STG_E_DOCFILECORRUPT},
      {"directory cycle to root",
       [](Image &i) { i.Put(i.Dir(i.Find("Big")) + 0x44, 0); }, STG_E_DOCFILECORRUPT},
      {"directory self cycle",
       [](Image &i) {
         uint32_t s = i.Find("Sub");
         i.Put(i.Dir(s) + 0x4C, s);
       },
       STG_E_DOCFILECORRUPT},
      {"sibling out of range", [](Image &i) { i.Put(i.Dir(i.Find("Small")) + 0x48, 1000); }, STG_E_DOCFILECORRUPT},
      {"bad entry type", [](Image &i) { i.b[i.Dir(i.Find("Small")) + 0x42] = 7; }, STG_E_DOCFILECORRUPT},
      {"duplicate name", [](Image &i) { i.SetName(i.Find("Small"), "BIG"); }, STG_E_DOCFILECORRUPT},
      {"reserved character in name", [](Image &i) { i.SetName(i.Find("Small"), "a/b"); }, STG_E_DOCFILECORRUPT},
      {"empty name", [](Image &i) { i.SetName(i.Find("Small"), ""); }, STG_E_DOCFILECORRUPT},
      {"bad name length", [](Image &i) { i.b[i.Dir(i.Find("Small")) + 0x40] = 99; }, STG_E_DOCFILECORRUPT},
      {"stream larger than the file",
       [](Image &i) { i.Put(i.Dir(i.Find("Big")) + 0x78, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT},
      {"mini stream larger than the file", [](Image &i) { i.Put(i.Dir(0) + 0x78, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT},
      {"stream chain loop",
       [](Image &i) {
         uint32_t s = i.Get(i.Dir(i.Find("Big")) + 0x74);
         i.Put(i.FatEntry(i.Next(s)), s);
       },
       STG_E_DOCFILECORRUPT},
      {"stream chain ends early",
       [](Image &i) { i.Put(i.FatEntry(i.Get(i.Dir(i.Find("Big")) + 0x74)), 0xFFFFFFFE); }, STG_E_DOCFILECORRUPT},
      {"stream chain out of range",
       [](Image &i) { i.Put(i.FatEntry(i.Get(i.Dir(i.Find("Big")) + 0x74)), 0x00ABCDEF); }, STG_E_DOCFILECORRUPT},
      {"mini chain out of range", [](Image &i) { i.Put(i.Dir(i.Find("Small")) + 0x74, 0x00ABCDEF); },
       STG_E_DOCFILECORRUPT},
  };
  for (const auto &c : cases) {
    // A fresh sample for each case, so damages do not add up; the walk works on its own copy and
    // leaves img.b as it was for the second call.
    Image img = Sample();
    c.damage(img);
    EXPECT_EQ(OpenAndWalk(img.b), c.want) << c.what;
    OpenAndWalk(img.b, true);  // writing over damage fails cleanly or yields a sound file
  }
}

// A crossed chain (two streams sharing sectors) reads, but a rewrite that keeps both in
// place is refused rather than writing a FAT with one sector in two chains.
TEST(CfbDamage, CrossLinkedChainsAreNotPropagated) {
  Image img = Sample();
  ILockBytes *lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
  // Point a copy of Big's entry at Big's chain: rename Small to "Twin" and make it large.
  size_t small = img.Dir(img.Find("Small"));
  size_t big = img.Dir(img.Find("Big"));
  img.Put(small + 0x74, img.Get(big + 0x74));
  // Small keeps its name and takes Big's start sector and size. The size matters: at 200 bytes the
  // start would be looked up in the mini stream, at 6000 it is followed through the FAT.
  img.Put(small + 0x78, img.Get(big + 0x78));
  ULARGE_INTEGER zero{};
  lb->WriteAt(zero, img.b.data(), static_cast<ULONG>(img.b.size()), nullptr);
  IStorage *root = nullptr;
  ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE, nullptr,
                                       0, &root),
            S_OK);
  std::vector<uint8_t> a, b;
  EXPECT_EQ(cfbtest::GetStream(root, u"Big", &a), S_OK);
  EXPECT_EQ(cfbtest::GetStream(root, u"Small", &b), S_OK);
  EXPECT_EQ(a, b);
  // No stream was changed, yet the commit must refuse, because both entries still claim the same
  // sectors.
  EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_DOCFILECORRUPT);
  root->Release();
  lb->Release();
}

// A file of storages nested n deep, built by hand (version 3).
std::vector<uint8_t> DeeplyNested(uint32_t n) {
  const uint32_t entries = n + 1, dirSects = (entries + 3) / 4;
  // The FAT has to cover its own sectors too. For n = 50000 there are 50001 entries in 12501
  // directory sectors, and 99 FAT sectors are the first count that fits: 99 * 128 = 12672 entries
  // for 12600 sectors.
  uint32_t fatSects = 1;
  while (fatSects * 128 < fatSects + dirSects) ++fatSects;
  Image img;
  img.b.assign(512 * (1 + fatSects + dirSects), 0);
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(img.b.data(), sig, 8);
  img.b[0x18] = 0x3E;
  img.b[0x1A] = 3;
  img.b[0x1C] = 0xFE;
  img.b[0x1D] = 0xFF;
  img.b[0x1E] = 9;
  img.b[0x20] = 6;
  img.Put(0x2C, fatSects);
  img.Put(0x30, fatSects);
  img.Put(0x38, 4096);
  img.Put(0x3C, 0xFFFFFFFE);
  img.Put(0x44, 0xFFFFFFFE);
  // Unused places in the header table are marked free; its 109 places bound how large n may be, as
  // no DIFAT sector is written.
  for (uint32_t i = 0; i < 109; ++i) img.Put(0x4C + 4 * i, i < fatSects ? i : 0xFFFFFFFF);
  for (uint32_t s = 0; s < fatSects * 128; ++s) {
    uint32_t v = 0xFFFFFFFF;
    // FAT sectors carry their own mark, directory sectors point to the next one, and the last ends
    // the chain; the entries beyond the file stay free.
    if (s < fatSects) v = 0xFFFFFFFD;
    else if (s < fatSects + dirSects) v = s + 1 == fatSects + dirSects ? 0xFFFFFFFE : s + 1;
    img.Put(img.Sect(s / 128) + 4 * (s % 128), v);
  }
  for (uint32_t i = 0; i < dirSects * 4; ++i) {
    size_t e = img.Sect(fatSects + i / 4) + 128 * (i % 4);
    img.Put(e + 0x44, 0xFFFFFFFF);
    img.Put(e + 0x48, 0xFFFFFFFF);
    img.Put(e + 0x4C, 0xFFFFFFFF);
    if (i >= entries) continue;
    const char *name = i == 0 ? "Root Entry" : "S";
    size_t len = std::strlen(name);
    for (size_t k = 0; k < len; ++k) img.b[e + 2 * k] = static_cast<uint8_t>(name[k]);
    img.b[e + 0x40] = static_cast<uint8_t>((len + 1) * 2);
    img.b[e + 0x42] = i == 0 ? 5 : 1;
    img.b[e + 0x43] = 1;
    // Each storage but the last has the next entry as its child, which makes the nesting; the
    // equal names do not clash because no two share a parent.
    if (i + 1 < entries) img.Put(e + 0x4C, i + 1);
    img.Put(e + 0x74, i == 0 ? 0xFFFFFFFE : 0);
  }
  return img.b;
}

// Nesting as deep as the file likes is read, copied, rewritten and released without
// recursion.
void DeepNestingBody() {
  auto bytes = DeeplyNested(50000);  // the FAT fits in the header (no DIFAT)
  ILockBytes *lb = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb), S_OK);
  ULARGE_INTEGER zero{};
  ASSERT_EQ(lb->WriteAt(zero, bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
  IStorage *root = nullptr;
  ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, STGM_READWRITE | STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE,
                                       nullptr, 0, &root),
            S_OK);
  EXPECT_EQ(OpenAndWalk(bytes), S_OK);
  ASSERT_EQ(PutStream(root, u"Top", {1}), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // A copy of part of it through the interfaces.
  IStorage *s1 = nullptr;
  ASSERT_EQ(root->OpenStorage(u"S", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &s1), S_OK);
  ILockBytes *lb2 = nullptr;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb2), S_OK);
  IStorage *copy = nullptr;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(lb2, kCreate, 0, &copy), S_OK);
  EXPECT_EQ(s1->CopyTo(0, nullptr, nullptr, copy), S_OK);
  s1->Release();
  copy->Release();
  root->Release();
  IStorage *again = nullptr;
  ASSERT_EQ(StgOpenStorageOnILockBytes(lb2, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &again), S_OK);
  again->Release();
  lb2->Release();
  lb->Release();
}

TEST(CfbDamage, DeepNestingDoesNotExhaustTheStack) {
  // On a small stack, where recursion over the nesting would overflow.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 1 MiB over 50000 levels is about 20 bytes a level, too little for a stack frame each.
  pthread_attr_setstacksize(&attr, 1024 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void *) -> void * {
                  // The body is a separate void function because the ASSERT_ macros return without
                  // a value, which this lambda cannot do.
                  DeepNestingBody();
                  return nullptr;
                },
                nullptr),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Bounded random mutations of sound files: every result is an error code or a readable tree.
TEST(CfbDamage, RandomMutations) {
  std::mt19937 rng(12345);
  Image base = Sample();
  const int kRounds = 1500;
  int sound = 0;
  for (int round = 0; round < kRounds; ++round) {
    Image img = base;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      size_t pos;
      switch (rng() % 4) {
        case 0: pos = rng() % 512; break;                         // header
        case 1: pos = img.Dir(0) + rng() % 512; break;            // directory
        case 2: pos = img.Sect(img.Get(0x4C)) + rng() % 512; break;  // FAT
        default: pos = rng() % img.b.size(); break;
      }
      // An earlier edit in this round may have changed the directory start or the first FAT sector
      // number, so a position can lie far past the image and is skipped.
      if (pos >= img.b.size()) continue;
      switch (rng() % 3) {
        case 0: img.b[pos] = static_cast<uint8_t>(rng()); break;
        case 1: img.b[pos] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        default:
          if (pos + 4 <= img.b.size()) {
            // Besides small numbers and a very large one, these are the marks for free, end of
            // chain, FAT and DIFAT sectors, which random bytes would seldom form.
            const uint32_t specials[] = {0, 1, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC, 0x7FFFFFFF, 3};
            img.Put(pos, specials[rng() % 8]);
          }
      }
    }
    // Cut after the edits, since those need the header to be present; the new length can be 0.
    if (rng() % 10 == 0) img.b.resize(rng() % img.b.size());
    // Every third round also writes. Error codes pass here, while E_UNEXPECTED fails the test
    // inside OpenAndWalk.
    if (OpenAndWalk(img.b, round % 3 == 0) == S_OK) ++sound;
  }
  // The mutations must leave a fair share of files readable, or the writer goes untested.
  EXPECT_GT(sound, kRounds / 10);
}

}  // namespace

namespace {

std::string SelfDir() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Builds the libFuzzer target with clang and runs a bounded number of inputs from a seed
// corpus of sound files. Skipped without clang, and in sanitizer builds of this program
// (two sanitizer runtimes cannot share a process).
TEST(CfbFuzz, LibFuzzerTargetRunsBounded) {
#if defined(QV_ADDRESS_SANITIZER) || defined(QV_THREAD_SANITIZER)
  GTEST_SKIP() << "sanitizer build";
#endif
  int rc = 0;
  cfbtest::Run("command -v clang++ >/dev/null 2>&1", &rc);
  if (rc != 0) GTEST_SKIP() << "clang++ is not installed";
  const std::string root = QV_SOURCE_DIR;
  const std::string com = root + "/platform/com";
  std::string bin = SelfDir();
  std::string build = std::filesystem::path(bin).parent_path().string();
  std::string kernel = build + "/platform/kernel/libplatform_kernel.a";
  if (!std::filesystem::exists(kernel)) kernel = bin + "/libplatform_kernel.so";
  cfbtest::TempDir dir;
  std::filesystem::create_directories(dir.File("corpus"));
  cfbtest::WriteAll(dir.File("corpus/sample"), Sample().b);
  // Sources compiled side by side, then linked with the built libraries for the rest.
  const std::string flags = "-std=c++20 -O1 -fsanitize=fuzzer,address,undefined -I" + root;
  std::string cmd = "cd " + dir.File("") + " && (";
  std::string objs;
  for (const std::string src : {"tests/fuzz/cfb_fuzz_target", "cfb_file", "cfb_storage", "stg_api", "hglobal_stream"}) {
    // The part after the last slash: tests/fuzz/cfb_fuzz_target gives cfb_fuzz_target.o. Without a
    // slash, npos + 1 wraps to 0 and the whole name is used.
    std::string obj = src.substr(src.rfind('/') + 1) + ".o";
    cmd += "clang++ " + flags + " -c " + com + "/" + src + ".cpp -o " + obj + " & ";
    objs += " " + obj;
  }
  // wait returns 0 even when a background compile failed; the link then misses an object, and the
  // failure is seen there.
  cmd += "wait) && clang++ -fsanitize=fuzzer,address,undefined" + objs + " -L" + bin +
         " -lplatform_com -lplatform_base " + kernel + " -Wl,-rpath," + bin + " -lpthread -ldl -o fuzz 2>&1";
  std::string out = cfbtest::Run(cmd, &rc);
  if (rc != 0) GTEST_SKIP() << "the fuzz target does not build here: " << out.substr(0, 2000);
  out = cfbtest::Run("cd " + dir.File("") + " && ./fuzz -runs=4000 -seed=7 -max_len=20000 -rss_limit_mb=1024 " +
                         dir.File("corpus") + " 2>&1",
                     &rc);
  EXPECT_EQ(rc, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
}

}  // namespace
