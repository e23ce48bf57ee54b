// The page cutter's default comment walk: the comments of the selected channels of a record,
// through CommentChansIter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/comments/commentiter.h"
#include "data/pages/pagify.h"
#include "data/testing/data_fixtures.h"

namespace {

using datatest::Data;
using datatest::Lengths;

constexpr DWORD kNumbered = CommentFlags::kOrdinary | CommentFlags::kNumbered;

ZEL::Bitset Channels(std::initializer_list<ULONG> bits) {
  ZEL::Bitset set;
  for (ULONG b : bits) set.SetBit(b, true);
  return set;
}

// One record of one block: (tick, channel, text).
struct OneRecord : Data {
  OneRecord() : Data(Lengths{{100}}) {
    Add("all", 10, -1);
    Add("c1", 20, 1);
    Add("c2", 20, 2);
    Add("c3", 40, 3);
  }
  void Add(const char *text, LONG tick, INT32 channel) {
    CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text), channel,
                                                 ULONGLONG(DWORD(tick)) << 32, 0, kNumbered));
    ITrevoComment *list[1] = {c};
    data->AddNewComments(1, list);
  }
};

TEST(CommentTriggers, CutPagesAtCommentsOfTheSelectedChannelsByDefault) {
  OneRecord d;
  CComPtr<IRecordData> records;
  ASSERT_EQ(d.Unknown()->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p)),
            S_OK);
  // The default walk behind the page cutter is this one.
  const ZELData::CommentTriggerMaker previous = ZELData::SetCommentTriggerMaker(nullptr);
  EXPECT_EQ(ZELData::SetCommentTriggerMaker(previous), &MakeCommentChansTriggers);
  std::unique_ptr<ZELData::CommentTriggers> triggers =
      MakeCommentChansTriggers(records, Channels({1, 3}), 0);
  ASSERT_TRUE(triggers);
  std::vector<std::pair<LONG, std::string>> cuts;
  LONG tick = 0;
  ZEL::String text;
  while (triggers->Next(100, &tick, &text) == S_OK) cuts.emplace_back(tick, text.ToUtf8());
  EXPECT_EQ(cuts, (std::vector<std::pair<LONG, std::string>>{{20, "c1"}, {40, "c3"}}));
  // The end tick is exclusive.
  triggers = MakeCommentChansTriggers(records, Channels({1, 3}), 0);
  EXPECT_EQ(triggers->Next(20, &tick, &text), S_FALSE);
}

}  // namespace
