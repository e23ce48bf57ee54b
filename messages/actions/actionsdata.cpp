/*
 * Removes, pastes and clears recorded data so that it can be undone. ClearDataSelection fixes its
 * range, the selection and the record count at construction, and PasteData builds on it by
 * deleting that range and inserting records read from a storage. What a Do takes out is held by
 * the action until undo puts it back, and an undone paste keeps the taken records for redo. The
 * runs follow a strict order: event before the change, data notifications, the change itself,
 * rebuilding the block index, then record notifications, recalculation and the event after. The
 * notifications rely on comparing the record counts before and after, so the recording must not
 * change between construction and Do.
 */
#include "messages/actions/actionsdata.h"

#include "framework/application.h"
#include "messages/actions_res.h"
#include "platform/win/msgbox.h"

using namespace Actions;

namespace {

// Built once on first use and then shared. The values are record, time and tick for the start,
// then the same for the end.
const ZEL::String &RangeFormat() {
  static const ZEL::String f =
      WideText("Start:\tBlock %1, %2 (Sample %3)\nEnd:\tBlock %4, %5 (Sample %6)");
  return f;
}

const ZEL::String &ChannelFormat() {
  static const ZEL::String f =
      WideText("Channel %1\nStart:\tBlock %2, %3 (Sample %4)\nEnd:\tBlock %5, %6 (Sample %7)");
  return f;
}

// Records are counted from 0 inside and shown from 1; ticks are shown as they are.
LONG RecordNumber(ULONGLONG position) { return LONG(RecordOf(position)) + 1; }
LONG TickNumber(ULONGLONG position) { return LONG(TickOf(position)); }

}  // namespace

// ---------------------------------------------------------------------------------------
// ClearDataSelection

ClearDataSelection::ClearDataSelection(IAutoTrevoDoc *document, BYTE atEnd, DWORD mode)
    : m_doc(document), m_saved(m_doc.CloneSelection()), m_mode(mode) {
  // Counted at construction, not in DoImpl. UndoBounds and the record notifications later use the
  // difference to this number.
  m_countBefore = RecordCount();
  IRecordData *data = m_doc.RecordData();
  if (atEnd) {
    if (data) data->GetEndPosition(0, &m_end);
    // Pasting at the end works on an empty range at the end of the data. The time texts stay
    // empty, as the description for this case does not use them.
    m_start = m_end;
    m_startAtEndOfRecord = 1;
  } else if (CComPtr<IAutoTrevoSelection> selection = m_doc.Selection()) {
    TickPosition start, end;
    if (SUCCEEDED(selection->GetRange(&start, &end))) {
      m_start = Position(DWORD(start.block), DWORD(start.offset));
      m_end = Position(DWORD(end.block), DWORD(end.offset));
    }
    LONG length = -1;
    // True when the start lies just behind the last sample, for example tick 1000 in a record of
    // length 1000. Nothing of that record is then touched, which PasteData's undo uses to start
    // its notification later. The length of -1 covers a failed lookup.
    if (data && SUCCEEDED(data->GetRecordLength(0, RecordOf(m_start), &length)))
      m_startAtEndOfRecord = LONG(TickOf(m_start)) == length;
    m_startText = m_doc.TimeText(m_start);
    m_endText = m_doc.TimeText(m_end);
  }
  // Comes last because it may alter both positions; the time texts and the end-of-record flag
  // above describe the range as it was selected.
  if (data) data->NormalizeRange(&m_start, &m_end);
}

STDMETHODIMP ClearDataSelection::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<0>()); }

ZEL::String ClearDataSelection::NameImpl() { return ActionText(IDS_ACT_CLEAR_SELECTION); }

ZEL::String ClearDataSelection::DescriptionImpl() {
  Formatter f(RangeFormat());
  f << RecordNumber(m_start) << m_startText << TickNumber(m_start) << RecordNumber(m_end)
    << m_endText << TickNumber(m_end);
  return f.str();
}

DWORD ClearDataSelection::RecordCount() const {
  DWORD n = 0;
  if (IRecordData *data = m_doc.RecordData()) data->GetNumRecords(0, &n);
  return n;
}

