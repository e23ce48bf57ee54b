#include "trevo/document/docclipboard.h"

#include "data/recording/trevomemdata.h"
#include "framework/documents/dataobjectclass.h"
#include "messages/actions/actionsdata.h"
#include "platform/ole/ole2.h"
#include "printing/clipboard/channelsinfo.h"
#include "printing/clipboard/itemmoniker.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/document/docdatainfo.h"
#include "utility/xzel.h"

#include <algorithm>
#include <cmath>

namespace Trevo {

namespace {

SamplingDeviceSource &DeviceSource() {
  static SamplingDeviceSource source;
  return source;
}

// The device's slot 15 answers S_OK while it samples.
bool IsSampling(ISamplingDevice *device) { return device && device->Reserved15() == S_OK; }

bool HasSelection(DocDataInfo &document) {
  IAutoTrevoSelection *selection = document.SelectionObject();
  VARIANT_BOOL range = VARIANT_FALSE;
  return selection && SUCCEEDED(selection->IsRangeSelection(&range)) && range != VARIANT_FALSE;
}

HWND MainWindow(DocDataInfo &document) {
  HWND window = nullptr;
  if (IVEKApplication *app = document.Application()) app->GetMainWindow(&window);
  return window;
}

HRESULT PutOnClipboard(IDataObject *data) {
  if (IVEKDataObjectClass *objects = VEK::GetDataObjectClass()) return objects->SetClipboard(data);
  return OleSetClipboard(data);
}

HRESULT Run(DocDataInfo &document, IAction *made) {
  CComPtr<IAction> action(made);
  return document.Execute(action);
}

// Whether the storage reads as recorded data: S_OK with records, S_FALSE with none, the
// reading's failure for anything else. Nothing of the document is touched.
HRESULT ProbePasteSource(IStorage *storage) {
  CComPtr<ZELData::TrevoMemData> probe;
  probe.Attach(new ZELData::TrevoMemData());
  HRESULT hr = E_FAIL;
  try {
    hr = probe->Load(storage);
  } catch (const XZEL &e) {
    hr = FAILED(e.GetCode()) ? e.GetCode() : E_FAIL;
  } catch (const std::exception &) {
    hr = E_FAIL;
  }
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  DWORD records = 0;
  probe->GetNumRecords(0, &records);
  return records ? S_OK : S_FALSE;
}

HRESULT RunPaste(DocDataInfo &document, IStorage *storage, DWORD flags) {
  // Checked before the action is made: a paste that cannot read its source must not enter
  // the undo history or touch the selection.
  const HRESULT readable = ProbePasteSource(storage);
  if (readable != S_OK) return readable;
  return Run(document, new PasteData(document.AutoInterface(), storage, flags >> 31));
}

// The selected data (all of it without a selection) as a data object with the three
// renderers; requester's display face, when it has one, is the layout source.
HRESULT MakeSelectedData(DocDataInfo &document, IUnknown *requester, bool wholeChannels,
                         TrevoLib::SelectedData **out) {
  CComPtr<IUnknown> layout;
  if (requester) requester->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&layout.p));
  IAutoTrevoDoc *face = document.AutoInterface();
  CComPtr<IAutoTrevoSelection> selection;
  face->GetSelection(&selection.p);
  TrevoLib::ClipboardDataCreator creator(MainWindow(document));
  const HRESULT hr = creator.Create(layout, face, selection, nullptr, true, wholeChannels, out);
  if (SUCCEEDED(hr) && !*out) return E_FAIL;
  return hr;
}

}  // namespace

void SetSamplingDeviceSource(SamplingDeviceSource source) { DeviceSource() = std::move(source); }

CComPtr<ISamplingDevice> SamplingDeviceOf(DocDataInfo &document) {
  if (DeviceSource()) return DeviceSource()(document);
  CComPtr<IUnknown> object;
  CComPtr<ISamplingDevice> device;
  if (SUCCEEDED(document.AutoInterface()->GetSamplingDevice(&object.p)) && object)
    object->QueryInterface(IID_ISamplingDevice, reinterpret_cast<void **>(&device.p));
  return device;
}

