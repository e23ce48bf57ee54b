#include "trevodoccore/foreignimport.h"

#include "data/recording/trevomemdata.h"
#include "storage/blockstream.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/diskbuffers.h"
#include "utility/system/paths.h"
#include "utility/xzel.h"

namespace TrevoDocCore {

namespace {

// The import's buffer takes only blocks, and its file goes when its last block stream does.
constexpr DWORD kImportBufferFlags = 0x84000000;
// Commits the buffer and lets the data go of it.
constexpr DWORD kCommitAndDetach = 0x20000000;

// The disk-buffer storage of the document's recording data, as its automation face gives
// the data (a core document's own face gives none: then the data it holds); null when the
// data buffers nothing.
CComPtr<IStorage> DocumentDiskBuffer(CoreQuorvaneDocument *document) {
  CComPtr<IRecordData> data;
  if (IAutoTrevoDoc *face = document->AutomationFace()) face->GetRecordData(&data.p);
  CComPtr<IRecordDataServices> services;
  if (data)
    data->QueryInterface(IID_IRecordDataServices, reinterpret_cast<void **>(&services.p));
  else if (ZELData::TrevoMemData *own = document->GetMemData())
    services = static_cast<IRecordDataServices *>(own);
  CComPtr<IStorage> storage;
  if (services) services->GetDiskBuffer(&storage.p);
  return storage;
}

}  // namespace

HRESULT ImportForeignFile(IDocImporter *importer, CoreQuorvaneDocument *document,
                          LONG highestComment, const ZEL::String &path, DWORD flags) {
  if (!importer || !document || path.IsEmpty()) return E_FAIL;
  ZEL::Path bufferPath;
  Trevo::MakeBackupFileName(bufferPath);
  CComPtr<IStorage> buffer;
  const HRESULT made = Trevo::CreateDocDiskBufferFile(bufferPath, &buffer.p);
  if (FAILED(made) || !buffer)
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), FAILED(made) ? made : E_FAIL);

  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(new ZELData::TrevoMemData(200, highestComment));
  const HRESULT attached = data->SetDiskBuffer(kImportBufferFlags, buffer);
  buffer.Release();
  if (FAILED(attached))
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), attached);

  const HRESULT answer = importer->ImportInto(path.AsInterface(),
                                              static_cast<ITrevoData2 *>(data.p),
                                              document->AutomationFace(), flags);
  // The data's block stream lives as long as the document, also when nothing of it is
  // appended; the buffer file goes with it.
  if (BlkIStream *blocks = data->CurrentBlockStream()) {
    blocks->AddRef();
    document->KeepImportedStream(HBlkIStream(blocks));
  }
  data->SetDiskBuffer(kCommitAndDetach, nullptr);
  if (answer == S_OK) {
    if (data->RecordCount() > 0) {
      CComPtr<IAction> action;
      action.Attach(document->MakeImportAction(path, data));
      if (action) document->Execute(action);
    }
    // The document's own disk buffer gets its settings, so that a recovery finds them.
    if (CComPtr<IStorage> storage = DocumentDiskBuffer(document)) {
      if (SUCCEEDED(document->Save(storage, FALSE, 0, FALSE))) storage->Commit(STGC_DEFAULT);
    }
  }
  return answer;
}

}  // namespace TrevoDocCore
