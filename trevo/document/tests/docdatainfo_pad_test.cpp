// The data object's rows of selection, saving, units, dialogs and the data pad, the sampling
// queries, and the recording-data operations that raise document events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/multipleadd.h"
#include "analysis/selection/onlinedataselector.h"
#include "data/settings/channelinterfaces.h"
#include "data/settings/channelsettings.h"
#include "data/testing/calc_fixtures.h"
#include "data/units/unitsconv.h"
#include "dialogs/datapad/timedadddialog.h"
#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "messages/docmessages.h"
#include "messages/selection/repeatselect.h"
#include "messages/selection/selectionmessage.h"
#include "trevo/commands/multiaddhandlers.h"
#include "trevo/docmanager/doctypes.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/selectionhistory.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/saving/docsave.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"
#include "trevo/testing/records_fixture.h"
#include "trevodoccore/memsettings.h"

namespace {

using trevotest::Event;
namespace fs = std::filesystem;

// The high part of the id is looked up from the space's GUID at each call, so the tests name an
// event by its number within the space alone.
DWORD DocEvent(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), n); }
DWORD PadId(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpace87D10242), n); }

// Sample i holds the value i, so Ramp(4) is 0, 1, 2, 3. The length must not be negative: the cast
// to size_t would turn -1 into a huge size.
std::vector<float> Ramp(int n) {
  std::vector<float> v(size_t(n), 0.0f);
  for (int i = 0; i < n; ++i) v[size_t(i)] = float(i);
  return v;
}

// A message of the id with the written record.
CComPtr<IMessage> Msg(DWORD id, Trevo::RecordWriter &record) {
  // The writer comes in by plain reference, which a bare temporary cannot bind to; callers pass
  // the reference that the chained write calls return, and the temporary lives until the whole
  // call is over. The result code of MakeMessage is dropped, so a caller that depends on success
  // has to test the pointer.
  CComPtr<IMessage> m;
  VEKMessageMaker::Get()->MakeMessage(id, 0, 0, nullptr, record.Data(), &m.p);
  return m;
}
using Writer = Trevo::RecordWriter;

// What the data pad's adder and the dialogs were asked.
struct Calls {
  // One line per call, in call order. Tests compare the whole vector, so an extra call, a lost
  // call or a changed order fails as surely as a wrong value.
  std::vector<std::string> log;
  // Written by AddForInterval only; the other adds leave the settings of an earlier interval run
  // in place.
  RepeatSelectData lastSettings;
  // Raised and lowered by Dialog's constructor and destructor, so it tells how many dialogs the
  // document still holds.
  int dialogsAlive = 0;
};

// Records what the document's rows ask for and adds no rows. The base class gets a null document,
// which is enough as long as the overrides here do not call into it.
class Adder final : public Trevo::MultipleAddToDataPad {
 public:
  Adder(Calls *calls, ISettingsRegistrar *registrar)
      : Trevo::MultipleAddToDataPad(nullptr), m_calls(calls), m_registrar(registrar) {}
  HRESULT AddForPeriod(double seconds, LONG stepThrough, bool allowPartial) override {
    // std::to_string writes a double with six decimals, so 2.5 is logged as "2.500000"; the
    // expected strings in the tests depend on that.
    m_calls->log.push_back("repeated " + std::to_string(seconds) + " " +
                           std::to_string(stepThrough) + (allowPartial ? " on" : " off"));
    return S_OK;
  }
  HRESULT AddForInterval(const RepeatSelectData &settings) override {
    m_calls->log.push_back("interval " + std::to_string(settings.FindUsing));
    m_calls->lastSettings = settings;
    // The overrides return different codes on purpose of the rows' answer: S_OK, S_FALSE here and
    // E_FAIL for times. The tests expect 1 from the rows in each case, so the outcome of an add
    // must not leak into the answer.
    return S_FALSE;
  }
  HRESULT AddForTimes(double select, bool every, double everySeconds, bool partial,
                      LONG step) override {
    m_calls->log.push_back("time " + std::to_string(select) + " " + std::to_string(every) + " " +
                           std::to_string(everySeconds) + " " + std::to_string(partial) + " " +
                           std::to_string(step));
    return E_FAIL;
  }
  HRESULT AddAtComments(LONG channel, const ZEL::String &text, LONG, double, LONG,
                        const ZEL::String &next, LONG) override {
    // Only the channel and the two texts are logged. The unnamed parameters go unchecked, so a
    // change in how they are passed would not show in these tests.
    m_calls->log.push_back("comment " + std::to_string(channel) + " " + text.ToUtf8() + " " +
                           next.ToUtf8());
    return S_OK;
  }
  // The row for stored settings looks them up through this registrar, so it has to be the same one
  // the test stores its messages in.
  CComPtr<ISettingsRegistrar> Registrar() override { return m_registrar; }

 private:
  Calls *m_calls;
  // A plain pointer without a reference of its own; the settings document that owns the registrar
  // has to outlive the adder's use of it.
  ISettingsRegistrar *m_registrar;
};

// Its lifetime is what is tested: the log line written on destruction shows at which point the
// document let the dialog go.
class Dialog final : public Trevo::OwnedDialog {
 public:
  explicit Dialog(Calls *calls) : m_calls(calls) { ++m_calls->dialogsAlive; }
  ~Dialog() override {
    --m_calls->dialogsAlive;
    m_calls->log.push_back("dialog closed");
  }

 private:
  Calls *m_calls;
};

// The host these tests install: each request of the document for a dialog, a notice or an adder
// ends here and is logged, counted or kept. The public members are set by a test before the
// request they should affect.
class Services final : public trevotest::FakeHost {
 public:
  explicit Services(Calls *calls) : m_calls(calls) {}
  std::unique_ptr<Trevo::MultipleAddToDataPad> MakeMultipleAddToDataPad(
      IAutoTrevoDoc *document) override {
    // Both realRunner and registrar are read at the moment the adder is made, so they must be set
    // before MakeComponents; a later change does not reach an adder already handed out.
    if (realRunner) return std::make_unique<Trevo::MultipleAddToDataPad>(document);
    return std::make_unique<Adder>(m_calls, registrar);
  }
  bool realRunner = false;
  void RunFileDialog(DocDataInfo &, DWORD id) override {
    // "file " and eight hex digits take 13 characters and the terminator one more, so 16 bytes are
    // enough for any DWORD.
    char text[16];
    std::snprintf(text, sizeof text, "file %08X", unsigned(id));
    m_calls->log.push_back(text);
  }
  std::unique_ptr<Trevo::OwnedDialog> OpenAddCommentDialog(
      DocDataInfo &, const AddCommentRequest &r) override {
    m_calls->log.push_back("add comment " + std::to_string(r.channel) + " " +
                           std::to_string(r.block) + ":" + std::to_string(r.offset) + " flags " +
                           std::to_string(r.flags));
    return std::make_unique<Dialog>(m_calls);
  }
  void RunGuideLinesDialog(DocDataInfo &, const GuideLinesRequest &r) override {
    // Pointers are logged as words for being set, since their addresses differ from run to run.
    // The request itself is kept for tests that look at its fields.
    m_calls->log.push_back("guide lines " + std::to_string(r.channel) +
                           (r.conversion ? " conversion" : " none") +
                           (r.registrar ? " registrar" : "") + (r.target ? " target" : ""));
    lastGuideLines = r;
  }
  void TellDataPadHasNoColumns(DocDataInfo &) override { ++toldNoColumns; }
  ISettingsRegistrar *registrar = nullptr;
  GuideLinesRequest lastGuideLines;
  int toldNoColumns = 0;

