// The data pad's part of a document file: written by the commit, read back when the file
// opens, and a damaged part reported with the rest of the file still opened.
#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadstream.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/testing/docsave_fixtures.h"

namespace {

using namespace savetest;

// Puts the pad's document class in the add-on list for the length of one test, so a document
// opened meanwhile gets a DataPad component. The list holds a pointer to the padClass member, so
// the entry has to go before the fixture is destroyed.
class PadSaveTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    // The comma expression takes a reference first and then yields the pointer that is added.
    Trevo::RegisteredDocumentTypes().addOnClasses.Add((padClass.AddRef(), &padClass));
  }
  void TearDown() override {
    SaveTest::TearDown();
    Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
    // The last entry is taken to be this fixture's own, so a test must not leave another one
    // appended after it.
    types.addOnClasses.RemoveAt(types.addOnClasses.GetCount() - 1);
  }
  datapad::DataPad *Pad() { return data->DataPadComponent(); }
  // Replaces the file's data pad stream by bytes.
  void WritePart(const std::string &name, const std::vector<BYTE> &bytes) {
    // The storage is opened exclusively for writing, so the document must be dropped beforehand. A
    // failed ASSERT returns from this helper alone and the caller goes on.
    CComPtr<IStorage> storage;
    ASSERT_EQ(ZELStgOpenStorage(Path(name), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                nullptr, 0, &storage.p),
              S_OK);
    CComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name. With no bytes to write the stream still
    // exists with length zero, which makes a damaged part and not a missing one.
    ASSERT_EQ(storage->CreateStream(datapad::kSavedPartStreamName,
                                    STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    &stream.p),
              S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    stream.Release();
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
  }
  // False means either that the storage could not be opened or that it has no pad stream.
  bool HasPart(const std::string &name) {
    CComPtr<IStorage> storage;
    if (FAILED(ZELStgOpenStorage(Path(name), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr,
                                 0, &storage.p)))
      return false;
    CComPtr<IStream> stream;
    return SUCCEEDED(storage->OpenStream(datapad::kSavedPartStreamName, nullptr,
                                         STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p));
  }

  datapad::DataPadDocClass padClass;
};

std::vector<datapad::DataPadRow> ThreeRows() {
  std::vector<datapad::DataPadRow> rows(3);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The rows run from 0 to 5, 10 to 15 and 20 to 25. Their single cells hold a double, a LONG
    // and a string, so three kinds of value go through the file.
    rows[i].start = 10 * i;
    rows[i].end = 10 * i + 5;
  }
  rows[0].cells = {1.25};
  rows[1].cells = {LONG(7)};
  rows[2].cells = {std::u16string(u"status")};
  return rows;
}

TEST_F(PadSaveTest, TheOpenedDocumentHasItsPadAndTheCommitSavesItsRowsForTheNextOpen) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  ASSERT_NE(Pad(), nullptr) << "the components are made once the file is loaded";
  ASSERT_EQ(data->ComponentCount(), 1u);
  EXPECT_EQ(Pad()->Host(), data->AutoInterface());
  // An empty pad leaves the file as it was.
  data->SetDirty(true);
  ASSERT_EQ(data->SaveInPlace(0x80000000, 0, 0), S_OK);
  EXPECT_FALSE(HasPart("doc.zeltvo"));

  ASSERT_EQ(Pad()->AddColumn(datapad::ClassObjects()[0], 0), S_OK);
  ASSERT_TRUE(Pad()->InsertRows(0, ThreeRows()));
  // Kept as a value, because Pad() looks the pad up through data and gives the new document's pad
  // after the next Open.
  const datapad::DataPadColumnSpec column = Pad()->ColumnSpec(0);
  data->SetDirty(true);
  ASSERT_EQ(data->SaveInPlace(0x80000000, 0, 0), S_OK);
  EXPECT_TRUE(HasPart("doc.zeltvo"));
  const std::vector<double> samples = Samples(*data);

  Open("doc.zeltvo");
  ASSERT_NE(Pad(), nullptr);
  EXPECT_TRUE(data->boxes.empty());
  ASSERT_EQ(Pad()->ColumnCount(), 1u);
  EXPECT_EQ(Pad()->ColumnSpec(0).functionId, column.functionId);
  EXPECT_EQ(Pad()->ColumnSpec(0).channel, 0);
  const std::vector<datapad::DataPadRow> expected = ThreeRows();
  ASSERT_EQ(Pad()->Rows().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Pad()->Rows()[i].start, expected[i].start) << i;
    EXPECT_EQ(Pad()->Rows()[i].end, expected[i].end) << i;
    EXPECT_EQ(Pad()->Rows()[i].cells, expected[i].cells) << i;
  }
  EXPECT_EQ(Samples(*data), samples);
}

TEST_F(PadSaveTest, ADamagedPartIsReportedOnceAndTheRestOfTheFileOpensWithAnEmptyPad) {
  MakeFile("doc.zeltvo");
  Open("doc.zeltvo");
  const std::vector<double> samples = Samples(*data);
  datapad::SavedPart part;
  part.columns.push_back({1, 0, 0});
  part.rows.resize(2);
  std::vector<BYTE> good = datapad::WriteSavedPart(part);
  std::vector<BYTE> badMagic = good;
  // XOR with 0xFF flips every bit of the first byte, so it differs from the good one whatever that
  // was.
  badMagic[0] ^= 0xFF;
  std::vector<BYTE> cut(good.begin(), good.end() - 3);
  const struct {
    const char *name;
    std::vector<BYTE> bytes;
  } cases[] = {{"wrong magic", badMagic}, {"cut short", cut}, {"empty", {}}};
  for (const auto &c : cases) {
    Drop();
    WritePart("doc.zeltvo", c.bytes);
    data = new SaveData(&owner, nullptr);
    data->AddRef();
    data->TrevoDocCore::CoreQuorvaneDocument::Open(ofRead, Path("doc.zeltvo").c_str());
    ASSERT_NE(Pad(), nullptr) << c.name;
    EXPECT_EQ(Pad()->ColumnCount(), 0u) << c.name;
    EXPECT_TRUE(Pad()->Rows().empty()) << c.name;
    // Other boxes are left out of the count, so exactly one report of the unreadable pad is
    // required.
    const auto reported = std::count_if(data->boxes.begin(), data->boxes.end(), [](const Box &b) {
      return b.id == kBoxDataPadUnreadable;
    });
    EXPECT_EQ(reported, 1) << c.name;
    EXPECT_EQ(Samples(*data), samples) << c.name;
  }
}

}  // namespace
