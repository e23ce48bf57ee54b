// The message that tells the user why sampling stopped.
#include "data/blocks/blockdata.h"
#include "data/recording/recording_res.h"
#include "data/recording/trevomemdata.h"
#include "storage/persistheap.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace ZELData {

namespace {

constexpr HRESULT kDiskFull = HRESULT(0x80070070);
constexpr HRESULT kHandleDiskFull = HRESULT(0x80070027);

// The disk buffer's storage answers a full disk with its own code.
bool IsDiskFull(HRESULT result) {
  return result == kDiskFull || result == kHandleDiskFull || result == STG_E_MEDIUMFULL;
}
constexpr HRESULT kDataShortfall = HRESULT(0xA004820B);

// Texts() fills these members by position, so their order here must match the order of its
// resource ids. They share one type, so a swap would still compile and show the wrong message.
struct StoppedTexts {
  ZEL::String freeSpace, blockLimit, diskFull, shortfall, unexpected, caption;
};

// Loaded once, with the branding applied.
const StoppedTexts &Texts() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid for callers that hold it.
  static const StoppedTexts texts{ZEL::GetResString(nullptr, IDS_SAMPLING_FREE_SPACE, true),
                                  ZEL::GetResString(nullptr, IDS_SAMPLING_BLOCK_LIMIT, true),
                                  ZEL::GetResString(nullptr, IDS_SAMPLING_DISK_FULL, true),
                                  ZEL::GetResString(nullptr, IDS_SAMPLING_SHORTFALL, true),
                                  ZEL::GetResString(nullptr, IDS_SAMPLING_UNEXPECTED, true),
                                  ZEL::GetResString(nullptr, IDS_SAMPLING_CAPTION, true)};
  return texts;
}

// The file the data lives in and its size: the disk buffer's, else the persistent heap's.
void BufferFile(IStorage *diskBuffer, ZEL::String *file, ULONGLONG *size) {
  *size = 0;
  // A disk buffer settles the answer even when Stat fails: size then stays 0, the name stays as it
  // was, and the heap is not asked.
  if (diskBuffer) {
    STATSTG st{};
    if (SUCCEEDED(diskBuffer->Stat(&st, STATFLAG_DEFAULT))) {
      if (st.pwcsName) {
        *file = ZEL::String::FromWide(st.pwcsName);
        // The default Stat flag makes the storage allocate the name, and the caller has to free it
        // once it is copied.
        CoTaskMemFree(st.pwcsName);
      }
      *size = st.cbSize.QuadPart;
    }
    return;
  }
  // The cast gives null for a heap of another kind, which leaves the name untouched and the size
  // 0.
  if (auto *heap = dynamic_cast<ZELUtil::PersistentHeap *>(SampleHeap())) {
    *file = heap->FileName();
    *size = heap->UsedLength();
  }
}

}  // namespace

// The caption is set before the result is looked at, so it is filled even for S_OK, where the text
// is empty.
ZEL::String TrevoMemData::SamplingStoppedText(HRESULT result, ZEL::String *caption) {
  const StoppedTexts &texts = Texts();
  if (caption) *caption = texts.caption;
  if (result == S_OK) return ZEL::String();
  const ZEL::String one(u"%1");
  if (result == E_FAIL || result == E_OUTOFMEMORY) return texts.blockLimit;
  if (IsDiskFull(result)) {
    ZEL::String file;
    ULONGLONG size = 0;
    BufferFile(m_diskBufferStorage, &file, &size);
    // The hint is finished before it goes into the disk-full text. Both templates use %1, so
    // joining them first would put the size in both places.
    ZEL::String hint =
        ZEL::String::ReplaceAll(texts.freeSpace, one, ZEL::FormatByteSize(double(size)));
    // Without a file name %2 is replaced by nothing, and DriveOf is not called.
    hint = ZEL::String::ReplaceAll(hint, ZEL::String(u"%2"),
                                   file.IsEmpty() ? file : ZELUtil::DriveOf(file));
    return ZEL::String::ReplaceAll(texts.diskFull, one, hint);
  }
  if (result == kDataShortfall) return texts.shortfall;
  ZEL::String text = texts.unexpected;
  text += u"\n\n";
  text += ZEL::GetErrorText(nullptr, result);
  return text;
}

// Reading the error consumes it: the stored result goes back to S_OK, so a second call reports
// success with null strings. The failure itself travels in *code, as the return value is S_OK
// either way.
HRESULT TrevoMemData::GetLastError(HRESULT *code, IZELString **message, IZELString **caption) {
  const HRESULT result = m_lastSinkResult;
  if (code) *code = result;
  if (message) *message = nullptr;
  if (caption) *caption = nullptr;
  if (result == S_OK) return S_OK;
  ZEL::String captionText;
  const ZEL::String text = SamplingStoppedText(result, &captionText);
  if (message) text.GetInterface(message);
  if (caption) captionText.GetInterface(caption);
  m_lastSinkResult = S_OK;
  return S_OK;
}

}  // namespace ZELData
