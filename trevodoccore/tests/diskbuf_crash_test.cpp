// Recovery after a killed process: a child keeps two documents with live disk buffers, one
// sampling record after record from the synthetic source, and is killed at seeded random
// moments; a new manager on the same folder checks the left-over master and each document's
// buffer brings back every record the child reported committed, with its samples, and
// nothing of the other document.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "data/comments/commentiter.h"
#include "data/recording/blockposition.h"
#include "trevodoccore/tests/diskbuf_fixtures.h"

using namespace doctest;

namespace {

constexpr DWORD kRecordTicks = 3000;
constexpr DWORD kOtherTicks = 1000;

// In a child: the master of the buffers folder opened (status 2 when it does not open) and a
// new document on it, prepared for the recorder.
TestDoc *OpenChildDocument(TestManager &manager) {
  if (manager.OpenMasterDiskBuffer(false) != 0) _exit(2);
  auto *doc = new TestDoc(&manager);
  Recorder::Prepare(doc->data);
  return doc;
}

// In a child: doc starts a new disk buffer and samples one record of ticks into it, written
// out before this returns (status 3 when the record fails).
void SampleOneRecord(Recorder &recorder, TestDoc *doc, DWORD ticks) {
  doc->StartNewDiskBuffer();
  if (recorder.Record(doc->data, ticks) != S_OK) _exit(3);
  doc->data->Streamer()->WaitUntilIdle();
}

// A child forked to run child(out), out the write end of a pipe whose read end the parent
// gets in *in; the child's id, or -1 when no child was made.
template <class Child>
pid_t StartChild(int *in, Child child) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  *in = fds[0];
  return pid;
}

// What a child that reports once and ends by itself reported, and how it ended.
template <class Outcome>
struct ChildReport {
  Outcome outcome;
  ssize_t got = 0;
  int status = 0;
};

template <class Outcome>
ChildReport<Outcome> WaitForReport(pid_t pid, int in) {
  ChildReport<Outcome> report;
  report.got = read(in, &report.outcome, sizeof report.outcome);
  close(in);
  waitpid(pid, &report.status, 0);
  return report;
}

// A new manager on the buffers folder left behind opens its master, selects element and
// recovers that buffer's map into doc; Release lets it all go again.
struct Recovery {
  TestManager manager;
  CComPtr<IStorage> storage;

  void Open() { ASSERT_NO_THROW(ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0)); }
  void Recover(const ZEL::String &element, DocHolder &doc) {
    ASSERT_TRUE(manager.SelectRecoveryBuffer(element));
    ZEL::String path;
    ASSERT_EQ(manager.GetRecoveryDiskBuffer(&storage.p, path.Out(), nullptr), S_OK);
    ASSERT_NO_THROW(doc->RecoverMap(storage, false, nullptr));
  }
  void Release(DocHolder &doc) {
    doc->data->ClearAllData();
    storage.Release();
    manager.SelectRecoveryBuffer(ZEL::String());
  }
};

[[noreturn]] void KeepSampling(const std::string &buffers, int out) {
  Recorder recorder(buffers);
  TestManager manager;
  SampleOneRecord(recorder, OpenChildDocument(manager), kOtherTicks);

  auto *doc = new TestDoc(&manager);
  Recorder::Prepare(doc->data);
  doc->StartNewDiskBuffer();
  for (uint32_t done = 1;; ++done) {
    if (recorder.Record(doc->data, kRecordTicks) != S_OK) _exit(4);
    doc->data->Streamer()->WaitUntilIdle();
    if (write(out, &done, sizeof done) != sizeof done) _exit(5);
    usleep(200);
  }
}

class DiskBufferCrash : public DiskBufTest {};

