#include "trevodoccore/foreignimport.h"

#include "data/blocks/blockstreamer.h"
#include "data/recording/trevomemdata.h"
#include "storage/blockstream.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/diskbuffers.h"
#include "utility/paths.h"
#include "utility/xzel.h"

namespace TrevoDocCore {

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
  const HRESULT attached = data->SetDiskBuffer(0, buffer);
  buffer.Release();
  if (FAILED(attached))
    throw XZEL(ZEL::String(u"Document Disk Buffer creation failed"), attached);

  const HRESULT answer = importer->ImportInto(path.AsInterface(),
                                              static_cast<ITrevoData2 *>(data.p),
                                              document->AutomationFace(), flags);
  // The data's blocks live in its buffer file as long as the document does, also when
  // nothing of it is appended.
  if (BlkIStream *blocks = data->CurrentBlockStream()) {
    blocks->AddRef();
    document->KeepImportedStream(HBlkIStream(blocks));
  }
  if (data->Streamer()) data->Streamer()->WaitUntilIdle();
  data->LogFullMap();
  if (answer == S_OK && data->RecordCount() > 0) {
    CComPtr<IAction> action;
    action.Attach(document->MakeImportAction(path, data));
    if (action) document->Execute(action);
  }
  return answer;
}

}  // namespace TrevoDocCore
