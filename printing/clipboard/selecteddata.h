// The data object of copied data and its creator. SelectedData holds a copy of the selected
// range (made when it was copied, so later edits and the document's closing leave it as it
// was), the chosen channels and the range's absolute times, and offers its formats through
// renderers in the order they were added; nothing is rendered until a receiver asks. The
// list of formats lives in the inner object that the framework's data-object class makes.
//
// Both kinds observe the document's subject until the document closes; a renaming of the
// document registers it again in the running object table. A live object (what a bound
// link holds) reads the document's own data instead of a copy: it tells its advise sinks
// when the data or the settings change or a comment inside its range changes, and, bound to
// the selection, takes each new selection's range and channels (the display information
// gathered again). A snapshot hears nothing else.
//
// Its moniker names the selection for links: the document's file moniker composed with the
// selection's item moniker; an untitled or closed document gives none. It is also a link
// source (IOleObject): a closing document tells the OLE sinks OnClose and disconnects the
// object's remote connections; a renamed one, or a followed selection, OnRename with the
// new full moniker.
//
// Counted from 0; the last Release deletes. QueryInterface answers IUnknown, IDataObject,
// IVEKDataObject, IOleObject and IObserver. Threads: GUI thread (the OLE clipboard calls in
// on it).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "data/recording/subrange.h"
#include "framework/documents/dataobjectclass.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "printing/clipboard/channelsinfo.h"
#include "printing/clipboard/oleobject.h"
#include "printing/clipboard/renderers.h"
#include "printing/clipboard/textwriter.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/arrays/bitset.h"

namespace TrevoLib {

// The exit question and its box id; the caption of the text options.
inline constexpr UINT kStringKeepOnClipboard = 18452;
inline constexpr UINT kStringTextOptionsCaption = 25017;
inline constexpr DWORD kKeepOnClipboardBox = 0x800B0027;

class SelectedData final : public IVEKDataObject, public OleObject {
 public:
  // A snapshot over the copied range (referenced): the channels to render, a copy of the
  // selection when one is given, the channels' display information (its arrays shared) and
  // the range's times {seconds, offset}. The document (not counted, may be null) is
  // observed until it closes.
  SelectedData(ITrevoDataSubRange *copy, IAutoTrevoSelection *selection,
               const ZEL::Bitset &channels, const ChannelsDisplayInfo &display,
               const double startTime[2], const double endTime[2], bool noOptionsDialog,
               IAutoTrevoDoc *document = nullptr);

