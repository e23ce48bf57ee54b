// The document's commit and its switch to the file just saved.
#include "trevo/saving/docsave.h"

#include <cstdio>

#include "data/blocks/block_errors.h"
#include "data/blocks/blockdata.h"
#include "data/recording/record.h"
#include "data/recording/recordchannel.h"
#include "framework/classobject.h"
#include "framework/vekids.h"
#include "platform/kernel/file.h"
#include "platform/win/input.h"
#include "storage/blockstream.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevo/saving/docsave_res.h"
#include "trevodoccore/trevodoccore_res.h"
#include "utility/system/filesys.h"
#include "utility/system/paths.h"
#include "utility/text/resstring.h"

namespace Trevo {

bool IsQuietSaveCode(HRESULT code) {
  return code == E_ABORT || code == ZEL::kErrReported || code == kErrQuietCancel;
}

SaveFailure RunGuardedSaveStep(const std::function<void()> &step) {
  SaveFailure failure;
  try {
    step();
    failure.code = S_OK;
  } catch (const ZEL::XCompleteExceptionDescription &e) {
    failure.text = e.GetDescription();
    failure.code = e.GetCode() ? e.GetCode() : ZEL::kErrDocument;
  } catch (const XZEL &e) {
    if (e.GetCode() == ZELData::kErrStoredBlockUnreadable) {
      // The file's own data could not be read back: the damage is named, not the target.
      failure.text = BlockDataErrors::CorruptedBlockText();
      const ZEL::String where = e.GetDescription();
      const std::u16string text = where.ToStdWString();
      failure.text += u"\n\n";
      failure.text += ZEL::String(text.substr(0, text.find(u'\n')).c_str());
    } else {
      failure.text = ZEL::GetResString(nullptr, IDS_DOC_WRITE_ERROR, true);
      failure.text += u"\n\n";
      failure.text += e.GetDescription();
    }
    failure.code = e.GetCode() ? e.GetCode() : ZEL::kErrDocument;
  } catch (const std::exception &e) {
    failure.text = ZEL::GetResString(nullptr, IDS_DOC_WRITE_ERROR, true);
    failure.text += u"\n\n";
    failure.text += ZEL::String::FromMultiByte(e.what(), 0);
    failure.code = E_FAIL;
  }
  return failure;
}

}  // namespace Trevo

namespace {

using ZELData::kEndTick32;

constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;

// "<seconds since the start-up log began>: " and the text.
ZEL::String StartupLine(const char16_t *text) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", double(VEK::BootLogElapsedMs()) / 1000.0);
  ZEL::String line = ZEL::String::FromUtf8(seconds);
  line += u": ";
  line += text;
  return line;
}

// The sampled channels of records 0 to the record of end read from stream: that record up
// to end's tick, the others whole (the last record when end lies beyond the records).
void SwitchRecordsToFile(ZELData::TrevoMemData &data, const HBlkIStream &stream, ULONGLONG end,
                         DWORD flags) {
  data.LockData();
  data.LockRecords();
  const DWORD count = data.RecordCount();
  if (count > 0) {
    const DWORD endRecord = DWORD(end >> 32);
    const LONG endTick = LONG(DWORD(end));
    const DWORD last = endRecord < count ? endRecord : count - 1;
    for (DWORD r = 0; r <= last; ++r) {
      ZELData::Record *record = data.RecordAt(r);
      if (!record) continue;
      const LONG limit = r == last ? endTick : kEndTick32;
      const DWORD channels = record->ChannelCount(ZELData::kSampledKind);
      for (DWORD c = 0; c < channels; ++c) {
        ZELData::RecordChannelBase *channel = record->GetChannel(ZELData::kSampledKind, c);
        if (!channel) continue;
        channel->SwitchToNewFile(stream, limit, flags);
        // The stored records' streams are let go once every entry is made (a save makes
        // them all): the block list's writer step drops them.
        if (auto *owner = dynamic_cast<ZELData::RecordChannelBlockOwner *>(channel))
          owner->Blocks().SetCount(owner->Blocks().GetCount());
      }
    }
  }
  data.UnlockData();
}

