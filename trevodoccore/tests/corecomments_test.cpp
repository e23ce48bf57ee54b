// The core document's comment operations through the undo history, clearing the selection
// and reading the data of another file, asked through its IAutoTrevoDoc face.
#include <gtest/gtest.h>

#include <cstring>

#include "data/comments/comment.h"
#include "data/recording/allchan.h"
#include "data/recording/record.h"
#include "data/testing/recording_builder.h"
#include "framework/vekcore.h"
#include "platform/com/stg_api.h"
#include "platform/vek/vek_ids.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/tests/doc_fixtures.h"

namespace {

using namespace doctest;

// Records what an action of the document was made with and counts its runs.
class LoggedAction final : public Action {
 public:
  // The counter is borrowed from the document that makes the action, so it has to outlive every
  // run of the action.
  explicit LoggedAction(int *runs) : m_runs(runs) {}
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 1;
    return S_OK;
  }
  bool DoImpl(bool &modified) override {
    ++*m_runs;
    modified = true;
    return true;
  }
  bool UndoImpl(bool &) override { return true; }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return ZEL::String(u"Comments"); }

 private:
  int *m_runs;
};

class Recorder final : public qv::ImmortalObject<ISimpleMessageHandler> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISimpleMessageHandler>(this, iid, out);
  }
  // Each message is kept with a counted reference, so a test can still read it after the call that
  // sent it has returned. The answer 0 leaves the message unconsumed.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    messages.emplace_back(message);
    return 0;
  }
  std::vector<CComPtr<IMessage>> messages;
};

class CommentsDoc : public TestDoc {
 public:
  Recorder recorder;
  // When false, both factories below answer null and record nothing, which the tests expect the
  // document to report as E_NOTIMPL.
  bool withActions = true;
  int runs = 0;
  // One entry per action made, holding plain pointers in the order received. They serve for
  // identity comparison; the test holds the comments themselves.
  std::vector<std::vector<ITrevoComment *>> deleted;
  std::vector<std::pair<ITrevoComment *, ZEL::String>> texts;
  int emptied = 0;
  CComPtr<ISettingsRegistrar> registrar;

  ISimpleMessageHandler *GetMacroRecorder() override { return &recorder; }
  IAction *MakeDeleteCommentsAction(std::vector<CComPtr<ITrevoComment>> comments) override {
    if (!withActions) return nullptr;
    std::vector<ITrevoComment *> raw;
    for (auto &c : comments) raw.push_back(c);
    deleted.push_back(raw);
    return Made();
  }
  IAction *MakeCommentTextAction(ITrevoComment *comment, const ZEL::String &text) override {
    if (!withActions) return nullptr;
    texts.emplace_back(comment, text);
    return Made();
  }
  void EmptySelection() override { ++emptied; }
  ISettingsRegistrar *SettingsRegistrar() override { return registrar; }

 private:
  // Hands out the new action with a reference added for the caller, as a raw interface pointer
  // carries none of its own.
  IAction *Made() {
    IAction *action = new LoggedAction(&runs);
    action->AddRef();
    return action;
  }
};

// Holds the single reference that a new document starts with and gives it back on leaving the
// scope. Copying is deleted because two holders would release that one reference twice.
struct CommentsHolder {
  CommentsDoc *doc = new CommentsDoc();
  CommentsHolder() = default;
  CommentsHolder(const CommentsHolder &) = delete;
  ~CommentsHolder() { doc->Release(); }
  CommentsDoc *operator->() const { return doc; }
};

CComPtr<ITrevoComment> Comment(INT32 number) {
  CComPtr<ITrevoComment> c = new ZELTrevoComment(ZEL::String(u"note"), 0, 0, 0, 0x01000000);
  c->SetNumber(number);
  return c;
}

// The document's IAutoTrevoDoc as a caller asks for it (not counted: the document holds it).
template <class Doc>
IAutoTrevoDoc *Face(Doc *doc) {
  // The query adds a reference that is released at once, so the pointer returned is good just as
  // long as the caller keeps the document alive.
  IAutoTrevoDoc *face = nullptr;
  EXPECT_EQ(doc->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&face)), S_OK);
  if (face) face->Release();
  return face;
}

class CoreComments : public DocTest {};