TEST_F(DiskBufferCrash, KilledWhileSamplingEveryCommittedRecordComesBack) {
  std::mt19937 rng(52);
  int checked = 0;
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    std::string cmd = "rm -rf '" + buffers + "'/*";
    (void)!system(cmd.c_str());
    int in = -1;
    const pid_t pid = StartChild(&in, [&](int out) { KeepSampling(buffers, out); });
    ASSERT_GE(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + rng() % 400));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    uint32_t committed = 0, n = 0;
    while (read(in, &n, sizeof n) == sizeof n) committed = n;
    close(in);

    Recorder recorder(buffers);
    Recovery recovery;
    ASSERT_NO_FATAL_FAILURE(recovery.Open());
    const std::vector<ZEL::String> elements = recovery.manager.MasterDocumentStreams();
    if (committed == 0 && elements.size() < 2) continue;  // killed while setting up
    ASSERT_EQ(elements.size(), 2u);
    int others = 0, samplers = 0;
    for (const ZEL::String &element : elements) {
      DocHolder doc;
      ASSERT_NO_FATAL_FAILURE(recovery.Recover(element, doc));
      const DWORD records = doc->data->RecordCount();
      // Finished records read back whole. The record sampled at the kill keeps the length
      // its log reached; its unfinished block was only in the sample heap and is not read.
      DWORD full = 0, partial = 0;
      for (DWORD r = 0; r < records; ++r) {
        const DWORD length = DWORD(doc->data->RecordAt(r)->length);
        if (length != kRecordTicks && length != kOtherTicks) {
          ++partial;
          EXPECT_EQ(r, records - 1) << "only the last record may be unfinished";
          continue;
        }
        const ReadBack back = ReadRecord(doc->data, r);
        EXPECT_EQ(back.wrong, 0u) << "record " << r;
        EXPECT_EQ(back.samples, length) << "record " << r;
        if (length == kRecordTicks) ++full;
      }
      EXPECT_LE(partial, 1u);
      if (records == 1 && doc->data->RecordAt(0)->length == LONG(kOtherTicks)) {
        ++others;
      } else {
        ++samplers;
        EXPECT_GE(full, committed);
        EXPECT_LE(records, committed + 2);
      }
      recovery.Release(doc);
    }
    EXPECT_EQ(others, 1);
    EXPECT_EQ(samplers, 1);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// What a child met when its disk-buffer files could grow no more: the error's code, whether
// its text named the buffer, and the document's state afterwards.
struct FullDiskOutcome {
  HRESULT code = S_OK;
  int namedBuffer = 0;
  DWORD records = 0;
  int pathKept = 0;
  int chainEmpty = 0;
};

[[noreturn]] void RunOutOfRoom(const std::string &buffers, bool chained, int out) {
  Recorder recorder(buffers);
  TestManager manager;
  TestDoc *doc = OpenChildDocument(manager);
  if (chained) SampleOneRecord(recorder, doc, 1000);
  const ZEL::String before = doc->DiskBufferPath();
  // Every file may now grow to 1 KB at most; a write past that fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1024, 1024};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
  FullDiskOutcome outcome;
  try {
    if (chained)
      doc->ContinueDiskBuffer();
    else
      doc->StartNewDiskBuffer();
  } catch (const XZEL &e) {
    outcome.code = e.GetCode();
    outcome.namedBuffer =
        e.GetDescription().ToUtf8().rfind("Document Disk Buffer creation failed", 0) == 0;
  }
  outcome.records = doc->data->RecordCount();
  outcome.pathKept = doc->DiskBufferPath() == before;
  outcome.chainEmpty = doc->DiskBufferChain().empty();
  if (write(out, &outcome, sizeof outcome) != sizeof outcome) _exit(5);
  _exit(0);
}

