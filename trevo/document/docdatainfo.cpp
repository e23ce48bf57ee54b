/*
 * Implements the document's data object: one COM identity that stands for the recorded data, the
 * settings, the selection, the marker and the undoable edits, with small face objects that forward
 * to it through m_owner. A call on a face either changes the object directly or builds an action
 * and hands it to Execute, and the hooks around an action then fire the numbered document events.
 * A message goes through HandleDocumentMessage, which stores settings messages first, then offers
 * the message to the owner's handler tree and last to the object's own event table. Much of this
 * needs the owning document, m_document, which can be null, so the methods state what they answer
 * without it. Construction makes the faces before the parts that are given one, and the device and
 * add-on components follow in MakeComponents.
 */
#include "trevo/document/docdatainfo.h"

#include "analysis/calc/calcmenu.h"
#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadstream.h"
#include "framework/messagerecord.h"
#include "analysis/datapad/multipleadd.h"
#include "analysis/selection/documentselection.h"
#include "analysis/selection/onlinedataselector.h"
#include "analysis/selection/selectionshim.h"
#include "controls/edits/channeltitles.h"
#include "data/comments/commentiter.h"
#include "data/recording/blockposition.h"
#include "data/settings/scalerange.h"
#include "framework/views/placement.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/actions/actionsappend.h"
#include "messages/actions/actionschannel.h"
#include "messages/actions/actionscomments.h"
#include "messages/selection/automationselection.h"
#include "messages/findmessage.h"
#include "messages/selection/repeatselect.h"
#include "messages/script/scriptcollection.h"
#include "messages/selection/selectionmessage.h"
#include "platform/owl/docview/docmanag.h"
#include "trevo/document/commentlimits.h"
#include "trevo/document/devicefaces.h"
#include "trevo/document/docclipboard.h"
#include "trevo/document/docexport.h"
#include "trevo/document/docservices.h"
#include "trevo/document/macroplayerface.h"
#include "trevo/document/postimetext.h"
#include "trevo/document/selectionhistory.h"
#include "trevo/document/trevodocument.h"
#include "utility/diagnostics/trace.h"
#include "utility/text/xmltext.h"
#include "utility/xzel.h"
#include "views/comments/deviceeventsink.h"
#include "views/printout/printoutbase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Gives a pointer out under the COM rule: the caller receives a reference of its own. A null
// object is still answered with S_OK and a null *out, so callers have to test the pointer and not
// just the result. A null out is accepted and nothing is counted.
template <class I>
HRESULT GiveCounted(I *object, I **out) {
  if (!out) return S_OK;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

// The display face of the settings as interface I (counted), or null.
template <class I>
CComPtr<I> DisplayFace(TrevoDisplayInfo *display) {
  CComPtr<I> face;
  // The query's result is dropped on purpose of the return type: a refused interface leaves face
  // null, and null is what the callers test.
  if (display) display->QueryInterface(qv::IidOf<I>(), reinterpret_cast<void **>(&face.p));
  return face;
}

// Joins the document's id space, looked up at run time, with a row number. The bare numbers passed
// to Fire below have a meaning within that space alone; the event table names the same ids as
// VEKDynamicId of GUID_VEKDocumentSpace.
DWORD DocumentEvent(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), n); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Faces

class DocDataInfo::AutoFace final : public AutoTrevoDocNoTypeInfo<Face<IAutoTrevoDoc>> {
 public:
  using AutoTrevoDocNoTypeInfo::AutoTrevoDocNoTypeInfo;