// Restores the cursor that the wait cursor replaced, and refreshes its shape.
class WaitShape {
 public:
  WaitShape() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitShape() {
    SetCursor(m_previous);
    POINT at{};
    if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
  }
  WaitShape(const WaitShape &) = delete;
  WaitShape &operator=(const WaitShape &) = delete;

 private:
  HCURSOR m_previous;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The commit

IDocumentSite *DocDataInfo::DocumentSite() {
  if (IDocument *aggregate = GetAggDocument()) {
    CComPtr<IDocumentSite> site;
    if (SUCCEEDED(aggregate->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p))))
      return site;  // the aggregate holds it
  }
  return m_site;
}

bool DocDataInfo::MustUseTempFile() {
  BlkIStream *blocks = BlockInput();
  if (!blocks || blocks->FileName().IsEmpty()) return false;
  return qv::SameFile(blocks->FileName().c_str(), DocPath().c_str());
}

bool DocDataInfo::ZELCommitBegin(LONG) {
  // Whether the blocks come from the file this save replaces decides how the switch goes;
  // noted before the save file exists.
  m_blocksFromDocFile = MustUseTempFile();
  return ZEL::StorageDocBase::ZELCommitBegin(ClusterSetting(TotalTicks(), 0));
}

bool DocDataInfo::Commit(bool force) {
  const ZEL::String path = DocPath();
  LogDocumentEvent(u"Commit", path);
  CComPtr<IDocumentSite> site = DocumentSite();
  WaitShape wait;
  m_keepModifiedAfterCommit = SamplingController() && SamplingController()->IsIdle(0, 0) == 0;
  if (site) {
    const DWORD fileKinds = VEKMakeId(VEK::IdSpaceOf(TrevoDocCore::kFileKindSpace), 0);
    site->RelayToChildren9(force ? 0xC0000000 : 0x80000000, path.c_str(), 8,
                           reinterpret_cast<void *>(ULONG_PTR(fileKinds)), LockBytesProvider());
  }
  Trevo::SaveFailure outcome = Trevo::RunGuardedSaveStep([this] {
    ZEL::StorageDocBase::Commit();
    Clear(VARIANT_FALSE);
  });
  const HRESULT result = outcome.code;
  m_lastCommitFailure = result;
  ZEL::String &text = outcome.text;
  SetDirty(FAILED(result) || m_keepModifiedAfterCommit);
  m_keepModifiedAfterCommit = false;

  auto notify = [&] {
    if (!site) return;
    site->RelayToChildren10(DWORD(result), const_cast<WCHAR *>(text.c_str()));
    site->RelayToChildren11(DWORD(result), const_cast<WCHAR *>(text.c_str()));
    Fire(Trevo::kEventSaveDone, {ULONG_PTR(DocumentInterface()), ULONG_PTR(path.c_str()),
                                 ULONG_PTR(DWORD(result)), ULONG_PTR(text.c_str()), 0});
  };
  if (Trevo::IsQuietSaveCode(result)) {
    notify();
    throw XZEL(ZEL::kErrReported);
  }
  if (FAILED(result) && text.IsEmpty()) text = XZEL(result).GetDescription();
  notify();
  if (SUCCEEDED(result)) {
    m_frameworkFlags = 0x40000000;
    return true;
  }
  ZEL::String line = StartupLine(u"DTrevoDocument::Commit failure: ");
  line += text;
  WriteStartupLog(line);
  ShowBox(text, GetTitle(), MB_ICONHAND, Trevo::kBoxCommitFailed);
  throw XZEL(ZEL::kErrReported);
}

// ---------------------------------------------------------------------------------------
// The switch to the saved file

