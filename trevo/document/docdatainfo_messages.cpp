// The data object's rows of selection, saving, units, dialogs and the data pad, and the road
// by which a page-mode child's page data reaches the document.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

#include "analysis/comments/addcommentdlg.h"
#include "analysis/datapad/multipleadd.h"
#include "analysis/selection/onlinedataselector.h"
#include "controls/ui/placement.h"
#include "data/pages/pageinterfaces.h"
#include "data/settings/channelinterfaces.h"
#include "data/units/unitname.h"
#include "data/units/unitsconv.h"
#include "dialogs/datapad/timedadddialog.h"
#include "dialogs/settings/guidelines.h"
#include "framework/application.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/uiservices/filedialogs.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "messages/docmessages.h"
#include "messages/selection/repeatselect.h"
#include "messages/selection/selectionmessage.h"
#include "platform/owl/docview/docmanag.h"
#include "storage/binstream.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/macroplayerface.h"
#include "trevo/document/modalcommand.h"
#include "trevo/document/trevodocument.h"

namespace Trevo {

namespace {
// Not owned: the host that Set stores here must stay alive for as long as code may call Get. It is
// null until then.
Host *g_host = nullptr;
}  // namespace

// Aborts instead of returning null, so callers use the reference without a check. Anything that
// reaches Get before Set has stored a host ends the program with the message on stderr.
Host &Host::Get() {
  if (!g_host) {
    std::fputs("No host is installed: the program installs its own at start-up.\n", stderr);
    std::abort();
  }
  return *g_host;
}

// Replaces the pointer without deleting the host it held. Passing null brings back the uninstalled
// state, in which Get aborts.
void Host::Set(Host *host) { g_host = host; }

std::unique_ptr<MultipleAddToDataPad> Host::MakeMultipleAddToDataPad(
    IAutoTrevoDoc *document) {
  return std::make_unique<MultipleAddToDataPad>(document);
}

// Finds a document manager, lets it ask for path, kind and options, then either saves directly or,
// while a macro is recorded, sends the save as a message. Ids other than the Save As one return
// without doing anything.
void Host::RunFileDialog(DocDataInfo &document, DWORD messageId) {
  if (messageId != VEKIds::FileSaveAsDialog) return;
  DTrevoDocument *owner = document.Document();
  IDocument *face = document.DocumentInterface();
  if (!owner || !face) return;
  // The manager that holds the document; else the one its aggregate or the application names.
  CComPtr<IDocManager> manager = dynamic_cast<IDocManager *>(owner->GetDocManagerPtr());
  // Each fallback is asked just when the pointer is still null. The calls write straight into
  // manager.p, so asking with a pointer already held would lose a reference.
  if (!manager) face->GetDocManager(&manager.p);
  if (IVEKApplication *app = document.Application(); !manager && app) app->GetDocManager(&manager.p);
  if (!manager) return;
  ZEL::String path;
  CComPtr<IDocFileDescr> kind;
  DWORD options = 0;
  // While a macro is recorded the dialog also asks what the replayed step does with the
  // name; the save then goes as the step that replays it.
  const bool recording = owner->IsMacroRecording();
  const HRESULT asked =
      manager->QuerySaveAsPath(face, kSaveAsEveryPurpose, recording ? kSaveAsPathForMacro : 0,
                               path.Out(), &kind.p, &options);
  // Just S_OK goes on: S_FALSE, a failure code and an empty path end here too, before anything is
  // saved.
  if (asked != S_OK || path.IsEmpty()) return;  // cancelled
  if (!recording) {
    // A failure is reported by the save. Another kind than the recording's gets the whole
    // data (save mode 8, as a script's SaveAs of all data); the document keeps its file.
    constexpr LONG kWholeData = 8;
    if (!DocDataInfo::IsNativeFileKind(kind))
      document.SaveToPathAs(path, kWholeData, 1, kind);
    else
      owner->SaveAs(path, nullptr, 0);
    return;
  }
  // The recorded route does not save here itself: the step goes through the document's handler, as
  // it will on replay. If no step can be made, nothing is sent.
  CComPtr<IMessage> step = MacroSaveAsStep(path, kind, options);
  VEKMessageSender sender;
  if (step) sender.Send(document.HandlerInterface(), step);
}


// Modal: Execute returns when the dialog closes, so the request and the pointers in it need to
// stay valid just for this call. Without units info the dialog gets a default-made unit name.
void Host::RunGuideLinesDialog(DocDataInfo &, const GuideLinesRequest &request) {
  GuideLines::PrefixedUnitName unit;
  if (request.hasUnitsInfo) {
    unit.prefixIndex = request.unitsFlag;
    unit.baseUnit = request.unitsInfoText;
  }
  // The dialog needs an OWL window object as parent. If the handle has none, a temporary alias is
  // wrapped round it. The optional is declared before the dialog and so is destroyed after it,
  // which keeps the parent valid throughout.
  owl::TWindow *parent = request.owner ? owl::TWindow::GetWindowPtr(request.owner) : nullptr;
  std::optional<owl::TWindow> alias;
  if (request.owner && !parent) parent = &alias.emplace(request.owner);
  GuideLines::GuideLinesDlg dialog(parent, request.channel, request.unitsText, unit,
                                   request.range[0], request.range[1], request.registrar,
                                   request.target);
  dialog.Execute();
}

void Host::TellDataPadHasNoColumns(DocDataInfo &) {
  // With the application hidden, for instance when a script drives it, no one could answer a modal
  // box, so the notice is dropped.
  if (!Trevo::Host::Get().IsApplicationVisible()) return;
  VEK::AppMessageBox(nullptr,
                     u"The Data Pad has no columns yet: the row added keeps only the "
                     u"selection's start and end.\n\nClick a column's title in the Data Pad "
                     u"(Window > Data Pad) to choose what the column computes.",
                     u"Add to Data Pad", MB_OK | MB_ICONINFORMATION, 0);
}

namespace {

// The document's link to its Add Comment dialog: the dialog clears it when it deletes
// itself on closing; deleting the link deletes a dialog still open.
class AddCommentLink final : public OwnedDialog {
 public:
  // The parameter hides the member of the same name. It is the member's address that must be
  // handed over, hence this->dialog: the parameter is gone once the constructor returns, while the
  // dialog writes to the address when it closes.
  explicit AddCommentLink(AddCommentDlg *dialog) : dialog(dialog) {
    dialog->SetOwnerLink(&this->dialog);
  }
  // After the dialog has closed by itself the pointer is null and the delete does nothing.
  ~AddCommentLink() override { delete dialog; }
  // A copy would delete the same dialog twice, and the dialog knows the address of one link's
  // pointer alone. The link must therefore stay where it was made, which is why it is passed about
  // in a unique_ptr.
  AddCommentLink(const AddCommentLink &) = delete;
  AddCommentLink &operator=(const AddCommentLink &) = delete;

