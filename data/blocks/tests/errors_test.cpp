// Load failures become one message box per file, shown on the GUI thread.
#include "data/blocks/block_errors.h"

#include <gtest/gtest.h>

#include <thread>

#include "data/testing/block_fixtures.h"
#include "platform/win/win.h"

using namespace blocktest;

namespace {

// One recorded message box, with the thread on which the message box service was called.
struct Shown {
  std::u16string text;
  std::u16string caption;
  UINT type;
  DWORD thread;
};

class ErrorBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording replaces real boxes and answers IDOK at once, so no test waits for a user.
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      shown.push_back({r.text, r.caption, r.type, GetCurrentThreadId()});
      return IDOK;
    });
    BlockDataErrors::MakeNotifier();
    Pump();  // reports of earlier tests
    shown.clear();
    // Forgets the file reported last, so that a test's first failure is not taken for a repeat.
    BlockDataErrors::ResetReports();
  }
  // The service captures this fixture and must be gone before the fixture is destroyed.
  void TearDown() override { qv::win::SetMessageBoxService(nullptr); }

  // Dispatches what is queued for the calling thread and returns once the queue is empty, without
  // waiting for more.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // A block of the file whose stored blob cannot be read.
  static IZELBlockDataCpp *FailingLoad(const char16_t *file) {
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 4, 0}, &b);
    // Position 500 lies far beyond the four bytes of the stream. The load then returns 1, which is
    // not a failure code, and the caller owns the returned block.
    LONGLONG at = 500;
    b->SetBacking(MemStream(Bytes{0x55, 0x55, 0x03, 0xAA}, file), &at, 0x80000000);
    IZELBlockDataCpp *locked = nullptr;
    EXPECT_EQ(b->LoadFromBacking(0, &locked), 1);
    return b;
  }

  std::vector<Shown> shown;
};

}  // namespace

TEST_F(ErrorBoxes, TenFailuresOfOneFileShowOneBox) {
  for (int i = 0; i < 10; ++i) {
    IZELBlockDataCpp *b = FailingLoad(u"/tmp/one-file");
    double v = 0;
    b->GetSampleValue(0, 0, nullptr, &v);
    EXPECT_EQ(v, 32767.0);  // every block holds the pattern
    b->Release();
  }
  Pump();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"Error reading file : corrupted TREVO data block(s) found.");
  EXPECT_EQ(shown[0].caption, u"");
  EXPECT_EQ(shown[0].type, MB_ICONEXCLAMATION);
}

// Only a repeat of the file reported just before is suppressed. The second file-a follows file-b,
// so it gets a box again.
TEST_F(ErrorBoxes, FilesABAShowThreeBoxes) {
  for (const char16_t *f : {u"/tmp/file-a", u"/tmp/file-b", u"/tmp/file-a"})
    FailingLoad(f)->Release();
  Pump();
  EXPECT_EQ(shown.size(), 3u);
}

TEST_F(ErrorBoxes, AWorkersReportIsShownOnTheGuiThreadWithItsOwnText) {
  std::thread worker([] {
    FailingLoad(u"/tmp/worker-file")->Release();
    // A report of another file replaces the process-wide text before the first is shown.
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 4, 0}, &b);
    // Position 4 skips the leading four bytes and lands on 9, 0, 0, 0, which recovery rejects as a
    // block length.
    LONGLONG at = 4;
    b->SetBacking(MemStream(Bytes{0x55, 0x55, 0x03, 0xAA, 9, 0, 0, 0}, u"/tmp/other"), &at,
                  0x80000000);
    EXPECT_EQ(b->RecoverFromBacking(), -1);
    b->Release();
  });
  worker.join();
  // Both reports were made before the join, yet nothing shows until this thread pumps its
  // messages.
  EXPECT_TRUE(shown.empty());
  Pump();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].thread, GetCurrentThreadId());
  // Each report carries its own text, so the later one does not alter the first box.
  EXPECT_EQ(shown[0].text, u"Error reading file : corrupted TREVO data block(s) found.");
  EXPECT_EQ(shown[1].text, u"Recovery Error : invalid block length found.");
}

TEST_F(ErrorBoxes, NotifyWithoutTextShowsStringSixAndBlocksWithoutAFileReportOnce) {
  BlockDataErrors::ErrorNotifier n;
  EXPECT_EQ(n.Notify(1001, 0), IDOK);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, BlockDataErrors::CorruptedBlockText().ToStdWString());
  shown.clear();
  EXPECT_EQ(BlockDataErrors::FileNameHash(ZEL::String()), 0u);
  // Each step shifts the hash by four bits and adds the next character: 97 * 16 + 98 = 1650 for
  // "ab".
  EXPECT_EQ(BlockDataErrors::FileNameHash(ZEL::String(u"ab")), (DWORD('a') << 4) + 'b');
  // Neither block was given a backing, so both failures count as the same nameless file. The first
  // still shows, as an empty name is new after a reset.
  for (int i = 0; i < 2; ++i) {
    IZELBlockDataCpp *b = nullptr;
    CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 4, 0}, &b);
    IZELBlockDataCpp *locked = nullptr;
    EXPECT_NE(b->LoadFromBacking(0, &locked), S_OK);  // the empty stream has no data
    b->Release();
  }
  Pump();
  EXPECT_EQ(shown.size(), 1u);
}