  // A live object over the document's data (referenced until the document closes): the
  // selection's range and its channels, the display information given. The layout source
  // (a view's display face, referenced) is what the information is gathered from again when
  // the selection changes; null gathers from the data.
  SelectedData(IAutoTrevoDoc *document, IRecordData *data, IAutoTrevoSelection *selection,
               IUnknown *layoutSource, const ChannelsDisplayInfo &display, bool linkToSelection,
               bool noOptionsDialog);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // The first renderer whose format, medium kind and aspect equal the request's renders
  // (E_FAIL with an empty medium when it gave nothing); otherwise the inner object answers
  // (DV_E_FORMATETC).
  STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override;
  STDMETHODIMP GetDataHere(FORMATETC *format, STGMEDIUM *medium) override;
  // S_OK when a renderer matches as for GetData, else DV_E_FORMATETC.
  STDMETHODIMP QueryGetData(FORMATETC *format) override;
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override;
  STDMETHODIMP SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) override;
  // The added formats in order (DATADIR_GET); E_FAIL for DATADIR_SET.
  STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **out) override;
  STDMETHODIMP DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink,
                       DWORD *connection) override;
  STDMETHODIMP DUnadvise(DWORD connection) override;
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA **out) override;
  // Asks the user whether the copied data is to stay on the clipboard after exit:
  // VARIANT_TRUE (flush) for Yes, else VARIANT_FALSE (empty it).
  STDMETHODIMP KeepOnClipboard(VARIANT_BOOL *keep) override;  // 12

  // Appends the renderer (referenced) and offers its format (13).
  virtual HRESULT AddRenderer(DWORD reserved, IVEKDataRenderer *renderer);
  // The selection's full moniker (14), made when there is none yet; one reference in
  // *moniker, or only the making for a null out. MakeMoniker's failure, or E_FAIL when the
  // document has no moniker.
  virtual HRESULT GetMoniker(IMoniker **moniker);
  using OleObject::GetMoniker;
  // The document's moniker composed with the item moniker of the range, the clipboard
  // options' channels and the link flag. E_FAIL without a document; the item moniker's
  // failure; S_OK with no moniker kept when the document has none.
  HRESULT MakeMoniker();
  IMoniker *Moniker() const { return m_moniker; }
  // The text options before the first text or link rendering: the clipboard's options set
  // to the channels with data in the range (and in the selection, when there is one), the
  // regional choice remembered, then the options dialog unless this object shows none, with
  // the link flag when offerLink. Afterwards the shown channels are the options' channels
  // and the moniker is made again. False when the user cancelled. A request while a dialog is
  // open (another program's GetData meanwhile) shows none: the options stand as they are.
  bool ShowTextOptions(HWND parent, bool offerLink);
  bool LinkToSelection() const { return m_linkToSelection; }
  void SetLinkToSelection(bool on) { m_linkToSelection = on; }
  bool UseUtc() const { return m_useUtc; }
  // The document's time display flags, as last taken once it has closed (2, within the
  // record, when it never gave them).
  DWORD TimeFormat();
  bool OptionsShown() const { return m_optionsShown; }
  // The item text of the range and the selection's channels (the copy's chosen channels
  // without a selection), with neither options nor link flag. E_FAIL, text empty, when it
  // cannot be written.
  HRESULT GetItemText(ZEL::String &text) const;

  // ---- What the renderers read
  ITrevoDataSubRange *SubRange() const { return m_subRange; }
  bool IsLive() const { return m_liveData != nullptr; }
  // The span rendered (record << 32 | tick): a live object's range, else the copied range's.
  // False without one.
  bool GetSpan(ULONGLONG *start, ULONGLONG *end) const;
  // The document's data of a live object, else the copied data (not counted; the object
  // keeps it); null without one.
  IRecordData *GetRecordData() const;
  const ZEL::Bitset &Channels() const { return m_channels; }
  // The channels' heights, ranges and shown flags as the copying view displayed them.
  const ChannelsDisplayInfo &DisplayInfo() const { return m_display; }
  // The channels exported and drawn from now on.
  void SetShownChannels(const ZEL::Bitset &channels) { m_display.SetShown(channels); }
  IAutoTrevoSelection *Selection() const { return m_selection; }
  const double *StartTime() const { return m_startTime; }
  const double *EndTime() const { return m_endTime; }
  bool NoOptionsDialog() const { return m_noOptionsDialog; }
  IAutoTrevoDoc *Document() const { return m_document; }
  // The document's display settings as last taken (counted by the object); null for none.
  IUnknown *Settings() const { return m_settings; }
  // False once the document has closed or when it offered no subject.
  bool IsObserving() const { return m_documentSubject != nullptr; }

 private:
  friend struct qv::DeleteAtZero<0>;
  ~SelectedData();
  // The renderer answering the request; null for none.
  IVEKDataRenderer *Find(const FORMATETC *format) const;

  // The observer face: the document's events reach OnDocumentEvent.
  class ObserverFace final : public IObserver {
   public:
    explicit ObserverFace(SelectedData *owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return m_owner->QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
    STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
      return m_owner->OnDocumentEvent(id, static_cast<const ULONG_PTR *>(args));
    }

   private:
    SelectedData *m_owner;
  };
  void MakeInner();
  void Observe(IAutoTrevoDoc *document);
  void RefreshSettings();
  HRESULT OnDocumentEvent(DWORD id, const ULONG_PTR *args);
  void OnDocumentClosing();
  void OnSelectionChanged();
  // args: {count, comments, change kind}.
  void OnCommentsChanged(const ULONG_PTR *args);
  HRESULT OnTitleOrPathChanged();
  void NotifyDataChange();
  // useUtc from the document's time format (bit 30).
  void TakeTimeFormat();
  // The selection's range as the live span; false when it holds none.
  bool TakeRange(IAutoTrevoSelection *selection);

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  ObserverFace m_observer{this};
  std::vector<CComPtr<IVEKDataRenderer>> m_renderers;
  CComPtr<IDataAdviseHolder> m_adviseHolder;
  CComPtr<IUnknown> m_inner;
  IVEKDataObjectInner *m_innerData = nullptr;  // not counted: a face of this object
  CComPtr<ITrevoDataSubRange> m_subRange;
  CComPtr<IRecordData> m_liveData;
  CComPtr<IUnknown> m_layoutSource;
  CComPtr<ISubject> m_documentSubject;
  CComPtr<IUnknown> m_settings;
  IAutoTrevoDoc *m_document = nullptr;  // not counted; null once the document closed
  bool m_linkToSelection = false;
  ULONGLONG m_startPos = kUnsetPosition, m_endPos = kUnsetPosition;
  static constexpr ULONGLONG kUnsetPosition = 0x7FFFFFFF7FFFFFFFull;
  CComPtr<IAutoTrevoSelection> m_selection;
  ZEL::Bitset m_channels;
  ChannelsDisplayInfo m_display;
  double m_startTime[2];
  double m_endTime[2];
  bool m_noOptionsDialog;
  bool m_useUtc = false;
  DWORD m_timeFormat = 2;
  bool m_optionsShown = false;
  CComPtr<IMoniker> m_moniker;
};