TEST_F(DiskBufferCrash, AFullDiskInANewBufferIsAClearErrorAndTheDocumentStays) {
  for (bool chained : {false, true}) {
    SCOPED_TRACE(chained ? "a chained buffer while saving during sampling" : "a new buffer");
    std::string cmd = "rm -rf '" + buffers + "'/*";
    (void)!system(cmd.c_str());
    int in = -1;
    const pid_t pid = StartChild(&in, [&](int out) { RunOutOfRoom(buffers, chained, out); });
    ASSERT_GE(pid, 0);
    const auto [outcome, got, status] = WaitForReport<FullDiskOutcome>(pid, in);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(got, ssize_t(sizeof outcome));
    // The file size limit stands in for a full disk: EFBIG, as ENOSPC, fails the write.
    EXPECT_TRUE(outcome.code == STG_E_MEDIUMFULL ||
                outcome.code == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) ||
                outcome.code == HRESULT_FROM_WIN32(ERROR_DISK_FULL))
        << std::hex << outcome.code;
    EXPECT_TRUE(outcome.namedBuffer);
    EXPECT_EQ(outcome.records, chained ? 1u : 0u) << "the recording keeps what it holds";
    EXPECT_TRUE(outcome.pathKept);
    // A new buffer is let go again; a chain already moved the data on, so it stays listed.
    if (!chained) EXPECT_TRUE(outcome.chainEmpty);
  }
}

// What a child met when its buffer could grow no more while it sampled: the answers of the
// data and of the streamer, and what the document still held.
struct SamplingFullOutcome {
  HRESULT recorded = S_OK;
  HRESULT streamer = S_OK;
  DWORD records = 0;
  LONG firstLength = 0;
  DWORD firstWrong = 0;
  int pathKept = 0;
};

[[noreturn]] void SampleUntilFull(const std::string &buffers, int out) {
  Recorder recorder(buffers);
  TestManager manager;
  TestDoc *doc = OpenChildDocument(manager);
  SampleOneRecord(recorder, doc, kRecordTicks);
  const ZEL::String before = doc->DiskBufferPath();
  struct stat st {};
  if (stat(before.ToUtf8().c_str(), &st) != 0) _exit(4);
  // The buffer (and every other file) may grow by a few sectors more; then EFBIG.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{rlim_t(st.st_size) + 8192, RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(5);
  SamplingFullOutcome outcome;
  for (int i = 0; i < 20 && SUCCEEDED(outcome.recorded); ++i)
    outcome.recorded = recorder.Record(doc->data, kRecordTicks);
  doc->data->Streamer()->WaitUntilIdle();
  outcome.streamer = doc->data->Streamer()->Error();
  outcome.records = doc->data->RecordCount();
  const ReadBack first = ReadRecord(doc->data, 0);
  outcome.firstLength = doc->data->RecordAt(0)->length;
  outcome.firstWrong = first.wrong;
  outcome.pathKept = doc->DiskBufferPath() == before;
  if (write(out, &outcome, sizeof outcome) != sizeof outcome) _exit(6);
  _exit(0);
}

TEST_F(DiskBufferCrash, AFullDiskWhileSamplingStopsTheDataAndKeepsWhatWasWritten) {
  int in = -1;
  const pid_t pid = StartChild(&in, [&](int out) { SampleUntilFull(buffers, out); });
  ASSERT_GE(pid, 0);
  const auto [outcome, got, status] = WaitForReport<SamplingFullOutcome>(pid, in);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(got, ssize_t(sizeof outcome));
  auto fullDisk = [](HRESULT hr) {
    return hr == STG_E_MEDIUMFULL || hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) ||
           hr == HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  };
  // The data's next step answers the failed write, whichever thread met it first; a failed
  // write of the streamer stays as its error.
  EXPECT_TRUE(fullDisk(outcome.recorded)) << std::hex << outcome.recorded;
  EXPECT_TRUE(outcome.streamer == S_OK || fullDisk(outcome.streamer))
      << std::hex << outcome.streamer;
  // In memory the recording keeps what it holds; the first record reads back whole.
  EXPECT_GE(outcome.records, 1u);
  EXPECT_EQ(outcome.firstLength, LONG(kRecordTicks));
  EXPECT_EQ(outcome.firstWrong, 0u);
  EXPECT_TRUE(outcome.pathKept);

  // The buffer on disk still opens and brings back the record committed before the limit.
  Recorder recorder(buffers);
  Recovery recovery;
  ASSERT_NO_FATAL_FAILURE(recovery.Open());
  const std::vector<ZEL::String> elements = recovery.manager.MasterDocumentStreams();
  ASSERT_EQ(elements.size(), 1u);
  DocHolder doc;
  ASSERT_NO_FATAL_FAILURE(recovery.Recover(elements[0], doc));
  ASSERT_GE(doc->data->RecordCount(), 1u);
  EXPECT_EQ(doc->data->RecordAt(0)->length, LONG(kRecordTicks));
  const ReadBack back = ReadRecord(doc->data, 0);
  EXPECT_EQ(back.wrong, 0u);
  EXPECT_EQ(back.samples, kRecordTicks);
  recovery.Release(doc);
}

