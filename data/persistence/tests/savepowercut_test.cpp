// Whole-data saves on a disk that loses power: a save into a new file in direct mode has put
// all of its bytes on disk once its commit returned (the document renames only then), and a
// transacted save over an existing file leaves the old or the new data at any cut. The save
// gathers its writes into large ones; a gathered write that misses the commit shows here.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "data/persistence/datafile.h"
#include "data/persistence/tests/record_fixtures.h"
#include "platform/testing/powercut.h"
#include "storage/zelstg.h"

namespace {

using namespace ZELData;
using namespace ZELData::persisttest;
using qv::testing::PowerCutLockBytes;
using qv::testing::PowerSupply;
using Image = std::vector<uint8_t>;

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kDirectNew = STGM_CREATE | kRW;
constexpr DWORD kTransacted = kRW | STGM_TRANSACTED | STGM_NOSCRATCH;
constexpr uint64_t kSeed = 20261220;

const std::vector<ChannelSpec> kChannels = {{kFormat16Bit, 1}, {kFormatFloat, 2}};

// Data of records records, its samples starting at first.
struct Recording {
  Recording(int records, float first) {
    IUnknown *owner = static_cast<ITrevoData2 *>(holder.data);
    for (int r = 0; r < records; ++r)
      holder.data->AppendRecord(SampledRecord(owner, kChannels, first + float(r * 1000)));
    EXPECT_TRUE(holder.data->RebuildBlockIndex(false));
  }
  DataHolder holder;
};

// Each record's channels' samples, record after record.
using Samples = std::vector<std::vector<double>>;
Samples SamplesOfData(TrevoMemData *data) {
  Samples all;
  for (DWORD r = 0; r < data->RecordCount(); ++r)
    for (DWORD c = 0; c < kChannels.size(); ++c) all.push_back(SamplesOf(data->RecordAt(r), c));
  return all;
}

// The samples an image loads with; nullopt, with the error in *hr, when it does not open or
// load.
std::optional<Samples> Load(const Image &image, HRESULT *hr) {
  CComPtr<PowerCutLockBytes> bytes;
  bytes.Attach(new PowerCutLockBytes(std::make_shared<PowerSupply>(), image));
  CComPtr<IStorage> storage;
  *hr = ZELStgOpenStorageOnLockBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &storage.p);
  if (FAILED(*hr)) return std::nullopt;
  DataHolder copy;
  *hr = copy.data->Load(storage);
  if (*hr != S_OK) return std::nullopt;
  return SamplesOfData(copy.data);
}

qv::testing::PowerCutSession SaveSession(TrevoMemData *data, DWORD mode) {
  return [data, mode](ILockBytes *bytes) {
    CComPtr<IStorage> storage;
    const HRESULT hr = (mode & STGM_CREATE)
                           ? ZELStgCreateStorageOnLockBytes(bytes, mode, 0, &storage.p)
                           : ZELStgOpenStorageOnLockBytes(bytes, mode, 0, &storage.p);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(data->Save(0, storage, 0, kWholeDataEnd), S_OK);
    EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  };
}

TEST(DataSavePowerCut, ANewFileIsWholeOnDiskOnceItsCommitReturns) {
  const Recording recording(3, 0);
  const Samples want = SamplesOfData(recording.holder.data);
  const auto session = SaveSession(recording.holder.data, kDirectNew);
  const auto run = qv::testing::RunWithoutCut({}, session);
  ASSERT_FALSE(run.flushes.empty());
  EXPECT_EQ(run.unflushed, 0u) << "the save left writes unflushed";
  HRESULT hr = S_OK;
  const auto after = Load(run.after, &hr);
  ASSERT_TRUE(after) << std::hex << hr;
  EXPECT_EQ(*after, want);
  // A cut after the commit's last flush: what the rename would then name.
  for (uint64_t cutAt : {run.flushes.back() + 1, run.events + 1}) {
    const auto saved = Load(qv::testing::RunWithCut(run, session, cutAt, kSeed), &hr);
    ASSERT_TRUE(saved) << "cut before event " << cutAt << ": " << std::hex << hr;
    EXPECT_EQ(*saved, want) << "cut before event " << cutAt;
  }
  // A cut inside the save leaves a temporary that fails to load or loads; never a crash.
  std::mt19937_64 rng(kSeed);
  const int cuts = qv::testing::PowerCutCount(60);
  for (int k = 0; k < cuts; ++k) {
    const uint64_t cutAt = 1 + rng() % (run.events + 1);
    Load(qv::testing::RunWithCut(run, session, cutAt, kSeed + k), &hr);
  }
}

TEST(DataSavePowerCut, ATransactedSaveOverAFileLeavesTheOldOrTheNewData) {
  // Apart from the old samples and inside the 16-bit channel's range.
  const Recording before(2, 0), after(3, 20000);
  const Samples oldSamples = SamplesOfData(before.holder.data);
  const Samples newSamples = SamplesOfData(after.holder.data);
  const Image base =
      qv::testing::RunWithoutCut({}, SaveSession(before.holder.data, kTransacted | STGM_CREATE))
          .after;
  const auto session = SaveSession(after.holder.data, kTransacted);
  const auto run = qv::testing::RunWithoutCut(base, session);
  EXPECT_EQ(run.unflushed, 0u) << "the save left writes unflushed";
  HRESULT hr = S_OK;
  const auto saved = Load(run.after, &hr);
  ASSERT_TRUE(saved) << std::hex << hr;
  ASSERT_EQ(*saved, newSamples);

  std::mt19937_64 rng(kSeed);
  const int cuts = qv::testing::PowerCutCount(200);
  int sawOld = 0, sawNew = 0;
  for (int k = 0; k < cuts; ++k) {
    const uint64_t cutAt = qv::testing::CutMoment(run, k, rng);
    const auto held = Load(qv::testing::RunWithCut(run, session, cutAt, kSeed + k), &hr);
    ASSERT_TRUE(held) << "cut before event " << cutAt << ", seed " << kSeed + k << ": "
                      << std::hex << hr;
    if (*held == oldSamples)
      ++sawOld;
    else if (*held == newSamples)
      ++sawNew;
    else
      ADD_FAILURE() << "cut before event " << cutAt << " left neither the old nor the new data";
  }
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
}

}  // namespace