 private:
  Calls *m_calls;
};

class PadTest : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The base class has to run first, because it makes the document that data and the registrar
    // are taken from. Without a settings document the registrar stays null, and tests that need it
    // assert on it.
    data = doc->DataInfo();
    services.registrar = data->SettingsDoc() ? data->SettingsDoc()->Rep().registrar.p : nullptr;
    Trevo::Host::Set(&services);
  }
  void TearDown() override {
    // The host held the address of a member of this fixture, so it has to be put back before the
    // test object goes away.
    trevotest::RestoreHost();
    DocTest::TearDown();
  }
  int Row(IMessage *message) {
    // The answer 1 means the row took the message, whether or not it changed anything; effects
    // have to be checked separately.
    return data->HandleDocumentMessage(message, 0, 0);
  }
  // The cast is unchecked and relies on the document's history being a SelectionHistory, whose
  // count and entries the tests read.
  SelectionHistory &History() { return *static_cast<SelectionHistory *>(data->History()); }
  // The document selection's range as (block, offset) pairs.
  std::vector<LONG> Range() {
    TickPosition start, end;
    // An empty selection comes back with the values of a default TickPosition at both ends, which
    // is why the tests compare with a variable named unset.
    data->SelectionObject()->GetRange(&start, &end);
    return {start.block, start.offset, end.block, end.offset};
  }

  DocDataInfo *data = nullptr;
  // Declared before services, which keeps its address: members are destroyed in reverse order, so
  // the log outlives the host that writes to it.
  Calls calls;
  Services services{&calls};
};

// ---------------------------------------------------------------------------------------
// The selection rows

CComPtr<IMessage> SelectionMessageOf(TickPosition start, TickPosition end, LONG channel) {
  CComPtr<IAutoTrevoSelection> selection;
  // Assigning to p directly adds no reference, so the pointer takes over the one that Create hands
  // out.
  selection.p = SelectionMessage2::Create(0x100020);
  const double band[2] = {5.0, -5.0};
  selection->AssignChannelRangeAndSelect(channel, band, VARIANT_TRUE);
  selection->SetRange(&start, &end);
  CComPtr<IMessage> message;
  // The message is another interface of the same object. The query gives it a reference of its
  // own, so the object lives on when the local selection pointer is released at return.
  selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  return message;
}

TEST_F(PadTest, SelectionRowSetsAValidRangeOrAnEmptySelectionAndRecordsEither) {
  // Two records of two channels each, 10 ticks in block 0 and 6 in block 1. The cases below are
  // chosen around these lengths.
  autotest::AddRecords(data, {{Ramp(10), Ramp(10)}, {Ramp(6), Ramp(6)}});
  struct Case {
    const char *name;
    // A position is written offset first and block second, while the range lists the block first:
    // {2, 0} is offset 2 of block 0 and comes back as 0, 2. In the second case the end offset
    // 0x7FFFFFFF in block 1 is cut to that record's 6 ticks. In the third, offset 50 lies beyond
    // the 10 ticks of block 0, so the whole selection becomes empty and the channel is not
    // selected.
    TickPosition start, end;
    std::vector<LONG> range;  // block, offset of start and end afterwards
    bool channelSelected;
  };
  const TickPosition unset;
  const Case cases[] = {
      {"inside the data", {2, 0}, {7, 0}, {0, 2, 0, 7}, true},
      {"end without a tick takes the record's length", {1, 1}, {0x7FFFFFFF, 1}, {1, 1, 1, 6},
       true},
      {"past the data", {2, 0}, {50, 0}, {unset.block, unset.offset, unset.block, unset.offset},
       false},
  };
  // Read once before the loop and raised by one per case: a range that is refused adds a history
  // entry just like one that is taken.
  ULONG recorded = History().Count();
  for (const Case &c : cases) {
    EXPECT_EQ(Row(SelectionMessageOf(c.start, c.end, 1)), 1) << c.name;
    EXPECT_EQ(Range(), c.range) << c.name;
    VARIANT_BOOL selected = VARIANT_FALSE;
    data->SelectionObject()->IsChannelSelected(1, &selected);
    EXPECT_EQ(selected != 0, c.channelSelected) << c.name;
    EXPECT_EQ(History().Count(), ++recorded) << c.name;
    LONG flags = 0;
    CComPtr<IAutoTrevoSelection> last;
    // The newest entry is the last one, at Count() - 1. The history is known to have grown by
    // then, so the index does not wrap below zero.
    History().Entry(History().Count() - 1)
        ->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&last.p));
    ASSERT_TRUE(last) << c.name;
    last->GetFlags(&flags);
    EXPECT_TRUE(flags & 0x4000000) << c.name;  // given to the document marked
  }
}

// With no record there is no block 0, so even the position at offset 0 is outside the data. The
// row still answers 1 and adds a history entry.
TEST_F(PadTest, SelectionRowOnARecordingWithoutRecordsSetsAnEmptySelection) {
  const ULONG before = History().Count();
  EXPECT_EQ(Row(SelectionMessageOf({0, 0}, {0, 0}, 0)), 1);
  const TickPosition unset;
  EXPECT_EQ(Range(), (std::vector<LONG>{unset.block, unset.offset, unset.block, unset.offset}));
  EXPECT_EQ(History().Count(), before + 1);
}