 private:
  AddCommentDlg *dialog;
};

}  // namespace

// Shows the dialog without waiting for it. The caller owns the returned link and must keep it
// while the dialog is to stay open; null means that the window could not be created.
std::unique_ptr<OwnedDialog> Host::OpenAddCommentDialog(
    DocDataInfo &document, const AddCommentRequest &request) {

  HWND owner = request.owner ? request.owner : ZELControls::ApplicationMainWindow();
  owl::TWindow *parent = owner ? owl::TWindow::GetWindowPtr(owner) : nullptr;
  auto *dialog = new AddCommentDlg(document.AutoInterface(), LONG(request.channel),
                                   {request.kind.id, 0}, {request.offset, request.block}, parent);
  // Just these two bits of the request reach the dialog; others set by the caller are dropped.
  dialog->SetFlags(request.flags & (AddCommentDlg::kHasCursor |
                                    AddCommentDlg::kSelectionHasPosition));
  // The link is made before Create so that the early return below already has an owner for the
  // dialog.
  auto link = std::make_unique<AddCommentLink>(dialog);
  if (!dialog->Create()) return nullptr;  // the link deletes the dialog
  dialog->ShowWindow(SW_SHOW);
  return link;
}

}  // namespace Trevo

namespace {

inline constexpr GUID kPageModeSpace = qv::MakeGuid("{87B0CC98-E885-4180-B170-7F5375D7BE09}");
inline constexpr DWORD kDefaultRecord = 0x7FFFFFFE;
// Marks a block or offset that was not given. Signed positions are cast to DWORD before they are
// compared with it.
inline constexpr DWORD kUnsetWord = 0x7FFFFFFF;
inline constexpr DWORD kAllChannelsKind = 0xC0000000;

// Turns a plain event number into a full id in the document's id space; the numbers passed to it
// below mean nothing without that space.
DWORD DocEvent(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), n); }

// Block in the high 32 bits, offset in the low ones, so packed positions compare by block first:
// block 2, offset 5 gives 0x0000000200000005. The DWORD casts matter: a negative offset would
// otherwise be sign-extended over the block.
ULONGLONG Packed(const TickPosition &p) { return ULONGLONG(DWORD(p.block)) << 32 | DWORD(p.offset); }