  // Puts the mark 0x4000000 on the selection and applies it as ApplySelectionMessage does. The
  // mark is ORed into the caller's own object and is still there after the call: flags 0x20 become
  // 0x4000020.
  STDMETHODIMP ApplySelectionMessageMarked(IAutoTrevoSelection *selection) override {
    if (!selection) return E_FAIL;
    LONG flags = 0;
    selection->GetFlags(&flags);
    selection->SetFlags(flags | 0x4000000);
    return Apply(selection);
  }
  STDMETHODIMP GetSelectionShim(IUnknown **shim) override {
    return GiveCounted<IUnknown>(m_owner->m_selectionShim.p, shim);
  }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    if (!count) return E_POINTER;
    // The qualified call goes straight to the recording's count. It can differ from the count of
    // displayed channels, which belongs to the settings.
    return m_owner->ZELData::TrevoMemData::GetNumChannels(count);
  }
  STDMETHODIMP GetNumDisplayChannels(LONG *count) override {
    if (!count) return E_POINTER;
    *count = m_owner->NumDisplayChannels();
    return S_OK;
  }
  STDMETHODIMP SetNumDisplayChannels(LONG count) override {
    ClampDisplayChannels(count);
    // Opening a document must not make it look edited, so the settings are left unmarked while the
    // owner is initialising. The other setters on this face follow the same rule.
    if (!OwnerLoading()) m_owner->SetSettingsModified(true);
    CComPtr<IAction> action;
    const HRESULT made =
        Trevo::Host::Get().MakeSetNumDisplayChannels(*m_owner, count, &action.p);
    // A maker that reports success without giving an action counts as failed too: its own code is
    // returned if it is a failure, E_FAIL otherwise.
    if (FAILED(made) || !action) return FAILED(made) ? made : E_FAIL;
    return m_owner->Execute(action);
  }
  // Answers the largest channel count that any of the sources knows: the display, the settings,
  // the settings' own record, the recording, and the count of kind 0x40000000. A source that is
  // absent or fails is passed over and so cannot lower the answer. With 8 channels displayed and 4
  // recorded the answer is 8.
  STDMETHODIMP GetNumChannelsMax(LONG *count) override {
    if (!count) return E_POINTER;
    LONG best = m_owner->NumDisplayChannels();
    auto take = [&best](LONG n) { best = n > best ? n : best; };
    if (const auto &settings = m_owner->Settings()) take(settings->ChannelCount());
    if (Trevo::SettingsDocument *doc = m_owner->SettingsDoc()) {
      DWORD n = 0;
      if (SUCCEEDED(doc->Rep().GetNumChannels(&n))) take(LONG(n));
    }
    LONG n = 0;
    if (SUCCEEDED(m_owner->ZELData::TrevoMemData::GetNumChannels(&n))) take(n);
    n = 0;
    if (SUCCEEDED(m_owner->GetNumChannelsOfKind(0x40000000, &n))) take(n);
    *count = best;
    return S_OK;
  }
  // Takes effect at once, without an undoable action, and tells the listeners by event 2. The
  // success answer is S_FALSE, so a caller must test it with SUCCEEDED and not compare it with
  // S_OK.
  STDMETHODIMP SetTimeFormat(DWORD format) override {
    m_owner->Display().timeFormat = format;
    if (!OwnerLoading()) m_owner->SetSettingsModified(true);
    m_owner->Fire(DocumentEvent(2));
    return S_FALSE;  // answers 1
  }
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    if (!format) return E_POINTER;
    *format = LONG(m_owner->Display().timeFormat);
    return S_OK;
  }
  STDMETHODIMP GetPositionText(ULONGLONG position, DWORD flags, DWORD format,
                               IZELString **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ZEL::String text;
    const HRESULT hr =
        Trevo::FormatPositionTimeText(m_owner, position, flags, format,
                                      m_owner->Display().timeFormat,
                                      &m_owner->m_aspectMarker->info, &text);
    // Text is handed out for S_OK exactly. With any other code, success codes included, *out stays
    // null.
    if (hr == S_OK) text.GetInterface(out);
    return hr;
  }
  STDMETHODIMP GetTrevoData(ITrevoData2 **data) override {
    return GiveCounted<ITrevoData2>(m_owner, data);
  }
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override {
    auto face = DisplayFace<IChannelDisplaySettings2>(m_owner->DisplayIfAny());
    return face ? face->QueryChannelTitle(channel, title) : E_FAIL;
  }
  STDMETHODIMP QueryChannelColour(LONG channel, DWORD *reserved, DWORD *rgb) override {
    auto face = DisplayFace<IChannelDisplaySettings2>(m_owner->DisplayIfAny());
    return face ? face->QueryChannelColour(channel, reserved, rgb) : E_FAIL;
  }
  STDMETHODIMP QueryChannelColourRef(LONG channel, COLORREF *colour) override {
    auto face = DisplayFace<IChannelDisplaySettings2>(m_owner->DisplayIfAny());
    return face ? face->QueryChannelColourRef(channel, colour) : E_FAIL;
  }
  STDMETHODIMP QueryChannelStyle(LONG channel, DWORD *style) override {
    auto face = DisplayFace<IChannelDisplaySettings2>(m_owner->DisplayIfAny());
    return face ? face->QueryChannelStyle(channel, style) : E_FAIL;
  }
  // The settings' registrar (the actions keep the channel calculations' messages there).
  STDMETHODIMP GetSettingsMessageSink(IUnknown **sink) override {
    if (!sink) return E_POINTER;
    Trevo::SettingsDocument *settings = m_owner->SettingsDoc();
    *sink = settings ? settings->Rep().registrar.p : nullptr;
    // Missing settings and settings without a registrar look the same to the caller: a null sink
    // and E_FAIL. Apply relies on this to skip storing the selection.
    if (!*sink) return E_FAIL;
    (*sink)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetMacroLibrary(IUnknown **library) override {
    Trevo::SettingsDocument *settings = m_owner->SettingsDoc();
    return GiveCounted<IUnknown>(
        settings ? static_cast<IMacroLibrary *>(&settings->Rep().macros) : nullptr, library);
  }
  STDMETHODIMP PlayMacroByName(IZELString *name, DWORD flags) override {
    DTrevoDocument *owner = m_owner->m_document;
    if (!owner) return E_FAIL;
    return qv::ComBoundary(
        [&] { return owner->PlayMacroByName(ZEL::String::FromInterface(name), flags); });
  }
  // Adds a comment through the undoable action. The end position needs at least one record, any
  // other position must lie in the data. A position that does not qualify is dropped with S_OK,
  // where AddCommentEx answers E_INVALIDARG.
  STDMETHODIMP AppendComment(LONG channel, ULONGLONG position, IZELString *text,
                             DWORD kind) override {
    const bool valid =
        position == Trevo::kEndPosition ? m_owner->BlockCount() > 0 : m_owner->LiesInData(position);
    if (!valid) return S_OK;
    return m_owner->RunAddComment(channel, ZEL::String::FromInterface(text), position, kind,
                                  Trevo::kCommentFlags);
  }
  // Takes a block position, while the marker keeps data positions, so it is converted before
  // PlaceMarker. S_FALSE covers both a position that cannot be converted and an object without an
  // owner.
  STDMETHODIMP SetMarkerAtPosition(LONG channel, ULONGLONG position, DWORD) override {
    ULONGLONG data = kNoPosition;
    if (FAILED(m_owner->BlockPositionToDataPosition(position, &data))) return S_FALSE;
    return m_owner->PlaceMarker(channel, data, kMainDataKind) ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetMarkerPosition(LONG *channel, ULONGLONG *position) override {
    if (!channel || !position) return E_INVALIDARG;
    const ZEL::AspectMarker *marker = m_owner->m_aspectMarker;
    if (!marker->IsPlaced()) {
      *channel = -1;
      *position = 0;
      return S_OK;
    }
    *channel = marker->info.channel;
    ULONGLONG block = 0;
    // The way back from SetMarkerAtPosition: the marker's data position becomes the block position
    // that callers of this face use. An unplaced marker was answered above with channel -1 and
    // position 0.
    m_owner->PositionToBlockPosition(marker->info.position, &block);
    *position = block;
    return S_OK;
  }
  // The core document's slots (27, 28, 30, 33, 46, 88, 89, 91, 92) are its face's.
  STDMETHODIMP StartSampling(double time, DWORD value) override {
    return Core()->StartSampling(time, value);
  }
  STDMETHODIMP StopSampling() override { return Core()->StopSampling(); }
  // Renames through an action, so the change enters the undo history. The channel actions' face
  // has a rename of its own that writes the name at once; an action needs that one, since calling
  // this method from an action would record a second step.
  STDMETHODIMP RenameChannelUndoable(LONG channel, IZELString *name) override {
    if (!OwnerLoading()) m_owner->SetSettingsModified(true);
    return qv::ComBoundary([&] {
      CComPtr<IAction> action(new ::SetChannelName(
          m_owner->AutoInterface(), ZEL::String::FromInterface(name), ZEL::String(), channel));
      return m_owner->Execute(action);
    });
  }
  STDMETHODIMP DeleteComment(ITrevoComment *comment) override {
    return Core()->DeleteComment(comment);
  }
  // A channel, or for a negative one channels 0 to the selection's last selected channel.
  STDMETHODIMP AutoScaleChannels(LONG channel) override {
    if (channel >= 0) return AutoScaleOne(channel);
    IAutoTrevoSelection *selection = m_owner->m_selection;
    // Stays -1 without a selection, so the loop below makes no turn and the answer is still S_OK.
    // With channel 5 as the last selected one, channels 0 to 5 are tried and AutoScaleOne passes
    // over those that are not selected.
    LONG last = -1;
    if (selection) selection->GetLastSelectedChannel(&last);
    for (LONG c = 0; c <= last && c < kMaxDisplayChannels; ++c) AutoScaleOne(c);
    return S_OK;
  }
  STDMETHODIMP AddCommentsUndoable(DWORD count, ITrevoComment **comments) override {
    // A null array is accepted together with a count of 0; with a larger count it is refused
    // before an action is made.
    if (count && !comments) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      CComPtr<IAction> action(new ::AddComments(m_owner->AutoInterface(), count, comments));
      return m_owner->Execute(action);
    });
  }
  STDMETHODIMP DeleteComments(DWORD count, ITrevoComment **comments) override {
    return Core()->DeleteComments(count, comments);
  }
  STDMETHODIMP GetInputSettingsText(DWORD input, IZELString **text) override {
    return SettingsText(text, [input](IDeviceSettingsText *device, IZELString **xml) {
      return device->GetInputSettings(input, xml);
    });
  }
  STDMETHODIMP GetOutputSettingsText(DWORD a, DWORD b, IZELString **text) override {
    return SettingsText(text, [a, b](IDeviceSettingsText *device, IZELString **xml) {
      return device->GetOutputSettings(a, b, xml);
    });
  }
  // Through the device's input (output) object: its answer, or the device's own when it
  // gives none; E_FAIL without a device.
  STDMETHODIMP DeviceInputCall(DWORD a, DWORD b, DWORD c) override {
    CComPtr<ISamplingDeviceIO> device = DeviceIO();
    if (!device) return E_FAIL;
    CComPtr<IDeviceInputObject> input;
    // Here b and c choose the input object, and a and b are then passed to it. The output call
    // below divides its arguments differently: b chooses, after a fixed 0, and a and c are passed
    // on.
    const HRESULT hr = device->GetInputObject(b, c, &input.p);
    return input ? input->Call(a, b) : hr;
  }
  STDMETHODIMP DeviceOutputCall(DWORD a, DWORD b, DWORD c) override {
    CComPtr<ISamplingDeviceIO> device = DeviceIO();
    if (!device) return E_FAIL;
    CComPtr<IDeviceOutputObject> output;
    const HRESULT hr = device->GetOutputObject(0, b, &output.p);
    return output ? output->Call(a, c) : hr;
  }
  // Asks the device for its input and output interface on each call. m_deviceObject is not
  // counted, so the reference taken here is what holds the device during the call. Null when there
  // is no device or it lacks the interface.
  CComPtr<ISamplingDeviceIO> DeviceIO() const {
    CComPtr<ISamplingDeviceIO> device;
    if (m_owner->m_deviceObject)
      m_owner->m_deviceObject->QueryInterface(IID_ISamplingDeviceIO,
                                              reinterpret_cast<void **>(&device.p));
    return device;
  }
  STDMETHODIMP GetPrintedOnText(IZELString **text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    return qv::ComBoundary([&] {
      MakePrintedOnText().GetInterface(text);
      return S_OK;
    });
  }
  // Fires event 4, the same one that follows a data-changing action and a clear, so listeners need
  // no separate case for changes reported from outside.
  STDMETHODIMP NotifyDataChanged() override {
    m_owner->Fire(DocumentEvent(4));
    return S_OK;
  }
  STDMETHODIMP CopyToClipboard(DWORD wholeChannels, IUnknown *requester) override {
    return Trevo::CopyToClipboard(*m_owner, wholeChannels, requester);
  }
  STDMETHODIMP Cut(DWORD wholeChannels, IUnknown *requester) override {
    return Trevo::CutToClipboard(*m_owner, wholeChannels, requester);
  }
  STDMETHODIMP PasteFromClipboard(DWORD flags) override {
    return Trevo::PasteFromClipboard(*m_owner, flags);
  }
  STDMETHODIMP ClearSelectedData(DWORD flags) override {
    return Trevo::ClearSelectedData(*m_owner, flags);
  }
  STDMETHODIMP SetSaveWithoutPrompt(VARIANT_BOOL on) override {
    if (!m_owner->m_document) return E_FAIL;
    // Automation's true is -1, but a caller may pass another non-zero value, so the test is
    // against VARIANT_FALSE.
    m_owner->m_document->SetNoSavePrompt(on != VARIANT_FALSE);
    return S_OK;
  }
  STDMETHODIMP GetSaveWithoutPrompt(VARIANT_BOOL *on) override {
    if (!on) return E_POINTER;
    if (!m_owner->m_document) return E_FAIL;
    *on = m_owner->m_document->NoSavePrompt() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP SetCommentText(ITrevoComment *comment, IZELString *text) override {
    return Core()->SetCommentText(comment, text);
  }
  // The low four bits of mode: 1 the conversion over the selection's records (S_FALSE), 2
  // the channel's conversion (S_OK), 0 both, over every record; others nothing (S_FALSE).
  // Document+34 (a, mode, channel) follows.
  STDMETHODIMP SetUnitsOfChannel(DWORD a, DWORD mode, LONG channel, IUnknown *conversion) override {
    // Builds the target id that ApplyUnits takes: kind 1, a channel, in byte 4 and the channel
    // number in the low half. Channel 3 gives 0x100000003. The cast to DWORD keeps a negative
    // number from spreading its sign bits over the kind. The event reports the plain channel, not
    // this id.
    return ApplyUnits(a, mode, ULONGLONG(1) << 32 | DWORD(channel), conversion, ULONG_PTR(channel));
  }
  // Adds a comment by one of two routes. Normally it goes through the undoable action, as
  // AppendComment does. With kCommentStraightIntoData it is written into the data at once, outside
  // the undo history, and event 10 reports it.
  STDMETHODIMP AddCommentEx(DWORD options, LONG channel, ULONGLONG position, IZELString *text,
                            DWORD kind, DWORD commentFlags) override {
    const bool direct = (options & kCommentStraightIntoData) != 0;
    // The live marker takes a comment once a record exists; before the first, only a direct
    // comment while sampling, which the data keeps until the record opens.
    const bool accepted = position == ZELData::kLivePosition
                              ? m_owner->BlockCount() > 0 || (direct && m_owner->online.sampling)
                              : m_owner->LiesInData(position);
    if (!accepted) return E_INVALIDARG;
    const ZEL::String said = ZEL::String::FromInterface(text);
    if (!direct) return m_owner->RunAddComment(channel, said, position, kind, commentFlags);
    return qv::ComBoundary([&] {
      ULONGLONG at = position;
      CComPtr<ITrevoComment> made = m_owner->NewComment(said, channel, &at, kind, commentFlags);
      // A comment that could not be made fires no event; the answer is S_OK either way.
      if (made) {
        // The event carries a count of 1 and the address of this one-element array. The array ends
        // with the block, so a listener must not keep the pointer after the event.
        ITrevoComment *const list[1] = {made};
        m_owner->Fire(DocumentEvent(10), {1, ULONG_PTR(list), 0});
      }
      return S_OK;
    });
  }
  STDMETHODIMP AppendFileByPath(IZELString *path, DWORD) override {
    return m_owner->AppendFile(ZEL::String::FromInterface(path), nullptr, 0) ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetSamplingDevice(IUnknown **device) override {
    return GiveCounted<IUnknown>(m_owner->m_deviceObject, device);
  }
  STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **face) override {
    auto display = DisplayFace<IChannelDisplaySettings2>(m_owner->DisplayIfAny());
    return GiveCounted<IUnknown>(display.p, face);
  }
  STDMETHODIMP ChannelSettingsFace(IUnknown **face) override {
    Trevo::SettingsDocument *doc = m_owner->SettingsDoc();
    return GiveCounted<IUnknown>(doc ? static_cast<IZELChannelSettings *>(&doc->Rep()) : nullptr,
                                 face);
  }
  STDMETHODIMP SetNumChannels(DWORD flags, LONG count) override {
    // Bit 30 selects the direct change in the core document; without it the call becomes the
    // undoable change of the display count. Bit 29 matters to the direct change alone and turns
    // its broadcast off, so 0x60000000 means at once and without broadcast.
    if (!(flags & 0x40000000)) return SetNumDisplayChannels(count);
    m_owner->CoreQuorvaneDocument::SetNumChannels(count, !(flags & 0x20000000));
    return S_OK;
  }
  STDMETHODIMP GetRecordData(IRecordData **data) override {
    return GiveCounted<IRecordData>(m_owner, data);
  }
  STDMETHODIMP IsSampling(DWORD a, VARIANT_BOOL *sampling, DWORD c) override {
    if (!sampling) return E_INVALIDARG;
    *sampling = VARIANT_FALSE;
    ISamplingController *device = m_owner->SamplingController();
    // The null controller means there is no device, and that is E_FAIL rather than not sampling.
    // PermitsChange reads the same state the other way and lets changes through when there is no
    // controller.
    if (!device || device == TrevoDocCore::NullSamplingController()) return E_FAIL;
    if (device->IsIdle(a, c) == 0) *sampling = VARIANT_TRUE;
    return S_OK;
  }
  // to: a data position. Bit 30 moves the comment at once (bit 29: without Document+35);
  // otherwise the undoable move runs.
  STDMETHODIMP MoveComment(DWORD flags, ITrevoComment *comment, ULONGLONG to) override {
    if (!comment) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      if (!(flags & 0x40000000)) {
        CComPtr<IAction> action(new MoveCommentAction(this, comment, to));
        return m_owner->Execute(action);
      }
      // The old place has to be read before InsertComment moves the comment, because event 35
      // reports both places. from stays kNoPosition when the old place cannot be read.
      ULONGLONG block = 0, from = kNoPosition;
      if (SUCCEEDED(comment->GetBlockPosition(&block)))
        m_owner->BlockPositionToDataPosition(block, &from);
      if (!m_owner->InsertComment(comment, to)) return E_FAIL;
      if (!(flags & 0x20000000))
        m_owner->Fire(DocumentEvent(35), {ULONG_PTR(comment), ULONG_PTR(from), ULONG_PTR(to), 0});
      return S_OK;
    });
  }
  STDMETHODIMP GetMacroController(IUnknown **controller) override {
    DTrevoDocument *owner = m_owner->m_document;
    Trevo::MacroControllerFace *face = owner ? owner->MacroController() : nullptr;
    return GiveCounted<IUnknown>(face ? face->Object() : nullptr, controller);
  }
  STDMETHODIMP GetStateFlags(DWORD *flags) override {
    if (!flags) return E_POINTER;
    *flags = m_owner->m_stateFlags;
    return S_OK;
  }
  STDMETHODIMP SetCloseWithLastView(VARIANT_BOOL on) override {
    if (!m_owner->m_document) return E_FAIL;
    m_owner->m_document->SetCloseWithLastView(on != VARIANT_FALSE);
    return S_OK;
  }
  STDMETHODIMP GetCloseWithLastView(VARIANT_BOOL *on) override {
    if (!on) return E_POINTER;
    if (!m_owner->m_document) return E_FAIL;
    *on = m_owner->m_document->CloseWithLastView() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetAutomationDocument(IUnknown **document) override {
    DTrevoDocument *owner = m_owner->m_document;
    if (!owner || !owner->AutomationIdentity()) return E_FAIL;
    return GiveCounted<IUnknown>(owner->AutomationIdentity(),
                                 document);
  }
  STDMETHODIMP RunFindDialog2(IUnknown *what) override { return RunFindDialog(what, nullptr); }
  STDMETHODIMP IsSetSelectionDialogActive(VARIANT_BOOL *active) override {
    if (!active) return E_POINTER;
    DTrevoDocument *owner = m_owner->m_document;
    const bool running =
        owner && Trevo::Host::Get().IsSetSelectionDialogRunning(*owner);
    *active = running ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP ApplySelectionMessage(IAutoTrevoSelection *selection) override {
    if (!selection) return E_FAIL;
    return Apply(selection);
  }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **selection) override {
    return GiveCounted<IAutoTrevoSelection>(m_owner->m_selection, selection);
  }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind, IRecordData **data) override {
    // Two kinds are served: the recording, which is this object itself, and the page data, which
    // the owner makes when there is somewhere to put it. Any other kind is E_FAIL, and so is the
    // page kind with a null data.
    if (!kind) return E_INVALIDARG;
    if (kind->id == VEKIds::DataSpaceRecords) return GetRecordData(data);
    if (kind->id == VEKIds::DataSpacePages && data) return m_owner->PageRecordData(data);
    return E_FAIL;
  }
  STDMETHODIMP GetPositionTextOfKind(DWORD a, const DataKindRecord *kind, ULONGLONG position,
                                     DWORD flags, DWORD format, IZELString **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    CComPtr<IRecordData> data;
    if (!kind || FAILED(GetRecordDataOfKind(0, kind, &data.p)) || !data) return E_FAIL;
    ZEL::String text;
    // A format of 0 asks for the document's own time format; any other value is used as given.
    const HRESULT hr = Trevo::FormatPositionTextOfKind(
        data, a, position, flags, format ? format : m_owner->Display().timeFormat,
        m_owner->m_aspectMarker->info, &text);
    // The text goes out unless the call ended in E_FAIL with nothing written, so a failure that
    // did produce a text hands it over along with the failure code.
    if (hr != E_FAIL || !text.IsEmpty()) text.GetInterface(out);
    return hr;
  }
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *record) override {
    if (!record) return E_INVALIDARG;
    *record = m_owner->m_aspectMarker->info;
    return S_OK;
  }
  // Replaces the whole marker record, its valid field included, where PlaceMarker fills the fields
  // and sets valid itself. The owner is then sent the record. The answer is S_FALSE although the
  // record was taken.
  STDMETHODIMP SetMarkerRecord(const TMarkerInfo *record) override {
    if (!record) return E_INVALIDARG;
    m_owner->m_aspectMarker->info = *record;
    if (DTrevoDocument *owner = m_owner->m_document) owner->SendMarkerRecord(*record);
    return S_FALSE;
  }
  STDMETHODIMP GetFileMoniker(IUnknown **moniker) override {
    DTrevoDocument *owner = m_owner->m_document;
    if (!owner) return E_FAIL;
    return GiveCounted<IUnknown>(owner->FileMoniker(), moniker);
  }
  STDMETHODIMP RefreshRunningObject() override {
    if (m_owner->m_document) m_owner->m_document->UpdateRunningObject();
    return S_OK;
  }
  STDMETHODIMP GetDataKindOfId(DWORD id, DataKindRecord *kind) override {
    if (!kind) return E_INVALIDARG;
    *kind = kMainDataKind;
    // The main data kind is already written at this point, so *kind is usable after S_FALSE as
    // well; S_OK is kept for the page kind.
    if (id != VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpaceE5FDDFDD), 0)) return S_FALSE;
    *kind = {VEKIds::DataSpacePages, 0};
    return S_OK;
  }
  // The find dialog over the document, its request handed to what (a message handler), with
  // the caption when one is given; OK (1) answers S_OK, anything else S_FALSE.
  STDMETHODIMP RunFindDialog(IUnknown *what, IZELString *caption) override {
    if (!what) return E_POINTER;
    CComPtr<IMessageHandler> receiver;
    if (FAILED(what->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&receiver.p))) ||
        !receiver)
      return E_NOINTERFACE;
    return qv::ComBoundary([&] {
      return Trevo::Host::Get().RunFindDialog(
                 *m_owner, receiver, ZEL::String::FromInterface(caption)) == IDOK
                 ? S_OK
                 : S_FALSE;
    });
  }
  STDMETHODIMP GetAspectMarker(IUnknown **marker) override {
    return GiveCounted<IUnknown>(m_owner->m_aspectMarker, marker);
  }
  // The settings become the document class's defaults; E_FAIL without an owner, a
  // document class or settings of the document's kind.
  STDMETHODIMP SaveAsDefaultSettings() override {
    Trevo::SettingsDocument *settings = m_owner->SettingsDoc();
    if (!m_owner->m_document || !settings) return E_FAIL;
    return qv::ComBoundary([&] { return Trevo::Host::Get().SetDefaultSettingsFrom(*settings); });
  }
  // Busy while the owner's sampling controller samples, or while a macro plays.
  STDMETHODIMP IsBusySampling(DWORD a, VARIANT_BOOL *busy) override {
    if (busy) *busy = VARIANT_FALSE;
    if (!m_owner->m_document) return E_FAIL;
    // The device is needed for an answer at all: without an owner or a controller the call is
    // E_FAIL with *busy false, even while a macro plays.
    ISamplingController *controller = m_owner->SamplingController();
    if (!controller || controller == TrevoDocCore::NullSamplingController()) return E_FAIL;
    const bool sampling = controller->IsIdle(a, 0) == 0;
    Trevo::MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
    if (busy && (sampling || (player && player->IsPlaying()))) *busy = VARIANT_TRUE;
    return S_OK;
  }
  STDMETHODIMP IsRecordingMacro(VARIANT_BOOL *recording) override {
    if (recording) *recording = VARIANT_FALSE;
    DTrevoDocument *owner = m_owner->m_document;
    if (!owner) return E_FAIL;
    if (recording && owner->MacroController() && owner->MacroController()->IsRecording())
      *recording = VARIANT_TRUE;
    return S_OK;
  }
  // The record data of the selection's data kind: the recording or the page data.
  STDMETHODIMP GetSelectionRecordData(IRecordData **data, DWORD) override {
    if (data) *data = nullptr;
    if (!m_owner->m_selection) return E_FAIL;
    DataSpaceId space{};
    m_owner->m_selection->GetDataSpace(&space);
    // The selection's space id and word are repacked as a data kind, so the choice between
    // recording and pages is made in one place, GetRecordDataOfKind.
    const DataKindRecord kind{space.id, space.word};
    return GetRecordDataOfKind(0, &kind, data);
  }
  // The data pad component's face (counted); E_FAIL when the document has none.
  STDMETHODIMP GetDataPad(IUnknown **pad) override {
    if (pad) *pad = nullptr;
    // FindComponent lends its pointer. The query below takes a reference for face, and GiveCounted
    // adds the caller's before face drops its own.
    IUnknown *component = m_owner->FindComponent(kDataPadClassId());
    CComPtr<IUnknown> face;
    if (component)
      component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&face.p));
    if (!face) return E_FAIL;
    return GiveCounted<IUnknown>(face.p, pad);
  }
  STDMETHODIMP PasteFromStorage(DWORD flags, IStorage *storage) override {
    return Trevo::PasteFromStorage(*m_owner, flags, storage);
  }
  STDMETHODIMP WriteResampledData(DWORD formatFlags, IZELString *path, LONG block, LONG count,
                                  const LONG *channels, LONG rateCount, const double *rates,
                                  LONG method) override {
    // A null path is turned into an empty string. Channels and rates are passed as bare pointers
    // with their counts, so the caller's arrays must stay in place for the whole call.
    return Trevo::ExportResampledData(
        *m_owner, path ? ZEL::String::FromInterface(path) : ZEL::String(),
        {formatFlags, block, count, channels, rateCount, rates, method});
  }
  STDMETHODIMP GetPositionTimeOfKind(DWORD a, const DataKindRecord *kind, ULONGLONG position,
                                     DWORD flags, DWORD format, VARIANT *out) override {
    if (!out) return E_POINTER;
    CComPtr<IRecordData> data;
    if (!kind || FAILED(GetRecordDataOfKind(0, kind, &data.p)) || !data) return E_FAIL;
    return Trevo::PositionTimeOfKind(data, a, position, flags,
                                     format ? format : m_owner->Display().timeFormat,
                                     m_owner->m_aspectMarker->info, out);
  }
  // As slot 47 for a target (low half the channel, byte 4 its kind: 1 a channel, 2 or 4 a
  // calculation, whose units live in the records: mode 2 the default record, mode 0 every
  // record and the default one).
  STDMETHODIMP SetUnitsOfChannelEx(DWORD a, DWORD mode, ULONGLONG target,
                                   IUnknown *conversion) override {
    // A null conversion is refused here, while SetUnitsOfChannel lets it through to ApplyUnits,
    // which then works with an unbound handle.
    if (!conversion) return E_INVALIDARG;
    return ApplyUnits(a, mode, target, conversion, ULONG_PTR(target));
  }
  STDMETHODIMP QueryScriptHost(IUnknown **host) override {
    if (!host) return E_POINTER;
    *host = nullptr;
    // The pointer was stored in MakeComponents from a query for IScriptHostData, which is why a
    // plain cast brings the interface back. It stays null while no component offers a script host,
    // and that is S_FALSE, not an error.
    auto *data = static_cast<IScriptHostData *>(m_owner->m_extensionData);
    if (!data) return S_FALSE;
    return qv::ComBoundary([&] {
      data->GetScriptHost(0, host);
      return S_OK;
    });
  }
  // Takes a data position as it is, without the conversion SetMarkerAtPosition makes, and with a
  // null kind means the main data.
  STDMETHODIMP SetMarker(LONG channel, ULONGLONG position, const DataKindRecord *kind) override {
    return m_owner->PlaceMarker(channel, position, kind ? *kind : kMainDataKind) ? S_OK : E_FAIL;
  }
  STDMETHODIMP DisplaySettingsFace(IUnknown **face) override {
    auto display = DisplayFace<IZELTrevoDisplaySettings>(m_owner->DisplayIfAny());
    return GiveCounted<IUnknown>(display.p, face);
  }
  STDMETHODIMP_(LONG) ClearChannel() override { return Trevo::ClearSelectedChannel(*m_owner); }
  STDMETHODIMP ClearSelection() override { return Core()->ClearSelection(); }
  STDMETHODIMP ReadFileData(DWORD value, IStorage *storage, IRecordData **data) override {
    return Core()->ReadFileData(value, storage, data);
  }
  // Closes the owner through its manager (bit 31: discarded first, so no save question),
  // then clears the undo history; the close's answer.
  STDMETHODIMP CloseDocument(DWORD flags) override {
    DTrevoDocument *owner = m_owner->m_document;
    IDocManager *manager = owner ? m_owner->DocManager() : nullptr;
    // Closing is done through the program's own document manager; an object with no owner, or one
    // under another manager, is refused before anything is changed.
    if (!Trevo::Host::Get().ProgramDocManager(manager)) return E_FAIL;
    // The close deletes the owner, which lets this object go.
    CComPtr<IUnknown> keep(m_owner->Identity());
    return qv::ComBoundary([&] {
      if (flags & 0x80000000) owner->SetDiscarded(true);
      const HRESULT closed = Trevo::Host::Get().CloseDocument(manager, *owner);
      // The owner may be gone by now, so nothing below the close may use that pointer. This object
      // is still held by keep, which is what allows its history to be emptied here.
      static_cast<IUndoHistory *>(m_owner)->Clear(VARIANT_FALSE);
      return closed;
    });
  }
  STDMETHODIMP GetDocumentNumberText(IZELString **text) override {
    return Core()->GetDocumentNumberText(text);
  }
  STDMETHODIMP SendSettingsToHardware(DWORD flags, DWORD value) override {
    return Core()->SendSettingsToHardware(flags, value);
  }

 private:
  IAutoTrevoDoc *Core() { return m_owner->CoreAutomationInterface(); }
  static DWORD kDataPadClassId() { return datapad::DataPadDocClass::ClassIdOfSpace(); }
  // Widens one channel's display range to its data within the selection: nothing when the
  // channel is not selected or the data gives no range.
  HRESULT AutoScaleOne(LONG c) {
    IAutoTrevoSelection *selection = m_owner->m_selection;
    VARIANT_BOOL selected = VARIANT_FALSE;
    // A missing selection, a failed query and an unselected channel all end with S_OK and no
    // change, so AutoScaleChannels can run over a stretch of channels without asking first.
    if (!selection || FAILED(selection->IsChannelSelected(c, &selected)) || !selected) return S_OK;
    TickPosition a, b;
    selection->GetRange(&a, &b);
    // A position packs the block in the high half and the offset in the low half: block 2, offset
    // 500 gives 0x2000001F4. Both go through DWORD first, otherwise a negative offset would extend
    // its sign into the block half.
    const ULONGLONG from = ULONGLONG(DWORD(a.block)) << 32 | DWORD(a.offset);
    const ULONGLONG to = ULONGLONG(DWORD(b.block)) << 32 | DWORD(b.offset);
    double pair[2] = {0.0, 0.0};  // the maximum, then the minimum
    if (m_owner->ZELData::TrevoMemData::GetDataRange(0xC0010000, DWORD(c), from, to, 0, nullptr,
                                                     nullptr, pair) != S_OK)
      return S_OK;
    // A copy is widened, so pair keeps the range the data gave. The order is the one GetDataRange
    // fills, maximum first, and AssignChannelRange is handed the same order.
    double band[2] = {pair[0], pair[1]};
    ExpandScaleRange(band[0], band[1]);
    return selection->AssignChannelRange(c, band);
  }
  // False without an owner, so an object that has none marks its settings modified on a change
  // like a document that has finished loading.
  bool OwnerLoading() const { return m_owner->m_document && m_owner->m_document->IsInitialising(); }
  // Slots 47 and 83: target is a channel id (low half the channel, byte 4 the kind).
  HRESULT ApplyUnits(DWORD a, DWORD mode, ULONGLONG target, IUnknown *conversion,
                     ULONG_PTR reported) {
    return qv::ComBoundary([&] {
      CComPtr<IUnitsConversion> units;
      if (conversion)
        conversion->QueryInterface(IID_IUnitsConversion, reinterpret_cast<void **>(&units.p));
      UnitConvHandle handle;
      // Without a conversion, or with an object that is no IUnitsConversion, the handle stays as
      // it was constructed and units stays null; the cases below then pass those on.
      if (units) UnitConvHandle::BindConversion(handle, units);
      const LONG channel = LONG(DWORD(target));
      // Byte 4 of the target decides: 0x100000003 is channel 3, 0x200000003 is calculation 3. Any
      // kind other than 1 is treated as a calculation.
      const bool calculation = BYTE(target >> 32) != 1;
      // Sets the units over a range of records, both ends included, as one undoable action. The
      // action's result is not looked at, so it does not change what ApplyUnits answers.
      auto inData = [&](DWORD first, DWORD last) {
        CComPtr<IAction> action(new SetUserUnitsInData(this, &handle, target, first, last));
        m_owner->Execute(action);
      };
      // Writes the conversion into the settings directly, outside the undo history. Settings of
      // another kind are left alone, yet modes 0 and 2 still answer S_OK.
      auto ofChannel = [&] {
        if (Trevo::SettingsDocument *doc = m_owner->SettingsDoc())
          doc->Rep().SetUnitsConversion(0, channel, units);
      };
      // The number of the default record. It lies above the ordinary record numbers, so the range
      // from 0 to it takes in the records and the default one together.
      constexpr DWORD kDefault = 0x7FFFFFFE;
      HRESULT result = S_FALSE;
      switch (mode & 0xF) {
        case 1: {
          IAutoTrevoSelection *selection = m_owner->m_selection;
          VARIANT_BOOL has = VARIANT_FALSE;
          if (selection && SUCCEEDED(selection->HasSelection(&has)) && has) {
            TickPosition start, end;
            // Record numbers are all that is used from the range; the offsets are ignored. A
            // selection from the middle of record 1 to the start of record 3 changes the units in
            // records 1, 2 and 3 as wholes.
            selection->GetRange(&start, &end);
            inData(DWORD(start.block), DWORD(end.block));
          }
          break;
        }
        case 2:
          if (calculation)
            inData(kDefault, kDefault);
          else
            ofChannel();
          result = S_OK;
          break;
        case 0: {
          DWORD records = 0;
          m_owner->GetNumRecords(0, &records);
          if (calculation) {
            inData(0, kDefault);
          } else {
            ofChannel();
            // The test matters for an empty recording: records is unsigned, and 0 - 1 would become
            // 0xFFFFFFFF, a range over records that do not exist.
            if (records > 0) inData(0, records - 1);
          }
          result = S_OK;
          break;
        }
        default:
          break;
      }
      // Fires for each mode, those that changed nothing included, so a listener has to look at the
      // mode it is given. reported is the channel for the one caller and the whole target id for
      // the other.
      m_owner->Fire(DocumentEvent(34), {ULONG_PTR(a), ULONG_PTR(mode), reported});
      return result;
    });
  }
  // The device's XML description asked by ask, written indented two blanks a level; the
  // device's answer, E_FAIL without a device that describes its settings.
  template <class Ask>
  HRESULT SettingsText(IZELString **text, Ask ask) {
    if (!text) return E_POINTER;
    *text = nullptr;
    // The answer for the two cases that never reach ask: no recording device, and a device without
    // the settings text interface.
    HRESULT hr = E_FAIL;
    CComPtr<IZELString> xml;
    if (CComPtr<ISamplingDevice> device = Trevo::SamplingDeviceOf(*m_owner)) {
      CComPtr<IDeviceSettingsText> settings;
      if (SUCCEEDED(device->QueryInterface(IID_IDeviceSettingsText,
                                           reinterpret_cast<void **>(&settings.p))) &&
          settings)
        hr = ask(settings, &xml.p);
    }
    // Runs on the failed paths too, then with an empty XML text. The caller should therefore
    // release *text when it is set, whatever the code says.
    GetXMLSettingsNodeTextString(ZEL::String::FromInterface(xml), u"  ").GetInterface(text);
    return hr;
  }
  // The document's selection copies the given one; a new selection message of it goes to the
  // settings' message sink, which keeps it as the document's stored selection.
  HRESULT Apply(IAutoTrevoSelection *selection) {
    if (!m_owner->m_selection) return E_FAIL;
    m_owner->m_selection->CopyFrom(selection);
    CComPtr<IAutoTrevoSelection> message;
    // Written to the bare pointer member, so message takes the new object over without adding a
    // reference to it.
    message.p = SelectionMessage2::Create(0x100020);
    if (!message) return S_OK;
    // Copied from the document's selection and not from the argument, so what is stored is what
    // the document holds after the copy above.
    message->CopyFrom(m_owner->m_selection);
    CComPtr<IUnknown> sink;
    CComPtr<ISettingsRegistrar> registrar;
    CComPtr<ISettingsMessage> face;
    // Storing is an extra: when the sink or one of the interfaces is missing, the selection has
    // been applied all the same and the answer stays S_OK.
    if (SUCCEEDED(GetSettingsMessageSink(&sink.p)) && sink &&
        SUCCEEDED(sink->QueryInterface(IID_ISettingsRegistrar,
                                       reinterpret_cast<void **>(&registrar.p))) &&
        registrar &&
        SUCCEEDED(message->QueryInterface(IID_ISettingsMessage,
                                          reinterpret_cast<void **>(&face.p))) &&
        face)
      registrar->StoreMessage(face);
    return S_OK;
  }
};

