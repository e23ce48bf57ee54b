// Rebuilding a document from a disk buffer: records sampled from the synthetic source into a
// real buffer file come back with their samples from "IncMap" alone, from "FullMap" with
// "IncMap" on top, from a ".wmlrec" file's own blocks, and not at all from streams of a later
// version or an unreadable map; a recovered document's next buffer starts from a full map.
#include "trevodoccore/foreignimport.h"
#include "trevodoccore/tests/diskbuf_fixtures.h"

using namespace doctest;

namespace {

// Share-exclusive means one opener at a time, so a test lets go of a storage before it opens the
// same path again.
constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

class RecoverMapTest : public DiskBufTest {
 protected:
  // Samples records of the given lengths into a buffer file at path through a document's
  // data; with checkpoint, the full map is written after the first record. As after a crash,
  // nothing is closed: the data's hold on the file is dropped after the log is handed over.
  // A rename, when given, is logged for channel 0 after the records.
  void SampleBuffer(const ZEL::String &path, const std::vector<DWORD> &records, bool checkpoint,
                    const char16_t *rename = nullptr) {
    // An ASSERT that fails in here leaves only this helper; the calling test runs on and fails
    // later, on what it reads back.
    Recorder recorder(buffers);
    DocHolder writer;
    Recorder::Prepare(writer->data);
    CComPtr<IStorage> storage;
    ASSERT_EQ(ZELStgCreateStorage(path, kOpenMode | STGM_CREATE, 0, &storage.p), S_OK);
    ASSERT_EQ(writer->data->SetDiskBuffer(0, storage), S_OK);
    for (size_t i = 0; i < records.size(); ++i) {
      ASSERT_EQ(recorder.Record(writer->data, records[i]), S_OK);
      // The full map is written while just the first record exists. With {37000, 5000} it knows
      // the 37000 samples, and the 5000 that follow are found only through the log, so a recovery
      // has to join the two.
      if (i == 0 && checkpoint) writer->data->LogFullMap();
    }
    if (rename) writer->data->AssignChannelName(0, ZEL::String(rename), nullptr);
    // The streamer is drained before the data lets go of the storage, so that the blocks and log
    // entries still queued reach the file; without the wait the buffer could end short of the last
    // record.
    writer->data->Streamer()->WaitUntilIdle();
    writer->data->SetDiskBuffer(0, nullptr);
  }
  static CComPtr<IStorage> Open(const ZEL::String &path) {
    CComPtr<IStorage> storage;
    EXPECT_EQ(ZELStgOpenStorage(path, nullptr, kOpenMode, nullptr, 0, &storage.p), S_OK);
    return storage;
  }
  // Reads the whole stream, replaces four bytes and writes it all back. The stream must reach past
  // the patched value: an offset of 16 needs at least 20 bytes.
  static void Patch(IStorage *storage, const char16_t *stream, size_t offset, DWORD value) {
    std::string bytes = StreamBytes(storage, stream);
    ASSERT_GE(bytes.size(), offset + 4);
    std::memcpy(&bytes[offset], &value, 4);
    PutStreamBytes(storage, stream, bytes);
  }
  // The offset of the first value after an object-persistence stream's header.
  static size_t BodyOffset(IStorage *storage, const char16_t *stream) {
    const std::string bytes = StreamBytes(storage, stream);
    DWORD word = 0;
    std::memcpy(&word, bytes.data(), 4);
    // The mask leaves out bits 16 to 23, which hold the version, so the marker is recognised
    // whatever the version is. 0x5506AAAA gives version 6 and a body at 16, 0x5505AAAA gives 5 and
    // a body at 4; a first word without the marker counts as version 1, also with its body at 4.
    const DWORD version = (word & 0xFF00FFFF) == 0x5500AAAA ? (word >> 16) & 0xFF : 1;
    return version >= 6 ? 16 : 4;
  }
};

TEST_F(RecoverMapTest, RecordsComeBackWithTheirSamples) {
  struct Case {
    const char *name;
    bool checkpoint;
    bool fullMapRead;
  };
  // The first case has no full map, so both records must come from the log; in the second the log
  // adds the later record to the map written after the first.
  const Case cases[] = {{"IncMap alone", false, false}, {"FullMap then IncMap", true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ZEL::String path = Buf(std::string("ZEL_DOC_") + (c.checkpoint ? "f" : "i") + ".zelbak");
    SampleBuffer(path, {37000, 5000}, c.checkpoint);
    Recorder recorder(buffers);
    CComPtr<IStorage> storage = Open(path);
    DocHolder doc;
    auto settings = std::make_shared<MemSettings>();
    // Zeroed so that the later match with the data's channel count can only come from the recovery
    // having set it.
    settings->channels = 0;
    doc->SetSettings(settings);
    // Starts as the opposite of the expected answer, so a RecoverMap that left the flag untouched
    // would fail the check.
    bool full = !c.fullMapRead;
    ASSERT_NO_THROW(doc->RecoverMap(storage, false, &full));
    EXPECT_EQ(full, c.fullMapRead);
    EXPECT_TRUE(doc->RecoveryFlag());
    ASSERT_EQ(doc->data->RecordCount(), 2u);
    const ReadBack first = ReadRecord(doc->data, 0);
    const ReadBack second = ReadRecord(doc->data, 1);
    EXPECT_EQ(first.samples, 37000u);
    EXPECT_EQ(second.samples, 5000u);
    EXPECT_EQ(first.wrong + second.wrong, 0u);
    EXPECT_EQ(settings->channels, doc->data->ChannelCount());
    EXPECT_TRUE(LogHas("Entered RecoverMap()."));
    EXPECT_TRUE(LogHas("Exited RecoverMap()."));
    EXPECT_TRUE(app->boxes.empty());
  }
}

TEST_F(RecoverMapTest, ARecoveryFileReadsItsOwnBlocks) {
  // The extension is in capitals, so it has to be recognised whatever its case.
  const ZEL::String path = ZEL::String::FromUtf8(folder + "/crash.WMLREC");
  SampleBuffer(path, {20000}, true);
  Recorder recorder(buffers);
  DocHolder doc;
  // The path is set before the recovery because it decides where blocks are read from: with this
  // extension the block input is the file itself, while the .zeltvo path of the next test leaves
  // it without a file name.
  doc->path = path;
  CComPtr<IStorage> storage = Open(path);
  doc->SetStorage(storage, false);
  bool full = false;
  ASSERT_NO_THROW(doc->RecoverMap(storage, false, &full));
  EXPECT_TRUE(full);
  ASSERT_NE(doc->BlockInput(), nullptr);
  EXPECT_TRUE(doc->BlockInput()->IsSameFile(path));
  ASSERT_EQ(doc->data->RecordCount(), 1u);
  const ReadBack r = ReadRecord(doc->data, 0);
  EXPECT_EQ(r.samples, 20000u);
  EXPECT_EQ(r.wrong, 0u);
}

TEST_F(RecoverMapTest, AnotherFileKeepsTheEmptyBlockStreamAndItsSamplesReadBack) {
  const ZEL::String path = ZEL::String::FromUtf8(folder + "/copy.zeltvo");
  SampleBuffer(path, {20000}, false);
  Recorder recorder(buffers);
  DocHolder doc;
  doc->path = path;
  CComPtr<IStorage> storage = Open(path);
  doc->SetStorage(storage, false);
  // The flag that reports a full map is optional, and null is accepted for it.
  ASSERT_NO_THROW(doc->RecoverMap(storage, false, nullptr));
  ASSERT_NE(doc->BlockInput(), nullptr);
  // The block input has no file name here, yet the samples below are still all found, so reading
  // them does not depend on that stream naming the file.
  EXPECT_TRUE(doc->BlockInput()->FileName().IsEmpty());
  const ReadBack r = ReadRecord(doc->data, 0);
  EXPECT_EQ(r.samples, 20000u);
  EXPECT_EQ(r.wrong, 0u);
}

TEST_F(RecoverMapTest, FailuresAndTheirCodes) {
  const ZEL::String path = Buf("ZEL_DOC_base.zelbak");
  SampleBuffer(path, {17000, 3000}, true);
  // Both streams are copied once while intact. Every case puts the two copies back before doing
  // its damage, so no case sees what an earlier one changed, not even the one that removes
  // "IncMap" altogether.
  std::string fullMap, incMap;
  {
    CComPtr<IStorage> storage = Open(path);
    fullMap = StreamBytes(storage, u"FullMap");
    incMap = StreamBytes(storage, u"IncMap");
  }
  struct Case {
    const char *name;
    std::function<void(IStorage *)> damage;
    HRESULT code;  // 0: survives
    DWORD records;
  };
  // The first case overwrites the header itself: 0x5516AAAA keeps the marker and raises the
  // version byte to 0x16, which is 22. The second leaves the header alone and changes the first
  // value after it to 2. Both must end the recovery with the same code.
  const Case cases[] = {
      {"FullMap of a later version", [](IStorage *s) { Patch(s, u"FullMap", 0, 0x5516AAAA); },
       HRESULT(0xA0048205), 0},
      {"IncMap of a later version",
       [](IStorage *s) { Patch(s, u"IncMap", BodyOffset(s, u"IncMap"), 2); }, HRESULT(0xA0048205),
       0},
      {"a FullMap that throws, covered by IncMap",
       [&](IStorage *s) {
         std::string bytes = fullMap;
         // The searched text has 24 characters, so adding 25 steps over it and one byte more, and
         // the further 2 reaches the byte to change. With the text at 40 that is byte 67.
         const size_t at = bytes.find("Morvelanthics Trevo Data");
         ASSERT_NE(at, std::string::npos);
         bytes[at + 25 + 2] = 9;  // a map version the reader does not know
         PutStreamBytes(s, u"FullMap", bytes);
       },
       0, 1},
      {"a FullMap that throws, alone",
       [&](IStorage *s) {
         std::string bytes = fullMap;
         const size_t at = bytes.find("Morvelanthics Trevo Data");
         bytes[at + 25 + 2] = 9;
         PutStreamBytes(s, u"FullMap", bytes);
         // With the log gone too, nothing is left to make up for the unreadable map, so the same
         // damage that was survived above now has to surface as an error.
         s->DestroyElement(u"IncMap");
       },
       HRESULT(0xA0048200), 0},
      {"a FullMap cut short counts as missing",
       [&](IStorage *s) { PutStreamBytes(s, u"FullMap", fullMap.substr(0, 60)); }, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by all cases, so a message left by an earlier failure would otherwise
    // satisfy the search for the exception text in a later case.
    log.clear();
    CComPtr<IStorage> storage = Open(path);
    PutStreamBytes(storage, u"FullMap", fullMap);
    PutStreamBytes(storage, u"IncMap", incMap);
    c.damage(storage);
    Recorder recorder(buffers);
    DocHolder doc;
    HRESULT code = 0;
    try {
      doc->RecoverMap(storage, false, nullptr);
    } catch (const XZEL &e) {
      code = e.GetCode();
    }
    EXPECT_EQ(code, c.code);
    if (c.code) {
      EXPECT_TRUE(LogHas("Exception in RecoverMap(): "));
    } else {
      // A lower bound, not the exact number: the buffer was made with two records, and the cases
      // that survive ask for at least one.
      EXPECT_GE(doc->data->RecordCount(), c.records);
    }
  }
}

TEST_F(RecoverMapTest, TheNextBufferOfARecoveredDocumentStartsFromAFullMap) {
  const ZEL::String path = Buf("ZEL_DOC_old.zelbak");
  SampleBuffer(path, {20000}, false);
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  // The master gets a stream named after the document's element that lists the buffer's path.
  // Selecting that name is what lets GetRecoveryDiskBuffer hand out the storage, so the stream has
  // to be written first.
  ASSERT_EQ(Trevo::WriteCountedStrings(manager.MasterDiskBuffer(), u"ZEL_DOC_5_5", {path}), S_OK);
  ASSERT_TRUE(manager.SelectRecoveryBuffer(u"ZEL_DOC_5_5"));

  Recorder recorder(buffers);
  auto *doc = new TestDoc(&manager);
  CComPtr<IStorage> recovery;
  ZEL::String recoveryPath, element;
  ASSERT_EQ(manager.GetRecoveryDiskBuffer(&recovery.p, recoveryPath.Out(), element.Out()), S_OK);
  doc->RecoverMap(recovery, false, nullptr);
  ASSERT_EQ(doc->data->RecordCount(), 1u);
  ASSERT_TRUE(doc->RecoveryFlag());
  // The old storage is let go and the selection cleared before a new buffer is started, so that
  // the document moves on to a fresh file while the manager no longer points at the old one.
  recovery.Release();
  manager.SelectRecoveryBuffer(ZEL::String());

  // No record is sampled after this call, so the one record found in the new file later can only
  // come from a map written when the buffer was started. Starting it also ends the document's
  // recovery state.
  doc->StartNewDiskBuffer();
  EXPECT_FALSE(doc->RecoveryFlag());
  const ZEL::String fresh = doc->DiskBufferPath();
  EXPECT_NE(fresh, path);
  doc->data->Streamer()->WaitUntilIdle();
  doc->data->SetDiskBuffer(0, nullptr);
  doc->Release();

  // The new buffer alone brings the record back.
  CComPtr<IStorage> storage = Open(fresh);
  DocHolder second;
  bool full = false;
  ASSERT_NO_THROW(second->RecoverMap(storage, false, &full));
  EXPECT_TRUE(full);
  ASSERT_EQ(second->data->RecordCount(), 1u);
  const ReadBack r = ReadRecord(second->data, 0);
  EXPECT_EQ(r.samples, 20000u);
  EXPECT_EQ(r.wrong, 0u);
}

// A document opened for recovery writes the whole map back into the buffer it came from, so
// that the buffer alone gives the same records again (the log it replayed is not replayed
// twice), and hands channel names renamed by the log to its settings.
TEST_F(RecoverMapTest, ARecoveredBufferHoldsItsFullMapAndRenamesReachTheSettings) {
  // The name change is the only difference between the two rounds, so whether the settings took
  // names from the data must follow it exactly.
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed);
    const ZEL::String path = Buf(renamed ? "ZEL_DOC_r.zelbak" : "ZEL_DOC_n.zelbak");
    SampleBuffer(path, {20000, 5000}, false, renamed ? u"Renamed" : nullptr);
    Recorder recorder(buffers);
    {
      // The manager and its document live in a block of their own, so that their hold on the
      // buffer is gone before the same path is opened exclusively again.
      TestManager manager;
      ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
      ASSERT_EQ(Trevo::WriteCountedStrings(manager.MasterDiskBuffer(), u"ZEL_DOC_7_7", {path}),
                S_OK);
      ASSERT_TRUE(manager.SelectRecoveryBuffer(u"ZEL_DOC_7_7"));
      auto *doc = new TestDoc(&manager);
      auto settings = std::make_shared<MemSettings>();
      doc->SetSettings(settings);
      // Two checks in one: an exception ends the test, while a plain false is recorded and the
      // test goes on to the checks below.
      ASSERT_NO_THROW(EXPECT_TRUE(doc->LoadData(0x40000000, false)));
      EXPECT_EQ(doc->data->RecordCount(), 2u);
      EXPECT_TRUE(doc->forcedDirty);
      EXPECT_EQ(settings->tookNames, renamed);
      manager.SelectRecoveryBuffer(ZEL::String());
      doc->Release();
    }
    CComPtr<IStorage> storage = Open(path);
    ASSERT_TRUE(storage);
    DocHolder again;
    bool full = false;
    ASSERT_NO_THROW(again->RecoverMap(storage, false, &full));
    // The buffer was sampled without a checkpoint, so a full map found now was written by
    // LoadData. The count must still be two: a log applied again on top of that map would show up
    // in it.
    EXPECT_TRUE(full);
    ASSERT_EQ(again->data->RecordCount(), 2u);
    const ReadBack first = ReadRecord(again->data, 0);
    const ReadBack second = ReadRecord(again->data, 1);
    EXPECT_EQ(first.samples, 20000u);
    EXPECT_EQ(second.samples, 5000u);
    EXPECT_EQ(first.wrong + second.wrong, 0u);
  }
}

// Closing takes a saved (or dropped) document's buffer out of the master; a document with
// unsaved changes, closed while the application is not closing normally, stays recoverable.
TEST_F(RecoverMapTest, ClosingTakesAnUnchangedDocumentsBufferOutOfTheMaster) {
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  // Tells whether the master has a stream of this name by opening it. The stream is released on
  // return, so the exclusive open does not stand in the way of CloseDocument removing it.
  const auto listed = [&manager](const ZEL::String &element) {
    CComPtr<IStream> stream;
    return manager.MasterDiskBuffer()->OpenStream(element.c_str(), nullptr,
                                                  STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                                  &stream.p) == S_OK;
  };
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    auto *doc = new TestDoc(&manager);
    Recorder::Prepare(doc->data);
    doc->StartNewDiskBuffer();
    // Copied before closing, since closing an unchanged document clears its buffer's path and the
    // name is still needed to look in the master.
    const ZEL::String element = doc->DiskBufferElement();
    ASSERT_FALSE(element.IsEmpty());
    ASSERT_TRUE(listed(element));
    doc->dataDirty = changed;
    doc->CloseDocument();
    // Unchanged: the stream is gone and the path empty. Changed: both stay, so that a later start
    // can find the buffer.
    EXPECT_EQ(listed(element), changed);
    EXPECT_EQ(doc->DiskBufferPath().IsEmpty(), !changed);
    doc->data->SetDiskBuffer(0, nullptr);
    doc->Release();
  }
}