TEST_F(PadTest, OlderSelectionMessageIsCopiedIntoANewOneAndOthersAreLeft) {
  autotest::AddRecords(data, {{Ramp(10), Ramp(10), Ramp(10)}});
  CComPtr<SelectionMessage> old;
  // Attach takes the pointer without counting it; the AddRef that follows is the reference the
  // smart pointer gives back at the end of the test.
  old.Attach(new SelectionMessage());
  old->AddRef();
  // Entries are indexed by channel, so three are needed to reach channel 2. Only that one is
  // marked selected, with its own top and bottom.
  old->Entries().SetCount(3);
  old->Entries()[2].selected = -1;
  old->Entries()[2].rangeTop = 3.0;
  old->Entries()[2].rangeBottom = -3.0;
  old->start = {1, 0};
  old->end = {4, 0};
  // The second argument says which kind of message to expect: true reads the older class, false
  // asks for the newer selection interface.
  EXPECT_EQ(data->SetSelectionFromMessage(old, true), 1);
  EXPECT_EQ(Range(), (std::vector<LONG>{0, 1, 0, 4}));
  VARIANT_BOOL selected = VARIANT_FALSE;
  data->SelectionObject()->IsChannelSelected(2, &selected);
  EXPECT_TRUE(selected);
  // Neither a plain message as an old selection nor one without a selection as a new one.
  CComPtr<IMessage> plain = trevotest::Make(0x800C0FF0);
  // The answer 0 is a refusal, and it has to come before anything is changed: the range set above
  // is still there afterwards.
  EXPECT_EQ(data->SetSelectionFromMessage(plain, true), 0);
  EXPECT_EQ(data->SetSelectionFromMessage(plain, false), 0);
  EXPECT_EQ(Range(), (std::vector<LONG>{0, 1, 0, 4}));
}

// ---------------------------------------------------------------------------------------
// Saving and the file dialogs

TEST_F(PadTest, FileDialogRowsAskTheManagerForTheirDialog) {
  for (DWORD id : {VEKIds::FileSaveAsDialog, VEKIds::FileSaveSelectionDialog,
                   VEKIds::FileSaveSettingsDialog, VEKIds::FileExportDialog})
    EXPECT_EQ(Row(trevotest::Make(id)), 1);
  // The logged id shows that each row passes on its own dialog id, and the order follows the order
  // in which the messages were sent.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"file 800C009D", "file 800C009E",
                                                 "file 800C009F", "file 800C00A0"}));
}

TEST_F(PadTest, SaveRowsSaveTheDocumentUnderTheNameTheirOptionsMake) {
  autotest::AddRecords(data, {{Ramp(4), Ramp(4)}});
  // The process id keeps runs going on at the same time apart. Leftovers are removed first,
  // because the saved names depend on what is already in the folder: an old "quiet" would turn the
  // first silent save into "quiet 1".
  const fs::path dir = fs::temp_directory_path() / ("padsave_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The record's fields must be in the order the save rows read them: the base name with its
  // folder, the file kind, then the options.
  const auto save = [&](DWORD id, const char *name, DWORD options) {
    const ZEL::String base = ZEL::String::FromUtf8((dir / name).string());
    return Row(Msg(id, Writer().Text(base).U32(Trevo::NativeFileKind()).U32(options)));
  };
  // The cases depend on their order. With the counter option the number follows the name directly
  // and starts at 1, so "run" gives run1 and then run2. Without it the first save takes the name
  // as it is, and the second, finding it in use, adds a space and a number: "quiet", then "quiet
  // 1".
  const struct {
    DWORD id;
    const char *name;
    DWORD options;
    const char *file;
  } cases[] = {
      {Trevo::kMsgSaveAsAdvanced, "run", Trevo::kSaveOptionCounter, "run1"},
      {Trevo::kMsgSaveAsAdvanced, "run", Trevo::kSaveOptionCounter, "run2"},
      {VEKIds::SaveAsSilent, "quiet", 0, "quiet"},
      {VEKIds::SaveAsSilent, "quiet", 0, "quiet 1"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(save(c.id, c.name, c.options), 1) << c.file;
    // The document moves to the saved file.
    const fs::path path = data->DocPath().ToUtf8();
    // Each save is given the plain base name again, not the document's current path, so the second
    // one gives run2 and not a name built on run1.
    EXPECT_EQ(path, dir / c.file);
    EXPECT_TRUE(fs::exists(path)) << c.file;
    EXPECT_GT(fs::file_size(path), 0u) << c.file;
  }
  // The loop uses EXPECT, which does not leave the test, so a failed comparison still lets the
  // folder be removed.
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------
// The channel display record

TEST_F(PadTest, ChannelDisplayRowStoresTheRecordAndAlwaysMarksTheSettings) {
  const DWORD id = VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpace87D10240), 5);
  const auto send = [&](DWORD channel, WORD palette) {
    // The channel travels as an unsigned DWORD and is a zero-based index here: sending 3 changes
    // the display info at index 3.
    CComPtr<ZELTarnivox::SetChannelDisplaySettingsMsg> m;
    m.Attach(new ZELTarnivox::SetChannelDisplaySettingsMsg(id, 0, channel));
    m->AddRef();
    m->Display().paletteIndex = palette;
    return data->HandleDocumentMessage(m, 0, 0);
  };
  // Cleared before each part, since the mark stays set once it is raised; only then does its state
  // tell what the row itself did.
  data->SetSettingsModified(false);
  EXPECT_EQ(send(3, 9), 1);
  EXPECT_EQ(data->Display().ChannelInfoForWrite(3).paletteIndex, 9);
  EXPECT_TRUE(data->SettingsModified());
  // Past the channel limit nothing is stored and nothing grows.
  data->SetSettingsModified(false);
  const LONG channels = data->NumDisplayChannels();
  // The limit itself is the first index out of range, so this checks the exact edge. The next
  // value, 0xFFFFFFFF, would be -1 as a signed number and would slip past a signed check of the
  // upper bound alone. Both messages are still answered with 1.
  EXPECT_EQ(send(DWORD(DocDataInfo::kMaxDisplayChannels), 4), 1);
  EXPECT_EQ(send(0xFFFFFFFF, 4), 1);
  EXPECT_FALSE(data->SettingsModified());
  EXPECT_EQ(data->NumDisplayChannels(), channels);
}

// ---------------------------------------------------------------------------------------
// Dialogs

TEST_F(PadTest, AddCommentDialogReplacesTheOneHeldAndTellsWhatItKnows) {
  const auto send = [&](DWORD channel, DWORD block, DWORD offset) {
    return Row(Msg(VEKIds::OpenAddCommentDialogViewSpecific,
                   Writer().I32(LONG(channel)).I32(LONG(block)).I32(LONG(offset))));
  };
  // Block 0x7FFFFFFF is handed to the dialog unchanged and with flags 0, while the real position
  // 3:40 below arrives with flags 4.
  EXPECT_EQ(send(2, 0x7FFFFFFF, 0), 1);
  EXPECT_EQ(calls.dialogsAlive, 1);
  EXPECT_EQ(send(1, 3, 40), 1);
  EXPECT_EQ(calls.dialogsAlive, 1);
  // The first goes before the second is opened: one at a time follows the document.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"add comment 2 2147483647:0 flags 0",
                                                 "dialog closed",
                                                 "add comment 1 3:40 flags 4"}));
  // The scripts' message of the same arguments opens the same dialog.
  calls.log.clear();
  EXPECT_EQ(Row(Msg(VEKIds::OpenAddCommentDialog, Writer().I32(0).I32(1).I32(5))), 1);
  // The dialog of the second message is still held when the log is cleared, so its closing is the
  // first new line.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"dialog closed", "add comment 0 1:5 flags 4"}));
}