// The settings' registrar of a document's data (null without one).
CComPtr<ISettingsRegistrar> RegistrarOf(DocDataInfo &data) {
  CComPtr<IUnknown> sink;
  CComPtr<ISettingsRegistrar> registrar;
  // Goes through the automation interface to the settings' message sink and asks that for the
  // registrar. Each missing link leaves the result null, so callers must check it.
  if (IAutoTrevoDoc *face = data.AutoInterface()) face->GetSettingsMessageSink(&sink.p);
  if (sink) sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p));
  return registrar;
}

// The setting messages of the display and cursor dialogs.
constexpr DWORD kDisplaySettingIds[] = {VEKIds::SetCursorStyle, VEKIds::ShowLinesBetweenBlocks, VEKIds::ShowComments, VEKIds::SetDrawCommentLines,
                                        VEKIds::ShowGraticule, VEKIds::SetGraticuleColor, VEKIds::SetGraticuleStyle, VEKIds::SetTimeMode,
                                        VEKIds::DisplayDate, VEKIds::DisplayInSweepMode, VEKIds::SetDrawCommentText, VEKIds::SetBackgroundColor};

// The display sink that hands the dialog's differences to a message collector.
class CollectorSink final : public DisplayMessageSink {
 public:
  // The handler is kept as a plain pointer and must outlive the sink. EditChannelSettingsFromRow
  // declares its guard before the sink for that reason.
  explicit CollectorSink(IMessageHandler *target) : m_target(target) {}
  // S_OK says that the message was handed over; the handler's own result is not passed back.
  HRESULT Send(IMessage *message) override {
    if (!m_target || !message) return E_FAIL;
    m_target->HandleMessage(message);
    return S_OK;
  }

 private:
  IMessageHandler *m_target;
};

// The display settings before and after a Channel Settings dialog, as one step of the undo
// history; the document's views hear of every channel either way.
class ChannelSettingsStep final : public Action {
 public:
  // Keeps copies of both states, so later edits do not reach into the step. The data object is
  // held by reference and must outlive it. With the stored lists left empty, Do and Undo change
  // the display settings and leave the registrar alone.
  ChannelSettingsStep(DocDataInfo &data, const TrevoDisplayInfo &before,
                      const TrevoDisplayInfo &after,
                      const ZEL::String &name = ZEL::String(u"Channel Settings"),
                      DocDataInfo::StoredSettings storedBefore = {},
                      DocDataInfo::StoredSettings storedAfter = {})
      : m_data(data),
        m_before(before),
        m_after(after),
        m_name(name),
        m_storedBefore(std::move(storedBefore)),
        m_storedAfter(std::move(storedAfter)) {}
  STDMETHODIMP GetTypeId(LONG *id) override {
    if (!id) return E_POINTER;
    *id = 0;
    return S_OK;
  }

 private:
  // Puts the whole later state in place instead of applying differences. It can therefore run when
  // the display already shows that state, as it does when the step is made after the change: the
  // values stay the same and the views are told.
  bool DoImpl(bool &modified) override {
    Restore(m_storedAfter);
    return Show(m_after, modified);
  }
  bool UndoImpl(bool &modified) override {
    Restore(m_storedBefore);
    return Show(m_before, modified);
  }
  // The registrar's messages as they were, so that the dialogs read back what is shown.
  void Restore(const DocDataInfo::StoredSettings &stored) {
    CComPtr<ISettingsRegistrar> registrar = RegistrarOf(m_data);
    IKeyFactory *keys = VEK::GetKeyFactory();
    // Without a registrar or key factory the messages stay as they are, and the display settings
    // are still switched by Show.
    if (!registrar || !keys) return;
    for (const auto &[id, object] : stored) {
      CComPtr<ISettingsRegistrarKey> key;
      // The object may be null: TakeStoredDisplaySettings records null for an id that had nothing
      // stored locally. Such entries are handed to the registrar as well, not skipped.
      if (SUCCEEDED(keys->CreateKey(id, 0, &key.p)) && key) registrar->Store(key, object);
    }
  }
  LONG FlagsImpl() override { return 0x001; }
  ZEL::String NameImpl() override { return m_name; }
  bool Show(const TrevoDisplayInfo &settings, bool &modified) {
    // Must be worked out before Assign replaces the settings. Going from 4 channels to 2 gives 4,
    // so the views also hear of channels 2 and 3, which the new settings no longer have.
    const DWORD channels = std::max(m_data.Display().NumChannels(), settings.NumChannels());
    m_data.Display().Assign(settings);
    // Undo counts as a change too: both directions leave the settings marked as modified.
    m_data.SetSettingsModified(true);
    modified = true;
    if (ISubject *notifier = Trevo::Host::Get().SettingsNotifier(m_data)) {
      for (DWORD channel = 0; channel < channels; ++channel)
        notifier->Notify(VEKIds::Space4EC14960_6(), &channel);
      // The document event follows once the channels have been announced, the same order as in
      // StoreChannelDisplay.
      DWORD zero = 0;
      notifier->Notify(DocEvent(8), &zero);
    }
    return true;
  }
  DocDataInfo &m_data;
  TrevoDisplayInfo m_before, m_after;
  ZEL::String m_name;
  DocDataInfo::StoredSettings m_storedBefore, m_storedAfter;
};