TEST_F(RecoverMapTest, ASaveWhileSamplingContinuesInAChainedBufferThatRecoveryFollows) {
  {
    TestManager none(false);
    // This manager never opens a master buffer, so continuing must do nothing rather than fail.
    auto *alone = new TestDoc(&none);
    alone->ContinueDiskBuffer();  // no master: nothing
    EXPECT_TRUE(alone->DiskBufferChain().empty());
    alone->Release();
  }
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  Recorder recorder(buffers);
  auto *doc = new TestDoc(&manager);
  Recorder::Prepare(doc->data);
  doc->StartNewDiskBuffer();
  const ZEL::String first = doc->DiskBufferPath();
  const ZEL::String element = doc->DiskBufferElement();
  ASSERT_EQ(recorder.Record(doc->data, 2000), S_OK);

  doc->ContinueDiskBuffer();
  // The chain keeps a stream on the file written so far, while the data reports the name of the
  // new file, which takes what is recorded from here on.
  ASSERT_EQ(doc->DiskBufferChain().size(), 1u);
  EXPECT_EQ(doc->DiskBufferChain()[0]->FileName(), first);
  const ZEL::String chained = doc->data->ChainedFileName();
  EXPECT_NE(chained, first);
  // A reverse search limited to position 0 is a test for a prefix: it returns 0 only if the name
  // begins with the buffer folder and "ZEL_DOC_".
  EXPECT_EQ(chained.ToUtf8().rfind(buffers + "/ZEL_DOC_", 0), 0u);
  EXPECT_TRUE(Exists(chained));
  EXPECT_TRUE(manager.IsLiveDiskBuffer(chained));
  // The document's own buffer and master stream stay; the end at last save is the data's.
  EXPECT_EQ(doc->DiskBufferPath(), first);
  EXPECT_EQ(doc->DiskBufferElement(), element);
  // The 2000 samples recorded before the switch mark the end at the last save; the 3000 that
  // follow go beyond it.
  EXPECT_EQ(doc->EndAtLastSave(), 2000u);

  ASSERT_EQ(recorder.Record(doc->data, 3000), S_OK);
  doc->data->Streamer()->WaitUntilIdle();
  doc->data->SetDiskBuffer(0, nullptr);
  doc->Release();

  // The first buffer leads recovery on into the chained one.
  CComPtr<IStorage> storage = Open(first);
  DocHolder second;
  ASSERT_NO_THROW(second->RecoverMap(storage, false, nullptr));
  // Only the first file was opened, and it was left after 2000 samples, so the second record
  // proves that its link to the next file was followed.
  ASSERT_EQ(second->data->RecordCount(), 2u);
  const ReadBack before = ReadRecord(second->data, 0), after = ReadRecord(second->data, 1);
  EXPECT_EQ(before.samples, 2000u);
  EXPECT_EQ(after.samples, 3000u);
  EXPECT_EQ(before.wrong + after.wrong, 0u);
}