TEST_F(CoreComments, DeleteCommentsRunsOneActionWithTheCommentsInOrder) {
  CComPtr<ITrevoComment> a = Comment(1), b = Comment(2);
  // The list runs against the comment numbers, 2 before 1, so a document that sorted the comments
  // would fail the first case.
  ITrevoComment *both[] = {b, a};
  // The null stands behind a valid comment: the whole list has to be checked before an action is
  // made, or the first comment would be deleted although the call fails.
  ITrevoComment *withNull[] = {a, nullptr};
  struct Case {
    const char *name;
    DWORD count;
    ITrevoComment **list;
    bool actions;
    HRESULT answer;
    std::vector<ITrevoComment *> given;  // empty and not run when nothing was made
    bool run;
  };
  // A count of 0 makes the null list legal, and one action still runs with no comments. A count of
  // 1 with a null list is E_POINTER, while a null inside a list is E_INVALIDARG.
  const Case cases[] = {
      {"two, in the order given", 2, both, true, S_OK, {b, a}, true},
      {"none still runs one action", 0, nullptr, true, S_OK, {}, true},
      {"a null comment", 2, withNull, true, E_INVALIDARG, {}, false},
      {"a count without comments", 1, nullptr, true, E_POINTER, {}, false},
      {"no action to run", 2, both, false, E_NOTIMPL, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case lets the run, undo and deletion counts start at 0.
    CommentsHolder doc;
    doc->withActions = c.actions;
    EXPECT_EQ(Face(doc.doc)->DeleteComments(c.count, c.list), c.answer);
    EXPECT_EQ(doc->runs, c.run ? 1 : 0);
    EXPECT_EQ(doc->UndoCount(), c.run ? 1 : 0);
    if (c.run) {
      ASSERT_EQ(doc->deleted.size(), 1u);
      EXPECT_EQ(doc->deleted[0], c.given);
    } else {
      EXPECT_TRUE(doc->deleted.empty());
    }
  }
  // The single-comment call reaches the same factory with a list of one. A null comment is refused
  // before that, so the run count stays at 1.
  CommentsHolder one;
  EXPECT_EQ(Face(one.doc)->DeleteComment(a), S_OK);
  ASSERT_EQ(one->deleted.size(), 1u);
  EXPECT_EQ(one->deleted[0], std::vector<ITrevoComment *>{a});
  EXPECT_EQ(Face(one.doc)->DeleteComment(nullptr), E_INVALIDARG);
  EXPECT_EQ(one->runs, 1);
}

TEST_F(CoreComments, SetCommentTextIsRecordedOnceAndChangedThroughTheHistory) {
  CommentsHolder doc;
  IAutoTrevoDoc *face = Face(doc.doc);
  // A null comment is refused before anything is told to the recorder or put into the history.
  EXPECT_EQ(face->SetCommentText(nullptr, ZEL::String(u"x").AsInterface()), E_INVALIDARG);
  EXPECT_TRUE(doc->recorder.messages.empty());
  EXPECT_EQ(doc->runs, 0);

  CComPtr<ITrevoComment> c = Comment(7);
  EXPECT_EQ(face->SetCommentText(c, ZEL::String(u"New, text").AsInterface()), S_OK);
  EXPECT_EQ(doc->runs, 1);
  EXPECT_EQ(doc->UndoCount(), 1);
  ASSERT_EQ(doc->texts.size(), 1u);
  EXPECT_EQ(doc->texts[0].first, c.p);
  EXPECT_EQ(doc->texts[0].second, ZEL::String(u"New, text"));
  // The recorder heard the scripted message; the document's own rows did not see it.
  EXPECT_TRUE(doc->dispatched.empty());
  ASSERT_EQ(doc->recorder.messages.size(), 1u);
  IMessage *m = doc->recorder.messages[0];
  DWORD id = 0, flags = 0;
  m->GetId(&id);
  m->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::SetCommentText);
  // The flag is tested through a mask, so further flags on the message don't matter here.
  EXPECT_EQ(flags & 0x200000u, 0x200000u);
  const void *data = nullptr;
  ASSERT_TRUE(SUCCEEDED(m->GetData(&data)) && data);
  DWORD signature = 0, number = 0;
  const WCHAR *chars = nullptr;
  // The record is read by offset: the signature at 0, the comment's number at 4 and a pointer to
  // the characters at 8. For this call that gives 0x71, 7 and the new text.
  std::memcpy(&signature, data, 4);
  std::memcpy(&number, static_cast<const BYTE *>(data) + 4, 4);
  // The record holds the address of the characters, not the characters. They are read after
  // SetCommentText has returned, so the message kept by the recorder must keep them readable.
  std::memcpy(&chars, static_cast<const BYTE *>(data) + 8, sizeof chars);
  EXPECT_EQ(signature, 0x71u);
  EXPECT_EQ(number, 7u);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(std::u16string(chars), u"New, text");

  // An empty text travels as an empty string.
  EXPECT_EQ(face->SetCommentText(c, nullptr), S_OK);
  ASSERT_EQ(doc->recorder.messages.size(), 2u);
  ASSERT_TRUE(SUCCEEDED(doc->recorder.messages[1]->GetData(&data)) && data);
  std::memcpy(&chars, static_cast<const BYTE *>(data) + 8, sizeof chars);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(std::u16string(chars), u"");

  doc->withActions = false;
  EXPECT_EQ(face->SetCommentText(c, ZEL::String(u"y").AsInterface()), E_NOTIMPL);
}