// The stream forms of two display settings are the same.
bool SameDisplay(const TrevoDisplayInfo &a, const TrevoDisplayInfo &b) {
  // Writes the settings to memory as they would be saved, which compares the per-channel data
  // without naming its fields.
  auto bytes = [](const TrevoDisplayInfo &d) {
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    {
      // The inner block ends the stream's life before the buffer's content is taken.
      ZEL::BinOStream out(&buffer, false);
      d.WriteDisplaySettings(out);
    }
    return buffer.str();
  };
  // The document-wide values, some of which only the setting messages keep.
  auto values = [](const TrevoDisplayInfo &d) {
    return std::make_tuple(d.cursorStyle, d.graticuleStyle, d.graticuleColour, d.colour2,
                           d.timeFormat, d.value2, d.commentFlags, d.linesBetweenBlocks,
                           d.switch1, d.graticuleShown, d.switch2, d.switch3, d.displayDate,
                           d.backgroundColour);
  };
  // The cheap comparison comes first; the two streams are written just when the document-wide
  // values agree.
  return values(a) == values(b) && bytes(a) == bytes(b);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The selection

int DocDataInfo::SetSelectionFromMessage(IMessage *message, bool wrap) {
  // Returns 1 once a selection has been applied and 0 if the message is null or yields no
  // selection. A range that does not fit the data is not a failure: a fresh selection is applied
  // in its place.
  if (!message) return 0;
  CComPtr<IAutoTrevoSelection> selection;
  if (wrap) {
    auto *old = dynamic_cast<SelectionMessage *>(message);
    if (!old) return 0;
    // The old message's entries and its block positions as data positions of this data.
    CComPtr<IRecordData> records;
    const DataKindRecord main = kMainDataKind;
    AutoInterface()->GetRecordDataOfKind(0, &main, &records.p);
    auto *converted = new SelectionMessage2(*old, records);
    // This is the reference that the smart pointer releases at the end. Writing to selection.p
    // directly adds none of its own.
    converted->AddRef();
    selection.p = converted->AsSelection();
  } else if (FAILED(message->QueryInterface(IID_IAutoTrevoSelection,
                                            reinterpret_cast<void **>(&selection.p))) ||
             !selection) {
    return 0;
  }
  TickPosition start, end;
  selection->GetRange(&start, &end);
  const DataSpaceId main;
  // The range is read first and written back unchanged; the call is there to move the selection to
  // the default data space.
  selection->SetDataSpaceAndRange(&main, &start, &end);
  CComPtr<IRecordData> data;
  const DataKindRecord kind = kMainDataKind;
  AutoInterface()->GetRecordDataOfKind(0, &kind, &data.p);
  DWORD records = 0;
  SHORT valid = 0;
  if (data) {
    data->GetNumRecords(0, &records);
    // A set end block with an unset end offset means up to the end of that block. For end block 3
    // with a length of 20000, end.offset becomes 20000 and is written back before the range is
    // checked. If the length cannot be read, the offset stays unset.
    if (DWORD(end.block) != kUnsetWord && DWORD(end.offset) == kUnsetWord) {
      LONG length = 0;
      if (SUCCEEDED(data->GetRecordLength(0, DWORD(end.block), &length))) end.offset = length;
      selection->SetRange(&start, &end);
    }
    data->IsRangeInData(Packed(start), Packed(end), &valid);
  }
  // Missing data arrives here as well, since records is then still 0.
  if (records == 0 || !valid) {
    // The raw assignment that follows would not release the old selection, so it is released by
    // hand.
    selection.Release();
    selection.p = SelectionMessage2::Create(0x100020);
    if (!selection) return 0;
  }
  // Applied first, then added to the history, so the history receives the selection as it was
  // finally applied, with its end filled in or replaced by the fresh one.
  AutoInterface()->ApplySelectionMessageMarked(selection);
  CComPtr<IMessage> entry;
  selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&entry.p));
  if (ISelectionHistory *history = History(); history && entry) history->Add(entry);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Units, channel settings and the channel display