TEST_F(PadTest, GuideLinesDialogTakesTheConversionOfTheFirstRecordThatHasOne) {
  // Without data there is no conversion: nothing is shown.
  EXPECT_EQ(Row(Msg(VEKIds::OpenGuideLinesDialog, Writer().U32(0).U32(0x7FFFFFFF))), 1);
  // The row answers 1 even though no dialog is shown; only the empty log tells the two outcomes
  // apart.
  EXPECT_TRUE(calls.log.empty());
  autotest::AddRecords(data, {{Ramp(10), Ramp(10)}});
  EXPECT_EQ(Row(Msg(VEKIds::OpenGuideLinesDialog, Writer().U32(1).U32(0))), 1);
  // The registrar and the target must be set as well, since the log line spells out each pointer
  // that is.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"guide lines 1 conversion registrar target"}));
  // The conversion's unit name and data range go along.
  const auto &r = services.lastGuideLines;
  EXPECT_TRUE(r.hasUnitsInfo);
  EXPECT_EQ(r.unitsInfoText.ToUtf8(), "V");
  EXPECT_GT(r.range[0], 0.0);
  // The range runs from a positive top to the same value below zero. An exact comparison is fine,
  // because negating a floating-point number loses nothing.
  EXPECT_EQ(r.range[1], -r.range[0]);
}

// Settings whose channel settings the document can ask.
class SettingsWithChannels final : public TrevoDocCore::MemSettings {
 public:
  // Attached without an AddRef, so the pointer takes over the reference the new object starts
  // with. The object is made for 8 channels, which covers channels 2 and 3 used below.
  SettingsWithChannels() { channels.Attach(new Trevo::ChannelSettings(8, nullptr)); }
  std::shared_ptr<Trevo::SettingsChildDoc> Copy() const override { return nullptr; }
  IUnknown *ChannelSettingsFace() override {
    // The cast names the base whose IUnknown is returned. No reference is added: the object stays
    // owned by channels, and a caller that keeps it must count it itself.
    return static_cast<IZELChannelSettings *>(channels.p);
  }
  CComPtr<Trevo::ChannelSettings> channels;
};

TEST_F(PadTest, GuideLinesDialogWithoutRecordsFallsBackToTheChannelSettings) {
  // The test keeps its own shared pointer next to the document's, so the channel settings can
  // still be reached after SetSettings.
  auto own = std::make_shared<SettingsWithChannels>();
  data->SetSettings(own);
  CComPtr<IZELChannelSettings> settings = static_cast<IZELChannelSettings *>(own->channels.p);
  UnitConvData d;
  d.userEnabled = 1;
  // A gain that differs from the default, so that the checks below can tell the stored conversion
  // from a default one.
  d.userGain = 4;
  CComPtr<UnitConvRep> rep;
  rep.Attach(new UnitConvRep(d));
  ASSERT_EQ(settings->SetUnitsConversion(0, 2, rep), S_OK);
  EXPECT_EQ(Row(Msg(VEKIds::OpenGuideLinesDialog, Writer().U32(2).U32(0x7FFFFFFF))), 1);
  ASSERT_EQ(calls.log.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a test of the
  // prefix; what follows "conversion" is left open.
  EXPECT_EQ(calls.log[0].rfind("guide lines 2 conversion", 0), 0u) << calls.log[0];
  ASSERT_NE(services.lastGuideLines.conversion, nullptr);
  EXPECT_EQ(services.lastGuideLines.conversion->data.userGain, 4.0);
  // Another channel has the settings' default.
  EXPECT_EQ(Row(Msg(VEKIds::OpenGuideLinesDialog, Writer().U32(3).U32(0x7FFFFFFF))), 1);
  ASSERT_EQ(calls.log.size(), 2u);
  ASSERT_NE(services.lastGuideLines.conversion, nullptr);
  // Channel 3 was given no conversion, so its gain must be the default and not the 4 stored for
  // channel 2. The dialog still opens, because the settings supply a conversion for it.
  EXPECT_EQ(services.lastGuideLines.conversion->data.userGain, UnitConvData().userGain);
}

// ---------------------------------------------------------------------------------------
// The data pad

TEST_F(PadTest, DataPadRowsReachTheMultipleAddWithTheirValues) {
  // Before the components are made there is no adder: every row answers 1.
  EXPECT_EQ(Row(Msg(PadId(12), Writer().F64(2.5).I32(3).U32(1))), 1);
  EXPECT_TRUE(calls.log.empty());
  // This is where the document asks the host for its adder, and from here on the rows have
  // somewhere to send their values.
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  ASSERT_NE(data->MultipleAdd(), nullptr);

  struct Case {
    const char *name;
    CComPtr<IMessage> message;
    int result;
    std::string logged;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"repeated", Msg(PadId(12), Writer().F64(2.5).I32(3).U32(1)), 1, "repeated 2.500000 3 on"});
  // The fields are read in the order of AddForTimes: select 1.0, every 1, everySeconds 4.0,
  // partial 0 and step 2. The adder answers this call with E_FAIL, and the row still returns 1.
  cases.push_back({"by time", Msg(PadId(14), Writer().F64(1.0).U32(1).F64(4.0).U32(0).U32(2)), 1,
                   "time 1.000000 1 4.000000 0 2"});
  // Channel -1 must arrive as a signed number and unchanged. The two texts sit between fixed-size
  // fields, so a wrong read of the first would shift the second.
  cases.push_back({"by comment",
                   Msg(PadId(15), Writer()
                                      .I32(-1)
                                      .Text(ZEL::String(u"start"))
                                      .U32(0)
                                      .F64(2.0)
                                      .U32(1)
                                      .Text(ZEL::String(u"stop"))
                                      .U32(0)),
                   1, "comment -1 start stop"});
  // The marker row has no add method of its own: it fills a RepeatSelectData with FindUsing 2 and
  // goes through AddForInterval.
  cases.push_back({"by marker", Msg(PadId(16), Writer().I32(4).U32(1).F64(0.5).U32(2).U32(1)), 1,
                   "interval 2"});
  for (const Case &c : cases) {
    calls.log.clear();
    EXPECT_EQ(Row(c.message), c.result) << c.name;
    EXPECT_EQ(calls.log, std::vector<std::string>{c.logged}) << c.name;
  }
  // These settings are still those of the marker case, the only one of the four that goes through
  // AddForInterval. The five fields of its record, 4, 1, 0.5, 2 and 1, must each land in the
  // member checked here.
  EXPECT_EQ(calls.lastSettings.MarkerChannel, 4);
  EXPECT_EQ(calls.lastSettings.MarkerSelect, 1);
  EXPECT_EQ(calls.lastSettings.MarkerForTime.time.seconds, 0.5);
  EXPECT_EQ(calls.lastSettings.MarkerPlacement, 2);
  EXPECT_EQ(calls.lastSettings.StepThrough, 1);

  calls.log.clear();
  EXPECT_EQ(Row(Msg(PadId(17), Writer().U32(2).F64(-0.1).F64(0.3).U32(0))), 1);
  // Row 17 takes the same way as the marker row but with FindUsing 3, and its record holds a
  // selector, two times and the step.
  EXPECT_EQ(calls.lastSettings.FindUsing, 3);
  EXPECT_EQ(calls.lastSettings.VimbeSelect, 2);
  EXPECT_EQ(calls.lastSettings.VimbeFrom.time.seconds, -0.1);
  EXPECT_EQ(calls.lastSettings.VimbeTo.time.seconds, 0.3);
  // A record of other types is not read.
  EXPECT_EQ(Row(Msg(PadId(17), Writer().F64(1.0).F64(0.3))), 1);
  // The second message begins with a double where the row expects a 32-bit value. It is answered
  // with 1 but reaches no adder, so the log still holds the one line of the first.
  EXPECT_EQ(calls.log, std::vector<std::string>{"interval 3"});
}