TEST_F(RecoverMapTest, AChainedBufferThatCannotBeMadeIsAClearError) {
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  Recorder recorder(buffers);
  auto *doc = new TestDoc(&manager);
  Recorder::Prepare(doc->data);
  doc->StartNewDiskBuffer();
  ASSERT_EQ(recorder.Record(doc->data, 500), S_OK);
  const std::string blocked = folder + "/blocked";
  // An ordinary file takes the place of the buffer folder, so nothing can be created beneath it.
  // The root is changed only after the first buffer exists, which leaves the chained one as the
  // one that fails.
  std::ofstream(blocked) << "x";
  Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(blocked));
  try {
    doc->ContinueDiskBuffer();
    ADD_FAILURE() << "no error";
  } catch (const XZEL &e) {
    EXPECT_TRUE(FAILED(e.GetCode()));
    EXPECT_EQ(e.GetDescription().ToUtf8().rfind("Document Disk Buffer creation failed", 0), 0u);
  }
  // The failed attempt must leave no trace in the chain or the data; the document goes on with the
  // buffer it had.
  EXPECT_TRUE(doc->DiskBufferChain().empty());
  EXPECT_TRUE(doc->data->ChainedFileName().IsEmpty());
  doc->data->Streamer()->WaitUntilIdle();
  doc->data->SetDiskBuffer(0, nullptr);
  doc->Release();
}

