// A power cut at any moment of a transacted commit of an OLE compound file leaves a file
// that opens with the old or the new state, with 512- and 4096-byte sectors.
// QV_POWERCUT_CUTS raises the number of cuts (the long run outside CI).
#include "platform/testing/powercut.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/tests/cfb_test_util.h"

namespace {

using cfbtest::Pattern;
using cfbtest::PutStream;
using qv::testing::PowerCutLockBytes;
using qv::testing::PowerSupply;
using qv::testing::Tree;

using Image = std::vector<uint8_t>;

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kTx = kRW | STGM_TRANSACTED;
constexpr int kSteps = 8;

IStorage *OpenSub(IStorage *root, const char16_t *name) {
  IStorage *s = nullptr;
  if (FAILED(root->OpenStorage(name, nullptr, kRW, nullptr, 0, &s))) {
    EXPECT_EQ(root->CreateStorage(name, kRW | STGM_CREATE, 0, 0, &s), S_OK);
  }
  return s;
}

// The changes of session step: rewrites of big and mini streams, a growth over many FAT
// sectors, shrinks, renames, destroyed elements and new sub-storages.
void Change(IStorage *root, uint32_t step) {
  EXPECT_EQ(PutStream(root, u"Small", Pattern(100 + step * 37 % 900, step)), S_OK);
  EXPECT_EQ(PutStream(root, u"Big", Pattern(5000 + step * 1543 % 20000, step + 100)), S_OK);
  switch (step % 4) {
    case 0: {
      IStorage *sub = OpenSub(root, u"Sub");
      EXPECT_EQ(PutStream(sub, u"Inner", Pattern(3000 + step * 7, step + 200)), S_OK);
      IStorage *deep = OpenSub(sub, u"Deep");
      EXPECT_EQ(PutStream(deep, u"Leaf", Pattern(70, step + 300)), S_OK);
      deep->Release();
      EXPECT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
      sub->Release();
      break;
    }
    case 1:  // hundreds of sectors more: the FAT grows
      EXPECT_EQ(PutStream(root, u"Huge", Pattern(300000 + step * 512, step + 400)), S_OK);
      break;
    case 2:  // and shrinks again
      EXPECT_EQ(root->DestroyElement(u"Huge"), S_OK);
      EXPECT_EQ(root->RenameElement(u"Sub", u"Moved"), S_OK);
      break;
    default: {
      EXPECT_EQ(root->RenameElement(u"Moved", u"Sub"), S_OK);
      IStorage *sub = OpenSub(root, u"Sub");
      EXPECT_EQ(sub->DestroyElement(u"Deep"), S_OK);
      EXPECT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
      sub->Release();
      break;
    }
  }
}

qv::testing::PowerCutSession Session(uint32_t step) {
  return [step](ILockBytes *lb) {
    IStorage *root = nullptr;
    EXPECT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, kTx, nullptr, 0, &root), S_OK);
    if (!root) return;
    Change(root, step);
    EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    root->Release();
  };
}

std::optional<Tree> TreeOf(const Image &image, HRESULT *hr) {
  auto *lb = new PowerCutLockBytes(std::make_shared<PowerSupply>(), image);
  IStorage *root = nullptr;
  *hr =
      StgOpenStorageOnILockBytes(lb, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root);
  lb->Release();
  if (FAILED(*hr)) return std::nullopt;
  Tree t = qv::testing::ReadTree(root);
  root->Release();
  return t;
}

// A new file with the sector size of sectorSize, as its image.
Image NewFile(ULONG sectorSize) {
  cfbtest::TempDir dir;
  const std::u16string path = dir.WFile("base.cfb");
  STGOPTIONS opt{2, 0, sectorSize, nullptr};
  IStorage *root = nullptr;
  EXPECT_EQ(StgCreateStorageEx(path.c_str(), STGM_CREATE | kRW, STGFMT_DOCFILE, 0, &opt, nullptr,
                               IID_IStorage, reinterpret_cast<void **>(&root)),
            S_OK);
  if (root) {
    EXPECT_EQ(PutStream(root, u"Small", Pattern(10, 1)), S_OK);
    root->Release();
  }
  return cfbtest::ReadAll(qv::Utf16ToUtf8(path));
}

}  // namespace

TEST(CfbPowerCut, TransactedCommitLeavesTheOldOrTheNewState) {
  const int cuts = qv::testing::PowerCutCount(400);
  qv::testing::PowerCutTally tally;
  int index = 0;
  for (ULONG sectorSize : {512u, 4096u}) {
    SCOPED_TRACE("sectors of " + std::to_string(sectorSize));
    Image base = NewFile(sectorSize);
    ASSERT_FALSE(base.empty());
    for (uint32_t step = 0; step < kSteps; ++step, ++index) {
      SCOPED_TRACE("session " + std::to_string(step));
      const auto session = Session(step);
      const auto run = qv::testing::RunWithoutCut(base, session);
      ASSERT_EQ(run.unflushed, 0u) << "the session left writes unflushed";
      ASSERT_EQ(run.flushes.size(), 2u);
      const int share = cuts / (2 * kSteps) + (index < cuts % (2 * kSteps));
      qv::testing::ExpectOldOrNew(run, session, TreeOf, share,
                                  sectorSize * 1000003ull + step * 100003ull, &tally);
      if (HasFatalFailure()) return;
      base = run.after;
    }
  }
  EXPECT_EQ(tally.cuts, cuts);
  RecordProperty("old", tally.sawOld);
  RecordProperty("new", tally.sawNew);
  EXPECT_GT(tally.sawOld, 0);
  EXPECT_GT(tally.sawNew, 0);
}