// The marker face of the data object: the queries through the shim rule, the drawing that
// of the document's marker.
class DocDataInfo::MarkerFace final : public Face<IDataMarker2> {
 public:
  using Face::Face;
  STDMETHODIMP Unimplemented() override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(SHORT *value) override { return Shim().GetValue(value); }
  STDMETHODIMP GetPosition(ULONGLONG *position, LONG *channel) override {
    return Shim().GetPosition(position, channel);
  }
  STDMETHODIMP GetDataReference(DataKindRecord *kind) override {
    return Marker()->GetDataReference(kind);
  }
  STDMETHODIMP_(void) Reserved() override {}
  STDMETHODIMP_(void) Draw(HDC dc, POINT centre, BOOL highlighted) override {
    Marker()->Draw(dc, centre, highlighted);
  }
  STDMETHODIMP_(void) Erase(HDC dc, POINT centre) override { Marker()->Erase(dc, centre); }
  STDMETHODIMP_(void) DrawHighlightedAtTip(HDC dc, POINT tip) override {
    Marker()->DrawHighlightedAtTip(dc, tip);
  }
  STDMETHODIMP_(void) EraseAtTip(HDC dc, POINT tip) override { Marker()->EraseAtTip(dc, tip); }
  STDMETHODIMP_(void) DrawImage(HDC dc, POINT point) override { Marker()->DrawImage(dc, point); }
  STDMETHODIMP_(void) RedrawNow(HWND window, POINT point) override {
    Marker()->RedrawNow(window, point);
  }
  STDMETHODIMP_(void) Invalidate(HWND window, POINT centre) override {
    Marker()->Invalidate(window, centre);
  }
  STDMETHODIMP_(BOOL) HitTest(POINT test, POINT markerPoint) override {
    return Marker()->HitTest(test, markerPoint);
  }
  STDMETHODIMP_(SIZE) Size() override { return Marker()->Size(); }

 private:
  // The marker belongs to the data object, which makes it before this face and releases it in its
  // destructor, so the pointer is lent without counting.
  IDataMarker2 *Marker() const { return m_owner->m_aspectMarker; }
  // A light wrapper made for each query around the same marker; it carries no state from one call
  // to the next.
  ZEL::MarkerShim Shim() const { return ZEL::MarkerShim(m_owner->m_aspectMarker); }
};

// Answers with the document's path as it is now, the path the object was constructed with, and the
// title. The first and last are asked for on each call, while the creation path was taken in the
// constructor, so the two paths can differ.
class DocDataInfo::FileInfoFace final : public Face<IFileDocumentInfo> {
 public:
  using Face::Face;
  STDMETHODIMP GetCurrentPath(IZELString **path) override { return Give(m_owner->DocPath(), path); }
  STDMETHODIMP GetCreationPath(IZELString **path) override {
    return Give(m_owner->m_pathAtCreation, path);
  }
  STDMETHODIMP GetTitleText(IZELString **title) override {
    return Give(m_owner->GetTitle(), title);
  }

 private:
  static HRESULT Give(const ZEL::String &text, IZELString **out) {
    if (!out) return E_POINTER;
    text.GetInterface(out);
    return S_OK;
  }
};