HRESULT CreateLinkItemDataObject(DocDataInfo &document, IUnknown *view, bool followSelection,
                                 TrevoLib::SelectedData **out, IAutoTrevoSelection *item) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IAutoTrevoDoc *face = document.AutoInterface();
  CComPtr<IAutoTrevoSelection> selection(item);
  if (!selection) face->GetSelection(&selection.p);
  if (!selection) return E_FAIL;
  DataSpaceId space;
  selection->GetDataSpace(&space);
  const DataKindRecord kind{space.id, space.word};
  CComPtr<IRecordData> data;
  face->GetRecordDataOfKind(0, &kind, &data.p);
  CComPtr<IUnknown> layout;
  if (view) view->QueryInterface(IID_IDataDisplay, reinterpret_cast<void **>(&layout.p));
  // The channels' layout and the span: the selection's range, else the whole data.
  TrevoLib::ChannelsDisplayInfo display(64);
  ULONGLONG start = 0, end = 0;
  if (!data || FAILED(TrevoLib::GatherChannelsDisplayInfo(data, layout, selection, display,
                                                           &start, &end)) ||
      end == 0)
    return E_FAIL;  // nothing to link
  double startTime[2] = {0, NAN}, endTime[2] = {0, NAN};
  if (FAILED(data->PositionsToTimes(Trevo::kAllKinds, start, end, startTime, endTime)))
    return E_FAIL;
  // The object follows a selection of its own over the span, with every channel when the
  // document's selection names none.
  CComPtr<IAutoTrevoSelection> span;
  if (FAILED(selection->Clone(&span.p)) || !span) return E_FAIL;
  TickPosition from, to;
  from.block = LONG(start >> 32);
  from.offset = LONG(DWORD(start));
  to.block = LONG(end >> 32);
  to.offset = LONG(DWORD(end));
  span->SetRange(&from, &to);
  LONG selected = 0;
  span->GetSelectedChannelCount(&selected);
  if (selected == 0) {
    LONG channels = 0;
    data->GetNumChannels(Trevo::kAllKinds, &channels);
    for (LONG c = 0; c < channels; ++c) span->MarkChannelSelected(c, VARIANT_TRUE);
  }
  // A document with a script host shows no export options.
  CComPtr<IUnknown> host;
  const bool noOptionsDialog = face->QueryScriptHost(&host.p) == S_OK;
  auto *object = new TrevoLib::SelectedData(face, data, span, layout, display, followSelection,
                                            noOptionsDialog);
  object->AddRef();
  TrevoLib::ClipboardDataCreator(MainWindow(document)).AddRenderers(object);
  *out = object;
  return S_OK;
}

HRESULT CreateNamedItemDataObject(DocDataInfo &document, const WCHAR *item,
                                  TrevoLib::SelectedData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  LONG sheet, rows[2], columns[2];
  if (SUCCEEDED(TrevoLib::ParseDataPadItemText(item, &sheet, &rows[0], &rows[1], &columns[0],
                                               &columns[1])))
    return MK_E_NOOBJECT;
  IAutoTrevoDoc *face = document.AutoInterface();
  CComPtr<IRecordData> data;
  if (FAILED(face->GetRecordData(&data.p)) || !data) return MK_E_NOOBJECT;
  LONG count = 0;
  data->GetNumChannels(Trevo::kAllKinds, &count);
  TimeDate start, end;
  ZEL::Bitset channels;
  Trevo::DataExportOptions options;
  bool follow = false;
  if (FAILED(TrevoLib::ParseSelectionItemTextWithOptions(item, &start, &end, &channels, &options,
                                                         &follow, ULONG(std::max<LONG>(count, 0)))))
    return MK_E_SYNTAX;
  const double times[2][2] = {{start.seconds, start.utcOffset}, {end.seconds, end.utcOffset}};
  ULONGLONG from = 0, to = 0;
  if (FAILED(data->TimesToPositions(Trevo::kAllKinds, times[0], times[1], &from, &to)))
    return MK_E_NOOBJECT;
  // A selection of the document's over the named range and channels.
  CComPtr<IAutoTrevoSelection> current, named;
  face->GetSelection(&current.p);
  if (!current || FAILED(current->Clone(&named.p)) || !named) return MK_E_NOOBJECT;
  const TickPosition a{LONG(DWORD(from)), LONG(from >> 32)}, b{LONG(DWORD(to)), LONG(to >> 32)};
  named->SetRange(&a, &b);
  for (LONG c = 0; c < count; ++c)
    named->MarkChannelSelected(c, channels.GetBit(ULONG(c)) ? VARIANT_TRUE : VARIANT_FALSE);
  // The link item's object over that selection.
  const HRESULT hr = CreateLinkItemDataObject(document, nullptr, follow, out, named);
  return FAILED(hr) ? MK_E_NOOBJECT : hr;
}