TEST_F(PadTest, StoredSettingsRowRunsTheStoredIntervalsOnlyWhenSomeAreStored) {
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  EXPECT_EQ(Row(trevotest::Make(PadId(13))), 1);
  EXPECT_TRUE(calls.log.empty());
  ASSERT_NE(services.registrar, nullptr);
  // A message of the settings' id that carries no record is passed over.
  const trevotest::Record value = trevotest::U32(5);
  CComPtr<IMessage> other = trevotest::Make(VEKIds::MultiAddSettings, &value);
  ASSERT_TRUE(other);
  // Confirms the premise of this step: the message has the settings' id but is not of the class
  // that carries a record, so the row must check the type and not rely on the id.
  ASSERT_EQ(dynamic_cast<MultiAddSettingsMsg *>(other.p), nullptr);
  services.registrar->StoreMessage(other);
  EXPECT_EQ(Row(trevotest::Make(PadId(13))), 1);
  EXPECT_TRUE(calls.log.empty());
  CComPtr<IMessage> stored;
  auto *settings = new MultiAddSettingsMsg();
  settings->Record().FindUsing = 1;
  settings->Record().CommentText = ZEL::String(u"go");
  // The smart pointer's assignment takes a counted reference; settings itself is only a plain
  // pointer to the same object.
  stored = settings->AsMessage();
  services.registrar->StoreMessage(stored);
  EXPECT_EQ(Row(trevotest::Make(PadId(13))), 1);
  // Stored after the plain message, this one is what the row now finds, and its record reaches the
  // adder with the FindUsing and comment text set above.
  EXPECT_EQ(calls.log, std::vector<std::string>{"interval 1"});
  EXPECT_EQ(calls.lastSettings.CommentText, ZEL::String(u"go"));
}

// The Multiple Add dialog's OK, as the command runs it: the accepted settings are stored and
// the stored intervals are run by the data object's own row.
struct AcceptingDialog : trevotest::FakeHost {
  // The settings are changed in place and true stands for OK, so the caller goes on with the
  // values written here.
  bool RunMultipleAddDialog(DocDataInfo &, RepeatSelectData &s, bool) override {
    s.FindUsing = 1;
    s.CommentText = ZEL::String(u"stim");
    return true;
  }
};

TEST_F(PadTest, TheMultipleAddCommandAcceptedRunsTheAcceptedIntervals) {
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  // Replaces the host while it is in scope. The components are made before it, while services is
  // still the host, so that the adder is the one that logs to calls.
  trevotest::Installed<AcceptingDialog> dialog;
  Send(VEKIds::RepeatSelectSettings);
  ASSERT_EQ(calls.log, std::vector<std::string>{"interval 1"});
  EXPECT_EQ(calls.lastSettings.CommentText, ZEL::String(u"stim"));
  // Again on the stored settings: one run each time.
  Send(VEKIds::RepeatSelectSettings);
  // The log was not cleared in between, so 2 means that the second command ran the intervals
  // exactly once more.
  EXPECT_EQ(calls.log.size(), 2u);
}

// The data pad class registered for a test's length, so that the components hold a pad.
struct PadClassRegistered {
  PadClassRegistered() {
    // The comma expression counts a reference first and then passes the address, so the list has a
    // reference of its own. The class object is a member and not on the heap, so the entry must go
    // before this object does.
    Trevo::RegisteredDocumentTypes().addOnClasses.Add((padClass.AddRef(), &padClass));
  }
  ~PadClassRegistered() {
    // Removes the last entry without looking at it, so anything registered after this object has
    // to be taken out first. The destructor's body runs before padClass is destroyed, so the list
    // does not keep a dead address.
    Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
    types.addOnClasses.RemoveAt(types.addOnClasses.GetCount() - 1);
  }
  datapad::DataPadDocClass padClass;
};

