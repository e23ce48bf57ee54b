/*
 * Inserts records at a fixed index and takes them out again on undo. The records pass to and fro:
 * while undone they wait in m_records, a Do inserts them and lets the enumerator go, and the next
 * Undo fills it again. The two append actions differ in where the enumerator first comes from, a
 * file's storage or the import. Sampling starts the device on its first run with m_records still
 * empty; its Undo collects what was recorded, and later runs take the common path.
 */
#include "messages/actions/actionsappend.h"

#include <algorithm>
#include <cstdio>
#include "data/recording/recording_res.h"
#include "framework/classobject.h"
#include "messages/actions_res.h"
#include "storage/blockstream.h"
#include "storage/persistheap.h"
#include "utility/xzel.h"

using namespace Actions;

namespace {

// False when the data has no heap, the heap is not a PersistentHeap or the drive cannot be asked.
// A drive without a name still counts as an answer, with an empty location.
bool HeapFreeSpace(ZELData::TrevoMemData *data, ULONGLONG *freeBytes, ZEL::String *location) {
  CComPtr<IHeap> heap;
  if (!data || data->GetHeap(1, &heap.p) != S_OK || !heap) return false;
  // Only a heap over a buffer file can run out of disk.
  auto *persistent = dynamic_cast<ZELUtil::PersistentHeap *>(heap.p);
  if (!persistent) return false;
  CComPtr<IZELString> drive;
  ULONGLONG total = 0;
  if (FAILED(persistent->GetTempDriveInfo(&drive.p, freeBytes, &total))) return false;
  *location = drive ? ZEL::String::FromInterface(drive) : ZEL::String();
  return true;
}

Trevo::Sampling::FreeSpaceQuery g_freeSpace = HeapFreeSpace;

}  // namespace

namespace Trevo {

// ---------------------------------------------------------------------------------------
// AppendBase

AppendBase::AppendBase(IAutoTrevoDoc *document) : DocActionBase(document) {
  m_data = m_doc.Data();
  // The insertion index is fixed here, not at Do: with 5 records present it is 5, the index of the
  // first appended record.
  if (m_data) m_data->GetNumRecords(0, &m_index);
}

void AppendBase::TakeRecordsOf(IStorage *storage) {
  if (!storage) return;
  CComPtr<ZELData::TrevoMemData> loaded;
  loaded.Attach(new ZELData::TrevoMemData());
  if (loaded->Load(storage) != S_OK) return;
  loaded->GetNumRecords(0, &m_count);
  // With no records m_records stays null, and a Do then succeeds without reporting a change.
  if (m_count != 0) loaded->EnumRecords(&m_records.p);
}

bool AppendBase::DoImpl(bool &modified) {
  modified = false;
  if (!m_data) return false;
  DataLock lock(m_data);
  m_savedCounter = m_data->HighestComment();
  if (!m_records) return true;
  LONG inserted = 0;
  m_records->Reset();
  if (FAILED(m_data->InsertRecords(0, m_index, m_records, 0, 0x7FFFFFFF, &inserted))) inserted = 0;
  m_count = DWORD(inserted);
  // The records are in the data now; Undo asks for a fresh enumerator when it takes them out.
  m_records.Release();
  m_data->RebuildBlockIndex(false);
  ULONGLONG end = kUnsetPosition;
  m_data->GetEndPosition(0, &end);
  RecalcDependentChannels(m_data, Position(m_index, 0), end);
  m_data->NotifyRecordsChanged(m_index, RecordOf(end) + 1);
  LogFullMap(m_data);
  modified = inserted > 0;
  return true;
}

bool AppendBase::UndoImpl(bool &modified) {
  modified = false;
  if (!m_data) return false;
  DataLock lock(m_data);
  const DWORD count = m_data->RecordCount();
  // Exactly the records the last Do put in; sampling's first run, all it recorded. Fewer when
  // the data was cut back meanwhile, none when nothing is left past the insertion index.
  const DWORD past = count > m_index ? count - m_index : 0;
  // With m_index 5, m_count 3 and 7 records left, past is 2 and so is taking.
  const DWORD taking = m_untilEnd ? past : std::min(m_count, past);
  if (taking == 0) return true;
  const ULONGLONG start = Position(m_index, 0);
  ULONGLONG end = Position(m_index + taking, 0);
  // A range that reaches the last record has no following record to end at, so the data's own end
  // is used. Taking 3 of 3 from index 5 gives that end; taking 2 of 3 gives Position(7, 0).
  if (taking == past) m_data->GetEndPosition(0, &end);
  DocRangeRecord before = MakeDocStructMessage13(start, end);
  // Fired, like the selection calls, while the records are still there; the matching event below
  // repeats the same range after they have gone. The locks are held during both.
  m_doc.Fire(before);
  m_doc.ClearSelection();
  m_doc.ClearSelectionHistory();
  m_data->NotifyDataChanged(start, end, m_index, count);
  // TakeRecords writes to the bare pointer, so a reference still held here would leak.
  m_records.Release();
  LONG taken = 0;
  m_data->TakeRecords(m_index, LONG(taking), &m_records.p, &taken);
  m_count = DWORD(taken);
  // Later runs insert a known number of records, so m_count is enough from here on.
  m_untilEnd = false;
  m_data->RebuildBlockIndex(false);
  // After the rebuild, which counts the comments afresh.
  m_data->SetHighestComment(m_savedCounter);
  LogFullMap(m_data);
  DocRangeRecord after = MakeDocStructMessage14(start, end);
  m_doc.Fire(after);
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// AppendDataFile, AppendData

AppendDataFile::AppendDataFile(IAutoTrevoDoc *document, BlkIStream *source) : AppendBase(document) {
  if (!source) return;
  source->Open(1);
  m_path = source->FileName();
  TakeRecordsOf(source->Storage());
}

STDMETHODIMP AppendDataFile::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<1>()); }