// Compares record first, then tick. Equal positions are not "before", so an empty range is let
// through.
bool ClearDataSelection::EndBeforeStart() const {
  return RecordOf(m_end) < RecordOf(m_start) ||
         (RecordOf(m_end) == RecordOf(m_start) && TickOf(m_end) < TickOf(m_start));
}

// Index of the first record that lies wholly behind the range. An end at tick 0 touches nothing of
// its record: (4, 0) gives 4, while (4, 10) gives 5.
DWORD ClearDataSelection::EndRecord() const {
  return RecordOf(m_end) + (TickOf(m_end) != 0 ? 1 : 0);
}

// Works out, for the state before an undo, where the untouched records begin (after) and where the
// last record ahead of them ends (notifyEnd). With 10 records before, 7 now and EndRecord() 6, the
// untouched ones begin at 6 + 7 - 10 = 3, and notifyEnd is the end of record 2. It reads the
// present record count and lengths, so it must run before the undo changes the data.
void ClearDataSelection::UndoBounds(ULONGLONG *notifyEnd, DWORD *after) const {
  const LONG i = LONG(EndRecord()) + m_countAfter - LONG(m_countBefore);
  *after = DWORD(i);
  *notifyEnd = 0;
  ZELData::TrevoMemData *data = m_doc.Data();
  DataLock lock(data);
  const LONG count = LONG(RecordCount());
  if (count == 0) return;
  // Keeps the lookup inside the existing records; with no records, or none ahead of the untouched
  // ones, notifyEnd stays 0.
  const LONG limited = i < count ? i : count;
  if (limited > 0) {
    LONG length = 0;
    data->GetRecordLength(0, DWORD(limited - 1), &length);
    *notifyEnd = Position(DWORD(limited - 1), DWORD(length));
  }
}

bool ClearDataSelection::DoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  // The selection can be dropped here because the constructor has already cloned it into m_saved.
  m_doc.ClearSelection();
  m_doc.ClearSelectionHistory();
  SelectionBracket bracket(m_doc);
  m_doc.SendPreEditMessage();
  if (!data || EndBeforeStart()) return false;
  DocRangeRecord before = MakeDocStructMessage13(m_start, m_end);
  m_doc.Fire(before);
  // Declared after the selection bracket, so the lock is released before the bracket ends. It is
  // still held when the event after the change is fired.
  DataLock lock(data);
  data->NotifyDataChanged(m_start, m_end, RecordOf(m_start), EndRecord());
  // DeleteRange writes to the raw pointer, past the smart pointer's counting, so an object still
  // held from an earlier run has to be released first.
  m_removed.Release();
  if (FAILED(data->DeleteRange(m_mode | 0x80000000, m_start, m_end, &m_removed.p))) return false;
  data->RebuildBlockIndex(false);
  m_countAfter = LONG(RecordCount());
  // EndRecord() comes from m_end and so still counts in the old numbering. The call below gives
  // the same record's old and new index: with 10 records before and 7 after, 6 becomes 3.
  const DWORD e = EndRecord();
  data->NotifyRecordsChanged(e, DWORD(LONG(e) + m_countAfter - LONG(m_countBefore)));
  // A start inside a record means that record was cut and has a join at m_start, so the channels
  // calculated from others are worked out again there. A start at tick 0 leaves no such cut.
  if (TickOf(m_start) != 0) RecalcDependentChannels(data, m_start, m_start);
  LogFullMap(data);
  DocRangeRecord after = MakeDocStructMessage14(m_start, m_end);
  m_doc.Fire(after);
  modified = true;
  return true;
}

bool ClearDataSelection::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  m_doc.SendPreEditMessage();
  m_doc.ClearSelectionHistory();
  SelectionBracket bracket(m_doc);
  if (!data) return false;
  ULONGLONG notifyEnd = 0;
  DWORD i = 0;
  // Has to come before ReinsertRange: afterwards the record count and lengths are no longer those
  // of the shortened recording.
  UndoBounds(&notifyEnd, &i);
  DocRangeRecord before = MakeDocStructMessage15(m_start, m_end);
  m_doc.Fire(before);
  DataLock lock(data);
  data->NotifyDataChanged(m_start, notifyEnd, RecordOf(m_start), i);
  data->ReinsertRange(0x80000000, m_start, m_end, m_removed);
  // The data has its records back, so the action lets go of them; the next Do fills m_removed
  // again.
  m_removed.Release();
  data->RebuildBlockIndex(false);
  // Only after the reinsertion do the positions of the saved selection exist again.
  m_doc.RestoreSelection(m_saved);
  // The reverse of the pair given in Do: from the index in the shortened recording back to the
  // original one.
  data->NotifyRecordsChanged(i, EndRecord());
  if (!data->ChannelLevels().empty()) RecalcDependentChannels(data, m_start, m_end);
  LogFullMap(data);
  DocRangeRecord after = MakeDocStructMessage16(m_start, m_end);
  m_doc.Fire(after);
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// CutData