int DocDataInfo::ModifyUserUnits(IMessage *message, bool add) {
  // The result is 1 on every path, also for a message of another type or when no unit library can
  // be reached; it does not tell whether the library changed.
  auto *units = dynamic_cast<ModifyUnitsLibraryMsg *>(message);
  if (!units || !m_app) return 1;
  CComPtr<ITrevoApplication> app;
  CComPtr<IUnitLibrary> library;
  if (FAILED(m_app->QueryInterface(IID_ITrevoApplication, reinterpret_cast<void **>(&app.p))) ||
      !app || FAILED(app->GetUnitLibrary(0, &library.p)) || !library)
    return 1;
  CComPtr<IUnitName> entry;
  entry.Attach(new ZEL::UnitEntry(INT32(units->unitFlag), INT32(units->prefixIndex), units->name));
  // Attach adds no reference, so this call supplies the one that the smart pointer releases. The
  // entry is needed for removal too, where it describes the unit to take out.
  entry->AddRef();
  if (add) {
    INT32 index = 0;
    library->AddUnit(entry, &index);
  } else {
    library->RemoveUnit(entry);
  }
  return 1;
}

// Collects the dialog's messages, sends them to the document as one block, and then records what
// they changed in the display as one undo step. Returns 1 whether or not anything was done.
int DocDataInfo::EditChannelSettingsFromRow() {
  VARIANT_BOOL busy = VARIANT_FALSE;
  AutoInterface()->IsBusySampling(0, &busy);
  Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
  // Refused while sampling or while a macro plays, before the cursor is changed, so the early
  // returns have nothing to restore.
  if (busy || (player && player->IsPlaying())) return 1;
  Trevo::SettingsDocument *settings = SettingsDoc();
  if (!settings || !m_document) return 1;
  const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const DWORD id = VEKDynamicId<GUID_VEKSpace87D10240, 53>();
  Trevo::ModalCommandGuard guard(id, (m_document->MacroFlags() & 1) == 0);
  // The dialog's messages gather in the guard's block and take effect when that block is sent
  // below. If the dialog is cancelled, the block is dropped.
  CollectorSink sink(guard.Target());
  LONG channels = 0;
  ZELData::TrevoMemData::GetNumChannels(&channels);
  // A copy, taken before the dialog runs: once the block has been handled, Display() holds the new
  // values and the old ones could not be recovered.
  const TrevoDisplayInfo previous(Display());
  if (settings->EditChannelSettings(Trevo::Host::Get().MainWindow(), channels, &sink,
                                    0) &&
      guard.Block()) {
    VEKMessageSender sender;
    sender.Send(HandlerInterface(), guard.Block());
    // What the dialog changed in the display settings is one step that one undo takes back;
    // its other messages (a channel's calculation) are steps of their own.
    if (!SameDisplay(previous, Display())) {
      CComPtr<IAction> step(new ChannelSettingsStep(*this, previous, Display()));
      Execute(step);
    }
  }
  SetCursor(before);
  POINT at{};
  // Setting the pointer to where it already is makes Windows ask the window beneath for its cursor
  // shape again.
  if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
  return 1;
}

// Takes a snapshot of the registrar's messages for the display and cursor dialogs, to be put back
// by an undo step. The list is empty without a registrar or key factory.
DocDataInfo::StoredSettings DocDataInfo::TakeStoredDisplaySettings() {
  StoredSettings stored;
  CComPtr<ISettingsRegistrar> registrar = RegistrarOf(*this);
  IKeyFactory *keys = VEK::GetKeyFactory();
  if (!registrar || !keys) return stored;
  for (DWORD id : kDisplaySettingIds) {
    CComPtr<ISettingsRegistrarKey> key;
    CComPtr<IUnknown> object;
    if (SUCCEEDED(keys->CreateKey(id, 0, &key.p)) && key &&
        registrar->LookupLocal(key, &object.p) != S_OK)
      object.Release();
    // Ids with nothing stored locally go in with a null object, so snapshots taken before and
    // after a change list the same ids in the same order.
    stored.emplace_back(id, object);
  }
  return stored;
}

// Call this after the change, with a display copy and a stored snapshot taken before it; the later
// state is read here. If the display settings are equal, no step is recorded, whatever the stored
// messages say.
void DocDataInfo::RecordDisplayStep(const TrevoDisplayInfo &before,
                                    const StoredSettings &storedBefore, const ZEL::String &name) {
  if (SameDisplay(before, Display())) return;
  CComPtr<IAction> step(new ChannelSettingsStep(*this, before, Display(), name, storedBefore,
                                                TakeStoredDisplaySettings()));
  Execute(step);
}

