/*
 * Turns a copied selection into the handle a receiver asked for, one class per clipboard format.
 * Render calls RenderMedium, which calls the class's RenderHandle and stores the result in the
 * medium; a null handle is the only sign of failure there. The text and link renderers may first
 * run the owner's options dialog, and both skip it once the owner reports it as shown. The text
 * renderer also narrows the owner's shown channels when no dialog took place, so a rendering can
 * change the owner.
 */
#include "printing/clipboard/renderers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "controls/ui/progress.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/views/topmostwindow.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/objbase.h"
#include "platform/com/objidl_moniker.h"
#include "platform/com/stg_api.h"
#include "platform/kernel/memory.h"
#include "platform/owl/app/applicat.h"
#include "platform/win/desktopclipboard.h"
#include "platform/win/input.h"
#include "printing/clipboard/selecteddata.h"
#include "printing/clipboard/textexportwriter.h"
#include "printing/clipboard/textwriter.h"
#include "storage/streambuffer.h"
#include "utility/text/resstring.h"
#include "utility/text/stringstream.h"

namespace TrevoLib::ZELRenderer {

// ---------------------------------------------------------------------------------------
// The common part

STDMETHODIMP RendererBase::Render(DWORD, SelectedData *owner, STGMEDIUM *medium) {
  // Without a medium there is nowhere to put a handle, so nothing is rendered at all.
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
    // Each step runs only if the one before succeeded, so hr keeps the first failure and a partly
    // written storage is never returned.
    if (SUCCEEDED(hr) && storage) hr = range->Save(0, storage);
    if (SUCCEEDED(hr) && storage) hr = storage->Commit(STGC_DEFAULT);
  }
  if (SUCCEEDED(hr) && storage) return storage;
  // The storage was created to be deleted on release, so this also removes the temporary file.
  if (storage) storage->Release();
  PostCannotRenderNotice();
  return nullptr;
}

namespace {

constexpr WCHAR kNoticeWindowClass[] = u"TrevoDataNoticeWindow";
// Private to this window class; other messages, those of creation and destruction included, go to
// the default procedure.
constexpr UINT kShowNoticeMessage = WM_USER + 1;

// Shows the notice once the receiver's GetData has returned, then goes.
LRESULT NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kShowNoticeMessage) return DefWindowProcW(window, message, wParam, lParam);
  // Destroyed before the box opens, since the box runs its own message loop and may stay up for
  // long. Nothing below uses the window.
  DestroyWindow(window);
  static const ZEL::String text = ZEL::GetResString(nullptr, kStringCannotRenderStorage, true);
  owl::TApplication *application = owl::GetApplicationObject();
  VEK::AppMessageBox(GetDialogParentWindow(), text.c_str(),
                     application ? application->GetName() : nullptr, MB_ICONEXCLAMATION, 0);
  return 0;
}

}  // namespace

// The box runs inside another program's GetData otherwise; a message-only window carries it
// to the next turn of the message loop.
void TrevoDataAsCustom::PostCannotRenderNotice() {
  // The static initializer registers the class on the first notice only. If that fails, the window
  // below cannot be created and the notice is dropped.
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &NoticeWindowProc;
    wc.lpszClassName = kNoticeWindowClass;
    return RegisterClassExW(&wc);
  }();
  (void)registered;
  HWND window = CreateWindowExW(0, kNoticeWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  // The window normally destroys itself on receiving the message; if the message cannot be posted,
  // nobody else would do it.
  if (window && !PostMessageW(window, kShowNoticeMessage, 0, 0)) DestroyWindow(window);
}

// ---------------------------------------------------------------------------------------
// Unicode text

// A block holding the empty string: the receiver pastes nothing.
static HGLOBAL EmptyText() {
  // Zero-initialised memory of one character is already the terminating NUL.
  return GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE, sizeof(WCHAR));
}

namespace {

// The first block holds at most this many characters; it doubles from there.
constexpr LONGLONG kMaxFirstBlock = LONGLONG(1) << 26;
constexpr LONGLONG kProgressRows = 128;
// "Formatting Data As Text".
constexpr UINT kStringFormattingText = 25018;

// The text's end without an error of its own.
class TextFailure : public std::exception {
 public:
  explicit TextFailure(HRESULT code) : m_code(code) {}
  const char *what() const noexcept override { return m_code == E_ABORT ? "cancelled" : "failed"; }
  HRESULT Code() const { return m_code; }

 private:
  HRESULT m_code;
};

// The last system error, or E_FAIL when there is none.
HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  // Without this case an error code of 0 would convert to S_OK and a failure would read as
  // success.
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

void LogTextException(const char *text) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%.3f: ", double(VEK::BootLogElapsedMs()) / 1000.0);
  VEK::BootLogLine(
      ZEL::String::FromUtf8(std::string(prefix) + "TrevoDataAsText::Render exception :" + text));
}

}  // namespace