// An importer that answers as told and reads nothing.
class AnsweringImporter final : public qv::ImmortalObject<IDocImporter> {
 public:
  explicit AnsweringImporter(HRESULT answer) : answer_(answer) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocImporter>(this, iid, out);
  }
  STDMETHODIMP OpenFile(IZELString *, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP ImportInto(IZELString *path, ITrevoData2 *data, IAutoTrevoDoc *into,
                          DWORD flags) override {
    seen.push_back(ZEL::String::FromInterface(path).ToUtf8());
    gotData = data != nullptr;
    // Kept without a reference, for comparing addresses only.
    document = into;
    lastFlags = flags;
    return answer_;
  }
  std::vector<std::string> seen;
  bool gotData = false;
  IAutoTrevoDoc *document = nullptr;
  DWORD lastFlags = 0;

 private:
  HRESULT answer_;
};

TEST_F(RecoverMapTest, AFailedImportKeepsItsStreamAndAppendsNothing) {
  AnsweringImporter failing(E_FAIL);
  DocHolder doc;
  // A missing importer, a missing document and an empty path are each turned down before the
  // importer is called, as the empty list of seen paths shows.
  EXPECT_EQ(TrevoDocCore::ImportForeignFile(nullptr, doc.doc, 0, u"/x.abc", 0), E_FAIL);
  EXPECT_EQ(TrevoDocCore::ImportForeignFile(&failing, nullptr, 0, u"/x.abc", 0), E_FAIL);
  EXPECT_EQ(TrevoDocCore::ImportForeignFile(&failing, doc.doc, 0, ZEL::String(), 0), E_FAIL);
  EXPECT_TRUE(failing.seen.empty());

  EXPECT_EQ(TrevoDocCore::ImportForeignFile(&failing, doc.doc, 0, u"/data/run.abc", 0x80000000),
            E_FAIL);
  EXPECT_EQ(failing.seen, std::vector<std::string>{"/data/run.abc"});
  EXPECT_TRUE(failing.gotData);
  EXPECT_EQ(failing.document, doc->CoreAutomationInterface());  // the document's own face
  EXPECT_EQ(failing.lastFlags, 0x80000000u);
  EXPECT_EQ(doc->data->RecordCount(), 0u);
  // The stream was made before the importer was asked, and it stays with the document although the
  // import failed and gave no record.
  ASSERT_EQ(doc->ImportedStreams().size(), 1u);
  // The imported data lives in a document disk buffer of its own.
  EXPECT_EQ(doc->ImportedStreams()[0]->FileName().ToUtf8().rfind(buffers + "/ZEL_DOC_", 0), 0u);

  // Without a folder for the buffer nothing is read.
  const std::string blocked = folder + "/blocked";
  std::ofstream(blocked) << "x";
  Trevo::SetDiskBufferRoot(ZEL::String::FromUtf8(blocked));
  // A buffer that cannot be made comes as an exception, not as a returned code. The importer still
  // has seen just the one earlier path, so the buffer is made before it is called.
  try {
    TrevoDocCore::ImportForeignFile(&failing, doc.doc, 0, u"/data/run.abc", 0);
    ADD_FAILURE() << "no error";
  } catch (const XZEL &e) {
    EXPECT_EQ(e.GetDescription().ToUtf8().rfind("Document Disk Buffer creation failed", 0), 0u);
  }
  EXPECT_EQ(failing.seen.size(), 1u);
}


