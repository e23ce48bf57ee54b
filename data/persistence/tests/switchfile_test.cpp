// After a save the data's blocks refer to the saved file: every record before the position's
// record entirely, that record up to the block holding the position's tick.
#include <gtest/gtest.h>

#include <vector>

#include "data/testing/block_fixtures.h"
#include "data/testing/data_fixtures.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;
using blocktest::MemorySink;
using blocktest::MemStream;

// The sample blocks of channel 0 of every record, each written once (a switch is pending).
std::vector<std::vector<IZELBlockDataCpp *>> WrittenBlocks(const Data &d, MemorySink &sink) {
  std::vector<std::vector<IZELBlockDataCpp *>> all;
  for (DWORD r = 0; r < d.data->RecordCount(); ++r) {
    auto *channel =
        dynamic_cast<RecordChannelBlockOwner *>(d.data->RecordAt(r)->GetChannel(kSampledKind, 0));
    std::vector<IZELBlockDataCpp *> blocks;
    for (DWORD b = 0; channel && b < channel->Blocks().GetCount(); ++b) {
      IZELBlockDataCpp *block = channel->Blocks().GetAt(b);
      LONGLONG position = 0;
      EXPECT_EQ(block->WriteBlockData(0, &sink.sink, &position), S_OK);
      blocks.push_back(block);
    }
    all.push_back(blocks);
  }
  return all;
}

TEST(SwitchToNewFile, RecordsUpToThePositionTakeTheSavedFile) {
  struct Case {
    ULONGLONG position;
    DWORD flags;
    // Per record, per block: now backed by the saved file.
    std::vector<std::vector<bool>> switched;
  };
  const Case cases[] = {
      {DataPosition(1, 50), 1, {{true, true}, {true, false}, {false}}},
      {DataPosition(1, 150), 1, {{true, true}, {true, true}, {false}}},
      // A position past the records stops at the last one.
      {DataPosition(7, 0), 1, {{true, true}, {true, true}, {true}}},
      // Without bit 0 the blocks keep their file (the save's position is not taken).
      {DataPosition(2, 0), 0, {{false, false}, {false, false}, {false}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.position);
    Data d(Lengths{{100, 100}, {100, 100}, {100}});
    MemorySink sink;
    const auto blocks = WrittenBlocks(d, sink);
    HBlkIStream saved = MemStream(sink.Contents(), u"/tmp/saved-file", false);
    ASSERT_EQ(d.data->SwitchToNewFile(saved, c.position, c.flags), S_OK);
    ASSERT_EQ(blocks.size(), c.switched.size());
    for (size_t r = 0; r < blocks.size(); ++r) {
      ASSERT_EQ(blocks[r].size(), c.switched[r].size()) << r;
      for (size_t b = 0; b < blocks[r].size(); ++b)
        EXPECT_EQ(blocks[r][b]->GetBackingStream().Get() == saved.Get(), c.switched[r][b])
            << "record " << r << " block " << b;
    }
  }
  // No file is refused; data without records has nothing to switch.
  Data empty(Lengths{});
  EXPECT_EQ(empty.data->SwitchToNewFile(HBlkIStream(), 0, 1), E_INVALIDARG);
  MemorySink sink;
  EXPECT_EQ(empty.data->SwitchToNewFile(MemStream(sink.Contents(), u"/tmp/saved-file", false), 0, 1),
            S_FALSE);
}

}  // namespace
