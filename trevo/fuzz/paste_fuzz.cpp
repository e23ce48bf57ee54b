// libFuzzer entry for a paste of "TrevoData" that another program put on the clipboard: the
// input is the compound file's bytes, set as the format's block on the window system's
// clipboard and pasted into a document holding one record and a selection. A paste that
// fails leaves the records, the selection and the undo history as they were.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/recording/allchan.h"
#include "data/recording/record.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"
#include "platform/win/win.h"
#include "printing/clipboard/renderers.h"
#include "printing/clipboard/textwriter.h"
#include "trevo/document/docclipboard.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"

namespace {

std::vector<LONG> Lengths(DocDataInfo &data) {
  std::vector<LONG> v;
  for (DWORD r = 0; r < Trevo::NumRecords(&data); ++r) v.push_back(Trevo::RecordLength(&data, r));
  return v;
}

void AddRecord(DocDataInfo &data) {
  using namespace ZELData;
  CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(&data));
  record->tickInterval = Rational(1, 1000);
  auto *block = new AllChan(0);
  block->length = 8;
  block->flags = 0;
  record->TakeBlock(block);
  block->Release();
  record->length = 8;
  data.AppendRecord(record);
  data.RebuildBlockIndex(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  static const bool ready = SUCCEEDED(OleInitialize(nullptr));
  if (!ready) abort();
  static const UINT format = RegisterClipboardFormatW(TrevoLib::ZELRenderer::kTrevoDataFormat);

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return 0;
  if (size) std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) abort();
  EmptyClipboard();
  SetClipboardData(format, block);
  CloseClipboard();

  DTrevoDocument document;
  document.InitDoc();
  DocDataInfo &data = *document.DataInfo();
  AddRecord(data);
  const TickPosition a{2, 0}, b{5, 0};
  data.SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  const std::vector<LONG> before = Lengths(data);

  const HRESULT hr = Trevo::PasteFromClipboard(data, size % 2 ? Trevo::kPasteAtEnd : 0);
  if (hr != S_OK) {
    VARIANT_BOOL can = VARIANT_FALSE;
    data.CanUndo(&can);
    TickPosition start{}, end{};
    data.SelectionObject()->GetRange(&start, &end);
    if (can != VARIANT_FALSE || Lengths(data) != before || start.offset != 2 || end.offset != 5)
      abort();
  }
  OleSetClipboard(nullptr);
  return 0;
}
