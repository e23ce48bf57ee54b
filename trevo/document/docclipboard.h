// The document's clipboard and data editing: copy, cut, paste, clear and clear channel. Copy
// puts a data object of the selected data on the OLE clipboard ("TrevoData", Unicode text
// and the enhanced metafile, in that order; the two link formats follow once the object can
// name the selection). Cut, paste and clear run their actions through the document's undo
// history.
//
// Sampling in progress refuses cut (E_FAIL), paste (S_FALSE from the clipboard, E_FAIL from
// a storage), clear (E_FAIL, unless the recording device allows it) and clear channel (0).
// A "TrevoData" storage may come from another program: one that does not read as data fails
// the paste with the document and its undo history as they were.
//
// Threads: GUI thread, with OLE initialised on it.
#pragma once

#include <functional>

#include "messages/actions/actionsappend.h"
#include "platform/com/atlbase.h"

class DocDataInfo;
struct IStorage;
namespace TrevoLib {
class SelectedData;
}

namespace Trevo {

// The top bit of the paste flags: paste after the last record.
inline constexpr DWORD kPasteAtEnd = 0x80000000;

// Copies the selection (all of the data without one) to the clipboard; requester is the
// asking view (null: none). E_FAIL, and the clipboard untouched, for a document without
// data or a range that cannot be copied.
HRESULT CopyToClipboard(DocDataInfo &document, DWORD wholeChannels, IUnknown *requester);
// A live data object over the document's data for a link to it, with the native, text and
// metafile renderers: the selection's range and channels, or all of the data without a
// range (every channel when none is selected). view is the view asking (null: none), whose
// display face gives the channels' layout; followSelection binds the link to the
// document's selection. item is the selection an item names (null: the document's). A
// document with a script host shows no export options. One reference in *out; E_FAIL and
// null for a document without data or a range without times.
HRESULT CreateLinkItemDataObject(DocDataInfo &document, IUnknown *view, bool followSelection,
                                 TrevoLib::SelectedData **out,
                                 IAutoTrevoSelection *item = nullptr);
// A live data object over the stretch an item text names (a selection item of a link):
// its range found again from the item's times in the document's data, its channels, and
// the item's link flag for following the selection. A data pad range binds to no object
// (this program has no data pad component): MK_E_NOOBJECT. MK_E_SYNTAX for a text neither
// parser reads; MK_E_NOOBJECT for one that names no data of the document.
HRESULT CreateNamedItemDataObject(DocDataInfo &document, const WCHAR *item,
                                  TrevoLib::SelectedData **out);
// Copy, then a cut of the selection; E_FAIL without a selection or while sampling.
HRESULT CutToClipboard(DocDataInfo &document, DWORD wholeChannels, IUnknown *requester);
// Pastes the clipboard's "TrevoData": S_FALSE, nothing done, while sampling or when the
// clipboard has none; otherwise the paste action's result.
HRESULT PasteFromClipboard(DocDataInfo &document, DWORD flags);
// Pastes the records of the storage; E_FAIL while sampling or for null.
HRESULT PasteFromStorage(DocDataInfo &document, DWORD flags, IStorage *storage);
// Clears the selected data (flags go to the action); E_FAIL without a selection, or while
// sampling when the recording device does not allow it.
HRESULT ClearSelectedData(DocDataInfo &document, DWORD flags);
// Clears the one selected channel: 1 when the action ran, 0 when sampling or when not
// exactly one channel is selected.
LONG ClearSelectedChannel(DocDataInfo &document);

// The document's recording device (IAutoTrevoDoc slot 50 until set; null: none). Tests set
// their own; an empty function restores the document's.
using SamplingDeviceSource = std::function<CComPtr<ISamplingDevice>(DocDataInfo &)>;
void SetSamplingDeviceSource(SamplingDeviceSource source);
// The recording device as the source gives it; null: none.
CComPtr<ISamplingDevice> SamplingDeviceOf(DocDataInfo &document);

}  // namespace Trevo