// Fixed answers for callers that ask about a format. GetFormatObject reports S_OK with a null
// object, so its callers must test the pointer. GetFormatValue insists on an out pointer, the
// other two accept null.
class DocDataInfo::FormatInfoFace final : public Face<IDocFormatInfo> {
 public:
  using Face::Face;
  // The storage base keeps no format object: 0, none, and S_FALSE.
  STDMETHODIMP GetFormatValue(LONG *value) override {
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
  }
  STDMETHODIMP GetFormatObject(IUnknown **format) override {
    if (format) *format = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetStorageFormat(DWORD *value) override {
    if (value) *value = 0;
    return S_FALSE;
  }
};

// Keeps the list of hooks that MessageMayPass asks, in the order they were added. A hook already
// listed is refused with E_FAIL, so it is asked once per message and a single removal takes it
// off.
class DocDataInfo::InterceptorFace final : public Face<IMessageInterceptor> {
 public:
  using Face::Face;
  STDMETHODIMP AddMessageHook(IMessageHook *hook) override {
    if (!hook) return E_POINTER;
    InterfaceArray<IMessageHook> &hooks = m_owner->m_messageHooks;
    for (ULONG i = 0; i < hooks.GetCount(); ++i)
      if (hooks[i] == hook) return E_FAIL;
    // The reference belongs to the list: a hook stays alive while it is listed, even if its owner
    // lets it go.
    hook->AddRef();
    hooks.Add(hook);
    return S_OK;
  }
  STDMETHODIMP RemoveMessageHook(IMessageHook *hook) override {
    InterfaceArray<IMessageHook> &hooks = m_owner->m_messageHooks;
    // Compared by interface pointer, so a hook has to be removed through the same pointer it was
    // added with; another interface of the same object would not be found.
    for (ULONG i = 0; i < hooks.GetCount(); ++i)
      if (hooks[i] == hook) {
        hooks.RemoveAt(i);
        return S_OK;
      }
    return E_FAIL;
  }
};

// Lends old callers the storage the document is open on. The answer is S_OK even when there is no
// storage, with a null *storage, so the pointer is what tells.
class DocDataInfo::LegacyFace final : public Face<ILegacyDocAccess> {
 public:
  using Face::Face;
  STDMETHODIMP GetStorage(IStorage **storage) override {
    if (storage) GiveCounted<IStorage>(m_owner->CurrentStorage(), storage);
    return S_OK;
  }
};

// The channel titles' face: slots 9 (the data's channel count) and 16 (the data).
class DocDataInfo::TitleSourceFace final : public Face<IChannelTitleSource> {
 public:
  using Face::Face;
  STDMETHODIMP GetChannelCount(LONG *count) override {
    return m_owner->AutoInterface()->GetNumDataChannels(count);
  }
  STDMETHODIMP GetData(ITrevoData2 **data) override {
    return m_owner->AutoInterface()->GetTrevoData(data);
  }
};

// What the undoable actions call on the data object: the pre-edit event, the selection
// history and the record data.
class DocDataInfo::DataActionsFace final : public Face<IDocDataActions> {
 public:
  using Face::Face;
  STDMETHODIMP SendPreEditMessage() override {
    m_owner->SendPreEditMessage();
    return S_OK;
  }
  STDMETHODIMP GetSelectionHistory(ISelectionHistory **history) override {
    if (!history) return E_POINTER;
    *history = nullptr;
    // The history is an inner object aggregated by this one, so it is reached by a query and not
    // handed out as it stands. S_FALSE with a null pointer means the object was built without a
    // history.
    if (m_owner->m_historyInner)
      m_owner->m_historyInner->QueryInterface(IID_ISelectionHistory,
                                              reinterpret_cast<void **>(history));
    return *history ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetActionRecordData(IRecordData **data) override {
    return m_owner->AutoInterface()->GetRecordData(data);
  }
};

// The channel actions' calls: a channel's rename and the number of displayed channels.
class DocDataInfo::ChannelActionsFace final : public Face<IDocChannelActions> {
 public:
  using Face::Face;
  STDMETHODIMP SetChannelName(LONG channel, IZELString *name, IZELString **old) override {
    if (old) *old = nullptr;
    // Refused before the name arrays are touched; 65535 is the last index accepted, well above the
    // number of channels that can be displayed.
    if (channel < 0 || channel >= kMaxChannelIndex) return E_INVALIDARG;
    // The old name is read before the rename below overwrites it. A channel beyond the recording's
    // name array gives an empty old name, not a failure.
    if (old) {
      ZEL::String previous;
      if (const ZELData::TrevoMemData *data = m_owner->GetMemData())
        if (uint32_t(channel) < data->channelNames.GetCount())
          previous = data->channelNames[uint32_t(channel)];
      previous.GetInterface(old);
    }
    m_owner->SetChannelName(channel, ZEL::String::FromInterface(name), ZEL::String());
    return S_OK;
  }
  STDMETHODIMP SetNumChannels(LONG count, VARIANT_BOOL broadcast) override {
    // Sets the count at once in the core document; this is the call beneath the undoable change,
    // so no action is made here.
    m_owner->CoreQuorvaneDocument::SetNumChannels(count, broadcast != VARIANT_FALSE);
    // The recording data takes the display settings' channel names (the blocks are shared).
    if (Trevo::SettingsDocument *settings = m_owner->SettingsDoc())
      static_cast<AssignableArrayBase<ZEL::String> &>(m_owner->GetMemData()->channelNames) =
          settings->GetDisplayInfo().channelTitles;
    return S_OK;
  }

 private:
  static constexpr LONG kMaxChannelIndex = 1 << 16;
};

// The document's command route: the core document's (the active view, then the document's
// user interface), then the owner's macro controller for the commands of its macros.
class DocDataInfo::CommandRouteFace final : public Face<IVEKCommandHandler> {
 public:
  using Face::Face;
  STDMETHODIMP OnCommand(DWORD id) override {
    return Route([&](IVEKCommandHandler *h) { return h->OnCommand(id); });
  }
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override {
    return Route([&](IVEKCommandHandler *h) { return h->EnableCommand(id, enabler); });
  }
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override {
    return Route(
        [&](IVEKCommandHandler *h) { return h->DispatchCommand(id, kind, object, value); });
  }

 private:
  // Tries the core document, then the macros, with the same call. Anything but S_OK from the core
  // counts as not taken, failures included, and goes on to the macros, whose answer is then final.
  // S_FALSE when there are no macros to ask.
  template <class F>
  HRESULT Route(F &&call) {
    if (call(m_owner->CommandInterface()) == S_OK) return S_OK;
    CComPtr<IVEKCommandHandler> macros = m_owner->MacroCommands();
    return macros ? call(macros.p) : S_FALSE;
  }
};

// The document's message handler: the core document's entry (the macro recorder, then the
// message entry). The tree below it is the owner's.
class DocDataInfo::HandlerFace final : public Face<IMessageHandler> {
 public:
  using Face::Face;
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    try {
      // Goes to the core document's entry by name. The owner's handler tree is reached further
      // down, from HandleDocumentMessage, which is why children are added to the owner below and
      // not to this face.
      return m_owner->CoreQuorvaneDocument::HandleMessage(message);
    } catch (...) {
      return 0;  // nothing passes the interface
    }
  }
  STDMETHODIMP AddHandler(IMessageHandler *child) override {
    // Children hang on the owner's tree, so without an owner there is nowhere to put one.
    return m_owner->m_document ? m_owner->m_document->AsHandler()->AddHandler(child) : E_FAIL;
  }
  STDMETHODIMP RemoveHandler(IMessageHandler *child) override {
    return m_owner->m_document ? m_owner->m_document->AsHandler()->RemoveHandler(child) : E_FAIL;
  }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  // The handlers hung below the document send to the document.
  STDMETHODIMP GetTarget(IMessageHandler **target) override {
    if (!target) return E_POINTER;
    *target = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *message) override {
    return m_owner->AcceptsMessage(message);
  }
};

// ---------------------------------------------------------------------------------------
// Construction

void DocDataInfo::InitMembers() {
  // Both constructors come through here. The marker is made first and its initial reference is the
  // one the destructor releases.
  m_aspectMarker = new ZEL::AspectMarker();
  // Has to exist before the comment sink below: AutoInterface returns this member's pointer, and
  // the sink would otherwise be given null.
  m_autoFace = std::make_unique<AutoFace>(this);
  m_markerFace = std::make_unique<MarkerFace>(this);
  m_fileInfoFace = std::make_unique<FileInfoFace>(this);
  m_formatInfoFace = std::make_unique<FormatInfoFace>(this);
  m_interceptorFace = std::make_unique<InterceptorFace>(this);
  m_legacyFace = std::make_unique<LegacyFace>(this);
  m_titleSourceFace = std::make_unique<TitleSourceFace>(this);
  m_dataActionsFace = std::make_unique<DataActionsFace>(this);
  m_channelActionsFace = std::make_unique<ChannelActionsFace>(this);
  m_commandRouteFace = std::make_unique<CommandRouteFace>(this);
  m_handlerFace = std::make_unique<HandlerFace>(this);
  m_eventRows = std::make_unique<EventRows>(this);
  // Heap objects start with one reference: the data object's.
  m_deviceSink = new DeviceEventCommentSink(AutoInterface());
  // The destructor removes the sink through the same cast. The object has several bases, and the
  // list can match it only by the same interface pointer.
  AddObserver(static_cast<IOnlineDataSink *>(m_deviceSink));
  std::shared_ptr<Trevo::SettingsChildDoc> defaults;
  // A new document starts from the class defaults when there are some. It takes a copy, because
  // changes made in this document would otherwise reach the defaults and the documents made after
  // it. Without defaults it starts from fresh settings.
  if (TrevoDocumentClass *docClass = TrevoDocumentClass::GetInstance())
    defaults = docClass->DefaultSettings();
  SetSettings(defaults ? defaults->Copy()
                       : std::make_shared<Trevo::SettingsDocument>(nullptr, nullptr));
}

// Builds the object for a document of the program. The selection comes first because the shim, the
// observers and the online selector work with it or through this object, and the reference count
// is held above zero meanwhile: the parts may take and drop a reference before anyone owns the
// object.
DocDataInfo::DocDataInfo(DTrevoDocument *document, IVEKApplication *app)
    : TrevoDocCore::CoreQuorvaneDocument(nullptr, kOwnerAttachedFlags),
      ZELData::TrevoMemData(256, 0),
      m_document(document),
      m_app(app) {
  InitMembers();
  // The path is copied now and kept as the creation path; a new document without a path leaves it
  // empty.
  if (document && document->GetDocPath()) m_pathAtCreation = ZEL::String(document->GetDocPath());
  // Held while the parts below take and drop references on the object.
  m_count.Hold();
  // Assigning to the bare pointer counts nothing, so the member's reference is added by hand on
  // the next line. The shim and the online selector are taken in the same way, and the
  // destructor's Release calls give these references back.
  m_selection.p = (new COMTrevoDocumentSelection(AutoInterface(), true))->AsSelection();
  m_selection.p->AddRef();
  // Wraps the selection made just above, so the two lines cannot change places; the destructor
  // lets the shim go before the selection for the same reason.
  m_selectionShim.p = new Trevo::SelectionShim(m_selection);
  m_selectionShim.p->AddRef();
  LinkSettingsSubject();
  // The history is aggregated: it has this object as its outer one, which is why other code asks
  // it for interfaces and does not use it directly.
  m_historyInner.p = SelectionHistory::CreateAggregated(DocumentInterface());
  // Needs m_selection to exist. With a null selection there would be no error, just no observer
  // attached and no selection events.
  ObserveSelectionAndPlayer();
  // The timed-add options: off, a window of 3.0 s.
  m_onlineSelector.p = static_cast<IOnlineDataSink *>(new TrevoLib::OnlineDataSelector(
      AutoInterface(), static_cast<IRecordData *>(this), false, 3.0));
  m_onlineSelector.p->AddRef();
  // Slot 0 here and in the destructor's RemoveDataSink; the two calls must name the same slot and
  // pointer.
  AddDataSink(0, m_onlineSelector);
  m_count.Unhold();
}

namespace {

// Null both for a null object and for one that is no subject, so callers need a single test before
// they attach or link.
CComPtr<ISubject> SubjectOf(IUnknown *object) {
  CComPtr<ISubject> subject;
  if (object) object->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p));
  return subject;
}

}  // namespace

// Links the settings' subject with the document's own. If either subject or the registry is
// missing nothing is linked, and the document works on without it.
void DocDataInfo::LinkSettingsSubject() {
  CComPtr<ISubject> own = SubjectOf(Identity());
  const std::shared_ptr<Trevo::SettingsChildDoc> &settings = Settings();
  CComPtr<ISubject> ofSettings = SubjectOf(settings ? settings->SettingsFace() : nullptr);
  if (!own || !ofSettings) return;
  if (IVEKObserverRegistry *registry = VEK::GetObserverRegistry())
    registry->LinkSubject(ofSettings, own);
}

void DocDataInfo::ObserveSelectionAndPlayer() {
  // The object has several bases, and the cast picks the interface the subjects will call.
  IObserver *observer = static_cast<IObserver *>(this);
  if (CComPtr<ISubject> subject = SubjectOf(m_selection)) subject->Attach(observer);
  // The macro player as the class registry holds it now (the process-wide getter keeps the
  // first one it found, uncounted).
  CComPtr<ISubject> player;
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->GetClassObject(VEKClassIds::MacroPlayer, IID_ISubject,
                             reinterpret_cast<void **>(&player.p));
  if (player) player->Attach(observer);
}

// Builds an object that owns its document, for use without a program document. It stops after the
// faces: there is no selection, shim, history or online selector. This is why Apply, History,
// AutoScaleOne and the destructor test those members for null.
DocDataInfo::DocDataInfo(DWORD frameworkFlags)
    : TrevoDocCore::CoreQuorvaneDocument(nullptr, frameworkFlags),
      ZELData::TrevoMemData(256, 0),
      m_ownDocument(std::make_unique<DTrevoDocument>()) {
  m_document = m_ownDocument.get();
  InitMembers();
}

DocDataInfo::~DocDataInfo() {
  // Parts released below may still take and drop references on this object. With the count this
  // high such a pair cannot bring it to zero and start a second destruction.
  m_count.Set(0x7FFFFFFF);
  // The sink leaves the data's list while the selector is still alive; releasing it first would
  // leave the list with a pointer to a destroyed object.
  if (m_onlineSelector) RemoveDataSink(0, m_onlineSelector);
  m_onlineSelector.Release();
  RemoveObserver(static_cast<IOnlineDataSink *>(m_deviceSink));
  m_deviceSink->Release();
  m_deviceSink = nullptr;
  m_aspectMarker->Release();
  m_aspectMarker = nullptr;
  m_pathAtCreation = ZEL::String();
  m_messageHooks.RemoveRange(0, m_messageHooks.GetCount(), true);
  // History and shim go before the selection they work on.
  m_historyInner.Release();
  m_selectionShim.Release();
  m_selection.Release();
  // These three point into the components without counting. They are emptied before the list below
  // drops the components, so nothing can follow them into a destroyed object.
  m_extensionData = nullptr;
  m_deviceHandler = nullptr;
  m_deviceObject = nullptr;
  m_components.clear();
  // Last, since m_document points to it in an object made without a program document, and the
  // steps above may still reach the owner.
  m_ownDocument.reset();
}

IAutoTrevoDoc *DocDataInfo::AutoInterface() { return m_autoFace.get(); }

// The action is returned with one reference, which the caller has to release. Nothing is started
// here; that happens when the action is executed.
IAction *DocDataInfo::MakeSamplingAction(double seconds) {
  IAction *action = new Trevo::Sampling(AutoInterface(), seconds);
  action->AddRef();
  return action;
}
IMessageHandler *DocDataInfo::HandlerInterface() { return m_handlerFace.get(); }

// Asks the owner's macro controller for its command handler. Null when the owner, the controller,
// its object or the interface is missing, and the command route then answers S_FALSE.
CComPtr<IVEKCommandHandler> DocDataInfo::MacroCommands() {
  CComPtr<IVEKCommandHandler> handler;
  Trevo::MacroControllerFace *face = m_document ? m_document->MacroController() : nullptr;
  if (IUnknown *object = face ? face->Object() : nullptr)
    object->QueryInterface(IID_IVEKCommandHandler, reinterpret_cast<void **>(&handler.p));
  return handler;
}
IDataMarker2 *DocDataInfo::MarkerInterface() { return m_markerFace.get(); }

// Changes are refused while the device samples. No controller means nothing can be sampling, so
// the change is permitted.
bool DocDataInfo::PermitsChange() const {
  ISamplingController *controller = SamplingController();
  return !controller || controller->IsIdle(0, 0) != 0;
}
IMessageInterceptor *DocDataInfo::InterceptorInterface() { return m_interceptorFace.get(); }

ISelectionHistory *DocDataInfo::History() {
  // An object made by the flags constructor has no history. The message rows for back and forward
  // test for null and still report the message as handled.
  if (!m_historyInner) return nullptr;
  CComPtr<ISelectionHistory> history;
  m_historyInner->QueryInterface(IID_ISelectionHistory, reinterpret_cast<void **>(&history.p));
  return history;  // the reference went to this object, which outlives the caller's use
}

// ---------------------------------------------------------------------------------------
// IUnknown