ZEL::String AppendDataFile::NameImpl() { return ActionText(IDS_ACT_APPEND_FILE); }

ZEL::String AppendDataFile::DescriptionImpl() {
  Formatter f(ActionText(IDS_ACT_APPEND_FILE_PATH));
  f << m_path;
  return f.str();
}

void AppendData::SetImport(const ZEL::String &path, DWORD count, IEnumIZELRecord *records) {
  m_path = path;
  // Without an enumerator the count is 0 whatever the caller passes, so RecordCount claims nothing
  // that Do cannot insert.
  m_count = records ? count : 0;
  m_records = records;
}

STDMETHODIMP AppendData::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<2>()); }

ZEL::String AppendData::NameImpl() { return ActionText(IDS_ACT_APPEND_FILE); }

ZEL::String AppendData::DescriptionImpl() {
  Formatter f(ActionText(IDS_ACT_IMPORT_FILE_PATH));
  f << m_path;
  return f.str();
}

// ---------------------------------------------------------------------------------------
// Sampling

Sampling::Sampling(IAutoTrevoDoc *document, double duration)
    : AppendBase(document), m_duration(duration) {}

void Sampling::SetFreeSpaceQuery(FreeSpaceQuery query) {
  g_freeSpace = query ? query : HeapFreeSpace;
}

STDMETHODIMP Sampling::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<13>()); }

ZEL::String Sampling::NameImpl() { return ActionText(IDS_ACT_SAMPLING); }

ZEL::String Sampling::DescriptionImpl() { return ActionText(IDS_ACT_SAMPLING_SUMMARY); }

STDMETHODIMP Sampling::GetDescription(IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The document's properties text.
  if (IAutoTrevoDoc *document = m_doc.Document())
    if (SUCCEEDED(document->GetInputSettingsText(0, text)) && *text) return S_OK;
  DescriptionImpl().GetInterface(text);
  return S_OK;
}

void Sampling::Fail(const ZEL::String &message, HRESULT code) {
  ValueEventRecord failed{SamplingFailedEvent(), 0};
  m_doc.Fire(failed);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", VEK::BootLogElapsedMs() / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(seconds);
  line += u": Sampling::Do() failed with exception: ";
  line += message;
  VEK::BootLogLine(line);
  throw XZEL(message, code);
}

bool Sampling::DoImpl(bool &modified) {
  modified = false;
  CComPtr<ISamplingDevice> device;
  if (m_device) m_device->QueryInterface(IID_ISamplingDevice, reinterpret_cast<void **>(&device.p));
  if (!device || !m_data) return false;
  if (!m_firstRun) return AppendBase::DoImpl(modified);
  // Cleared before the checks, so a start that fails below is not tried again by this action.
  m_firstRun = 0;
  m_untilEnd = true;
  m_savedCounter = m_data->HighestComment();
  // Starts at 1, so the space check still runs if the device leaves the flag unwritten.
  LONG flag = 1;
  device->QueryFlag(0, 0x80000000, &flag);
  ULONGLONG freeBytes = 0;
  ZEL::String location;
  // 255999 free bytes fail and 256000 pass; the 250 KB in the message is 256000 / 1024.
  if (flag != 0 && g_freeSpace(m_data, &freeBytes, &location) && freeBytes < kMinimumFreeBytes) {
    // Checked before the device is asked whether it may start.
    Formatter space(ActionText(IDS_SAMPLING_FREE_SPACE));
    space << ZEL::String(u"250 KB") << location;
    Formatter full(ActionText(IDS_ACT_DISK_FULL));
    full << space.str();
    Fail(full.str(), E_FAIL);
  }
  VARIANT_BOOL may = VARIANT_FALSE;
  CComPtr<IZELString> refusal;
  const HRESULT asked = device->MaySample(0, &may, &refusal.p);
  // The flag decides, not the return code: it starts false, so a call that fails without setting
  // it counts as a refusal.
  if (!may) {
    if (refusal && !ZEL::String::FromInterface(refusal).IsEmpty())
      Fail(ZEL::String::FromInterface(refusal), static_cast<HRESULT>(0xA0048210));
    // Refused without a word: a failure whatever the code, or it would pass unstarted.
    Fail(ActionText(IDS_ACT_CANNOT_SAMPLE), FAILED(asked) ? asked : E_FAIL);
  }
  CComPtr<IZELString> startMessage;
  const HRESULT started = device->StartSampling(0, m_duration, &startMessage.p);
  if (FAILED(started)) {
    ZEL::String message = startMessage ? ZEL::String::FromInterface(startMessage) : ZEL::String();
    if (message.IsEmpty()) message = ActionText(IDS_ACT_CANNOT_SAMPLE);
    Fail(message, started);
  }
  // modified stays false, as this run has inserted no records itself.
  return true;
}

}  // namespace Trevo