// The Timed Add options reach the selector that follows sampled data, with the data pad its
// rows go to; a record of another tag changes nothing.
TEST_F(PadTest, TimedAddOptionsSetTheSamplingSelectorAndGiveItTheDataPad) {
  // Has to come before MakeComponents, which makes the pad from the registered classes.
  PadClassRegistered registered;
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  CComPtr<IZELOnlineDataSelector> selector;
  ASSERT_NE(data->OnlineSelector(), nullptr);
  ASSERT_EQ(data->OnlineSelector()->QueryInterface(IID_IZELOnlineDataSelector,
                                                   reinterpret_cast<void **>(&selector.p)),
            S_OK);
  // The tag is a parameter so that the same call can make a record that the row accepts and one
  // that it refuses.
  const auto options = [](DWORD tag, DWORD enabled, double duration, double period) {
    Trevo::TimedAddOptionsRecord record;
    record.tag = tag;
    record.Enabled = enabled;
    record.Duration = duration;
    record.Period = period;
    record.RepeatEveryChecked = 1;
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(VEKIds::SetTimedAddToDataPadOptions, Trevo::kTimedAddOptionsFlags,
                                        0, nullptr, &record, &m.p);
    return m;
  };
  CComPtr<IMessage> wrong = options(0x1234, 1, 9.0, 9.0);
  // The message is made even with a wrong tag, so it is the row that turns the record down, again
  // with the answer 1.
  ASSERT_TRUE(wrong);
  EXPECT_EQ(Row(wrong), 1);
  // Starts at -1 so that the 0 expected below can only have been written by GetSettings.
  SHORT active = -1;
  double window = 0, step = 0;
  CComPtr<IOnlineDataPad> pad;
  selector->GetSettings(&window, &step, nullptr, nullptr, &pad.p, &active);
  EXPECT_EQ(active, 0);
  // The selector still has its 3.0 and not the 9.0 of the refused record, so nothing of that
  // record was applied.
  EXPECT_EQ(window, 3.0);
  EXPECT_FALSE(pad);

  CComPtr<IMessage> on = options(Trevo::kTimedAddOptionsTag, 1, 2.0, 4.0);
  ASSERT_TRUE(on);
  EXPECT_EQ(Row(on), 1);
  selector->GetSettings(&window, &step, nullptr, nullptr, &pad.p, &active);
  EXPECT_NE(active, 0);
  // Duration becomes the window and Period the step. The two differ, 2.0 and 4.0, so that an
  // exchange of them would show.
  EXPECT_EQ(window, 2.0);
  EXPECT_EQ(step, 4.0);
  EXPECT_TRUE(pad) << "the document's data pad takes the rows";
}

// Add to Data Pad on a pad without columns still keeps the selection's row, and the first
// such row says why nothing shows.
TEST_F(PadTest, TheFirstRowOfAPadWithoutColumnsTellsTheUserWhy) {
  PadClassRegistered registered;
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  CComPtr<IUnknown> component;
  ASSERT_EQ(data->AutoInterface()->GetDataPad(&component.p), S_OK);
  CComPtr<IDataPad> pad;
  component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&pad.p));
  ASSERT_TRUE(pad);
  EXPECT_EQ(Row(trevotest::Make(PadId(1))), 1);
  EXPECT_EQ(Row(trevotest::Make(PadId(1))), 1);
  DWORD rows[1] = {};
  pad->GetRowCount(0, 0, rows);
  // Both rows count although the pad has no column to show them in, so the notice does not take
  // the place of adding the row.
  EXPECT_EQ(rows[0], 2u);
  EXPECT_EQ(services.toldNoColumns, 1) << "told at the first row only";
}

// ---------------------------------------------------------------------------------------
// Sampling queries

TEST_F(PadTest, SamplingQueriesAskTheDocumentsController) {
  IAutoTrevoDoc *face = data->AutoInterface();
  // Starts true, so the false expected after the failed call shows that the result is cleared even
  // when there is no controller.
  VARIANT_BOOL sampling = VARIANT_TRUE;
  EXPECT_EQ(face->IsSampling(0, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(face->IsSampling(0, &sampling, 0), E_FAIL);  // no controller
  EXPECT_EQ(sampling, VARIANT_FALSE);
  EXPECT_EQ(face->IsBusySampling(0, &sampling), E_FAIL);

  trevotest::FakeController controller;
  data->SetSamplingController(&controller);
  // The controller answers whether it is idle and the document answers the opposite: idle 1 gives
  // not sampling, idle 0 gives sampling. Both queries follow the same rule.
  for (LONG idle : {1, 0}) {
    controller.idle = idle;
    sampling = VARIANT_FALSE;
    EXPECT_EQ(face->IsSampling(5, &sampling, 6), S_OK);
    EXPECT_EQ(sampling != 0, idle == 0);
    VARIANT_BOOL busy = VARIANT_FALSE;
    EXPECT_EQ(face->IsBusySampling(7, &busy), S_OK);
    EXPECT_EQ(busy != 0, idle == 0);
  }
  EXPECT_EQ(controller.asked.front(), (std::pair<DWORD, DWORD>{5, 6}));
  // IsBusySampling takes one argument, and the controller sees 0 as the second one. Both of
  // IsSampling's arguments, 5 and 6, arrive in order.
  EXPECT_EQ(controller.asked[1], (std::pair<DWORD, DWORD>{7, 0}));
  // The controller is a local variable and the document keeps its address, so it must be taken
  // away before the test ends.
  data->SetSamplingController(nullptr);
}

// ---------------------------------------------------------------------------------------
// Recording-data operations with document events

TEST_F(PadTest, VirtualChannelChangesRaiseTheirEvents) {
  ISetVirtualChans *chans = nullptr;
  ASSERT_EQ(data->Identity()->QueryInterface(IID_ISetVirtualChans,
                                             reinterpret_cast<void **>(&chans)),
            S_OK);
  // The reference is given back at once and the plain pointer used on. That holds only because the
  // document keeps the object alive for the rest of the test.
  chans->Release();
  ZEL::String name(u"Virtual A");
  CComPtr<IZELString> finalName;
  ULONGLONG id = 0;
  ASSERT_EQ(chans->AddVirtualChannel(0, 0, name.AsInterface(), &finalName.p, &id), S_OK);
  events.clear();
  // The later calls use the name that came back, since the channel need not have been given the
  // name that was asked for.
  const ZEL::String used = ZEL::String::FromInterface(finalName.p);
  EXPECT_EQ(chans->SetListed(used.AsInterface(), 1), S_OK);
  // The value counts only as zero or not zero: the channel is already listed by the 1, so 7
  // changes nothing.
  EXPECT_EQ(chans->SetListed(used.AsInterface(), 7), S_OK);  // no change: no event
  EXPECT_EQ(chans->SetListed(used.AsInterface(), 0), S_OK);
  ZEL::String title(u"Title");
  EXPECT_EQ(chans->SetTitle(used.AsInterface(), title.AsInterface()), S_OK);
  ZEL::String missing(u"none");
  EXPECT_EQ(chans->SetTitle(missing.AsInterface(), title.AsInterface()), E_INVALIDARG);
  // Listing with 1 and then 0 raises event 48 twice, and the title raises 49 once. The repeated
  // listing and the title for an unknown name add nothing.
  EXPECT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(48), DocEvent(48), DocEvent(49)}));
  // Mappings added and removed are told with their key.
  events.clear();
  const VChanMapping mapping{id, 1, 0};
  // The shift binds tighter than the or, so the key is 0x100000002, with 1 in the upper half and 2
  // in the lower. Both halves must be in the event's argument, which needs a 64-bit ULONG_PTR.
  const ULONGLONG key = 1ull << 32 | 2;
  chans->AddChannelMapping(key, &mapping);
  chans->RemoveChannelMapping(key, &mapping);
  // Adding and removing raise the same event with the same argument, so a listener cannot tell
  // them apart from the event alone.
  EXPECT_EQ(events, (std::vector<Event>{{DocEvent(38), {ULONG_PTR(key)}},
                                        {DocEvent(38), {ULONG_PTR(key)}}}));
}