int DocDataInfo::StoreChannelDisplay(IMessage *message) {
  auto *display = dynamic_cast<ZELTarnivox::SetChannelDisplaySettingsMsg *>(message);
  // Bounds the index before it is used for storing. The channel is unsigned, so a negative number
  // turned into a DWORD is large and is refused as well.
  if (!display || display->channel >= DWORD(kMaxDisplayChannels)) return 1;
  DWORD channel = display->channel;
  Display().StoreChannelInfo(UINT(channel), display->Display());
  SetSettingsModified(true);
  // The settings are stored and marked as modified even if there is no notifier to tell the views.
  if (ISubject *notifier = Trevo::Host::Get().SettingsNotifier(*this)) {
    notifier->Notify(VEKIds::Space4EC14960_6(), &channel);
    DWORD zero = 0;
    notifier->Notify(DocEvent(8), &zero);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Dialogs

int DocDataInfo::OpenAddCommentDialog(DWORD channel, DWORD block, DWORD offset) {
  Trevo::Host &services = Trevo::Host::Get();
  Trevo::Host::AddCommentRequest request;
  request.channel = channel;
  request.block = block;
  request.offset = offset;
  request.owner = services.MainWindow();
  // Bit 4 says that a block was given, bit 2 that the selection has a position; with both, the
  // flags gain 6.
  if (block != kUnsetWord) request.flags |= 4;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (m_selection && SUCCEEDED(m_selection->HasPosition(&has)) && has) request.flags |= 2;
  // The dialog still open goes first: one at a time follows the document.
  m_ownedDialog.reset();
  // The result may be null if the dialog could not be created; the earlier dialog is gone by then
  // all the same.
  m_ownedDialog = services.OpenAddCommentDialog(*this, request);
  return 1;
}

// The dialog needs a units conversion for the channel. Several records are tried in turn and then
// the settings document; if none has one, no dialog opens. The result is 1 either way.
int DocDataInfo::OpenGuideLinesDialog(DWORD channel, DWORD block) {
  CComPtr<IUnknown> sink;
  AutoInterface()->GetSettingsMessageSink(&sink.p);
  CComPtr<ISettingsRegistrar> registrar;
  if (sink) sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p));
  CComPtr<IRecordData> data;
  AutoInterface()->GetRecordData(&data.p);
  if (!data) return 1;
  // The records asked in order: the given block, the selection's start, the default record,
  // the record of the position the open main view shows.
  std::vector<DWORD> records;
  if (block != kUnsetWord) records.push_back(block);
  VARIANT_BOOL has = VARIANT_FALSE;
  if (m_selection && SUCCEEDED(m_selection->HasSelection(&has)) && has) {
    DataSpaceId space;
    m_selection->GetDataSpace(&space);
    TickPosition start, end;
    // The start block is a record number just in the records data space with word 0; in another
    // space it must not be used to look up a record.
    if (space.id == VEKIds::DataSpaceRecords && space.word == 0 &&
        SUCCEEDED(m_selection->GetRange(&start, &end)))
      records.push_back(DWORD(start.block));
  }
  records.push_back(kDefaultRecord);
  if (m_document)
    if (m_document->FindView(VEKIds::Framework_2(), 1)) {
      CComPtr<IDataDisplay> display;
      ULONGLONG position = 0;
      if (IUnknown *hosted = m_document->HostedViewOf(VEKIds::Framework_2(), 1))
        hosted->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&display.p));
      // The position is packed like Packed does it, so the high half is the record:
      // 0x0000000300000064 gives record 3.
      if (display && display->GetPosition(&position) == S_OK)
        records.push_back(DWORD(position >> 32));
    }
  CComPtr<UnitConvRep> conversion;
  for (DWORD record : records) {
    // The call below writes into the raw pointer, so whatever an earlier attempt left there must
    // be released first.
    conversion.Release();
    if (SUCCEEDED(data->GetUnitsConversion(kAllChannelsKind, record, channel, &conversion.p)) &&
        conversion)
      break;
  }
  // Last the channel settings of the settings child document.
  if (!conversion && Settings())
    if (IUnknown *face = Settings()->ChannelSettingsFace()) {
      CComPtr<IZELChannelSettings> settings;
      CComPtr<IUnitsConversion> fromSettings;
      // The dialog request takes the conversion object itself, not its interface, so the object
      // behind the interface is fetched through the identity id.
      void *rep = nullptr;
      if (SUCCEEDED(face->QueryInterface(IID_IZELChannelSettings,
                                         reinterpret_cast<void **>(&settings.p))) &&
          settings && SUCCEEDED(settings->GetUnitsConversion(0, LONG(channel), &fromSettings.p)) &&
          fromSettings && SUCCEEDED(fromSettings->QueryInterface(IID_UnitConvRepIdentity, &rep)) &&
          rep)
        conversion = static_cast<UnitConvRep *>(rep);
    }
  if (!conversion) return 1;
  Trevo::Host::GuideLinesRequest request;
  request.channel = channel;
  request.conversion = conversion;
  CComPtr<IUnitName> info;
  conversion->GetUnitName(kAllChannelsKind, &info.p);
  conversion->GetRange(8192, &request.range[0], &request.range[1]);
  data->QueryChannelTitle(kAllChannelsKind, channel, 0, &request.unitsText);
  if (info) {
    request.hasUnitsInfo = true;
    // Falls back to prefix 1 when the unit name cannot tell its prefix, so a failed call leaves no
    // undefined value for the dialog.
    if (FAILED(info->GetPrefix(&request.unitsFlag))) request.unitsFlag = 1;
    CComPtr<IZELString> text;
    if (SUCCEEDED(info->GetText(false, &text.p)) && text)
      request.unitsInfoText = ZEL::String::FromInterface(text);
    if (FAILED(info->GetFlag(&request.unitsWord))) request.unitsWord = 0;
  }
  request.registrar = registrar;
  request.target = HandlerInterface();
  request.owner = Trevo::Host::Get().MainWindow();
  Trevo::Host::Get().RunGuideLinesDialog(*this, request);
  return 1;
}