// Works out what a copy takes and builds its data object. A plain object, made where it is
// used; window is what the renderers are given.

// The channels' titles by 0-based index.
using ChannelTitles = std::map<unsigned, ZEL::String>;
// The text options dialog: the caption, the document's channel titles, the options it edits
// and the link flag it offers (null: none); IDOK or IDCANCEL. The program installs its
// dialog; without one the options are kept and the answer is IDOK.
using TextOptionsRunner =
    std::function<int(HWND parent, const ZEL::String &caption, const ChannelTitles &titles,
                      Trevo::DataExportOptions &options, bool *linkFlag)>;
void SetTextOptionsRunner(TextOptionsRunner runner);

class ClipboardDataCreator {
 public:
  explicit ClipboardDataCreator(HWND window = nullptr) : m_window(window) {}
  virtual ~ClipboardDataCreator() = default;

  // The selection's range of its data (the given data kind, else the selection's), or all
  // of the data without a range; then Build.
  virtual HRESULT Create(IUnknown *layoutSource, IAutoTrevoDoc *document,
                         IAutoTrevoSelection *selection, const DataKindRecord *source,
                         bool makeObject, bool noOptionsDialog, SelectedData **out);
  // A snapshot object over [start, end] of the data with the native, text and metafile
  // renderers, one reference in *out (null when makeObject is clear). The channels' display
  // information is gathered from the layout source's display face (IDataDisplay), else from
  // the data. E_FAIL and no object for data without records, a range without times or one
  // that cannot be copied.
  virtual HRESULT Build(IUnknown *layoutSource, IAutoTrevoDoc *document, ULONGLONG start,
                        ULONGLONG end, IAutoTrevoSelection *selection, const DataKindRecord *source,
                        bool makeObject, bool noOptionsDialog, SelectedData **out);
  virtual HRESULT Reserved() { return E_FAIL; }
  // Appends the native, text and metafile renderers, in that order (nothing for null).
  virtual void AddRenderers(SelectedData *object);

 private:
  HWND m_window;
};

}  // namespace TrevoLib