TEST_F(PadTest, CalculationChangesRaiseTheirEventsOnSuccessOnly) {
  autotest::AddRecords(data, {{Ramp(10), Ramp(10)}});
  CComPtr<IRecordData> records;
  data->AutoInterface()->GetRecordData(&records.p);
  CComPtr<calctest::LinearCalc> calc;
  calc.Attach(new calctest::LinearCalc(records, calctest::kSource));
  events.clear();
  // A channel without a calculation changes nothing and tells nothing.
  EXPECT_NE(data->ChannelChanged(0, calctest::Calc(0)), S_OK);
  EXPECT_TRUE(events.empty());
  ASSERT_EQ(data->AttachCalculation(calctest::Calc(0), 0x300, calc), S_OK);
  // The recalculation it runs is told first (source, flags, the channels, their count, the
  // whole data), then the attachment.
  ASSERT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(51), DocEvent(50)}));
  // Asserted and not just expected, because the lines below index into the arguments. The third
  // one, the channels, is an address and is not compared.
  ASSERT_EQ(events[0].args.size(), 6u);
  EXPECT_EQ(events[0].args[0], ULONG_PTR(calctest::Calc(0)));
  EXPECT_EQ(events[0].args[1], 0x300u);
  EXPECT_EQ(events[0].args[3], 1u);
  EXPECT_EQ(events[0].args[4], 0u);
  EXPECT_EQ(events[1].args, std::vector<ULONG_PTR>{ULONG_PTR(calctest::Calc(0))});
  events.clear();
  ASSERT_EQ(data->ChannelChanged(0, calctest::Calc(0)), S_OK);
  ASSERT_EQ(EventIds(), std::vector<DWORD>{DocEvent(51)});
  const std::vector<ULONG_PTR> &args = events[0].args;
  ASSERT_EQ(args.size(), 6u);
  EXPECT_EQ(args[0], ULONG_PTR(calctest::Calc(0)));
  // The flags tell the two causes apart: the recalculation run by the attachment carried the
  // caller's 0x300, and the one run by a changed channel carries this value.
  EXPECT_EQ(args[1], 0x40000000u);
  EXPECT_EQ(args[3], 1u);  // the channel itself was recalculated
  EXPECT_EQ(args[4], 0u);
  // The range goes from 0 to a position with 0x7FFFFFFF in both halves, block above and offset
  // below, and so covers the whole data.
  EXPECT_EQ(args[5], ULONG_PTR(0x7FFFFFFF7FFFFFFFull));
  // Detaching a calculation that is not there is no success: no event.
  events.clear();
  // S_FALSE would pass the SUCCEEDED macro, so raising the event on that test alone would be wrong
  // here.
  EXPECT_EQ(data->AttachCalculation(calctest::Calc(5), 0, nullptr), S_FALSE);
  EXPECT_TRUE(events.empty());
  data->AttachCalculation(calctest::Calc(0), 0, nullptr);
  // Taking an attached calculation away raises the same two events, in the same order, as
  // attaching it.
  EXPECT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(51), DocEvent(50)}));
}

// ---------------------------------------------------------------------------------------
// Editing the channel settings

TEST_F(PadTest, ChannelSettingsRowRunsTheDialogAndSendsWhatItCollectedUnlessBusy) {
  autotest::AddRecords(data, {{Ramp(10), Ramp(10), Ramp(10)}});
  const DWORD id = VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpace87D10240), 53);
  int runs = 0;
  DWORD limit = 0;
  // The dialog function is set on the class and not on one document, and it captures local
  // variables by reference. It has to be cleared before the test returns, or a later call would
  // write to variables that are gone.
  Trevo::SettingsDocument::SetChannelSettingsDialog(
      [&](HWND, Trevo::SettingsRep &, DWORD channelLimit, ISettingsRegistrar *,
          DisplayMessageSink *sink, const InterfaceArray<ICSDialogControl> &) {
        ++runs;
        limit = channelLimit;
        // The dialog's difference: trace colour 3 for channel number 2.
        CComPtr<IMessage> colour = Msg(VEKIds::SetChannelTraceColor, Writer().I32(2).U32(3));
        if (sink) sink->Send(colour);
        return INT_PTR(IDOK);
      });
  EXPECT_EQ(Row(trevotest::Make(id)), 1);
  EXPECT_EQ(runs, 1);
  // The record has three channels, but the dialog is offered at least the minimum limit, so the
  // larger of the two is expected.
  EXPECT_EQ(limit, std::max<DWORD>(3, TrevoDisplayInfo::kMinChannelLimit));
  // The colour message counts channels from 1 and the display info from 0, so channel number 2 is
  // index 1. The value gets here only if the row sends on what the sink collected.
  EXPECT_EQ(data->Display().ChannelInfoForWrite(1).paletteIndex, 3);

  // While the document samples nothing is shown.
  trevotest::FakeController controller;
  controller.idle = 0;
  data->SetSamplingController(&controller);
  EXPECT_EQ(Row(trevotest::Make(id)), 1);
  // Still the one run from before: the busy document answers 1 but does not open the dialog.
  EXPECT_EQ(runs, 1);
  data->SetSamplingController(nullptr);
  Trevo::SettingsDocument::SetChannelSettingsDialog({});
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The data pad component