HGLOBAL TrevoDataAsText::RenderHandle(SelectedData *owner) {
  IRecordData *data = owner ? owner->GetRecordData() : nullptr;
  ULONGLONG start = 0, end = 0;
  if (!data || Trevo::NumRecords(data) == 0 || !owner->GetSpan(&start, &end)) return nullptr;
  // Another program's read may come at any moment (a clipboard manager reads every copy):
  // it gets the text of the options in force, and the options are asked of the user only
  // on a request the user made inside the program.
  const bool asked = !owner->OptionsShown() && !owner->NoOptionsDialog() &&
                     !qv::win::ClipboardReadForDesktop();
  // Cancelling gives an empty string rather than null, so the receiver gets valid text and does
  // not see a failed rendering.
  if (asked && !owner->ShowTextOptions(Window(), false)) return EmptyText();
  // Copied after the options step, so that changes the step makes to the clipboard's options are
  // included.
  Trevo::DataExportOptions options = Trevo::DataExportOptions::Clipboard();
  LONG channels = 0;
  if (FAILED(data->GetNumChannels(Trevo::kAllKinds, &channels))) channels = 0;
  if (!owner->OptionsShown()) {
    // No options step: the channels offered, those with data in the range's records among
    // the copy's chosen ones. They become the shown channels of the display information,
    // which the rows follow.
    ZEL::Bitset offered;
    // When the search fails no channel counts as having data, so none is shown.
    if (FAILED(data->FindChannelsWithData(Trevo::kAllKinds, DWORD(start >> 32), DWORD(end >> 32),
                                          &offered)))
      offered = ZEL::Bitset();
    // With data in channels 0, 2 and 5 and channels 0, 1 and 2 chosen, 0 and 2 remain.
    for (LONG c = 0; c < channels; ++c)
      offered.SetBit(ULONG(c), offered.GetBit(ULONG(c)) && owner->Channels().GetBit(ULONG(c)));
    owner->SetShownChannels(offered);
  }
  const ChannelsDisplayInfo &display = owner->DisplayInfo();
  // The writer takes its channels from the display information, whether the dialog or the step
  // above set them.
  ZEL::Bitset shown;
  for (size_t c = 0; c < display.Count(); ++c)
    if (display.Shown(c)) shown.SetBit(ULONG(c), true);
  options.channels = shown;
  const DWORD timeFormat = owner->TimeFormat();

  HGLOBAL block = nullptr;
  HCURSOR previous = nullptr;
  bool waiting = false;
  try {
    Trevo::TextExportWriter writer(data, start, end, options, timeFormat);
    // The estimate only sizes the first block. It is held between 2 characters and 2^26, so an
    // estimate of 0 still gives 4 bytes and a huge one asks for no more than 128 MiB at once.
    const LONGLONG first = std::clamp<LONGLONG>(writer.EstimateLength(), 2, kMaxFirstBlock);
    block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, SIZE_T(first) * sizeof(WCHAR));
    if (!block) return nullptr;
    ZEL::GlobalMemOStream out(block);
    if (options.ignoreRegionalSettings)
      out.imbue(ZEL::WideLocale());
    else
      ZEL::ImbueWide(out);
    previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    waiting = true;
    const LONGLONG rows = writer.RowCount();
    static const ZEL::String caption = ZEL::GetResString(nullptr, kStringFormattingText, true);
    ShowProgress progress(int(std::min<LONGLONG>(rows / kProgressRows, 0x7FFFFFFF)), caption,
                          ZEL::String(), false);
    LONGLONG counter = rows;
    bool reporting = true;  // a progress dialog that cannot be shown does not end the copy
    while (!writer.Done()) {
      writer.WriteLine(out);
      // The counter runs down from the row count: with 1000 rows the first step comes after 104
      // lines, at 896, and the next ones 128 lines apart. Once reporting is off the copy runs on
      // without a chance to cancel.
      if (--counter % kProgressRows != 0 || !reporting) continue;
      bool cancelled = false;
      try {
        cancelled = progress.Step() != 0;
      } catch (...) {
        reporting = false;
      }
      // Thrown outside the inner try, whose catch-all would otherwise swallow it and let the copy
      // go on.
      if (cancelled) throw TextFailure(E_ABORT);
    }
    // Written through the stream, so the length read below counts the NUL and the trimmed block
    // keeps it.
    out.put(u'\0');
    out.flush();
    // Checked after the flush, so that a failed write anywhere in the text, such as a block that
    // could not grow, discards the whole of it.
    if (!out.good()) throw TextFailure(LastErrorResult());
    const std::streamoff length = std::streamoff(out.tellp());
    // The stream may have moved to another block while growing, so the handle allocated above can
    // be out of date.
    block = out.buffer()->Block();
    // Must come before the reallocation, as a locked block cannot be moved.
    out.buffer()->UnlockBuffer();
    SetCursor(previous);
    waiting = false;
    POINT at{};
    // Setting the pointer to where it already is makes the window beneath choose its cursor shape
    // again.
    if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
    HGLOBAL trimmed = GlobalReAlloc(block, SIZE_T(length) * sizeof(WCHAR),
                                    GMEM_DDESHARE | GMEM_NOCOMPACT | GMEM_MOVEABLE);
    // If trimming fails the old block is still valid and holds the full text, merely with unused
    // room at its end.
    return trimmed ? trimmed : block;
  } catch (const std::exception &x) {
    // A cancelled copy arrives here too and is logged as "cancelled".
    LogTextException(x.what());
  } catch (...) {
    LogTextException("unknown");
  }
  if (waiting) SetCursor(previous);
  if (block) GlobalFree(block);
  return nullptr;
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
  if (!owner->OptionsShown() && !owner->NoOptionsDialog() && !qv::win::ClipboardReadForDesktop())
    cancelled = !owner->ShowTextOptions(Window(), true);
  CComPtr<IMoniker> moniker;
  // Asked for even after a cancelled dialog, so an owner without a moniker gives null and not an
  // empty stream.
  if (FAILED(owner->GetMoniker(&moniker.p)) || !moniker) return nullptr;
  IStream *stream = nullptr;
  // TRUE ties the memory to the stream: the last Release frees both.
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return nullptr;
  if (!cancelled) {
    CComPtr<IPersistStream> persist;
    moniker->QueryInterface(IID_IPersistStream, reinterpret_cast<void **>(&persist.p));
    // The order is the format: OleSaveToStream writes the moniker's class id and its data, and the
    // document's class id follows.
    if (!persist || FAILED(OleSaveToStream(persist, stream)) ||
        FAILED(WriteClassStm(stream, CLSID_TrevoDocumentFile))) {
      // A partly written stream would look like a link to the receiver, so it is dropped.
      stream->Release();
      return nullptr;
    }
  }
  return stream;
}