// Not a list: the base's faces come before the own ones, and two inner objects are asked in
// turn after them (the first for all but one IID), which no entry kind says.
STDMETHODIMP DocDataInfo::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // 1. The recording data's faces (IUnknown is the ITrevoData2 face).
  if (SUCCEEDED(ZELData::TrevoMemData::QueryInterface(iid, out))) return S_OK;
  // 2. The object's own faces.
  IUnknown *face = nullptr;
  // Reached for interfaces the recording data did not answer. An interface it already supports is
  // settled by the call above, so adding a line for it in this chain would have no effect.
  if (iid == IID_IDispatch || iid == IID_IAutoTrevoDoc)
    face = m_autoFace.get();
  else if (iid == IID_IFileDocumentInfo)
    face = m_fileInfoFace.get();
  else if (iid == IID_IDataMarker || iid == IID_IDataMarker2)
    face = m_markerFace.get();
  else if (iid == IID_IMessageInterceptor)
    face = m_interceptorFace.get();
  else if (iid == IID_IDocFormatInfo)
    face = m_formatInfoFace.get();
  else if (iid == IID_IVEKCommandHandler)
    face = m_commandRouteFace.get();
  else if (iid == IID_ILegacyDocAccess)
    face = m_legacyFace.get();
  else if (iid == IID_IChannelTitleSource)
    face = m_titleSourceFace.get();
  else if (iid == IID_IDocDataActions)
    face = m_dataActionsFace.get();
  else if (iid == IID_IDocChannelActions)
    face = m_channelActionsFace.get();
  // 3. and 4. The core document's faces.
  else if (iid == IID_IUndoHistory)
    face = static_cast<IUndoHistory *>(this);
  else if (iid == IID_IPersistStorageDocument || iid == IID_IPersist)
    face = static_cast<IPersistStorageDocument *>(this);
  else if (iid == IID_IDocument)
    face = DocumentInterface();
  // 5. The framework file document.
  else if (iid == IID_IFileDocument)
    face = static_cast<IFileDocument *>(this);
  // 6. The framework document: the primary face, the message entry, the observer.
  else if (iid == IID_ICustomDocument || iid == IID_ICustomDocument2)
    face = static_cast<ICustomDocument2 *>(this);
  else if (iid == IID_IMessageHandler)
    face = m_handlerFace.get();
  else if (iid == IID_IObserver)
    face = static_cast<IObserver *>(this);
  if (face) {
    *out = face;
    // The faces are owned by this object and live as long as it does, so the reference is counted
    // on the object, whichever face is given.
    AddRef();
    return S_OK;
  }
  // Then blind to the framework document's aggregate (its storage face is refused: the
  // object's own answered above), and last to the selection history.
  if (IUnknown *aggregate = Inner(); aggregate && iid != IID_IPersistStorageDocument)
    if (SUCCEEDED(aggregate->QueryInterface(iid, out))) return S_OK;
  // The last one asked. An inner object's query counts the reference itself, so there is no AddRef
  // here.
  if (m_historyInner && SUCCEEDED(m_historyInner->QueryInterface(iid, out))) return S_OK;
  *out = nullptr;
  return E_NOINTERFACE;
}

// An object without an application answers S_OK with a null pointer; a null argument is accepted
// as well.
HRESULT DocDataInfo::DocumentApplication(IVEKApplication **application) {
  if (!application) return S_OK;
  *application = m_app;
  if (m_app) m_app->AddRef();
  return S_OK;
}

// Closes and then forgets the owner, whatever the close answered. From here on the methods that
// need m_document take their path for an object without an owner.
HRESULT DocDataInfo::CloseFromDocumentFace() {
  const HRESULT hr = CloseDocument();
  m_document = nullptr;
  return hr;
}

HRESULT DocDataInfo::ViewByInstance(DWORD instance, IUnknown **view) {
  // A null out is allowed: nothing is written and the answer is S_OK.
  if (!view) return S_OK;
  *view = nullptr;
  if (!m_document) return S_OK;
  // The owner lends this pointer; the query at the end takes the reference that goes to the
  // caller. A view that does not exist is no error: S_OK and null.
  IUnknown *hosted = nullptr;
  if (!m_document->FindHostedViewOfInstance(instance, &hosted) || !hosted) return S_OK;
  return hosted->QueryInterface(IID_IDocView, reinterpret_cast<void **>(view));
}

// Passes the activation to the framework's aggregate, then switches the macros to this document
// and reports it active. The last two steps happen even when the aggregate is missing or fails,
// and its code is what the caller gets.
HRESULT DocDataInfo::SetActiveDocumentView(IDocView *view, DWORD a, DWORD b) {
  IDocument *aggregate = GetAggDocument();
  const HRESULT hr = aggregate ? aggregate->SetActiveView(view, a, b) : E_FAIL;
  Trevo::Host::Get().MacrosOfActiveDocument(*this);
  Fire(kEventDocumentActivated, {ULONG_PTR(DocumentInterface())});
  return hr;
}

// The same sequence for an activation that names no view, so a change to the order of steps
// belongs in both methods.
HRESULT DocDataInfo::ActivateDocument() {
  IDocument *aggregate = GetAggDocument();
  const HRESULT hr = aggregate ? aggregate->Activate() : E_FAIL;
  Trevo::Host::Get().MacrosOfActiveDocument(*this);
  Fire(kEventDocumentActivated, {ULONG_PTR(DocumentInterface())});
  return hr;
}

STDMETHODIMP_(ULONG) DocDataInfo::AddRef() { return m_count.AddRef(); }

STDMETHODIMP_(ULONG) DocDataInfo::Release() { return m_count.Release(this); }

void DocDataInfo::LastRelease() {
  // Application and token are copied to the stack first, because the members no longer exist after
  // the delete. The local reference also keeps the application alive until it has been told.
  CComPtr<IVEKApplication> app = m_app;
  // Serves as a name after the delete: listeners may compare the address with one they kept, but
  // must not call through it.
  IDocument *token = DocumentInterface();
  // Set before the delete as a guard: a reference taken and dropped during destruction cannot come
  // down to zero again and re-enter this method.
  m_count.Set(0x7FFFFFFF);
  delete this;
  if (app) {
    CComPtr<ISubject> subject;
    if (SUCCEEDED(app->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) &&
        subject)
      subject->Notify(kEventDataObjectGone, token);
  }
}

// ---------------------------------------------------------------------------------------
// Settings and state

Trevo::SettingsDocument *DocDataInfo::SettingsDoc() const {
  // The settings are held by their general type. Settings of another kind, or none, give null
  // here, and the callers then use the members of this object or answer a failure.
  return dynamic_cast<Trevo::SettingsDocument *>(Settings().get());
}

// The display info of the settings, or this object's own m_display when there are no settings of
// the right kind. The reference is good until the settings are replaced.
TrevoDisplayInfo &DocDataInfo::Display() {
  Trevo::SettingsDocument *settings = SettingsDoc();
  return settings ? settings->GetDisplayInfo() : m_display;
}

// Gives a non-null pointer thanks to the fallback in Display, for the helpers that take one.
TrevoDisplayInfo *DocDataInfo::DisplayIfAny() { return &Display(); }

// The mark lives in the settings when they are of the document's kind and in this object
// otherwise. Reading and writing use the same test, so both reach the same place.
bool DocDataInfo::SettingsModified() const {
  Trevo::SettingsDocument *settings = SettingsDoc();
  return settings ? settings->Rep().dirty != 0 : m_settingsModified;
}

void DocDataInfo::SetSettingsModified(bool modified) {
  if (Trevo::SettingsDocument *settings = SettingsDoc())
    settings->Rep().dirty = modified ? 1 : 0;
  else
    m_settingsModified = modified;
}

LONG DocDataInfo::NumDisplayChannels() const { return Settings() ? Settings()->ChannelCount() : 0; }

void DocDataInfo::SetNumDisplayChannels(LONG count) {
  if (Settings()) Settings()->SetChannelCount(count);
}

// Marking the data dirty leaves the settings' mark alone, while clearing it clears the settings'
// too, as after a save. The kStateModified bit is kept in step, because GetStateFlags reports the
// state from there.
void DocDataInfo::SetDirty(bool dirty) {
  m_dataDirty = dirty;
  if (!dirty) SetSettingsModified(false);
  m_forcedDirty = dirty;
  if (dirty)
    m_stateFlags |= kStateModified;
  else
    m_stateFlags &= ~kStateModified;
}

// Keeps a plain pair of positions, separate from the selection object in m_selection; setting one
// does not move the other.
void DocDataInfo::SetSelection(ULONGLONG start, ULONGLONG end) {
  m_hasSelection = true;
  m_selStart = start;
  m_selEnd = end;
}

bool DocDataInfo::GetSelection(ULONGLONG *start, ULONGLONG *end) {
  // The out values are left untouched when no range was set, so the result has to be tested before
  // they are used.
  if (!m_hasSelection) return false;
  *start = m_selStart;
  *end = m_selEnd;
  return true;
}

// Puts the marker on a data position, with high half the record and low half the offset, and marks
// it valid. The position is not checked against the data and no event is fired. Without an owner
// nothing changes and the answer is false.
bool DocDataInfo::PlaceMarker(LONG channel, ULONGLONG position, const DataKindRecord &kind) {
  if (!m_document) return false;
  TMarkerInfo &info = m_aspectMarker->info;
  info.position = position;
  info.channel = channel;
  info.valid = 1;
  info.kind = kind;
  return true;
}

// The first hook that answers exactly 1 stops the message, and the hooks after it are not asked.
// Any other answer lets the message go on, and so does an empty list.
BYTE DocDataInfo::MessageMayPass(IMessage *message) {
  for (ULONG i = 0; i < m_messageHooks.GetCount(); ++i)
    if (m_messageHooks[i]->StopsMessage(message) == 1) return 0;
  return 1;
}

void DocDataInfo::SendPreEditMessage() { Fire(DocumentEvent(1)); }

// ---------------------------------------------------------------------------------------
// Sampling notifications

namespace {
// Null when there is no document or it has no automation events, so the sampling notifications
// below need one test.
ZEL::IZELQuorvaneDocFireEvents *AutomationOf(DTrevoDocument *document) {
  return document ? document->AutomationEvents() : nullptr;
}
}  // namespace

STDMETHODIMP DocDataInfo::OnSamplingStart(DWORD value) {
  // The recording data is brought up to date before the automation event is fired, so a script
  // that reads the document from its handler finds the new state. The other sampling notifications
  // below keep this order, and all return the data's result.
  const HRESULT hr = TrevoMemData::OnSamplingStart(value);
  if (auto *automation = AutomationOf(m_document)) automation->FireOnStartSampling();
  return hr;
}

STDMETHODIMP DocDataInfo::OnRecordStart(LONG id, IUnknown *source, double tickRate,
                                        const double start[2], ULONGLONG offset, DWORD zeroTick,
                                        WORD newRecord) {
  const HRESULT hr =
      TrevoMemData::OnRecordStart(id, source, tickRate, start, offset, zeroTick, newRecord);
  if (auto *automation = AutomationOf(m_document)) automation->FireOnStartSamplingBlock();
  return hr;
}

STDMETHODIMP DocDataInfo::OnNewData(ULONGLONG ticks) {
  const HRESULT hr = TrevoMemData::OnNewData(ticks);
  // The automation event carries a signed 32-bit count, so larger values are held at its maximum:
  // 1000 ticks are sent as 1000, 3000000000 as 2147483647. Without the limit the latter would
  // arrive negative.
  if (auto *automation = AutomationOf(m_document))
    automation->FireOnNewSamples(ticks > 0x7FFFFFFFull ? 0x7FFFFFFF : LONG(ticks));
  return hr;
}

STDMETHODIMP DocDataInfo::OnRecordEnd(HRESULT reason, LONG_PTR reserved) {
  const HRESULT hr = TrevoMemData::OnRecordEnd(reason, reserved);
  if (auto *automation = AutomationOf(m_document)) automation->FireOnFinishSamplingBlock();
  return hr;
}

STDMETHODIMP DocDataInfo::OnSamplingStop(LONG value) {
  const HRESULT hr = TrevoMemData::OnSamplingStop(value);
  if (auto *automation = AutomationOf(m_document)) automation->FireOnFinishSampling();
  return hr;
}

// ---------------------------------------------------------------------------------------
// Event comments

void DocDataInfo::OnEventCommentsAdded(DWORD count, ITrevoComment *const *comments) {
  // The array is lent for the event; a listener that wants to keep a comment must count it.
  Fire(DocumentEvent(25), {ULONG_PTR(count), ULONG_PTR(comments)});
}

void DocDataInfo::OnEventCommentsChanged() { Fire(DocumentEvent(26)); }

void DocDataInfo::OnEventCommentBatch(LONG begin, LONG value) {
  Fire(DocumentEvent(30), {ULONG_PTR(begin), ULONG_PTR(value)});
}

void DocDataInfo::OnFirstRecordListed() { Fire(DocumentEvent(24)); }

void DocDataInfo::OnFullMapLogged(const ZEL::String &) { UpdateDiskBufferPath(); }

// ---------------------------------------------------------------------------------------
// Comments

IOnlineDataEventSink *DocDataInfo::DeviceEventSink() const { return m_deviceSink; }

// The live position counts as inside the data while sampling, even before a record is open. Any
// other position needs both S_OK and a non-zero answer from the data.
bool DocDataInfo::LiesInData(ULONGLONG blockPosition) {
  if (blockPosition == ZELData::kLivePosition && online.sampling) return true;
  SHORT inside = 0;
  return IsAtOrInsideBlock(blockPosition, &inside) == S_OK && inside;
}

HRESULT DocDataInfo::RunAddComment(LONG channel, const ZEL::String &text, ULONGLONG blockPosition,
                                   DWORD kind, DWORD commentFlags) {
  CComPtr<IAction> action;
  const HRESULT made = Trevo::Host::Get().MakeAddComment(
      *this, channel, text, blockPosition, kind, commentFlags, &action.p);
  // As for the channel count: a maker that succeeds without giving an action is reported as
  // E_FAIL, so Execute is not called with null.
  if (FAILED(made) || !action) return FAILED(made) ? made : E_FAIL;
  return Execute(action);
}

void DocDataInfo::ApplyChannelCalculation(IMessage *message, bool clear) {
  // The action object does the work through its own methods and is not passed to Execute here. The
  // result is dropped, because the method has nothing to return it through.
  qv::ComBoundary([&] {
    CComPtr<ChannelCalcAction> action(new ChannelCalcAction(AutoInterface(), message));
    return clear ? action->SetCalculation(0, nullptr) : action->Apply(message, false);
  });
}

IAction *DocDataInfo::MakeSetCommentTextAction(DWORD number, const ZEL::String &text) {
  // A number with no comment gives a null action, which the caller has to test. Otherwise the
  // action comes with one reference for the caller to release.
  ITrevoComment *comment = FindCommentByNumber(Identity(), LONG(number));
  if (!comment) return nullptr;
  IAction *action = new Trevo::SetCommentTextAction(AutoInterface(), comment, text);
  action->AddRef();
  return action;
}

// The clear that interface callers reach. It returns the data's own result, whatever the events
// after it lead to.
STDMETHODIMP DocDataInfo::ClearAllData() {
  const HRESULT hr = ZELData::TrevoMemData::ClearAllData();
  SendPreEditMessage();
  AfterDataCleared();
  return hr;
}

void DocDataInfo::EraseAllData() {
  // Listeners are told and the selection is cleared while the data still exists, so neither is
  // left working on positions in records that are gone.
  SendPreEditMessage();
  AutoClearSelection();
  ZELData::TrevoMemData::ClearAllData();
  AfterDataCleared();
}

void DocDataInfo::AfterDataCleared() {
  // A document without data has nothing to offer to links, so its running object is withdrawn
  // before event 4 reports the change.
  if (m_document) m_document->RevokeRunningObject();
  Fire(DocumentEvent(4));
}

// ---------------------------------------------------------------------------------------
// The undo history's hooks

void DocDataInfo::OnBeforeAction(IAction *action, int kind, HRESULT *result) {
  // The result goes as an address, so a listener can write to it while the event runs. The
  // pointers are good for the length of the event.
  Fire(DocumentEvent(42), {ULONG_PTR(action), ULONG_PTR(kind), ULONG_PTR(result)});
}

void DocDataInfo::OnAfterAction(bool dataChanged, IAction *action, int kind, HRESULT code,
                                const ZEL::String &text) {
  // A listener may empty or change the history during the events below; this reference keeps the
  // action alive until the last of them has been sent.
  CComPtr<IAction> hold = action;
  if (dataChanged) {
    if (m_aspectMarker->IsPlaced()) {
      // Starts as true, so a query that fails without writing leaves the marker where it is.
      SHORT has = VARIANT_TRUE;
      const TMarkerInfo &info = m_aspectMarker->info;
      // The record is the high half of the marker's position: 0x2000001F4 asks about record 2. An
      // undo or a cut can remove the record or the channel's data there, and the marker must then
      // be taken off.
      HasChannelInRecord(0xC0000000, DWORD(info.position >> 32), DWORD(info.channel), &has);
      if (has == 0) {
        m_aspectMarker->Unplace();
        SendPreEditMessage();
      }
    }
    // The running object is updated before event 4, so a listener that follows a link finds it
    // current.
    if (m_document) m_document->UpdateRunningObject();
    Fire(DocumentEvent(4));
  }
  // Any code but S_OK, S_FALSE included, is reported by event 23 with its text; S_OK gives event
  // 12. The code goes through DWORD so that E_FAIL arrives as 0x80004005 and not sign-extended to
  // 64 bits. The text pointer ends with the call.
  if (code != S_OK)
    Fire(DocumentEvent(23),
         {ULONG_PTR(action), ULONG_PTR(kind), ULONG_PTR(DWORD(code)), ULONG_PTR(text.c_str())});
  else
    Fire(DocumentEvent(12), {ULONG_PTR(action), ULONG_PTR(kind)});
}