TEST_F(PadTest, TheDataPadClassMakesOnePadPerDocumentFoundBySlot79AndMessageOneAddsARow) {
  // An address that is not null and is never followed, so the null expected below proves that the
  // failing call clears its result.
  IUnknown *none = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(data->AutoInterface()->GetDataPad(&none), E_FAIL);  // before the components
  EXPECT_EQ(none, nullptr);

  datapad::DataPadDocClass padClass;
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  types.addOnClasses.Add((padClass.AddRef(), &padClass));
  ASSERT_EQ(data->MakeComponents(0), S_OK);

  CComPtr<IUnknown> component;
  ASSERT_EQ(data->AutoInterface()->GetDataPad(&component.p), S_OK);
  ASSERT_TRUE(component);
  // The automation call and the search by class id must lead to the same object; a second pad
  // would pass the other checks and keep its own rows.
  EXPECT_EQ(component.p, data->FindComponent(datapad::DataPadDocClass::ClassIdOfSpace()));
  CComPtr<IDataPad> pad;
  ASSERT_EQ(component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&pad.p)), S_OK);
  // The cast is valid because the pad was made by the class registered above. It gives access to
  // the rows and the host, which the interface is not used for here.
  auto *made = static_cast<datapad::DataPad *>(pad.p);
  EXPECT_EQ(made->Host(), data->AutoInterface());
  ASSERT_EQ(made->AddColumn(datapad::ClassObjects()[0], 0), S_OK);

  // Message 1 of the data pad's space, as the menu and automation send it to the document.
  DWORD rows[1] = {};
  for (DWORD expected : {1u, 2u}) {
    EXPECT_EQ(Row(trevotest::Make(PadId(1))), 1);
    ASSERT_EQ(pad->GetRowCount(0, 0, rows), S_OK);
    EXPECT_EQ(rows[0], expected);
  }
  // Each row added so is one step of the document's undo history.
  CComPtr<IUndoHistory> history;
  ASSERT_EQ(data->AutoInterface()->QueryInterface(IID_IUndoHistory,
                                                  reinterpret_cast<void **>(&history.p)),
            S_OK);
  // A copy and not a reference, because the undo steps below remove this row from the pad.
  const datapad::DataPadRow kept = made->Rows()[1];
  // Each pair is a step, 1 for redo and 0 for undo, and the rows expected after it. From 2 rows:
  // undo 1, redo 2, undo 1, undo 0, redo 1. The first element is written out as a pair so that the
  // type of the list can be deduced.
  for (auto [step, expected] : {std::pair{0, 1u}, {1, 2u}, {0, 1u}, {0, 0u}, {1, 1u}}) {
    ASSERT_EQ(step ? history->Redo() : history->Undo(), S_OK);
    ASSERT_EQ(pad->GetRowCount(0, 0, rows), S_OK);
    EXPECT_EQ(rows[0], expected);
  }
  ASSERT_EQ(history->Redo(), S_OK);
  // The redone row must have the values and the position of the row first added, not just bring
  // the count back to 2.
  EXPECT_EQ(made->Rows()[1].cells, kept.cells);
  EXPECT_EQ(made->Rows()[1].start, kept.start);

  // A second document gets its own pad.
  auto *other = new DTrevoDocument();
  other->InitDoc();
  ASSERT_EQ(other->DataInfo()->MakeComponents(0), S_OK);
  CComPtr<IUnknown> second;
  EXPECT_EQ(other->DataInfo()->AutoInterface()->GetDataPad(&second.p), S_OK);
  EXPECT_NE(second.p, component.p);
  // Given back before the document is deleted, so that the pointer does not release a component
  // after its document is gone.
  second.Release();
  delete other;
  types.addOnClasses.RemoveAt(types.addOnClasses.GetCount() - 1);
}

TEST_F(PadTest, MessageFourteenOverTenSecondsAddsARowASelectionAndOneUndoTakesThemAll) {
  // Set before MakeComponents, which asks the host for the adder; this test needs the one that
  // really adds rows.
  services.realRunner = true;
  autotest::AddRecords(data, {{Ramp(10000)}});  // 10 s at 1 kHz
  datapad::DataPadDocClass padClass;
  Trevo::DocumentTypes &types = Trevo::RegisteredDocumentTypes();
  types.addOnClasses.Add((padClass.AddRef(), &padClass));
  ASSERT_EQ(data->MakeComponents(0), S_OK);
  auto *pad = data->DataPadComponent();
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(pad->AddColumn(datapad::ClassObjects()[0], 0), S_OK);  // Mean

  // 3-s selections back to back over the whole file, the final shorter one included.
  EXPECT_EQ(Row(Msg(PadId(14), Writer().F64(3.0).U32(0).F64(0.0).U32(1).U32(0))), 1);
  // Over 10 s the selections are 0 to 3, 3 to 6, 6 to 9 and the shorter 9 to 10, so the partial
  // flag of 1 in the message makes four rows out of three.
  ASSERT_EQ(pad->Rows().size(), 4u);
  EXPECT_EQ(pad->Rows()[0].start & 0xFFFFFFFF, 0u);
  // The lower 32 bits of a start are the offset in ticks: the second selection starts at 3 s,
  // which is tick 3000 at 1 kHz.
  EXPECT_EQ(pad->Rows()[1].start & 0xFFFFFFFF, 3000u);
  // The shorter final selection must still give a number in its cell, not one of the other kinds a
  // cell can hold.
  EXPECT_TRUE(std::holds_alternative<double>(pad->Rows()[3].cells[0]));

  CComPtr<IUndoHistory> history;
  ASSERT_EQ(data->AutoInterface()->QueryInterface(IID_IUndoHistory,
                                                  reinterpret_cast<void **>(&history.p)),
            S_OK);
  ASSERT_EQ(history->Undo(), S_OK);
  // One undo empties the pad, so the four rows of one message form a single step and not four.
  EXPECT_TRUE(pad->Rows().empty());
  ASSERT_EQ(history->Redo(), S_OK);
  EXPECT_EQ(pad->Rows().size(), 4u);

  // Message 12, the period add: 10 s by 3 s gives 3 rows, or 4 with the final shorter one.
  for (auto [allow, rows] : {std::pair{0u, 3u}, {1u, 4u}}) {
    // The rows of the previous pass are removed first, so each count is that of one message alone.
    pad->RemoveRows(0, pad->Rows().size());
    EXPECT_EQ(Row(Msg(PadId(12), Writer().F64(3.0).I32(0).U32(allow))), 1);
    EXPECT_EQ(pad->Rows().size(), rows) << "allow " << allow;
  }
  // A period that is no positive number adds nothing and still reports handled.
  pad->RemoveRows(0, pad->Rows().size());
  EXPECT_EQ(Row(Msg(PadId(12), Writer().F64(0.0).I32(0).U32(1))), 1);
  // With a period of 0 the selection would not move forward through the file, so the count of zero
  // also shows that the add comes to an end.
  EXPECT_TRUE(pad->Rows().empty());
  types.addOnClasses.RemoveAt(types.addOnClasses.GetCount() - 1);
}