constexpr LONG kCommentTick = 1234;

// One record, the full map, then a comment through the record writer's face; the child
// reports when the streamer has written it all and waits to be killed.
[[noreturn]] void CommentAfterTheFullMap(const std::string &buffers, int out) {
  Recorder recorder(buffers);
  TestManager manager;
  TestDoc *doc = OpenChildDocument(manager);
  doc->StartNewDiskBuffer();
  if (recorder.Record(doc->data, kRecordTicks) != S_OK) _exit(3);
  doc->data->LogFullMap();
  ISetTrevoData *writer = doc->data;
  const ZEL::String text(u"kept note");
  if (writer->AddComment(0, ULONGLONG(kCommentTick), text.AsInterface(), 0) != S_OK) _exit(4);
  doc->data->Streamer()->WaitUntilIdle();
  const char done = 1;
  if (write(out, &done, 1) != 1) _exit(5);
  for (;;) pause();
}

TEST_F(DiskBufferCrash, ACommentAddedAfterTheFullMapComesBackWithItsTextAndPlace) {
  int in = -1;
  const pid_t pid = StartChild(&in, [&](int out) { CommentAfterTheFullMap(buffers, out); });
  ASSERT_GE(pid, 0);
  char done = 0;
  const ssize_t got = read(in, &done, 1);
  close(in);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(got, 1) << "the child ended before the comment was written: " << status;

  Recorder recorder(buffers);
  Recovery recovery;
  ASSERT_NO_FATAL_FAILURE(recovery.Open());
  const std::vector<ZEL::String> elements = recovery.manager.MasterDocumentStreams();
  ASSERT_EQ(elements.size(), 1u);
  DocHolder doc;
  ASSERT_NO_FATAL_FAILURE(recovery.Recover(elements[0], doc));
  EXPECT_TRUE(app->boxes.empty()) << "the recovery was incomplete";
  ASSERT_EQ(doc->data->RecordCount(), 1u);
  const ZELData::AllChan *block = doc->data->BlockAt(0);
  ASSERT_NE(block, nullptr);
  const CommentArray *comments = block->Comments();
  ASSERT_TRUE(comments && comments->GetCount() == 1u) << "the comment was not recovered";
  // It is found as the comment views find comments: an ordinary comment by its number.
  ITrevoComment *found = FindCommentByNumber(static_cast<ITrevoData2 *>(doc->data), 1);
  ASSERT_NE(found, nullptr) << "the recovered comment is no ordinary comment";
  ULONGLONG position = 0;
  INT32 channel = -2;
  ZEL::String text;
  ASSERT_EQ(found->GetComment(&position, &channel, nullptr, text.Out()), S_OK);
  EXPECT_EQ(text, ZEL::String(u"kept note"));
  EXPECT_EQ(position, ZELData::BlockPos(0, kCommentTick));
  EXPECT_EQ(channel, 0);
  recovery.Release(doc);
}

}  // namespace