STDMETHODIMP CutData::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<4>()); }

ZEL::String CutData::NameImpl() { return ActionText(IDS_ACT_CUT); }

// ---------------------------------------------------------------------------------------
// PasteData

PasteData::PasteData(IAutoTrevoDoc *document, IStorage *source, DWORD atEnd)
    : ClearDataSelection(document, BYTE(atEnd), 0), m_source(source), m_atEnd(BYTE(atEnd)) {
  if (!m_source) return;
  CComPtr<ZELData::TrevoMemData> loaded;
  // Attach takes over the reference that new produced without adding one, so the temporary data is
  // freed when the constructor ends.
  loaded.Attach(new ZELData::TrevoMemData());
  // Any result but S_OK leaves m_count at 0 and m_records null, and Do then inserts nothing.
  if (loaded->Load(m_source) != S_OK) return;
  loaded->GetNumRecords(0, &m_count);
  if (m_count != 0) loaded->EnumRecords(&m_records.p);
}

STDMETHODIMP PasteData::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<3>()); }

ZEL::String PasteData::NameImpl() {
  return ActionText(m_atEnd ? IDS_ACT_PASTE_AT_END : IDS_ACT_PASTE);
}

ZEL::String PasteData::DescriptionImpl() {
  if (m_atEnd) {
    Formatter f(ActionText(IDS_ACT_PASTED_AT_END));
    f << LONG(m_count);
    return f.str();
  }
  // m_emptySelection is set by Do, so the choice between "at" and "between" is right only after a
  // run.
  if (m_emptySelection) {
    Formatter f(ActionText(IDS_ACT_PASTED_AT));
    f << LONG(m_count) << m_startText << RecordNumber(m_start);
    return f.str();
  }
  Formatter f(ActionText(IDS_ACT_PASTED_BETWEEN));
  f << LONG(m_count) << m_startText << RecordNumber(m_start) << m_endText << RecordNumber(m_end);
  return f.str();
}