TEST_F(CoreComments, ClearSelectionEmptiesItAndForgetsTheStoredSelection) {
  CommentsHolder doc;
  // The selection is emptied even when there is no registrar; S_FALSE tells that no stored
  // selection could be removed.
  EXPECT_EQ(Face(doc.doc)->ClearSelection(), S_FALSE);  // no registrar
  EXPECT_EQ(doc->emptied, 1);

  // The member is still null here, so writing straight to its raw pointer loses no reference.
  ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                    IID_ISettingsRegistrar,
                                                    reinterpret_cast<void **>(&doc->registrar.p)),
            S_OK);
  IKeyFactory *keys = VEK::GetKeyFactory();
  ASSERT_NE(keys, nullptr);
  CComPtr<ISettingsRegistrarKey> selection, other;
  ASSERT_EQ(keys->CreateKey(VEKIds::SetSelection, 0, &selection.p), S_OK);
  // The second key is the control: clearing must remove the stored selection and leave the other
  // values in the registrar.
  ASSERT_EQ(keys->CreateKey(VEKIds::ShowChannelSamplesAsDots, 0, &other.p), S_OK);
  doc->registrar->SetInt32(selection, 5);
  doc->registrar->SetInt32(other, 6);
  EXPECT_EQ(doc->registrar->HasKey(selection), S_OK);
  EXPECT_EQ(Face(doc.doc)->ClearSelection(), S_OK);
  EXPECT_EQ(doc->emptied, 2);
  // S_OK and S_FALSE are both success codes, so the answers are compared exactly; SUCCEEDED could
  // not tell a present key from a removed one.
  EXPECT_EQ(doc->registrar->HasKey(selection), S_FALSE);
  EXPECT_EQ(doc->registrar->HasKey(other), S_OK);
}

// Records of one float channel each, as a saved file holds them.
void AddRecords(ZELData::TrevoMemData *data, const std::vector<std::vector<float>> &records) {
  using namespace ZELData;
  for (const auto &samples : records) {
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    record->tickInterval = Rational(1, 1000);
    // The record keeps the block through TakeBlock, so the reference from creation is given up
    // right after it.
    auto *block = new AllChan(0);
    block->length = DWORD(samples.size());
    record->TakeBlock(block);
    block->Release();
    record->length = LONG(samples.size());
    CComPtr<RecordChannelBlockOwner> channel;
    // Attach takes over the reference that comes with the new channel; an assignment would add one
    // that nobody releases.
    channel.Attach(datatesting::ChannelOf({samples}));
    record->PutSampledChannel(0, channel);
    data->AppendRecord(record);
  }
  // The index is rebuilt once, after the last record is in, so that it covers all of them.
  data->RebuildBlockIndex(false);
}

// Reads one sample by way of the channel's first block, so the tick must lie in that block. Any
// step that fails gives -1, which none of the expected sample values equals.
double SampleAt(IRecordData *data, DWORD record, DWORD tick) {
  auto *mem = dynamic_cast<ZELData::RecordDataFace *>(data);
  auto *owner = mem ? dynamic_cast<ZELData::TrevoMemData *>(mem) : nullptr;
  if (!owner || record >= owner->RecordCount()) return -1;
  auto *channel = dynamic_cast<ZELData::RecordChannelBlockOwner *>(
      owner->RecordAt(record)->GetChannel(ZELData::kSampledKind, 0));
  if (!channel || !channel->Blocks().GetCount()) return -1;
  IZELBlockDataCpp *block = channel->Blocks().GetAt(0);
  IZELBlockDataCpp *locked = nullptr;
  // A successful load leaves the block locked until the Unlock below. The early returns all lie
  // before the lock is held.
  if (!block || block->LoadFromBacking(0, &locked) != S_OK) return -1;
  double v = -1;
  block->GetSampleValue(0, tick, nullptr, &v);
  block->Unlock();
  return v;
}

