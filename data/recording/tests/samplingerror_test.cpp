// The message that tells why sampling stopped, told once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/recording/trevomemdata.h"
#include "platform/testing/kernel_env.h"
#include "storage/zelstg.h"
#include "utility/text/numtext.h"

namespace {

using namespace ZELData;

// Each test stores a sink result on a fresh data object, reads it back through GetLastError and
// checks the code, the message and the caption. Reading also resets the stored result to S_OK, so
// a failure is told once and the next call gives no strings. Tell makes the call and turns the
// returned strings into a Told value. The disk full test also gives the data a real storage file,
// because the message names its size and drive.
constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Gives up the data object's reference through Release at the end of scope, also when a failed
// ASSERT leaves the test early.
struct DataHolder {
  DataHolder() : data(new TrevoMemData()) {}
  ~DataHolder() { data->Release(); }
  TrevoMemData *data;
};

// Takes over the caller's reference: Attach adds none and the local string releases it, so rep
// must not be used or released afterwards.
std::string Text(IZELString *rep) {
  ZEL::String s;
  s.Attach(rep);
  return s.ToUtf8();
}

struct Told {
  // Starts as a value no test stores, so a call that leaves the code unwritten shows up.
  HRESULT code = S_FALSE;
  bool hasMessage = false, hasCaption = false;
  std::string message, caption;
};

Told Tell(TrevoMemData &data) {
  Told t;
  // Both pointers start non-null, so a null afterwards proves that the call itself cleared them.
  IZELString *message = reinterpret_cast<IZELString *>(1);
  IZELString *caption = reinterpret_cast<IZELString *>(1);
  EXPECT_EQ(data.GetLastError(&t.code, &message, &caption), S_OK);
  t.hasMessage = message != nullptr;
  t.hasCaption = caption != nullptr;
  if (message) t.message = Text(message);
  if (caption) t.caption = Text(caption);
  return t;
}

// The size test comes first because the subtraction would wrap for a text shorter than the ending.
// An empty ending matches every text.
bool EndsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(SamplingStopped, EachResultHasItsMessageTheFirstTimeOnly) {
  // Several codes share one text: the first two rows tell of the block limit, and three rows tell
  // of a full drive. The last row's empty end leaves the ending open, as the code's own text
  // follows there.
  const struct {
    HRESULT result;
    const char *start;  // after the branded product name
    const char *end;
  } cases[] = {
      {E_FAIL, " stopped sampling because the maximum number of internal blocks was reached.",
       "reached.\n\n"},
      {E_OUTOFMEMORY, " stopped sampling because the maximum number of internal blocks",
       "reached.\n\n"},
      {HRESULT(0xA004820B), " stopped sampling because of an unexpected data shortfall.\n\nThis",
       " Distributor.\n\n"},
      {HRESULT(0x80070070), " stopped sampling because the disk buffer drive is full. Free up",
       " or save it to a different drive.\n\n"},
      {STG_E_MEDIUMFULL, " stopped sampling because the disk buffer drive is full. Free up",
       " or save it to a different drive.\n\n"},
      {HRESULT(0x80070027), " stopped sampling because the disk buffer drive is full. Free up",
       " or save it to a different drive.\n\n"},
      {E_INVALIDARG, " stopped sampling because an unexpected error occurred.\n Please inform", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << DWORD(c.result));
    DataHolder h;
    h.data->SetLastSinkResult(c.result);
    const Told first = Tell(*h.data);
    EXPECT_EQ(first.code, c.result);
    EXPECT_NE(first.message.find(c.start), std::string::npos) << first.message;
    EXPECT_TRUE(EndsWith(first.message, c.end)) << first.message;
    // A percent sign left over would mean a placeholder that was not filled in.
    EXPECT_EQ(first.message.find('%'), std::string::npos) << first.message;
    EXPECT_TRUE(EndsWith(first.caption, ": Sampling stopped")) << first.caption;
    EXPECT_EQ(h.data->LastSinkResult(), S_OK);

    const Told second = Tell(*h.data);
    EXPECT_EQ(second.code, S_OK);
    EXPECT_FALSE(second.hasMessage);
    EXPECT_FALSE(second.hasCaption);
  }
}

TEST(SamplingStopped, OtherFailuresEndWithTheCodesText) {
  DataHolder h;
  h.data->SetLastSinkResult(E_INVALIDARG);
  const Told t = Tell(*h.data);
  const std::string lead = "Please inform your distributor.\n\n\n\n";
  const size_t at = t.message.find(lead);
  ASSERT_NE(at, std::string::npos) << t.message;
  // The wording after the lead is not pinned, only that there is some.
  EXPECT_FALSE(t.message.substr(at + lead.size()).empty());
}

TEST(SamplingStopped, DiskFullNamesTheBufferSizeAndItsDrive) {
  // Declared first and so destroyed last, after the data object and the storage that has its file
  // in this directory.
  qv::testing::ScopedTempDir dir;
  const std::string path = dir.File("buffer.zeltvo");
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(path), kMode | STGM_CREATE, 0, &storage.p),
            S_OK);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  STATSTG st{};
  ASSERT_EQ(storage->Stat(&st, STATFLAG_NONAME), S_OK);
  ASSERT_GT(st.cbSize.QuadPart, 0u);

  DataHolder h;
  h.data->SetDiskBufferStorage(storage);
  h.data->SetLastSinkResult(HRESULT(0x80070070));
  const Told t = Tell(*h.data);
  // The expected size goes through FormatByteSize, so the test does not depend on how sizes are
  // worded.
  const std::string size = ZEL::FormatByteSize(double(st.cbSize.QuadPart)).ToUtf8();
  const std::string lead = "full. Free up at least " + size + " of space on drive ";
  const size_t at = t.message.find(lead);
  ASSERT_NE(at, std::string::npos) << t.message;
  const size_t driveAt = at + lead.size();
  const size_t driveEnd = t.message.find(" to allow this document", driveAt);
  ASSERT_NE(driveEnd, std::string::npos) << t.message;
  const std::string drive = t.message.substr(driveAt, driveEnd - driveAt);
  EXPECT_FALSE(drive.empty());
  // The drive named must be a leading part of the file's path, whatever form a drive takes on the
  // platform.
  EXPECT_EQ(path.compare(0, drive.size(), drive), 0) << drive << " is not above " << path;
  h.data->SetDiskBufferStorage(nullptr);
}

TEST(SamplingStopped, NullOutPointersStillClearTheResult) {
  DataHolder h;
  h.data->SetLastSinkResult(E_FAIL);
  EXPECT_EQ(h.data->GetLastError(nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(h.data->LastSinkResult(), S_OK);
  // Starts as a failure, so that S_OK can only come from the call.
  HRESULT code = E_FAIL;
  EXPECT_EQ(h.data->GetLastError(&code, nullptr, nullptr), S_OK);
  EXPECT_EQ(code, S_OK);
}

}  // namespace
