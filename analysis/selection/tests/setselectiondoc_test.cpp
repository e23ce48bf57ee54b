// The Set Selection settings: the value used, the golden bytes saved, hand-built streams of
// each version and a short stream, and the persistence face of the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/selection/setselectiondoc.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/hglobal_stream.h"

namespace {

using SetSelection::Settings;

// Writes each word low byte first whatever the host's byte order, so 0x100 becomes the bytes 0, 1,
// 0, 0 and the expected streams can be compared byte for byte.
std::vector<BYTE> Words(std::initializer_list<DWORD> words) {
  std::vector<BYTE> bytes;
  for (DWORD w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(BYTE(w >> (8 * i)));
  return bytes;
}

CComPtr<IStream> StreamOf(const std::vector<BYTE> &bytes) {
  CComPtr<IStream> stream;
  // Attach takes over the reference the call returns without adding another. The stream holds its
  // own copy of the bytes, so callers may pass a temporary vector.
  stream.Attach(SHCreateMemStream(bytes.data(), UINT(bytes.size())));
  return stream;
}

std::vector<BYTE> Saved(Settings &settings, bool clearDirty = true) {
  CComPtr<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
  EXPECT_EQ(settings.Save(stream, clearDirty), S_OK);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  // The end position gives the number of bytes written; the rewind after it is needed because Save
  // leaves the position behind the data and Read would return nothing.
  stream->Seek(zero, STREAM_SEEK_END, &end);
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::vector<BYTE> bytes(size_t(end.QuadPart));
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  return bytes;
}

TEST(SetSelectionSettings, TheValueUsedIsTheStoredOneOnceSetAndIsWhatIsSaved) {
  Settings s;
  s.SetAsSecondsDefault(true);
  EXPECT_FALSE(s.Locked());
  EXPECT_TRUE(s.AsSeconds());
  // The words are the version, locked, as seconds and values present. The default in use is
  // written as a value, with the last word 1, though SetAsSeconds was never called.
  EXPECT_EQ(Saved(s), Words({2, 0, 1, 1}));
  EXPECT_FALSE(s.IsDirty());
  s.SetAsSeconds(false);
  s.SetLocked(true);
  EXPECT_TRUE(s.IsDirty());
  s.SetAsSecondsDefault(true);  // a default no longer counts once set
  EXPECT_FALSE(s.AsSeconds());
  // Saving without clearing must leave the dirty state alone, so the next save writes the same
  // bytes and only then clears it.
  EXPECT_EQ(Saved(s, false), Words({2, 1, 0, 1}));
  EXPECT_TRUE(s.IsDirty());
  EXPECT_EQ(Saved(s, true), Words({2, 1, 0, 1}));
  EXPECT_FALSE(s.IsDirty());
  // Marking a setting with the value it already had changes nothing to save.
  s.SetLocked(true);
  EXPECT_FALSE(s.IsDirty());
}

TEST(SetSelectionSettings, LoadsEachVersionAsItsFormAsks) {
  struct Case {
    const char *name;
    std::vector<BYTE> bytes;
    HRESULT result;
    bool locked, asSeconds, present;
  };
  // Defaults: not locked, as seconds.
  const std::vector<Case> cases = {
      {"version 2", Words({2, 1, 0, 1}), S_OK, true, false, true},
      {"version 2 without values", Words({2, 1, 0, 0}), S_OK, false, true, false},
      {"version 1 changes nothing", Words({1, 1, 0, 1}), S_OK, false, true, false},
      {"version 3 is refused", Words({3, 1, 0, 1}), SetSelection::kNewerVersion, false, true,
       false},
      {"short after the version", Words({2, 1, 0}), S_OK, false, true, false},
      {"short version word", std::vector<BYTE>{2, 0}, S_OK, false, true, false},
      {"empty", {}, S_OK, false, true, false},
      {"non-zero words count as set", Words({2, 7, 0x100, 9}), S_OK, true, true, true},
  };
  for (const Case &c : cases) {
    Settings s;
    // With a default of true, a false result can only come from the stream, which separates a
    // loaded 0 from a load that changed nothing.
    s.SetAsSecondsDefault(true);
    EXPECT_EQ(s.Load(StreamOf(c.bytes)), c.result) << c.name;
    // Holds for the refused version and the short streams too: loaded means that a load was tried,
    // not that values were found.
    EXPECT_TRUE(s.IsLoaded()) << c.name;
    EXPECT_EQ(s.Locked(), c.locked) << c.name;
    EXPECT_EQ(s.AsSeconds(), c.asSeconds) << c.name;
    EXPECT_EQ(s.ValuesPresent(), c.present) << c.name;
    EXPECT_EQ(s.LockedFlag().set, c.present) << c.name;
    EXPECT_FALSE(s.IsDirty()) << c.name;
  }
}

TEST(SetSelectionSettings, TheDocumentAnswersItsStreamFaceForStreamPartsOnly) {
  // Without a registered aggregate class the document stands alone.
  CComPtr<SetSelection::Document> document =
      new SetSelection::Document(nullptr, nullptr, 0, VEKDocument::kAggregateOptional);
  // Starts non-zero so that the 0 expected below must have been written by CreatePart.
  DWORD flags = 7;
  CComPtr<IUnknown> part;
  // S_FALSE passes SUCCEEDED, so a caller must also check the pointer.
  EXPECT_EQ(document->CreatePart(0, kPartStorage, &flags, &part.p), S_FALSE);
  EXPECT_EQ(part, nullptr);
  ASSERT_EQ(document->CreatePart(0, kPartStream, &flags, &part.p), S_OK);
  EXPECT_EQ(flags, 0u);
  CComPtr<IPersistStream> persist;
  ASSERT_EQ(part->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&persist.p)), S_OK);
  CLSID id{};
  EXPECT_EQ(persist->GetClassID(&id), S_OK);
  EXPECT_EQ(id, GUID_VEKSpaceCC67F537);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(persist->Load(StreamOf(Words({2, 1, 1, 1}))), S_OK);
  EXPECT_TRUE(document->GetSettings().Locked());
  document->GetSettings().SetLocked(false);
  // The change made through the document shows up here because both faces share one Settings.
  EXPECT_EQ(persist->IsDirty(), S_OK);
  EXPECT_EQ(persist->Load(StreamOf(Words({3, 0, 0, 1}))), SetSelection::kNewerVersion);
  EXPECT_FALSE(document->GetSettings().Locked());
  // The refused stream holds 0 for this word, so true shows that the earlier load's value
  // survived.
  EXPECT_TRUE(document->GetSettings().AsSeconds());
}

}  // namespace