bool DocDataInfo::SwitchToNewFullySavedFile(const ZEL::String &path) {
  // The saved file already lies at the document path. When the blocks came from the file it
  // replaced, their stream still holds that file open, so nothing needs moving aside.
  WriteStartupLog(StartupLine(m_blocksFromDocFile
                                  ? u"DTrevoDocument::SwitchToNewFullySavedFile - resaving "
                                    u"existing file"
                                  : u"DTrevoDocument::SwitchToNewFullySavedFile - Save As"));
  bool opened = false;
  try {
    opened = ZEL::StorageDocBase::Open(OwlOpenMode::ofRead, path.c_str());
  } catch (const XZEL &) {
    opened = false;
  }
  // A stream of its own over the saved file: the registered one of that name (if any)
  // still reads the file this save replaced.
  HBlkIStream fresh;
  if (opened && CurrentStorage()) {
    fresh.Reset(new ZELBlkIStream(CurrentStorage(), "Blocks_0"));
    if (FAILED(fresh->Open(1))) fresh.Reset();
  }
  if (!fresh) {
    WriteStartupLog(StartupLine(u"DTrevoDocument::SwitchToNewFullySavedFile - failure"));
    return false;
  }
  SwitchRecordsToFile(*this, fresh, EndAtLastSave(), 1);
  WriteStartupLog(
      StartupLine(u"DTrevoDocument::SwitchToNewFullySavedFile - now referencing new file"));
  fresh->AddRef();
  SetCurrentBlockStream(HBlkIStream(fresh.Get()));
  SetBlockInput(std::move(fresh));
  return true;
}

void DocDataInfo::AfterCommit(bool success) {
  BlkIStream *blocks = BlockInput();
  const bool hasFile = blocks && !blocks->FileName().IsEmpty();
  if (hasFile && !qv::SameFile(blocks->FileName().c_str(), DocPath().c_str()))
    SetDocPath(blocks->FileName());
  // The file descriptor of the blocks' lock-bytes kind, or none.
  CComPtr<ILockBytesProvider> descriptor;
  const DWORD kind = hasFile ? blocks->LockBytesKind() : 0;
  if (kind >= 0x10000 && ZEL::IsLockBytesKind(kind))
    if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
      registry->GetClassObject(kind, IID_ILockBytesProvider,
                               reinterpret_cast<void **>(&descriptor.p));
  SetLockBytesProvider(descriptor);
  bool reopened = false;
  try {
    reopened = ZEL::StorageDocBase::Open(OwlOpenMode::ofRead, nullptr);
  } catch (const XZEL &) {
    reopened = false;
  }
  if (!reopened)
    throw XZEL(ZEL::GetResString(nullptr, IDS_SAVE_REOPEN_FAILED, true), ZEL::kErrDocument);
  if (hasFile && !blocks->IsOpen()) blocks->Open(1);
  if (!success && blocks) {
    blocks->AddRef();
    SwitchRecordsToFile(*this, HBlkIStream(blocks), kWholeData, 0);
  }
}

// ---------------------------------------------------------------------------------------
// Revert and the data save

bool DocDataInfo::Revert(bool clear) {
  Clear(VARIANT_FALSE);
  if (!clear) {
    AutoClearSelection();
    // The owner asks before a changed document's data goes; a No keeps the data and its
    // changes, so the document stays modified.
    if (m_document && m_document->DataInfo() == this) {
      if (!m_document->ClearData()) return false;
    } else {
      EraseAllData();
    }
    TrevoDocCore::CoreQuorvaneDocument::InitNew();
    TrevoDocCore::CoreQuorvaneDocument::Open(0, nullptr);
    // The views and handlers learn the settings of the document started anew.
    if (m_document) m_document->SendInitialSettings();
  }
  SetDirty(false);
  return true;
}

STDMETHODIMP DocDataInfo::Save(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) {
  constexpr DWORD kWithSettingsFile = 0x2;
  if (!storage) return E_INVALIDARG;
  HRESULT hr = ZELData::TrevoMemData::Save(flags, storage, from, to);
  if (FAILED(hr) || !(flags & kWithSettingsFile)) return hr;
  ZEL::String name;
  if (!ZEL::GetStorageFileName(storage, name, true)) return hr;
  ZEL::Path settings;
  settings.Assign(name);
  settings.AppendText(u"Settings.zelset");
  return WriteSettingsFile(settings.Text(), nullptr);
}