bool PasteData::DoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  m_doc.SendPreEditMessage();
  m_doc.ClearSelectionHistory();
  SelectionBracket bracket(m_doc);
  if (!data) return false;
  // Saved before any record goes in, so that undo, or a paste that inserts nothing, can put the
  // comment counter back.
  m_savedCounter = data->HighestComment();
  m_doc.ClearSelection();
  DataLock lock(data);
  // Taken before the change, in the old numbering; the notifications at the end move it by the
  // growth of the recording.
  const DWORD e = EndRecord();
  if (!m_atEnd && data->BlockCount() > 0) {
    if (EndBeforeStart()) return false;
    DocRangeRecord before = MakeDocStructMessage13(m_start, m_end);
    m_doc.Fire(before);
    data->NotifyDataChanged(m_start, m_end, RecordOf(m_start), e);
    m_removed.Release();
    if (FAILED(data->DeleteRange(0, m_start, m_end, &m_removed.p))) return false;
    // A start inside a record keeps that record's beginning, so the new records go behind it: (3,
    // 500) gives index 4, while (3, 0) gives 3.
    m_index = RecordOf(m_start) + (TickOf(m_start) != 0 ? 1 : 0);
    DocRangeRecord after = MakeDocStructMessage14(m_start, m_end);
    m_doc.Fire(after);
  } else {
    // For a paste at the end, or into an empty recording, nothing is deleted and the records are
    // appended.
    m_index = RecordCount();
  }
  m_emptySelection = m_start == m_end;
  m_inserted = 0;
  if (m_count != 0 && m_records) {
    PasteEventRecord before{DocEvent<17>(), Position(m_index, 0), m_count};
    m_doc.Fire(before);
    // The enumerator may have been read before, so it is set back to the first record.
    m_records->Reset();
    if (FAILED(data->InsertRecords(0, m_index, m_records, 0, 0x7FFFFFFF, &m_inserted)))
      m_inserted = 0;
  }
  // Nothing went in, so the deleted range is put back at once, with the same pair of events as an
  // undo, and the old selection returns. The rest still runs, since the index and listeners saw a
  // change.
  if (m_inserted == 0) {
    if (!m_atEnd && m_removed) {
      DocRangeRecord before = MakeDocStructMessage15(m_start, m_end);
      m_doc.Fire(before);
      data->ReinsertRange(0x80000000, m_start, m_end, m_removed);
      m_removed.Release();
      DocRangeRecord after = MakeDocStructMessage16(m_start, m_end);
      m_doc.Fire(after);
    }
    m_doc.RestoreSelection(m_saved);
  }
  data->RebuildBlockIndex(false);
  // After the rebuild, which counts the comments afresh.
  if (m_inserted == 0) data->SetHighestComment(m_savedCounter);
  m_countAfter = LONG(RecordCount());
  // Inserted records minus those removed. Going from 10 to 12 records with e = 4, the first
  // untouched record moves to 6, and recalculation runs up to the end of record 5.
  const LONG grown = m_countAfter - LONG(m_countBefore);
  RecalcDependentChannels(data, m_start, Position(DWORD(LONG(e) + grown - 1), 0x7FFFFFFF));
  data->NotifyRecordsChanged(e, DWORD(LONG(e) + grown));
  LogFullMap(data);
  if (m_inserted > 0) {
    if (!m_atEnd) {
      PasteEventRecord after{DocEvent<18>(), Position(m_index, 0), DWORD(m_inserted)};
      m_doc.Fire(after);
    }
    ULONGLONG first = Position(m_index, 0), last = Position(m_index + DWORD(m_inserted), 0);
    // The end points at the record behind the inserted ones, which does not exist after a paste at
    // the end, so the range is limited to the data.
    data->ClampRange(&first, &last);
    // The saved selection is restored first and then only its range is replaced, so that the
    // pasted records end up selected.
    m_doc.RestoreSelection(m_saved);
    if (CComPtr<IAutoTrevoSelection> selection = m_doc.Selection()) {
      // TickPosition takes the offset first and the block second, the opposite of Position(record,
      // tick).
      const TickPosition a{LONG(TickOf(first)), LONG(RecordOf(first))};
      const TickPosition b{LONG(TickOf(last)), LONG(RecordOf(last))};
      selection->SetRange(&a, &b);
    }
  }
  // Also covers a partial paste: the records that did get in stay, and the user is told that some
  // are missing.
  if (m_count != 0 && DWORD(m_inserted) != m_count) {
    VEK::AppMessageBox(nullptr, ActionText(IDS_ACT_PASTE_FAILED).c_str(),
                       ActionText(IDS_ACT_PASTE_FAILED_CAPTION).c_str(),
                       MB_TASKMODAL | MB_ICONINFORMATION, 0);
  }
  // A paste that put nothing in changed nothing.
  modified = m_inserted > 0;
  return true;
}

bool PasteData::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  m_doc.SendPreEditMessage();
  m_doc.ClearSelectionHistory();
  SelectionBracket bracket(m_doc);
  if (!data) return false;
  const ULONGLONG first = Position(m_index, 0);
  const ULONGLONG last = Position(m_index + DWORD(m_inserted), 0);
  // When the start lay at the end of a record, that record did not change, so the notification
  // starts at the first inserted one.
  const ULONGLONG notifyStart = m_startAtEndOfRecord ? first : m_start;
  ULONGLONG notifyEnd = 0;
  DWORD i = 0;
  UndoBounds(&notifyEnd, &i);
  DocRangeRecord before = MakeDocStructMessage13(first, last);
  m_doc.Fire(before);
  DataLock lock(data);
  data->NotifyDataChanged(notifyStart, notifyEnd, RecordOf(notifyStart), i);
  if (m_inserted > 0) {
    // Exactly the records the last Do inserted; they go back on redo.
    m_records.Release();
    data->TakeRecords(m_index, m_inserted, &m_records.p, nullptr);
  }
  DocRangeRecord after = MakeDocStructMessage14(first, last);
  m_doc.Fire(after);
  if (!m_atEnd && m_removed) {
    DocRangeRecord back = MakeDocStructMessage15(m_start, m_end);
    m_doc.Fire(back);
    data->ReinsertRange(0x80000000, m_start, m_end, m_removed);
    m_removed.Release();
  }
  data->RebuildBlockIndex(false);
  // Must follow the rebuild, which counts the comments again and would overwrite the value.
  data->SetHighestComment(m_savedCounter);
  // After a paste at the end there is no deleted range to report and no later record that moved,
  // so this part is left out.
  if (!m_atEnd) {
    RecalcDependentChannels(data, m_start, m_end);
    DocRangeRecord back = MakeDocStructMessage16(m_start, m_end);
    m_doc.Fire(back);
    const DWORD e = EndRecord();
    data->NotifyRecordsChanged(DWORD(LONG(e) + m_countAfter - LONG(m_countBefore)), e);
  }
  LogFullMap(data);
  m_doc.RestoreSelection(m_saved);
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// ClearChannel