TrevoDataAsLinkSrcDescriptor::TrevoDataAsLinkSrcDescriptor()
    : Renderer(CLIPFORMAT(RegisterClipboardFormatW(kLinkSourceDescriptorFormat)), TYMED_HGLOBAL,
               nullptr) {}

HGLOBAL TrevoDataAsLinkSrcDescriptor::RenderHandle(SelectedData *owner) {
  if (!owner) return nullptr;
  CComPtr<IMalloc> allocator;
  // Obtained first, because the user type string below is allocated by COM and must be freed
  // through the same allocator.
  if (FAILED(CoGetMalloc(1, &allocator.p)) || !allocator) return nullptr;
  ZEL::String userType;
  LPOLESTR type = nullptr;
  if (SUCCEEDED(static_cast<IOleObject *>(owner)->GetUserType(USERCLASSTYPE_FULL, &type)) && type)
    userType = ZEL::String(type);
  if (type) allocator->Free(type);
  ZEL::String source;
  owner->GetItemText(source);
  // Sizes are in bytes and include each NUL. A type of 5 characters takes 12 bytes and a source of
  // 10 takes 22; after the 52-byte header the source starts at 64 and the block is 86 bytes.
  const size_t typeBytes = (size_t(userType.length()) + 1) * sizeof(WCHAR);
  const size_t sourceBytes = (size_t(source.length()) + 1) * sizeof(WCHAR);
  const size_t size = sizeof(OBJECTDESCRIPTOR) + typeBytes + sourceBytes;
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE, size);
  if (!block) return nullptr;
  auto *bytes = static_cast<BYTE *>(GlobalLock(block));
  if (!bytes) {
    GlobalFree(block);
    return nullptr;
  }
  OBJECTDESCRIPTOR header{};
  header.cbSize = ULONG(size);
  header.clsid = CLSID_TrevoDocumentFile;
  header.dwDrawAspect = DVASPECT_CONTENT;
  header.dwStatus = OLEMISC_ISLINKOBJECT;
  // Offsets count from the start of the block. An empty text gets offset 0, though its NUL is
  // still stored, so the source's position does not depend on this case.
  header.dwFullUserTypeName = userType.length() ? DWORD(sizeof header) : 0;
  header.dwSrcOfCopy = source.length() ? DWORD(sizeof header + typeBytes) : 0;
  std::memcpy(bytes, &header, sizeof header);
  std::memcpy(bytes + sizeof header, userType.c_str(), typeBytes);
  std::memcpy(bytes + sizeof header + typeBytes, source.c_str(), sourceBytes);
  GlobalUnlock(block);
  return block;
}

}  // namespace TrevoLib::ZELRenderer