// ---------------------------------------------------------------------------------------
// The data pad

void DocDataInfo::MultipleAddDone(HRESULT added) {
  // The pad is saved with the document: rows added are a change to save.
  if (added == S_OK) SetDirty(true);
}

int DocDataInfo::AddIntervals(const RepeatSelectData &settings) {
  // With no multiple-add object the call does nothing. S_OK alone marks the document as changed;
  // S_FALSE does not.
  if (m_multipleAdd) MultipleAddDone(m_multipleAdd->AddForInterval(settings));
  return 1;
}

// Does the same as AddIntervals, with the settings last kept in the registrar instead of given
// ones. Nothing is added if none are stored or the stored object is of another type.
int DocDataInfo::AddStoredIntervals() {
  if (!m_multipleAdd) return 1;
  CComPtr<ISettingsRegistrar> registrar = m_multipleAdd->Registrar();
  IKeyFactory *keys = VEK::GetKeyFactory();
  CComPtr<ISettingsRegistrarKey> key;
  CComPtr<IUnknown> object;
  if (!registrar || !keys || FAILED(keys->CreateKey(VEKIds::MultiAddSettings, 0, &key.p)) || !key ||
      FAILED(registrar->Lookup(key, &object.p)) || !object)
    return 1;
  CComPtr<IMessage> message;
  object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  auto *stored = dynamic_cast<MultiAddSettingsMsg *>(message.p);
  if (!stored) return 1;
  MultipleAddDone(m_multipleAdd->AddForInterval(stored->Record()));
  return 1;
}

// Hands the selector its data pad and times first and switches it on or off last, so it does not
// start with the old ones.
int DocDataInfo::ApplyTimedAddOptions(IMessage *message) {
  Trevo::TimedAddOptionsRecord record;
  if (!m_onlineSelector || !Trevo::ReadTimedAddOptions(message, &record)) return 1;
  CComPtr<IZELOnlineDataSelector> selector;
  if (FAILED(m_onlineSelector->QueryInterface(IID_IZELOnlineDataSelector,
                                              reinterpret_cast<void **>(&selector.p))) ||
      !selector)
    return 1;
  CComPtr<IUnknown> component;
  CComPtr<IOnlineDataPad> pad;
  if (SUCCEEDED(AutoInterface()->GetDataPad(&component.p)) && component)
    component->QueryInterface(IID_IOnlineDataPad, reinterpret_cast<void **>(&pad.p));
  selector->SetDataPad(pad);
  // Infinite, NaN, zero and negative times are not passed on. With Duration 5 and Period 0,
  // SetTimes is skipped and the selector keeps its earlier times, while SetActive still follows
  // Enabled.
  if (std::isfinite(record.Duration) && record.Duration > 0 && std::isfinite(record.Period) &&
      record.Period > 0)
    selector->SetTimes(0, record.Duration, record.Period, record.VimbeData ? 1 : 0);
  selector->SetActive(record.Enabled ? 1 : 0);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Page data

DWORD DocDataInfo::PageModeClassId() { return VEKMakeId(VEK::IdSpaceOf(kPageModeSpace), 0); }

// Asks the page-mode child for its page data and that object for record data. The output is
// written on success alone, and the caller then owns the reference; on E_FAIL it is left
// untouched.
HRESULT DocDataInfo::PageRecordData(IRecordData **data) {
  IUnknown *child = FindComponent(PageModeClassId());
  CComPtr<IPageModeDocument> pageMode;
  CComPtr<IUnknown> object;
  if (!child ||
      FAILED(child->QueryInterface(IID_IPageModeDocument,
                                   reinterpret_cast<void **>(&pageMode.p))) ||
      !pageMode || FAILED(pageMode->GetPageData(&object.p)) || !object)
    return E_FAIL;
  CComPtr<IRecordData> records;
  if (FAILED(object->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p))) ||
      !records)
    return E_FAIL;
  *data = records.Detach();
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Recording-data operations with document events