// An importer that writes one record of n float samples (value i / 2) through the data's
// record writer.
class WritingImporter final : public qv::ImmortalObject<IDocImporter> {
 public:
  explicit WritingImporter(DWORD n) : n_(n) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDocImporter>(this, iid, out);
  }
  STDMETHODIMP OpenFile(IZELString *, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP ImportInto(IZELString *, ITrevoData2 *data, IAutoTrevoDoc *, DWORD) override {
    CComPtr<ISetTrevoData> writer;
    if (FAILED(data->QueryInterface(IID_ISetTrevoData, reinterpret_cast<void **>(&writer.p))))
      return E_FAIL;
    const double start[2] = {10.0, 0.0};
    writer->BeginRecord(0.001, start, 0);
    writer->ConfigureChannel(1, ZELData::kFormatFloat, 0, nullptr, 0.001);
    float *samples = nullptr;
    DWORD got = 0;
    // All samples are asked for in one piece. A shorter buffer counts as failure, because the loop
    // below fills n samples and would run past its end. Sample 3 gets 1.5, and halves of whole
    // numbers this small are exact in a float.
    if (writer->GetFloatBuffer(0, n_, &samples, &got) != S_OK || got != n_) return E_FAIL;
    for (DWORD i = 0; i < n_; ++i) samples[i] = float(i) / 2;
    // The block is committed before the record is ended, so the record closes with its samples in
    // it.
    if (writer->CommitBlock() != S_OK) return E_FAIL;
    return writer->EndRecord();
  }

 private:
  DWORD n_;
};

