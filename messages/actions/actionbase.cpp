/*
 * Gives document actions one null-tolerant way to reach a document's selection, data and edit
 * services. ActionDocument looks up the interfaces once, and its methods then do nothing or return
 * empty results where one is absent. The free functions pass data changes on to the channel data,
 * cache resource texts and fill in type ids.
 */
#include "messages/actions/actionbase.h"

#include <map>

#include "utility/text/resstring.h"

namespace Actions {

ActionDocument::ActionDocument(IAutoTrevoDoc *document) : m_document(document) {
  if (!m_document) return;
  m_sink = UncountedFace<ISubject>(m_document, IID_ISubject);
  m_face = UncountedFace<IDocDataActions>(m_document, IID_IDocDataActions);
  CComPtr<ITrevoData2> data;
  // The cast gives null when the data is of another class. RecordData then returns null and
  // TimeText an empty text.
  if (SUCCEEDED(m_document->GetTrevoData(&data.p)) && data)
    m_data = dynamic_cast<ZELData::TrevoMemData *>(data.p);
}

IRecordData *ActionDocument::RecordData() const {
  return m_data ? static_cast<IRecordData *>(m_data) : nullptr;
}

void ActionDocument::SendPreEditMessage() const {
  if (m_face) m_face->SendPreEditMessage();
}

void ActionDocument::ClearSelectionHistory() const {
  if (!m_face) return;
  CComPtr<ISelectionHistory> history;
  if (SUCCEEDED(m_face->GetSelectionHistory(&history.p)) && history) history->Clear();
}

CComPtr<IAutoTrevoSelection> ActionDocument::Selection() const {
  CComPtr<IAutoTrevoSelection> selection;
  if (m_document) m_document->GetSelection(&selection.p);
  return selection;
}

CComPtr<IAutoTrevoSelection> ActionDocument::CloneSelection() const {
  CComPtr<IAutoTrevoSelection> copy;
  // The copy is null when there is no selection; RestoreSelection ignores null, so the two can be
  // paired without a check between them.
  if (CComPtr<IAutoTrevoSelection> selection = Selection()) selection->Clone(&copy.p);
  return copy;
}

void ActionDocument::ClearSelection() const {
  if (m_document) m_document->ClearSelection();
}

void ActionDocument::RestoreSelection(IAutoTrevoSelection *saved) const {
  if (m_document && saved) m_document->ApplySelectionMessageMarked(saved);
}

ZEL::String ActionDocument::TimeText(ULONGLONG position) const {
  ZEL::String text;
  if (!m_data) return text;
  ULONGLONG block = 0;
  // Anything but S_OK, S_FALSE included, means there is no time to show.
  if (m_data->PositionToBlockPosition(position, &block) != S_OK) return text;
  m_data->FormatTime(block, 0x10000000, 2, &text);
  return text;
}

// The selection is fetched once and kept, so EndUpdate reaches the same object as BeginUpdate even
// if the document's selection changes in between.
SelectionBracket::SelectionBracket(const ActionDocument &document)
    : m_selection(document.Selection()) {
  if (m_selection) m_selection->BeginUpdate();
}

SelectionBracket::~SelectionBracket() {
  if (m_selection) m_selection->EndUpdate(0);
}

void RecalcDependentChannels(ZELData::TrevoMemData *data, ULONGLONG start, ULONGLONG end) {
  if (data) data->RecalcDependentChannels(start, end);
}

void ChannelDataChanged(ZELData::TrevoMemData *data, DWORD first, DWORD count, DWORD flags,
                        ULONGLONG start, ULONGLONG end) {
  if (!data) return;
  // Bit 32 is set above the channel number: first 2 and count 3 pass 0x100000002 to 0x100000004.
  // The single notification follows the loop, so listeners see recalculated channels.
  for (DWORD c = first; c < first + count; ++c)
    data->RecalcChannelDependants(ULONGLONG(1) << 32 | c, LONG(flags), start, end);
  data->NotifyDataChanged(start, end, 0, data->RecordCount());
}

void LogFullMap(ZELData::TrevoMemData *data) {
  if (data) data->LogFullMap();
}

const ZEL::String &ActionText(UINT id) {
  // Each text is loaded on first use and kept until the process ends. Map entries don't move, so
  // returned references stay valid as more are added.
  static std::map<UINT, ZEL::String> texts;
  auto it = texts.find(id);
  if (it == texts.end()) it = texts.emplace(id, ZEL::GetResString(nullptr, id, true)).first;
  return it->second;
}

HRESULT GiveTypeId(LONG *out, DWORD id) {
  if (!out) return E_POINTER;
  *out = LONG(id);
  return S_OK;
}

ZEL::String WideText(const char *text) { return ZEL::String::FromUtf8(text); }

}  // namespace Actions

namespace Trevo {

DocActionBase::DocActionBase(IAutoTrevoDoc *document) : m_doc(document) {
  CComPtr<IUnknown> device;
  // A null document or a failed call leaves m_device at its initial value; construction still
  // succeeds.
  if (document && SUCCEEDED(document->GetSamplingDevice(&device.p))) m_device = device.p;
}

}  // namespace Trevo