STDMETHODIMP DocDataInfo::AddChannelMapping(ULONGLONG key, const VChanMapping *mapping) {
  const HRESULT hr = ZELData::TrevoMemData::AddChannelMapping(key, mapping);
  // Sent whatever the base call returned, so a listener cannot take the event as proof that the
  // mapping was added.
  Fire(DocEvent(38), {ULONG_PTR(key)});
  return hr;
}

STDMETHODIMP DocDataInfo::RemoveChannelMapping(ULONGLONG key, const VChanMapping *mapping) {
  const HRESULT hr = ZELData::TrevoMemData::RemoveChannelMapping(key, mapping);
  Fire(DocEvent(38), {ULONG_PTR(key)});
  return hr;
}

STDMETHODIMP DocDataInfo::SetListed(IZELString *name, WORD flag) {
  SHORT before = 0;
  // The state is read before and after, so the event tells of a real change: listing a name that
  // is already listed sends nothing. On failure, after keeps the value of before and the event is
  // left out too.
  ZELData::TrevoMemData::GetListed(name, &before);
  const HRESULT hr = ZELData::TrevoMemData::SetListed(name, flag ? WORD(0xFFFF) : WORD(0));
  SHORT after = before;
  if (SUCCEEDED(hr)) ZELData::TrevoMemData::GetListed(name, &after);
  if (after != before) Fire(DocEvent(48));
  return hr;
}

STDMETHODIMP DocDataInfo::SetTitle(IZELString *name, IZELString *title) {
  const HRESULT hr = ZELData::TrevoMemData::SetTitle(name, title);
  if (SUCCEEDED(hr)) Fire(DocEvent(49));
  return hr;
}

STDMETHODIMP DocDataInfo::AttachCalculation(ULONGLONG channelId, ULONGLONG flags,
                                            IOffLineData *calculation) {
  const HRESULT hr = ZELData::TrevoMemData::AttachCalculation(channelId, flags, calculation);
  // Stricter than SetTitle, which accepts every success code: a result of S_FALSE sends no event
  // here.
  if (hr == S_OK) Fire(DocEvent(50), {ULONG_PTR(channelId)});
  return hr;
}

STDMETHODIMP DocDataInfo::ChannelChanged(DWORD, ULONGLONG channelId) {
  std::vector<ULONGLONG> changed;
  // Fills the list of changed channels that the event then carries as a pointer and a count. The
  // vector is local, so listeners must read it during the call. The event's range starts at 0 and
  // ends with both block and offset unset.
  const HRESULT hr = RecalculateChannel(channelId, &changed);
  if (hr == S_OK)
    Fire(DocEvent(51), {ULONG_PTR(channelId), 0x40000000, ULONG_PTR(changed.data()),
                        ULONG_PTR(changed.size()), 0, ULONG_PTR(0x7FFFFFFF7FFFFFFFull)});
  return hr;
}

void DocDataInfo::RecalculateChannels(ULONGLONG source, LONG flags, const DependenceList &list,
                                      ULONGLONG start, ULONGLONG end, bool noNotification) {
  ZELData::TrevoMemData::RecalculateChannels(source, flags, list, start, end, noNotification);
  std::vector<ULONGLONG> channels;
  channels.reserve(list.size());
  for (const ChanDependence &entry : list) channels.push_back(entry.channelId);
  // Sent after the base class has recalculated, so listeners find the new values. The ids were
  // copied out of the dependence list because the event carries a plain array, which is valid just
  // until this call returns.
  Fire(DocEvent(51), {ULONG_PTR(source), ULONG_PTR(DWORD(flags)), ULONG_PTR(channels.data()),
                      ULONG_PTR(channels.size()), ULONG_PTR(start), ULONG_PTR(end)});
}