// The import's own buffer takes only the blocks and is deleted with the document; the
// settings go into the document's own buffer, where a recovery loads them from.
TEST_F(RecoverMapTest, AnImportsBufferGoesWithItsDocumentAndItsSettingsReachTheDocumentsBuffer) {
  Recorder recorder(buffers);
  TestManager manager;
  ASSERT_EQ(manager.OpenMasterDiskBuffer(false), 0);
  auto *doc = new TestDoc(&manager);
  auto settings = std::make_shared<MemSettings>();
  settings->text = u"imported settings";
  doc->SetSettings(settings);
  // As the undo history does before the import's action runs.
  doc->StartNewDiskBuffer();
  const ZEL::String own = doc->DiskBufferPath();
  ASSERT_FALSE(own.IsEmpty());

  WritingImporter importer(3000);
  ASSERT_EQ(TrevoDocCore::ImportForeignFile(&importer, doc, 0, u"/data/run.abc", 0), S_OK);
  ASSERT_EQ(doc->ImportedStreams().size(), 1u);
  // The name is copied out while the document lives, because the list of streams goes with it and
  // the file is looked for afterwards.
  const ZEL::String imported = doc->ImportedStreams()[0]->FileName();
  EXPECT_NE(imported, own);
  EXPECT_TRUE(Exists(imported));
  doc->data->Streamer()->WaitUntilIdle();
  // The data gives up the document's own buffer before the release, so that the file can be opened
  // exclusively below.
  doc->data->SetDiskBuffer(0, nullptr);
  doc->Release();
  EXPECT_FALSE(Exists(imported)) << "the import's buffer file outlived its document";
  EXPECT_TRUE(Exists(own));

  CComPtr<IStorage> storage = Open(own);
  ASSERT_TRUE(storage);
  DocHolder recovered;
  auto loaded = std::make_shared<MemSettings>();
  recovered->SetSettings(loaded);
  // Loaded into separate settings that start without the text, so the match shows that it went
  // through the file.
  EXPECT_EQ(recovered->LoadSettingsDoc(storage, 0, 0), S_OK);
  EXPECT_EQ(loaded->text, ZEL::String(u"imported settings"));
}

}  // namespace