TEST_F(CoreComments, ReadFileDataGivesTheOtherFilesRecords) {
  // A file saved from data of two records.
  {
    // The inner scope closes the exclusively opened file before it is opened again for reading.
    CComPtr<ZELData::TrevoMemData> source;
    source.Attach(new ZELData::TrevoMemData());
    AddRecords(source, {{1, 2, 3, 4}, {9, 8}});
    CComPtr<IStorage> file;
    ASSERT_EQ(StgCreateDocfile(Path("other.zeltvo").c_str(),
                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &file.p),
              S_OK);
    // The end position names a record and a tick: record 1, the second one, at tick 2, which is
    // its length.
    ASSERT_EQ(source->Save(0, file, 0, ZELData::DataPosition(1, 2)), S_OK);
    ASSERT_EQ(file->Commit(STGC_DEFAULT), S_OK);
  }
  CComPtr<IStorage> file;
  ASSERT_EQ(StgOpenStorage(Path("other.zeltvo").c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                           nullptr, 0, &file.p),
            S_OK);
  DocHolder doc;
  CComPtr<IRecordData> read;
  ASSERT_EQ(Face(doc.doc)->ReadFileData(0, file, &read.p), S_OK);
  ASSERT_NE(read, nullptr);
  auto *mem =
      dynamic_cast<ZELData::TrevoMemData *>(dynamic_cast<ZELData::RecordDataFace *>(read.p));
  ASSERT_NE(mem, nullptr);
  EXPECT_NE(mem, doc->data);
  ASSERT_EQ(mem->RecordCount(), 2u);
  EXPECT_EQ(mem->RecordAt(0)->length, 4);
  EXPECT_EQ(mem->RecordAt(1)->length, 2);
  // Tick 2 of {1, 2, 3, 4} is 3, and tick 0 of {9, 8} is 9.
  EXPECT_EQ(SampleAt(read, 0, 2), 3.0);
  EXPECT_EQ(SampleAt(read, 1, 0), 9.0);
  EXPECT_EQ(doc->data->RecordCount(), 0u);  // the document's own data is untouched
  EXPECT_TRUE(app->boxes.empty());
}

TEST_F(CoreComments, ReadFileDataOfADamagedFileShowsOneBoxAndGivesNothing) {
  CComPtr<IStorage> empty;
  ASSERT_EQ(StgCreateDocfile(Path("empty.zeltvo").c_str(),
                             STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &empty.p),
            S_OK);
  // A "Map" stream of bytes that are no map.
  {
    CComPtr<IStream> map;
    ASSERT_EQ(
        empty->CreateStream(u"Map", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &map.p),
        S_OK);
    const char junk[] = "not a map at all";
    map->Write(junk, sizeof junk, nullptr);
  }
  DocHolder doc;
  doc->path = Path("mine.zeltvo");
  CComPtr<IRecordData> read;
  // The address 1 is a marker that must not survive the call: if it were left, the smart pointer
  // would call Release on it at the end of the test.
  read.p = reinterpret_cast<IRecordData *>(1);  // overwritten with null
  IAutoTrevoDoc *face = Face(doc.doc);
  EXPECT_EQ(face->ReadFileData(0, empty, &read.p), E_FAIL);
  EXPECT_EQ(read.p, nullptr);
  ASSERT_EQ(app->boxes.size(), 1u);
  // The box names the file behind the storage that was passed in, not the document's own path set
  // above.
  EXPECT_NE(app->boxes[0].text.find(u"empty.zeltvo"), std::u16string::npos);

  // No storage at all: named by the document's path.
  app->boxes.clear();
  EXPECT_EQ(face->ReadFileData(0, nullptr, &read.p), E_FAIL);
  ASSERT_EQ(app->boxes.size(), 1u);
  EXPECT_NE(app->boxes[0].text.find(u"mine.zeltvo"), std::u16string::npos);
  EXPECT_EQ(face->ReadFileData(0, empty, nullptr), E_POINTER);
}

}  // namespace