// ---------------------------------------------------------------------------------------
// The core document's operations

bool DocDataInfo::IsSettingsFile(const ZEL::String &path) {
  const std::u16string text = path.ToStdWString();
  static constexpr std::u16string_view kExt = u".zelset";
  // The text must be longer than the extension: "a.zelset" has 8 characters against 7 and passes,
  // a bare ".zelset" does not. The comparison is exact, letter case included.
  return text.size() > kExt.size() &&
         text.compare(text.size() - kExt.size(), kExt.size(), kExt) == 0;
}

bool DocDataInfo::ShowView(DWORD viewClass, DWORD instance, DWORD flags) {
  return m_document && m_document->ShowOrCreateView(viewClass, instance, flags);
}

HRESULT DocDataInfo::SaveZOrder(IStorage *settings) {
  return m_document ? m_document->SaveZOrder(settings) : S_OK;
}

// Opens the settings part for reading, or gives null when there is no storage or no such part. It
// is opened for exclusive use, so the caller has to let it go before the part can be opened again.
CComPtr<IStorage> DocDataInfo::SettingsStorage() {
  CComPtr<IStorage> settings;
  if (IStorage *storage = CurrentStorage())
    storage->OpenStorage(u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                         &settings.p);
  return settings;
}

ZEL::String DocDataInfo::GetTitle() {
  return m_document ? ZEL::String(m_document->GetTitle()) : ZEL::String();
}

namespace {

// The message kept under the id's key; null unless it is a message of that id (a damaged
// file must not turn the replay into another command).
CComPtr<IMessage> StoredMessage(ISettingsRegistrar *registrar, DWORD id) {
  CComPtr<ISettingsRegistrarKey> key;
  IKeyFactory *keys = VEK::GetKeyFactory();
  // Messages are filed by key, so the key is rebuilt from the id alone. Without a key factory
  // there is no way to look, which counts as nothing stored.
  if (!keys || FAILED(keys->CreateKey(id, 0, &key.p)) || !key) return nullptr;
  CComPtr<IUnknown> object;
  CComPtr<IMessage> message;
  if (SUCCEEDED(registrar->Lookup(key, &object.p)) && object)
    object->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  DWORD storedId = 0;
  if (!message || FAILED(message->GetId(&storedId)) || storedId != id) return nullptr;
  return message;
}

// True for a message whose key belongs to the window key space, the one MakeViewPositionMessage
// uses. Position messages stored with another key, or none, are not replayed.
bool IsViewKeyed(IMessage *message) {
  CComPtr<IUnknown> key;
  CComPtr<ISettingsRegistrarKey> asKey;
  GUID guid{};
  return SUCCEEDED(message->GetKey(&key.p)) && key &&
         SUCCEEDED(
             key->QueryInterface(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&asKey.p))) &&
         asKey && asKey->GetKeyGuid(&guid) == S_OK && guid == VEKPlacement::WindowKeySpace;
}

}  // namespace

// Brings a loaded document to its stored state: selection first, then the window positions, then
// the calculation menu. The stored messages go through the same handler as live ones. Nothing
// happens without a registrar or an owner.
void DocDataInfo::ReplayInitialSettings() {
  Trevo::SettingsDocument *settings = SettingsDoc();
  ISettingsRegistrar *registrar = settings ? settings->Rep().registrar.p : nullptr;
  if (!registrar || !m_document) return;
  // The current form of the selection message is tried first and the older one is used when the
  // first is not there; the break keeps both from being replayed.
  for (DWORD id : {VEKIds::SetSelection, VEKIds::SetSelectionOld}) {
    if (CComPtr<IMessage> stored = StoredMessage(registrar, id)) {
      HandleDocumentMessage(stored, 0, 0);
      break;
    }
  }
  // The positions are taken first: replaying one may store others.
  std::vector<CComPtr<IMessage>> positions;
  CComPtr<IEnumUnknown> items;
  // The enumeration takes the high half of the id, which names a whole space of messages, so other
  // messages of that space come along and the test on the id below is needed.
  if (SUCCEEDED(registrar->EnumMessages(WORD(VEKPlacement::PositionWindowEx >> 16), &items.p)) && items) {
    for (;;) {
      CComPtr<IUnknown> item;
      ULONG fetched = 0;
      if (items->Next(1, &item.p, &fetched) != S_OK || !fetched) break;
      CComPtr<IMessage> message;
      DWORD id = 0;
      if (item &&
          SUCCEEDED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) &&
          message && SUCCEEDED(message->GetId(&id)) && id == VEKPlacement::PositionWindowEx &&
          IsViewKeyed(message))
        positions.push_back(message);
    }
  }
  // The vector holds a reference to each message, so a replay that replaces an entry in the
  // registrar cannot destroy the message being handled.
  for (IMessage *message : positions) HandleDocumentMessage(message, 0, 0);
  // The menu is made once and kept; a later replay uses the same one and just hands it to the
  // settings again.
  if (!m_calcMenu) {
    IAutoTrevoDoc *face = AutoInterface();
    CComPtr<IUnknown> service;
    if (face) face->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&service.p));
    CComPtr<CSCalcMenu> menu;
    // Attach takes the new object without counting. The AddRef after it supplies the reference
    // that menu drops at the end of the block.
    menu.Attach(new CSCalcMenu(m_app, face, registrar, service));
    menu->AddRef();
    m_calcMenu = static_cast<ICSDialogControl *>(menu.p);
  }
  settings->AddExtraControl(m_calcMenu);
}

void DocDataInfo::LogDocumentEvent(const WCHAR *event, const ZEL::String &path) {
  LogDocumentLocation(event, path);
}

void DocDataInfo::FireEvent(DWORD eventId, const ULONG_PTR *args, int count) {
  // A negative count is read as 0, so the range is empty and its end cannot come before its start.
  Fire(eventId, std::vector<ULONG_PTR>(args, args + (count > 0 ? count : 0)));
}

void DocDataInfo::Fire(DWORD eventId, std::vector<ULONG_PTR> args) {
  // The object's own listener hears the event before the framework's observers do. Arguments that
  // are pointers are passed as numbers and are not held, so they are good during the call and not
  // afterwards.
  if (m_listener) m_listener(eventId, args);
  // The framework event on the aggregate's subject; dropped without one.
  VEKDocument::FireEvent(eventId, args.empty() ? nullptr : args.data());
}

int DocDataInfo::DispatchMessage(IMessage *message, bool) {
  // Without an owner the message is reported as taken, so the sender does not look further.
  // HandleDocumentMessage itself would answer 0.
  return m_document ? HandleDocumentMessage(message, 0, 0) : 1;
}

namespace {

utl::trace::TraceGroup &SettingsTrace() {
  static utl::trace::TraceGroup group(u"SettingsMessaages", false);
  return group;
}

utl::trace::TraceGroup &AppTrace() {
  static utl::trace::TraceGroup group(u"TrevoApp", false);
  return group;
}

}  // namespace

// Takes a message through four steps: refuse it while a macro is recorded if it says so, store it
// if it is a settings message, offer it to the owner's tree, then try the event table. A non-zero
// answer means it was taken. With passOnly it stops after the storing and answers 0.
int DocDataInfo::HandleDocumentMessage(IMessage *message, DWORD passOnly, DWORD) {
  if (!m_document || !message) return 0;
  DWORD flags = 0, id = 0;
  message->GetFlags(&flags);
  message->GetId(&id);
  // While the owner initialises, the messages are replayed from the settings. They are then
  // neither tested against recording nor stored again, and they do not mark the settings modified.
  const bool sending = m_document->IsInitialising();
  bool recording = false;
  if (!sending) {
    if (m_document->MacroController()) recording = m_document->MacroController()->IsRecording();
    // A script being recorded by the script host counts as recording too.
    if (!recording && m_extensionData) {
      SHORT on = 0;
      recording = SUCCEEDED(static_cast<IScriptHostData *>(m_extensionData)->IsRecording(0, &on)) &&
                  on != 0;
    }
  }
  // Flag 0x40000 is on messages that must not run while a macro or script is being recorded; 0
  // says they were not taken.
  if ((flags & 0x40000) && recording) return 0;
  // Flag 0x20 marks a settings message, one whose last value is kept with the document. It is
  // stored before anyone handles it, so it is kept even when no handler takes it.
  if ((flags & 0x20) && !sending) {
    CComPtr<ISettingsMessage> settings;
    if (SUCCEEDED(message->QueryInterface(IID_ISettingsMessage,
                                          reinterpret_cast<void **>(&settings.p))) &&
        settings) {
      UTL_TRACE(SettingsTrace(), utl::trace::kLevelInfo, "Handling settings message: ");
      ISettingsRegistrar *registrar = SettingsDoc() ? SettingsDoc()->Rep().registrar.p : nullptr;
      CComPtr<ISettingsMessage> stored = settings;
      // A view position is filed under a key made from its view, so the positions of several views
      // stand side by side. With the message's own key, one view's position could replace
      // another's.
      if (id == VEKPlacement::PositionWindowEx) {
        CComPtr<IMessage> keyed;
        MakeViewPositionMessage(message, &keyed.p);
        // Emptied before the query, so a position that could not be given a view key is not stored
        // at all, instead of going in under its original key.
        stored.Release();
        if (keyed)
          keyed->QueryInterface(IID_ISettingsMessage, reinterpret_cast<void **>(&stored.p));
      }
      if (registrar && stored) registrar->StoreMessage(stored);
    }
    // The last find request is kept for Find Next, but a search changes nothing to save.
    if (!(flags & 0x100000) && id != VEKIds::Find && !m_document->IsInitialising())
      SetSettingsModified(true);
  }
  if (passOnly) return 0;
  // The owner's views and handlers come before the object's table, so a view can take a message
  // and keep the row below from running.
  if (const int taken = m_document->AsHandler()->HandleMessage(message)) return taken;
  return HandleOwnRow(id, message);
}

// The object's own table. Message rows answer 1 when they took the message (also when its
// record does not carry the row's values); event rows answer nothing.
class DocDataInfo::EventRows final : public VEKEventHandlerBase {
 public:
  explicit EventRows(DocDataInfo *owner) : m_owner(owner) {}

  const EventTableRow *FindEntry(const EventTrigger &trigger,
                                 VEKEventHandlerBase **object) override {
    // The own table comes first, so a row here hides one with the same trigger in the core's
    // table. *object must be the handler the row belongs to, because the invoker calls a method on
    // it.
    if (const EventTableRow *row = VEKCppEventHandler::FindTableEntry(s_eventTable, trigger)) {
      *object = this;
      return row;
    }
    if (VEKEventHandlerBase *core = m_owner->CoreEventRows())
      return core->FindEntry(trigger, object);
    return nullptr;
  }
  // Walks the tables in the same order as FindEntry looks through them, so a row that hides
  // another is also met first.
  void ForEachEntry(TableEntryAction &action) override {
    VEKCppEventHandler::ForEachTableEntry(s_eventTable, action);
    if (VEKEventHandlerBase *core = m_owner->CoreEventRows()) core->ForEachEntry(action);
  }

  // One unsigned comparison covers both ends: a channel of -1 arrives as 0xFFFFFFFF and is refused
  // like one that is too high.
  static bool ChannelInRange(DWORD channel) { return channel < DWORD(kMaxDisplayChannels); }

