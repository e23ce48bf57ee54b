#include "printing/clipboard/renderers.h"

#include <cstring>

#include "framework/application.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/objidl_moniker.h"
#include "platform/com/stg_api.h"
#include "platform/kernel/memory.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textwriter.h"
#include "utility/resstring.h"
#include "utility/stringstream.h"

namespace TrevoLib::ZELRenderer {

// ---------------------------------------------------------------------------------------
// The common part

STDMETHODIMP RendererBase::Render(DWORD, SelectedData *owner, STGMEDIUM *medium) {
  if (medium) RenderMedium(owner, medium);
  return S_OK;
}

STDMETHODIMP RendererBase::GetFormatEtc(FORMATETC *format) {
  if (!format) return E_POINTER;
  *format = m_format;
  return S_OK;
}

STDMETHODIMP RendererBase::GetClipFormat(CLIPFORMAT *format) {
  if (!format) return E_POINTER;
  *format = m_format.cfFormat;
  return S_OK;
}

STDMETHODIMP RendererBase::GetTymed(DWORD *tymed) {
  if (!tymed) return E_POINTER;
  *tymed = m_format.tymed;
  return S_OK;
}

STDMETHODIMP RendererBase::GetAspect(DWORD *aspect) {
  if (!aspect) return E_POINTER;
  *aspect = m_format.dwAspect;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// "TrevoData"

TrevoDataAsCustom::TrevoDataAsCustom(HWND window)
    : Renderer(CLIPFORMAT(RegisterClipboardFormatW(kTrevoDataFormat)), TYMED_ISTORAGE, window) {}

IStorage *TrevoDataAsCustom::RenderHandle(SelectedData *owner) {
  ITrevoDataSubRange *range = owner ? owner->SubRange() : nullptr;
  IStorage *storage = nullptr;
  HRESULT hr = E_FAIL;
  if (range) {
    STGOPTIONS options{2, 0, kTrevoDataSectorSize, nullptr};
    hr = StgCreateStorageEx(nullptr, kTrevoDataStorageMode, STGFMT_DOCFILE, 0, &options, nullptr,
                            IID_IStorage, reinterpret_cast<void **>(&storage));
    if (SUCCEEDED(hr) && storage) hr = range->Save(0, storage);
    if (SUCCEEDED(hr) && storage) hr = storage->Commit(STGC_DEFAULT);
  }
  if (SUCCEEDED(hr) && storage) return storage;
  if (storage) storage->Release();
  static const ZEL::String text = ZEL::GetResString(nullptr, kStringCannotRenderStorage, true);
  VEK::AppMessageBox(Window(), text.c_str(), nullptr, MB_ICONEXCLAMATION, 0);
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Unicode text

// A block holding the empty string: the receiver pastes nothing.
static HGLOBAL EmptyText() {
  return GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE, sizeof(WCHAR));
}

HGLOBAL TrevoDataAsText::RenderHandle(SelectedData *owner) {
  IRecordData *data = owner ? owner->GetRecordData() : nullptr;
  ULONGLONG start = 0, end = 0;
  if (!data || !owner->GetSpan(&start, &end)) return nullptr;
  const bool asked = !owner->OptionsShown() && !owner->NoOptionsDialog();
  if (asked && !owner->ShowTextOptions(Window(), false)) return EmptyText();
  Trevo::DataExportOptions options = Trevo::DataExportOptions::Clipboard();
  options.rangeStart = start;
  options.rangeEnd = end;
  LONG channels = 0;
  if (FAILED(data->GetNumChannels(Trevo::kAllKinds, &channels))) channels = 0;
  options.channelLimit = channels;
  if (!owner->OptionsShown()) {
    // No options step: the channels offered, those with data in the range's records among
    // the copy's chosen ones. They become the shown channels of the display information,
    // which the rows follow.
    ZEL::Bitset offered;
    if (FAILED(data->FindChannelsWithData(Trevo::kAllKinds, DWORD(start >> 32), DWORD(end >> 32),
                                          &offered)))
      offered = ZEL::Bitset();
    for (LONG c = 0; c < channels; ++c)
      offered.SetBit(ULONG(c), offered.GetBit(ULONG(c)) && owner->Channels().GetBit(ULONG(c)));
    owner->SetShownChannels(offered);
  }
  const ChannelsDisplayInfo &display = owner->DisplayInfo();
  ZEL::Bitset shown;
  for (size_t c = 0; c < display.Count(); ++c)
    if (display.Shown(c)) shown.SetBit(ULONG(c), true);
  options.channels = shown;
  options.secondaryChannels = shown;
  ZEL::OStringStream out;
  Trevo::DataTextWriter writer(data, options);
  do {
    writer.WriteRow(out);
  } while (!writer.Done());
  const ZEL::String text = out.str();
  const size_t bytes = (size_t(text.length()) + 1) * sizeof(WCHAR);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return nullptr;
  auto *p = static_cast<WCHAR *>(GlobalLock(memory));
  if (!p) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(p, text.c_str(), bytes - sizeof(WCHAR));
  p[text.length()] = 0;
  GlobalUnlock(memory);
  return memory;
}

// ---------------------------------------------------------------------------------------
// The link formats

TrevoDataAsLink::TrevoDataAsLink(HWND window)
    : Renderer(CLIPFORMAT(RegisterClipboardFormatW(kLinkSourceFormat)), TYMED_ISTREAM, window) {}

// The selection's full moniker and the document's class, or an empty stream when the options
// were cancelled.
IStream *TrevoDataAsLink::RenderHandle(SelectedData *owner) {
  if (!owner) return nullptr;
  bool cancelled = false;
  if (!owner->OptionsShown() && !owner->NoOptionsDialog())
    cancelled = !owner->ShowTextOptions(Window(), true);
  CComPtr<IMoniker> moniker;
  if (FAILED(owner->GetMoniker(&moniker.p)) || !moniker) return nullptr;
  IStream *stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return nullptr;
  if (!cancelled) {
    CComPtr<IPersistStream> persist;
    moniker->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&persist.p));
    if (!persist || FAILED(OleSaveToStream(persist, stream)) ||
        FAILED(WriteClassStm(stream, CLSID_TrevoDocumentFile))) {
      stream->Release();
      return nullptr;
    }
  }
  return stream;
}

TrevoDataAsLinkSrcDescriptor::TrevoDataAsLinkSrcDescriptor()
    : Renderer(CLIPFORMAT(RegisterClipboardFormatW(kLinkSourceDescriptorFormat)), TYMED_HGLOBAL,
               nullptr) {}

HGLOBAL TrevoDataAsLinkSrcDescriptor::RenderHandle(SelectedData *) { return nullptr; }

}  // namespace TrevoLib::ZELRenderer
