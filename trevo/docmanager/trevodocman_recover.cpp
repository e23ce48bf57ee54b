// The document manager's side of disk buffering that the user sees: the disk-buffering
// preferences and their registry values, the about text of the buffer file, and the
// questions and document creation the framework uses to recover after a crash.
#include <unistd.h>

#include "data/blocks/blockdata.h"
#include "dialogs/settings/diskbuffering.h"
#include "framework/application.h"
#include "platform/kernel/registry.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "storage/persistheap.h"
#include "storage/streambuffer.h"
#include "trevo/commands/commandhost.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/trevodocument.h"
#include "trevodoccore/diskbuffers.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace {

constexpr UINT kStrHeapFailed = 19419;
constexpr UINT kStrRecoverQuestion = 18617;
constexpr UINT kStrRecoverCaption = 18618;

// A string of the resources with the branding replaced, loaded once per process.
const ZEL::String &OnceText(UINT id, ZEL::String &slot, bool &loaded) {
  // The flag, not the text, marks the string as loaded, so an empty result is not looked up again.
  // After the first load `id` is ignored, so each slot and flag pair must stay with one id.
  if (!loaded) {
    ZEL::LoadResString(slot, nullptr, id, true);
    loaded = true;
  }
  return slot;
}

// The system's volumes, and the process's sample heap when it is the persistent heap.
class ProgramDiskBufferingFace : public SystemDiskBufferingFace {
 public:
  // A sample heap of another type makes the cast give null, and the answer is then false.
  bool BufferHoldsBlocks() override {
    auto *heap = dynamic_cast<ZELUtil::PersistentHeap *>(ZELData::SampleHeap());
    return heap && heap->BlocksInUse() > 0;
  }
};

}  // namespace

// The dialog gets the address of `edit` and so works on the caller's object; the caller decides by
// the result whether to keep it. `face` is declared outside the lambda so that it outlives the
// dialog that points to it.
int TrevoDocMan::RunDiskBufferingDialog(HWND, const ZEL::String &folder, ULONGLONG sizeBytes,
                                        DiskBufferSettings &edit, const WCHAR *resource) {
  ProgramDiskBufferingFace face;
  return Trevo::RunOverMainWindow(VekApplication(), [&](owl::TWindow *parent) {
    DiskBufferingDialog dialog(parent, ZELUtil::DriveOf(folder), sizeBytes, &edit, &face,
                               owl::TResId(resource));
    return dialog.Execute();
  });
}

int TrevoDocMan::RunQueryRecoverDialog(HWND, const WCHAR *resource) {
  return Trevo::RunOverMainWindow(VekApplication(), [&](owl::TWindow *parent) {
    QueryRecoverDlg dialog(parent, owl::TResId(resource));
    return dialog.Execute();
  });
}

int TrevoDocMan::ShowManagerBox(HWND owner, const ZEL::String &text, const ZEL::String &caption,
                                UINT style) {
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

void TrevoDocMan::CloseMainWindow() {
  // SendMessageW returns after the window has handled WM_CLOSE, so the closing has been dealt with
  // when the caller continues.
  if (HWND main = MainWindow()) SendMessageW(main, WM_CLOSE, 0, 0);
}

void TrevoDocMan::ShowDiskBufferingPreferences() {
  ZELUtil::PersistentHeap *heap = DiskBufferHeap();
  if (!heap) return;
  // The dialog edits a copy, so a cancel leaves the stored preferences as they were.
  DiskBufferSettings edit = diskBufferPrefs_;
  if (RunDiskBufferingDialog(MainWindow(), heap->Folder(), heap->UsedLength(), edit,
                             u"DiskBufferingDialog") != IDOK)
    return;
  diskBufferPrefs_ = edit;
  const DWORD update = edit.regularUpdate ? 1 : 0;
  RegSetValueExW(prefsKey_, u"DiskBufUpdate", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&update),
                 sizeof update);
  const ZEL::String &drive = edit.chosenDrive;
  // The size of a REG_SZ value is in bytes and includes the terminating null: a drive text of two
  // characters is written as (2 + 1) * 2 = 6 bytes.
  RegSetValueExW(prefsKey_, u"DiskBufDrive", 0, REG_SZ,
                 reinterpret_cast<const BYTE *>(drive.c_str()),
                 DWORD((drive.length() + 1) * sizeof(WCHAR)));
  // The new preferences are already stored, in memory and in the registry, when the heap is set up
  // again. A failure does not take them back: the user gets a message and the main window is
  // closed.
  if (InitDiskBufferHeap()) return;
  static ZEL::String text;
  static bool loaded = false;
  // This caption stays when there is no application or it gives no product name.
  ZEL::String caption(u"Quorvane");
  BSTR name = nullptr;
  if (VekApplication() && SUCCEEDED(VekApplication()->GetProductName(&name)) && name)
    caption = ZEL::String::FromBSTR(&name);
  ShowManagerBox(MainWindow(), OnceText(kStrHeapFailed, text, loaded), caption, MB_OK);
  CloseMainWindow();
}

// Without a disk buffer heap the caller receives an empty text, and the result is still 0.
HRESULT TrevoDocMan::GetAboutInfo(IZELString **text) {
  ZEL::String about;
  if (ZELUtil::PersistentHeap *heap = DiskBufferHeap()) {
    about = u"Disk buffer file: ";
    about += heap->FileName();
  }
  if (text) about.GetInterface(text);
  return 0;
}