  void RaiseChanged() { m_owner->Fire(DocumentEvent(45)); }
  void RaiseSelectionChanged() {
    m_owner->Fire(DocumentEvent(0));
    if (m_owner->m_document && m_owner->m_document->AutomationEvents())
      m_owner->m_document->AutomationEvents()->FireOnSelectionChange();
  }
  int StoreSavedRange(DWORD a, DWORD b, double top, double bottom) {
    const double range[2] = {top, bottom};
    // The two numbers form one 64-bit key, a in the high half and b in the low half. The cast
    // comes before the shift, which would otherwise be done in 32 bits.
    if (Trevo::SettingsDocument *settings = m_owner->SettingsDoc())
      settings->StoreSavedRange(0, ULONGLONG(a) << 32 | b, range);
    return 1;
  }
  int StoreRange(DWORD channel, double top, double bottom) {
    if (!ChannelInRange(channel)) return 1;  // refused: nothing grows
    const double range[2] = {top, bottom};
    if (Trevo::SettingsDocument *settings = m_owner->SettingsDoc())
      settings->StoreChannelRange(0, LONG(channel), 1, range);
    return 1;
  }
  int HistoryBack() {
    // Without a history nothing moves, but the message still counts as handled and goes no
    // further.
    if (ISelectionHistory *history = m_owner->History()) history->Back();
    return 1;
  }
  int HistoryForward() {
    if (ISelectionHistory *history = m_owner->History()) history->Forward();
    return 1;
  }
  // Stores a range given in device values or, when relative, as a share of 32000: 0.5 becomes
  // 16000. A channel out of range is taken without storing anything, so the settings do not grow
  // for it.
  int StoreDeviceRange(DWORD channel, double top, double bottom, bool relative) {
    if (!ChannelInRange(channel)) return 1;
    double range[2] = {top, bottom};
    if (relative) {
      range[0] *= 32000.0;
      range[1] *= 32000.0;
    }
    // The first value is brought to float precision and the second keeps the full double, so 0.1
    // is stored as about 0.1000000015 at the top.
    range[0] = double(float(range[0]));
    if (Trevo::SettingsDocument *settings = m_owner->SettingsDoc())
      settings->StoreChannelRange(0, LONG(channel), 2, range);
    return 1;
  }
  int SetChannelDataRange(DWORD channel, double top, double bottom) {
    return StoreDeviceRange(channel, top, bottom, false);
  }
  int SetChannelDataYRangeRelative(DWORD channel, double top, double bottom) {
    return StoreDeviceRange(channel, top, bottom, true);
  }
  // Copies an on/off value into one bit of the state and reports the state before and after by
  // event 36. With invert the bit stands for the opposite: SettingsEditable with 0 sets
  // 0x20000000, the bit for settings that cannot be edited. The event is fired even when the bit
  // did not change.
  void SetStateBit(void *args, DWORD bit, bool invert) {
    if (!args) return;
    DWORD flag = 0;
    // args must point to at least four bytes. Copying the bytes asks nothing about their alignment
    // or type.
    std::memcpy(&flag, args, sizeof flag);
    const DWORD before = m_owner->m_stateFlags;
    const bool set = (flag != 0) != invert;
    m_owner->m_stateFlags = set ? before | bit : before & ~bit;
    m_owner->Fire(DocumentEvent(36), {ULONG_PTR(m_owner->DocumentInterface()), ULONG_PTR(before),
                                      ULONG_PTR(m_owner->m_stateFlags)});
  }
  void SettingsActive(ISubject *, void *args) { SetStateBit(args, 0x80000000u, false); }
  void SettingsEditable(ISubject *, void *args) { SetStateBit(args, 0x20000000u, true); }
  int SetChannelTraceColor(LONG number, DWORD index) {
    // The channel number counts from 1 here, so number 1 writes the entry with index 0. The step
    // interpolation row below counts from 0.
    if (number < 1 || number > kMaxDisplayChannels) return 1;
    ChannelDisplayInfo &info = m_owner->Display().ChannelInfoForWrite(DWORD(number - 1));
    info.paletteIndex = WORD(index);
    info.colour = m_owner->Palette().TraceColour(index);
    if (!m_owner->m_document->IsInitialising()) m_owner->SetSettingsModified(true);
    m_owner->Fire(DocumentEvent(8), {0});
    return 1;
  }
  int ChannelUseStepInterpolation(bool on, LONG channel) {
    if (channel < 0 || !ChannelInRange(DWORD(channel))) return 1;
    // Type 2 is the step form and 1 the other. ChannelInfoForWrite is used because the entry is
    // changed.
    m_owner->Display().ChannelInfoForWrite(UINT(channel)).SetInterpType(on ? 2 : 1);
    if (!m_owner->m_document->IsInitialising()) m_owner->SetSettingsModified(true);
    // The views get the address of the live display info and not a copy, after the change has been
    // written, so they redraw with the new type.
    m_owner->m_document->NotifyViews(DTrevoDocument::kNotifyDisplaySettings,
                                     owl::TParam2(&m_owner->Display()));
    m_owner->Fire(DocumentEvent(8), {0});
    return 1;
  }
  void RenameToDefault(LONG channel) {
    m_owner->SetChannelName(channel, DefaultChannelName(channel), ZEL::String());
  }
  int ResetChannelNames(IMessage *) {
    const std::shared_ptr<Trevo::SettingsChildDoc> &settings = m_owner->Settings();
    // The count comes from the settings but is held at the display limit; without settings it is 0
    // and nothing is renamed.
    const LONG count = settings ? std::min(settings->ChannelCount(), kMaxDisplayChannels) : 0;
    for (LONG i = 0; i < count; ++i) RenameToDefault(i);
    return 1;
  }
  int ResetChannelName(LONG channel) {
    if (channel >= 0 && ChannelInRange(DWORD(channel))) RenameToDefault(channel);
    return 1;
  }
  int ExportResampledData(ZEL::String path, LONG block, ZEL::String channels, ZEL::String rates,
                          LONG method, DWORD formatFlags) {
    ResampledExport request;
    // An empty path or a list that cannot be read ends here. The message still counts as taken,
    // and nothing is written.
    if (path.IsEmpty() || !ParseResampledExport(block, channels, rates, &request)) return 1;
    // When a sink is set it receives the parsed request in place of the export, so no file is
    // written by this row.
    if (m_owner->m_exportSink) {
      m_owner->m_exportSink(formatFlags, path, request, method);
      return 1;
    }
    // An empty channel list is passed as a count of -1 with a null pointer and stands for all
    // channels; empty rates go as 0 and null. The pointers reach into request, which stays alive
    // for the length of the call.
    m_owner->AutoInterface()->WriteResampledData(
        formatFlags, path.AsInterface(), request.block,
        request.channels.empty() ? -1 : LONG(request.channels.size()),
        request.channels.empty() ? nullptr : request.channels.data(), LONG(request.rates.size()),
        request.rates.empty() ? nullptr : request.rates.data(), method);
    return 1;
  }
  // Selection, saving, units, dialogs and the data pad (docdatainfo_pad.cpp).
  int SetOldSelection(IMessage *message) { return m_owner->SetSelectionFromMessage(message, true); }
  int SetSelection(IMessage *message) { return m_owner->SetSelectionFromMessage(message, false); }
  int SaveAsAdvanced(ZEL::String name, DWORD format, DWORD options) {
    return m_owner->SaveWithOptions(name, format, options);
  }
  int SaveAsSilent(ZEL::String name, DWORD format, DWORD options) {
    // The same save as SaveAsAdvanced with one option bit added, so the caller's other options
    // stay in force.
    return m_owner->SaveWithOptions(name, format, options | Trevo::kSaveOptionQuiet);
  }
  int FileDialog(DWORD id) {
    Trevo::Host::Get().RunFileDialog(*m_owner, id);
    return 1;
  }
  int FileSaveAsDialog() { return FileDialog(VEKIds::FileSaveAsDialog); }
  int FileSaveSelectionDialog() { return FileDialog(VEKIds::FileSaveSelectionDialog); }
  int FileSaveSettingsDialog() { return FileDialog(VEKIds::FileSaveSettingsDialog); }
  int FileExportDialog() { return FileDialog(VEKIds::FileExportDialog); }
  int AddUserUnit(IMessage *message) { return m_owner->ModifyUserUnits(message, true); }
  int RemoveUserUnit(IMessage *message) { return m_owner->ModifyUserUnits(message, false); }
  int EditChannelSettings(IMessage *) { return m_owner->EditChannelSettingsFromRow(); }
  int StoreChannelDisplay(IMessage *message) { return m_owner->StoreChannelDisplay(message); }
  // The views send the three values signed (channel -1 for all).
  int OpenAddCommentDialog(LONG channel, LONG block, LONG offset) {
    return m_owner->OpenAddCommentDialog(DWORD(channel), DWORD(block), DWORD(offset));
  }
  int OpenGuideLinesDialog(DWORD channel, DWORD block) {
    return m_owner->OpenGuideLinesDialog(channel, block);
  }
  // The multiple add's rows report handled whatever the run answers.
  int AddRepeated(double seconds, LONG stepThrough, bool allowPartial) {
    // The multiple-add object is made in MakeComponents. Before that there is none, and the row
    // does nothing but report the message handled.
    if (Trevo::MultipleAddToDataPad *add = m_owner->MultipleAdd())
      m_owner->MultipleAddDone(add->AddForPeriod(seconds, stepThrough, allowPartial));
    return 1;
  }
  int AddStoredIntervals() { return m_owner->AddStoredIntervals(); }
  int ApplyTimedAddOptions(IMessage *message) { return m_owner->ApplyTimedAddOptions(message); }
  // A row of the data pad for the current selection, as one undoable step.
  int AddToDataPad() {
    CComPtr<IUnknown> component;
    CComPtr<IDataPad> pad;
    CComPtr<IDataPadActionMaker> maker;
    if (SUCCEEDED(m_owner->AutoInterface()->GetDataPad(&component.p)) && component) {
      component->QueryInterface(IID_IDataPad, reinterpret_cast<void **>(&pad.p));
      component->QueryInterface(IID_IDataPadActionMaker, reinterpret_cast<void **>(&maker.p));
    }
    if (!pad) return 1;
    CComPtr<IAction> action;
    // The action is made before the row is added, while the pad is still as it was; making it
    // later would show it a pad that has already changed.
    if (maker) maker->MakeAction(nullptr, 0, &action.p);
    DWORD before[1] = {}, after[1] = {};
    pad->GetRowCount(0, 0, before);
    pad->AddRow(0, 0);
    pad->GetRowCount(0, 0, after);
    // The row counts before and after tell whether the pad took the row. With 4 and 4 nothing was
    // added: no undo step is recorded and the document is not marked as changed.
    if (after[0] == before[0]) return 1;
    if (action) static_cast<IUndoHistory *>(m_owner)->Execute(action);
    // The pad is saved with the document: a row added is a change to save.
    m_owner->SetDirty(true);
    // The first row of a pad without columns shows nothing: say why.
    if (before[0] == 0)
      if (const auto *own = dynamic_cast<const datapad::DataPad *>(pad.p);
          own && own->ColumnCount() == 0)
        Trevo::Host::Get().TellDataPadHasNoColumns(*m_owner);
    return 1;
  }
  int AddByTime(double select, DWORD every, double everySeconds, DWORD partial, DWORD step) {
    if (Trevo::MultipleAddToDataPad *add = m_owner->MultipleAdd())
      m_owner->MultipleAddDone(
          add->AddForTimes(select, every != 0, everySeconds, partial != 0, LONG(step)));
    return 1;
  }
  int AddByComment(LONG channel, ZEL::String text, DWORD select, double seconds, DWORD placement,
                   ZEL::String next, DWORD step) {
    if (Trevo::MultipleAddToDataPad *add = m_owner->MultipleAdd())
      m_owner->MultipleAddDone(add->AddAtComments(channel, text, LONG(select), seconds,
                                                  LONG(placement), next, LONG(step)));
    return 1;
  }
  int AddByMarker(LONG channel, DWORD select, double seconds, DWORD placement, DWORD step) {
    // Builds the settings of a repeated selection by hand, with FindUsing 2 for the marker search.
    // Fields not named here keep their default values. AddIntervals then runs it like any other
    // set of settings.
    RepeatSelectData settings;
    settings.FindUsing = 2;
    settings.MarkerChannel = channel;
    settings.MarkerSelect = LONG(select);
    settings.MarkerForTime.time.seconds = seconds;
    settings.MarkerPlacement = LONG(placement);
    settings.StepThrough = LONG(step);
    return m_owner->AddIntervals(settings);
  }
  int AddByPages(DWORD select, double from, double to, DWORD step) {
    RepeatSelectData settings;
    // Method 3, the search over pages, which reads the from and to times below. The marker fields
    // stay at their defaults.
    settings.FindUsing = 3;
    settings.VimbeSelect = LONG(select);
    settings.VimbeFrom.time.seconds = from;
    settings.VimbeTo.time.seconds = to;
    settings.StepThrough = LONG(step);
    return m_owner->AddIntervals(settings);
  }
  // Claims a message without doing anything, so it is not offered to the core document's table
  // behind this one.
  int Nothing() { return 1; }
  void NoEvent() {}

  // Defined after the class, where the methods named by the rows are complete. The search stops at
  // VEKTableEnd, so new rows go before it.
  static EventTableRow s_eventTable[];

 private:
  DocDataInfo *m_owner;
};
// Rows in table order; the numbers are the rows' places.
EventTableRow DocDataInfo::EventRows::s_eventTable[] = {
    VEKTableHeader(),
    VEKSubjectEventRow<&EventRows::RaiseChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 45>),  // 1
    VEKSubjectEventRow<&EventRows::RaiseSelectionChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 0>),
    VEKMessageRow<&EventRows::StoreSavedRange>(&VEKDynamicId<GUID_VEKSpace87D10240, 38>),  // 3
    VEKMessageRow<&EventRows::StoreRange>(&VEKDynamicId<GUID_VEKSpace87D10240, 37>),
    VEKMessageRow<&EventRows::HistoryBack>(VEKConstId<VEKIds::PreviousSelection>),  // 5
    VEKMessageRow<&EventRows::HistoryForward>(VEKConstId<VEKIds::NextSelection>),
    VEKMessageRow<&EventRows::SetOldSelection>(VEKConstId<VEKIds::SetSelectionOld>),  // 7
    VEKMessageRow<&EventRows::SetSelection>(VEKConstId<VEKIds::SetSelection>),
    VEKMessageRow<&EventRows::SaveAsAdvanced>(VEKConstId<Trevo::kMsgSaveAsAdvanced>),
    VEKMessageRow<&EventRows::SaveAsSilent>(VEKConstId<VEKIds::SaveAsSilent>),  // 10
    VEKMessageRow<&EventRows::FileSaveAsDialog>(VEKConstId<VEKIds::FileSaveAsDialog>),
    VEKMessageRow<&EventRows::FileSaveSelectionDialog>(VEKConstId<VEKIds::FileSaveSelectionDialog>),
    VEKMessageRow<&EventRows::FileSaveSettingsDialog>(VEKConstId<VEKIds::FileSaveSettingsDialog>),
    VEKMessageRow<&EventRows::FileExportDialog>(VEKConstId<VEKIds::FileExportDialog>),
    VEKMessageRow<&EventRows::AddUserUnit>(&VEKDynamicId<GUID_VEKSpace87D10240, 9>),  // 15
    VEKMessageRow<&EventRows::RemoveUserUnit>(&VEKDynamicId<GUID_VEKSpace87D10240, 10>),
    VEKMessageRow<&EventRows::SetChannelDataRange>(VEKConstId<VEKIds::SetChannelDataRange>),  // 17
    VEKMessageRow<&EventRows::SetChannelDataYRangeRelative>(
        VEKConstId<VEKIds::SetChannelDataYRangeRelative>),
    VEKMessageRow<&EventRows::EditChannelSettings>(&VEKDynamicId<GUID_VEKSpace87D10240, 53>),
    VEKMessageRow<&EventRows::StoreChannelDisplay>(&VEKDynamicId<GUID_VEKSpace87D10240, 5>),
    VEKSubjectEventRow<&EventRows::SettingsActive>(&VEKDynamicId<GUID_VEKSpace4EC14960, 0>),  // 21
    VEKSubjectEventRow<&EventRows::SettingsEditable>(&VEKDynamicId<GUID_VEKSpace4EC14960, 2>),
    VEKMessageRow<&EventRows::SetChannelTraceColor>(
        VEKConstId<VEKIds::SetChannelTraceColor>),  // 23
    VEKMessageRow<&EventRows::ChannelUseStepInterpolation>(
        VEKConstId<VEKIds::ChannelUseStepInterpolation>),
    VEKMessageRow<&EventRows::ResetChannelNames>(&VEKDynamicId<GUID_VEKSpace99359304, 18>),  // 26
    VEKMessageRow<&EventRows::ResetChannelName>(&VEKDynamicId<GUID_VEKSpace99359304, 21>),
    VEKMessageRow<&EventRows::ExportResampledData>(VEKConstId<VEKIds::ExportResampledData>),
    VEKMessageRow<&EventRows::OpenAddCommentDialog>(
        VEKConstId<VEKIds::OpenAddCommentDialogViewSpecific>),  // 29
    // Row 30, "SetCommentText" (0x800C004E), is the core document's: its table follows.
    VEKMessageRow<&EventRows::OpenGuideLinesDialog>(VEKConstId<VEKIds::OpenGuideLinesDialog>),
    VEKMessageRow<&EventRows::Nothing>(&VEKDynamicId<GUID_VEKSpace87D10242, 10>),  // 32
    VEKMessageRow<&EventRows::AddRepeated>(&VEKDynamicId<GUID_VEKSpace87D10242, 12>),
    VEKMessageRow<&EventRows::AddStoredIntervals>(&VEKDynamicId<GUID_VEKSpace87D10242, 13>),
    VEKMessageRow<&EventRows::AddByTime>(&VEKDynamicId<GUID_VEKSpace87D10242, 14>),  // 35
    VEKMessageRow<&EventRows::AddByComment>(&VEKDynamicId<GUID_VEKSpace87D10242, 15>),
    VEKMessageRow<&EventRows::AddByMarker>(&VEKDynamicId<GUID_VEKSpace87D10242, 16>),
    VEKMessageRow<&EventRows::AddByPages>(&VEKDynamicId<GUID_VEKSpace87D10242, 17>),
    VEKMessageRow<&EventRows::AddToDataPad>(&VEKDynamicId<GUID_VEKSpace87D10242, 1>),
    VEKSubjectEventRow<&EventRows::NoEvent>(VEKConstId<VEKIds::Event800A0002>),  // 39
    // The scripts' "OpenAddCommentDialog": the view-specific one's arguments, for any view.
    VEKMessageRow<&EventRows::OpenAddCommentDialog>(VEKConstId<VEKIds::OpenAddCommentDialog>),
    VEKMessageRow<&EventRows::ApplyTimedAddOptions>(
        VEKConstId<VEKIds::SetTimedAddToDataPadOptions>),
    VEKTableEnd(),
};

const EventTableRow *DocDataInfo::FindEntry(const EventTrigger &trigger,
                                            VEKEventHandlerBase **object) {
  return m_eventRows->FindEntry(trigger, object);
}

void DocDataInfo::EnumEntries(TableEntryAction &action) { m_eventRows->ForEachEntry(action); }

// Looks the message up by id and flags and runs the row it finds, which may be one of the core
// document's. 0 means no row took it; a row's own answer is passed on otherwise.
int DocDataInfo::HandleOwnRow(DWORD id, IMessage *message) {
  if (!message) return 0;
  DWORD flags = 0;
  message->GetFlags(&flags);
  VEKEventHandlerBase *object = nullptr;
  const EventTableRow *row = FindEntry(MsgEventTrigger(id, flags), &object);
  if (!row || !row->invoker || !object) return 0;
  EventCall call;
  call.message = message;
  return int(row->invoker(*row, object, call));
}

HRESULT DocDataInfo::OnTableEvent(ISubject *subject, DWORD eventId, void *args) {
  VEKEventHandlerBase *object = nullptr;
  // An event without a row is simply ignored. The result is S_OK in either case, so a subject
  // cannot tell whether anyone listened.
  if (const EventTableRow *row = FindEntry(ObserverEventTrigger(eventId), &object);
      row && row->invoker && object) {
    EventCall call;
    call.subject = subject;
    call.eventId = eventId;
    call.args = args;
    row->invoker(*row, object, call);
  }
  return S_OK;
}