ClearChannel::ClearChannel(IAutoTrevoDoc *document)
    : m_doc(document), m_saved(m_doc.CloneSelection()) {
  // The described range is the whole recording, as clearing a channel does not depend on the
  // selected time range.
  if (ZELData::TrevoMemData *data = m_doc.Data()) {
    data->GetEndPosition(0, &m_end);
    m_startText = m_doc.TimeText(m_start);
    m_endText = m_doc.TimeText(m_end);
  }
  if (CComPtr<IAutoTrevoSelection> selection = m_doc.Selection()) {
    LONG count = 0;
    DWORD first = 0;
    // Only the first selected channel is cleared, even when several are selected. If none is
    // selected, m_channel keeps its initial value.
    if (SUCCEEDED(selection->GetSelectedChannelCount(&count)) && count > 0 &&
        SUCCEEDED(selection->GetFirstSelectedChannel(&first)))
      m_channel = LONG(first);
  }
}

STDMETHODIMP ClearChannel::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<5>()); }

ZEL::String ClearChannel::NameImpl() { return ActionText(IDS_ACT_CLEAR_CHANNEL); }

ZEL::String ClearChannel::DescriptionImpl() {
  Formatter f(ChannelFormat());
  f << LONG(m_channel + 1) << RecordNumber(m_start) << m_startText << TickNumber(m_start)
    << RecordNumber(m_end) << m_endText << TickNumber(m_end);
  return f.str();
}

bool ClearChannel::DoImpl(bool &modified) {
  modified = false;
  ZELData::TrevoMemData *data = m_doc.Data();
  // Made while no channel was selected: nothing to take.
  if (!data || m_channel < 0) return false;
  ChannelEventRecord before{DocEvent<19>(), DWORD(m_channel)};
  m_doc.Fire(before);
  m_doc.ClearSelection();
  m_doc.SendPreEditMessage();
  DataLock lock(data);
  // The channel's data moves into the action and is the only source for undo.
  m_taken = data->TakeChannelData(DWORD(m_channel));
  data->RebuildBlockIndex(false);
  LogFullMap(data);
  ChannelEventRecord after{DocEvent<20>(), DWORD(m_channel)};
  m_doc.Fire(after);
  ChannelDataChanged(data, DWORD(m_channel), 1, 0x40000000, 0, kUnsetPosition);
  modified = true;
  return true;
}

bool ClearChannel::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data || m_channel < 0) return false;
  ChannelEventRecord before{DocEvent<21>(), DWORD(m_channel)};
  m_doc.Fire(before);
  m_doc.SendPreEditMessage();
  DataLock lock(data);
  if (m_taken) data->RestoreChannelData(DWORD(m_channel), std::move(m_taken));
  // After the move the holder may still count as filled, depending on its type; reset makes sure
  // it is empty until the next Do.
  m_taken.reset();
  // The selection that Do cleared comes back from the clone made at construction, once the channel
  // has its data again.
  m_doc.RestoreSelection(m_saved);
  data->RebuildBlockIndex(false);
  LogFullMap(data);
  ChannelEventRecord after{DocEvent<22>(), DWORD(m_channel)};
  m_doc.Fire(after);
  ChannelDataChanged(data, DWORD(m_channel), 1, 0x40000000, 0, kUnsetPosition);
  modified = true;
  return true;
}