STDMETHODIMP TrevoDocMan::GetDiskBufferSettings(DiskBufferSettings *settings) {
  if (settings) *settings = diskBufferPrefs_;
  return S_OK;
}

STDMETHODIMP_(bool) TrevoDocMan::QueryRecover() {
  // The value 1 is IDOK; another way of ending the dialog counts as a refusal, and
  // RecoverLeftOverDocuments then deletes the buffers.
  return RunQueryRecoverDialog(MainWindow(), u"QueryRecover") == 1;
}

STDMETHODIMP_(bool) TrevoDocMan::QueryRecoverDocument(const ZEL::String &path) {
  static ZEL::String question, caption;
  static bool questionLoaded = false, captionLoaded = false;
  // The path is put into a copy, so the cached question keeps its "%1" for the next document. Just
  // the first "%1" is replaced, and a text without one is shown unchanged.
  std::u16string text = OnceText(kStrRecoverQuestion, question, questionLoaded).ToStdWString();
  const size_t at = text.find(u"%1");
  if (at != std::u16string::npos) text.replace(at, 2, path.ToStdWString());
  return ShowManagerBox(MainWindow(), ZEL::String(text.c_str()),
                        OnceText(kStrRecoverCaption, caption, captionLoaded),
                        MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// An empty path stands for an untitled document and takes the recording template with a null path;
// otherwise the path chooses the template. A missing template and a failed creation both throw,
// while a document that is not a DTrevoDocument, or has no data info, gives null.
STDMETHODIMP_(IUnknown *) TrevoDocMan::CreateRecoveryDocument(const ZEL::Path &path) {
  owl::TDocTemplate *tpl = nullptr;
  long flags = 0;
  if (path.IsEmpty()) {
    tpl = &RecordingTemplate();
    flags = long(0x80000000);
  } else {
    tpl = MatchTemplate(path.c_str());
  }
  owl::TDocument *doc =
      tpl ? CreateDoc(tpl, path.IsEmpty() ? nullptr : path.c_str(), nullptr, flags) : nullptr;
  if (!doc)
    throw XZEL::ConstructQuiet(HRESULT(0xA0048210),
                               ZEL::String(u"document creation failed during recovery"));
  auto *trevo = dynamic_cast<DTrevoDocument *>(doc);
  if (!trevo || !trevo->DataInfo()) return nullptr;
  return trevo->DataInfo()->DocumentInterface();
}

namespace {

// The path of the document a disk buffer holds (the first text of its "DocInfo"); empty for an
// untitled document or a buffer without one.
ZEL::String BufferedDocumentPath(IStorage *buffer) {
  ZEL::String text;
  if (!buffer) return text;
  try {
    StorageBinInStream info(buffer, u"DocInfo", 0);
    if (info.Buffer() && info.Good()) info.ReadString(text);
  } catch (const XZEL &) {
    // A read that throws may have left part of a text behind, so it is emptied and the document
    // counts as untitled.
    text = ZEL::String();
  }
  return text;
}

}  // namespace

// The path has to be read before DestroyElement, because the element that holds it is gone
// afterwards. The element is destroyed even when no path could be read, and one Commit at the end
// covers all the removals.
void TrevoDocMan::DeleteLeftOverBuffers(const std::vector<ZEL::String> &elements) {
  IStorage *master = MasterDiskBuffer();
  if (!master) return;
  const ZEL::String folder = Trevo::GetDiskBufferFolder();
  for (const ZEL::String &element : elements) {
    // Only a regular file of the disk-buffer folder is deleted.
    const std::vector<ZEL::String> paths = Trevo::ReadCountedStrings(master, element.c_str(), 1);
    master->DestroyElement(element.c_str());
    if (!paths.empty() && Trevo::IsOwnDiskBufferFile(folder, paths[0]))
      ::unlink(paths[0].ToUtf8().c_str());
  }
  master->Commit(STGC_DEFAULT);
}

// The result counts the documents whose interface was returned: with three buffers, one declined
// and one failing to open, it is 1. A failure is caught inside the loop, so the remaining buffers
// still get their turn.
int TrevoDocMan::RecoverLeftOverDocuments() {
  const std::vector<ZEL::String> elements = MasterDocumentStreams();
  if (elements.empty() || StartSampling()) return 0;
  if (!QueryRecover()) {
    DeleteLeftOverBuffers(elements);
    return 0;
  }
  int made = 0;
  for (const ZEL::String &element : elements) {
    // The selection comes first because GetRecoveryDiskBuffer takes no element: it works on the
    // buffer selected here.
    if (!SelectRecoveryBuffer(element)) continue;
    CComPtr<IStorage> buffer;
    ZEL::String bufferPath;
    GetRecoveryDiskBuffer(&buffer.p, bufferPath.Out(), nullptr);
    const ZEL::String path = BufferedDocumentPath(buffer);
    // The storage was needed just for the path; it is released so that this function holds no
    // reference to it while the document is created.
    buffer.Release();
    // With a single buffer the general question has already settled the matter, so the question
    // per document is asked from two buffers on. An untitled document is named by its buffer file.
    if (elements.size() > 1 && !QueryRecoverDocument(path.IsEmpty() ? bufferPath : path)) continue;
    try {
      ZEL::Path target;
      target.Assign(path);
      if (CreateRecoveryDocument(target)) ++made;
    } catch (const XZEL &) {
      // The manager's own report of the failed creation has been shown.
    }
  }
  SelectRecoveryBuffer(ZEL::String());
  return made;
}