namespace {

// Whitespace-separated tokens of a text.
std::vector<std::string> Tokens(const ZEL::String &text) {
  std::vector<std::string> tokens;
  std::string token;
  // A null text gives no tokens. Runs of blanks give no empty tokens, so a text of "1  3", a line
  // break and "5" splits into three.
  for (const WCHAR *c = text.c_str(); c && *c; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n') {
      if (!token.empty()) tokens.push_back(std::move(token));
      // A moved-from string has no defined content, so it is cleared before the next token is
      // collected.
      token.clear();
    } else {
      // A character outside ASCII becomes a question mark, which no number contains. Cutting it to
      // eight bits could turn it into a digit: U+0131 would become 0x31, the character 1.
      token.push_back(*c < 0x80 ? char(*c) : '?');
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

}  // namespace

// Reads the export's texts into numbers. Users count blocks and channels from 1, the request
// counts from 0. A number out of range refuses the whole request; a token that is no number just
// ends its list and keeps what came before it.
bool DocDataInfo::ParseResampledExport(LONG blockNumber, const ZEL::String &channels,
                                       const ZEL::String &rates, ResampledExport *out) {
  ResampledExport request;
  // Block 3 becomes 2 and block 0 becomes -1; a negative block is kept as it is.
  request.block = blockNumber >= 1 ? blockNumber - 1 : blockNumber < 0 ? blockNumber : -1;
  bool all = false;
  for (const std::string &token : Tokens(channels)) {
    long long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range) return false;
    // Both tests are needed, since from_chars stops quietly at the first foreign character and
    // would read "3x" as 3. With the text "1 3 x 5" the list ends up as channels 0 and 2.
    if (error != std::errc() || end != token.data() + token.size()) break;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    // One value below 1 anywhere in the list asks for all channels, and the list is emptied after
    // the loop: "2 0 4" means all, not two channels. The loop goes on, so a later number out of
    // range still refuses the request.
    if (value < 1) all = true;
    request.channels.push_back(LONG(value - 1));
  }
  if (all) request.channels.clear();
  for (const std::string &token : Tokens(rates)) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range) return false;
    if (error != std::errc() || end != token.data() + token.size()) break;
    // from_chars reads "inf" and "nan" as numbers, so they are turned away here along with zero
    // and negative rates.
    if (!std::isfinite(value) || !(value > 0)) return false;
    request.rates.push_back(value);
  }
  // Written at the very end, so *out keeps its old content when the request is refused.
  if (out) *out = std::move(request);
  return true;
}

// Makes a copy of a window position message whose key names the view, for storing. *out is left as
// it was when the message has another id or its record does not carry the four values.
void DocDataInfo::MakeViewPositionMessage(IMessage *message, IMessage **out) {
  if (!message || !out) return;
  DWORD flags = 0, id = 0;
  message->GetFlags(&flags);
  message->GetId(&id);
  if (id != VEKPlacement::PositionWindowEx) return;
  // view type, view number | instance << 16, rectangle, dock flags
  const Trevo::RecordReader in(message);
  ViewPositionRecord record{};
  DWORD word = 0;
  if (!in.U32(0, &record.viewTypeId) || !in.U32(1, &word) || !in.Rect(2, &record.position) ||
      !in.U32(3, &record.dockFlags))
    return;
  record.viewNumber = WORD(word);
  // The second value holds two numbers: 0x00020005 is view number 5 of instance 2.
  record.instanceId = WORD(word >> 16);
  UTL_TRACE(AppTrace(), utl::trace::kLevelInfo,
            "MsgIdPositionViewEx view id: "
                << record.viewTypeId << ", instanceid: " << record.instanceId
                << ", number = " << record.viewNumber << ", docked = " << (record.dockFlags & 1)
                << ", floating = " << ((record.dockFlags >> 1) & 1));
  CComPtr<ISettingsRegistrarKey> key;
  // The key is built from the view type and the undivided word, so each number and instance of a
  // view gets an entry of its own. WindowKeySpace is what IsViewKeyed looks for when the positions
  // are replayed.
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    keys->CreateKeyWith2(VEKPlacement::PositionWindowEx, record.viewTypeId, word, &VEKPlacement::WindowKeySpace,
                         &key.p);
  // *out must be null or a counted message on entry; one that is there is released before it is
  // replaced.
  if (*out) {
    (*out)->Release();
    *out = nullptr;
  }
  Trevo::RecordWriter view;
  // The values are written in the order they were read above, since readers of the stored message
  // go by position.
  view.U32(record.viewTypeId, VEKARG_ID).U32(word).Rect(record.position).U32(record.dockFlags);
  if (IVEKMessageMaker *maker = VEKMessageMaker::Get())
    maker->MakeMessage(VEKPlacement::PositionWindowEx, flags | 0x80020, 0, key, view.Data(), out);
}

// ---------------------------------------------------------------------------------------
// Components

namespace {

// The class's component (counted) or null when it makes none; a component is attached to
// the document's site.
CComPtr<IUnknown> MakeComponent(ICustomDocClass *docClass, IDocManager *manager,
                                IDocumentSite *site, DWORD flags) {
  CComPtr<IUnknown> component;
  // A failed creation may still have written a pointer; releasing it makes null the one sign of
  // failure for the caller.
  if (FAILED(docClass->CreateDocument(manager, site, flags, &component.p, nullptr))) {
    component.Release();
    return component;
  }
  CComPtr<IDocument> document;
  if (site && component &&
      SUCCEEDED(component->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&document.p))) &&
      document)
    site->AddChildDocument(document);
  return component;
}

template <class T>
CComPtr<T> FaceOf(IUnknown *object, REFIID iid) {
  CComPtr<T> face;
  if (object) object->QueryInterface(iid, reinterpret_cast<void **>(&face.p));
  return face;
}

}  // namespace

HRESULT DocDataInfo::SaveInPlace(DWORD mode, DWORD, DWORD) {
  // A document that has no path yet is first given one by the manager's save dialog. A dialog that
  // is cancelled is S_FALSE, not an error, and nothing is saved.
  if (DocPath().IsEmpty()) {
    owl::TDocManager *manager = m_document ? m_document->GetDocManagerPtr() : nullptr;
    if (!manager || !manager->SelectAnySave(*m_document, true)) return S_FALSE;
  }
  try {
    // Bit 30 of mode becomes the argument of Commit. An XZEL thrown on the way is turned into its
    // code, so COM callers see a result and not an exception.
    return Commit((mode & 0x40000000) != 0) ? S_OK : E_FAIL;
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

void DocDataInfo::SetDataTemplate() {
  if (m_document) m_document->SetTemplate(&Trevo::Host::Get().RecordingTemplate());
}

// An object without an owner counts as discarded, so there is nothing left to ask about saving.
bool DocDataInfo::IsDiscarded() { return !m_document || m_document->IsDiscarded(); }

void DocDataInfo::MakeUntitled() {
  if (!m_document) return;
  Trevo::Host::Get().NameNewDocument(*m_document);
}

IUnknown *DocDataInfo::FindComponent(DWORD classId) const {
  // Gives the first component made for the class; a class that allows several has more behind it.
  // The pointer is lent, and the list holds the reference.
  for (const Component &c : m_components)
    if (c.classId == classId) return c.object;
  return nullptr;
}

// The pointer outlives the local reference because m_components holds the component; it must not
// be kept after that list is emptied.
datapad::DataPad *DocDataInfo::DataPadComponent() const {
  IUnknown *component = FindComponent(datapad::DataPadDocClass::ClassIdOfSpace());
  CComPtr<IDataPad> face = FaceOf<IDataPad>(component, IID_IDataPad);
  // The data pad's class makes only DataPad objects.
  return face ? static_cast<datapad::DataPad *>(face.p) : nullptr;
}

void DocDataInfo::LoadDataPadPart() {
  datapad::DataPad *pad = DataPadComponent();
  IStorage *storage = CurrentStorage();
  // No pad, no storage or no saved stream is an ordinary case and passes silently. The message box
  // is for a stream that exists and cannot be read.
  if (!pad || !storage) return;
  CComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(datapad::kSavedPartStreamName, nullptr,
                                 STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)) ||
      !stream)
    return;
  datapad::SavedPartError error;
  if (SUCCEEDED(datapad::LoadDataPad(*pad, stream, &error))) return;
  // The rest of the document stays open; the pad starts empty.
  ZEL::String text(u"The Data Pad saved in this file cannot be read; it is opened empty.");
  if (!error.text.empty()) {
    text += u"\n";
    text += ZEL::String(error.text.c_str());
  }
  ShowBox(text, GetTitle(), MB_ICONEXCLAMATION, kBoxDataPadUnreadable);
}

void DocDataInfo::AfterLoad(DWORD) {
  // The child documents saved in the file (their "ChildDocuments"), made and loaded once.
  if (IPersistStorageDocument *site = SitePart(); site && CurrentStorage() && !m_childrenLoaded) {
    // Set before the load, so a load that fails or comes back here does not load the children a
    // second time.
    m_childrenLoaded = true;
    site->Load(CurrentStorage(), 1, 0);
  }
  // Made after the first load and kept: with the list filled, a later load leaves the components
  // as they are.
  if (m_components.empty()) MakeComponents(0);
}

// Saves the core document, then the child documents and the data pad into the same storage. The
// first failure ends the save and is returned, so the later parts are then not written.
STDMETHODIMP DocDataInfo::Save(IStorage *storage, BOOL sameAsLoad, DWORD mode, BOOL passThrough) {
  HRESULT hr = TrevoDocCore::CoreQuorvaneDocument::Save(storage, sameAsLoad, mode, passThrough);
  // Modes 0x100 and 1 carry the parts below; for any other mode the core document's save is the
  // whole of it.
  if (FAILED(hr) || !(mode == 0x100 || mode == 1)) return hr;
  // The child documents' file parts: written whole each time (the site does no incremental
  // save).
  if (IPersistStorageDocument *site = SitePart()) {
    hr = site->Save(storage, FALSE, 1, passThrough);
    if (FAILED(hr)) return hr;
  }
  datapad::DataPad *pad = DataPadComponent();
  // A pad without columns and rows writes no stream. LoadDataPadPart finds none when the file is
  // opened and leaves the pad empty, which comes to the same.
  if (!pad || (pad->ColumnCount() == 0 && pad->Rows().empty())) return hr;
  CComPtr<IStream> stream;
  // STGM_CREATE replaces a stream left in the storage by an earlier save, so old rows cannot
  // remain behind the new ones.
  hr = storage->CreateStream(datapad::kSavedPartStreamName,
                             STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream.p);
  if (FAILED(hr)) return hr;
  return datapad::SaveDataPad(*pad, stream);
}

// Makes the recording device first and the add-ons after it, ties them to the subjects they
// observe, and then starts the parts that need finished components: script host, data pad,
// multiple add and the device's links. The order matters throughout, since the later steps look
// the components up in m_components.
HRESULT DocDataInfo::MakeComponents(DWORD flags) {
  // Bit 30 is taken off, so the component classes do not see it.
  const DWORD f = flags & ~0x40000000u;
  const Trevo::Host::ComponentClasses classes = Trevo::Host::Get().DocumentComponentClasses();
  IDocManager *manager = DocManager();
  IDocumentSite *site = DocumentSite();
  // The subjects a new component observes: the document's, the document manager's and the
  // macro player's.
  const CComPtr<ISubject> ownSubject = FaceOf<ISubject>(Identity(), IID_ISubject);
  const CComPtr<IObserver> ownObserver = FaceOf<IObserver>(Identity(), IID_IObserver);
  const CComPtr<ISubject> managerSubject = FaceOf<ISubject>(manager, IID_ISubject);
  std::vector<CComPtr<ISubject>> subjects;
  for (const CComPtr<ISubject> &subject :
       {ownSubject, managerSubject, FaceOf<ISubject>(VEK::GetMacroPlayer(), IID_ISubject)})
    if (subject) subjects.push_back(subject);
  // The device comes before the add-ons so that its subject is already in the list when they are
  // attached, and they hear its events too.
  if (ICustomDocClass *deviceClass = classes.device) {
    if (CComPtr<IUnknown> component = MakeComponent(deviceClass, manager, site, f)) {
      DWORD classId = 0;
      deviceClass->GetClassId(&classId);
      // The settings extend the device's channel settings (SetDevice takes the reference).
      IChannelDevice *channels = nullptr;
      if (SUCCEEDED(component->QueryInterface(IID_IChannelDevice,
                                              reinterpret_cast<void **>(&channels))) &&
          channels) {
        // The reference from the query has to end up somewhere: SetDevice takes it, and without
        // settings it is released here.
        if (Trevo::SettingsDocument *settings = SettingsDoc())
          settings->Rep().SetDevice(channels);
        else
          channels->Release();
      }
      CComPtr<ISamplingController> device;
      component->QueryInterface(IID_ISamplingController, reinterpret_cast<void **>(&device.p));
      if (device) {
        m_deviceObject = device;  // the component keeps it alive
        // From here on the object's sampling questions, PermitsChange among them, are answered by
        // this device.
        SetSamplingController(device);
        CComPtr<IMessageHandler> handler;
        device->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&handler.p));
        m_deviceHandler = handler;  // the component keeps it alive
        // The document hears the device's events.
        if (CComPtr<ISubject> subject = FaceOf<ISubject>(device, IID_ISubject)) {
          if (ownObserver) subject->Attach(ownObserver);
          subjects.push_back(subject);
        }
        // The device joins the document. The settings keep no creation word: 0.
        if (CComPtr<ISamplingDeviceIO> io =
                FaceOf<ISamplingDeviceIO>(device, IID_ISamplingDeviceIO)) {
          io->JoinDocument(0, 1, 0x80000000u, 0);
          LONG joined = 0;
          io->QueryJoined(0, &joined);
        }
      }
      // The list's reference is what the uncounted device pointers above rely on, so the component
      // has to be entered here even though it is already in use.
      m_components.push_back({classId, component});
    }
  }
  IVEKObserverRegistry *registry = VEK::GetObserverRegistry();
  for (ICustomDocClass *docClass : classes.addOns) {
    DWORD classFlags = 0, classId = 0;
    docClass->GetFlags(&classFlags);
    docClass->GetClassId(&classId);
    // Flag 4 keeps a class out of this loop altogether. The next test then lets a class without
    // flag 8 be made once per document, so a second call does not double it.
    if (classFlags & 4) continue;
    if (!(classFlags & 8) && FindComponent(classId)) continue;
    CComPtr<IUnknown> component = MakeComponent(docClass, manager, site, f);
    if (!component) continue;
    m_components.push_back({classId, component});
    // Without a registry the component is kept, but it observes nothing and the manager is not
    // told of it.
    if (!registry) continue;
    if (CComPtr<IObserver> observer = FaceOf<IObserver>(component, IID_IObserver))
      for (const CComPtr<ISubject> &subject : subjects) subject->Attach(observer);
    if (CComPtr<ISubject> subject = FaceOf<ISubject>(component, IID_ISubject); subject && ownSubject)
      registry->LinkSubject(subject, ownSubject);
    // The document manager hears of the component: {component, document}.
    IUnknown *made[2] = {component.p, Identity()};
    if (managerSubject) managerSubject->Notify(0x80000000u, made);
  }
  // A component counts as the script host when it offers both interfaces. If several do, the last
  // in the list is the one kept.
  for (const Component &c : m_components) {
    CComPtr<IUnknown> host, face;
    if (SUCCEEDED(c.object->QueryInterface(IID_IScriptManager, reinterpret_cast<void **>(&host.p))) &&
        SUCCEEDED(
            c.object->QueryInterface(IID_IScriptHostData, reinterpret_cast<void **>(&face.p))))
      m_extensionData = face;  // not counted: the component outlives its use here
  }
  // The pad is bound to the document before its saved part is read on the next line, so it is
  // connected when its content arrives.
  datapad::BindDataPadHost(FindComponent(datapad::DataPadDocClass::ClassIdOfSpace()),
                           AutoInterface());
  LoadDataPadPart();
  m_multipleAdd = Trevo::Host::Get().MakeMultipleAddToDataPad(AutoInterface());
  if (site) site->RelayToChildren8(0);
  // Gives the device the document's message handler in both places. A device without this
  // interface is passed over.
  if (CComPtr<IDeviceDocumentLink> link =
          FaceOf<IDeviceDocumentLink>(m_deviceObject, IID_IDeviceDocumentLink))
    link->SetDocumentHandlers(0, HandlerInterface(), HandlerInterface());
  // Last of all, when the device is joined and has its handlers, so the settings reach hardware
  // that can already answer the document.
  if (IAutoTrevoDoc *core = CoreAutomationInterface()) core->SendSettingsToHardware(0x40000000u, 0);
  return S_OK;
}