HRESULT CopyToClipboard(DocDataInfo &document, DWORD wholeChannels, IUnknown *requester) {
  CComPtr<TrevoLib::SelectedData> data;
  HRESULT hr = MakeSelectedData(document, requester, wholeChannels != 0, &data.p);
  if (FAILED(hr)) return hr;
  // The text options are asked now, while the user waits on the copy, and before any other
  // program can read it: the desktop's readers (a clipboard manager reads every copy at once)
  // come at moments unrelated to what the user does, and get the text of the options chosen.
  // A cancel keeps the options as they stood.
  if (!data->NoOptionsDialog() && !data->OptionsShown())
    data->ShowTextOptions(MainWindow(document), false);
  hr = PutOnClipboard(data);
  if (FAILED(hr)) return hr;
  // Once the object can name the selection, the link formats follow and the clipboard is
  // set again to see them.
  if (SUCCEEDED(data->GetMoniker(nullptr))) {
    data->AddRenderer(0, new TrevoLib::ZELRenderer::TrevoDataAsLink(MainWindow(document)));
    data->AddRenderer(0, new TrevoLib::ZELRenderer::TrevoDataAsLinkSrcDescriptor());
    PutOnClipboard(data);
  }
  return S_OK;
}

HRESULT CutToClipboard(DocDataInfo &document, DWORD wholeChannels, IUnknown *requester) {
  if (IsSampling(SamplingDeviceOf(document))) return E_FAIL;
  if (!HasSelection(document)) return E_FAIL;
  // What could not be copied is not cut.
  const HRESULT copied = CopyToClipboard(document, wholeChannels, requester);
  if (FAILED(copied)) return copied;
  return Run(document, new CutData(document.AutoInterface()));
}

HRESULT PasteFromClipboard(DocDataInfo &document, DWORD flags) {
  if (IsSampling(SamplingDeviceOf(document))) return S_FALSE;
  CComPtr<IDataObject> clipboard;
  if (FAILED(OleGetClipboard(&clipboard.p)) || !clipboard) return S_FALSE;
  FORMATETC format{CLIPFORMAT(RegisterClipboardFormatW(TrevoLib::ZELRenderer::kTrevoDataFormat)),
                   nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM medium{};
  HRESULT result = S_FALSE;
  if (SUCCEEDED(clipboard->GetData(&format, &medium))) {
    if (medium.tymed == TYMED_ISTORAGE && medium.pstg)
      result = RunPaste(document, medium.pstg, flags);
    ReleaseStgMedium(&medium);
  }
  return result;
}

HRESULT PasteFromStorage(DocDataInfo &document, DWORD flags, IStorage *storage) {
  if (IsSampling(SamplingDeviceOf(document)) || !storage) return E_FAIL;
  return RunPaste(document, storage, flags);
}

HRESULT ClearSelectedData(DocDataInfo &document, DWORD flags) {
  CComPtr<ISamplingDevice> device = SamplingDeviceOf(document);
  if (IsSampling(device) && device->QueryFlag(0, 0x80000000, nullptr) == S_OK) return E_FAIL;
  if (!HasSelection(document)) return E_FAIL;
  return Run(document, new ClearDataSelection(document.AutoInterface(), 0, flags));
}

LONG ClearSelectedChannel(DocDataInfo &document) {
  if (IsSampling(SamplingDeviceOf(document))) return 0;
  IAutoTrevoSelection *selection = document.SelectionObject();
  LONG count = 0;
  if (!selection || FAILED(selection->GetSelectedChannelCount(&count)) || count != 1) return 0;
  Run(document, new ClearChannel(document.AutoInterface()));
  return 1;
}

}  // namespace Trevo
