// Saving a document to a path: the dispatch by file kind, the native, text and settings
// writers, and the save with options.
#include <sys/stat.h>

#include "data/settings/displayinfo.h"
#include "dialogs/macro/macroplaydialogs.h"
#include "framework/commands/commands.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/actions/actionsappend.h"
#include "framework/messagerecord.h"
#include "messages/script/scriptcollection.h"
#include "platform/base/utf16.h"
#include "platform/kernel/file.h"
#include "platform/owl/docview/docmanag.h"
#include "platform/win/window.h"
#include "storage/blockstream.h"
#include "storage/savetemps.h"
#include "storage/zelstg.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevodocument.h"
#include "trevo/saving/docsave.h"
#include "trevo/saving/docsave_res.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/arrays/bitset.h"
#include "utility/system/filesys.h"
#include "utility/arrays/interfaceenum.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

// The built-in kinds differ only in n within the file-kind space. Compare kinds through the three
// functions below, not through bare numbers.
DWORD FileKind(WORD n) { return VEKMakeId(VEK::IdSpaceOf(TrevoDocCore::kFileKindSpace), n); }

}  // namespace

DWORD NativeFileKind() { return FileKind(0); }
DWORD TextFileKind() { return FileKind(1); }
DWORD SettingsFileKind() { return FileKind(2); }

// Makes the message that records a Save As in a macro. Returns null when there is no message maker
// or it fails, so callers must test the result.
CComPtr<IMessage> MacroSaveAsStep(const ZEL::String &path, IDocFileDescr *kind, DWORD options) {
  LONG id = 0;
  // A missing kind, one that will not tell its id and one the host does not list are all recorded
  // as native.
  if (!kind || FAILED(kind->GetFileKind(&id)) || !FindFileDescriptor(DWORD(id)))
    id = LONG(NativeFileKind());
  // The base name: the path without the kind's extension, which the save adds again.
  std::u16string base = path.ToStdWString();
  ZEL::String extension;
  if (IDocFileDescr *descriptor = FindFileDescriptor(DWORD(id)))
    descriptor->GetExtension(extension.Out());
  // The ending goes only when it lies in the last path part and matches the kind's extension,
  // ASCII case ignored. With the extension "txt", "/a/run.TXT" becomes "/a/run", while
  // "/a/run.old" stays whole.
  const size_t slash = base.find_last_of(u'/');
  const size_t dot = base.find_last_of(u'.');
  if (!extension.IsEmpty() && dot != std::u16string::npos &&
      (slash == std::u16string::npos || dot > slash) &&
      qv::StrICmpAscii(base.c_str() + dot + 1, extension.c_str()) == 0)
    base.resize(dot);
  RecordWriter record;
  // The order is the record's layout: name, kind id, options. Option bits outside the mask are
  // dropped.
  record.Text(ZEL::String(base.c_str())).U32(DWORD(id)).U32(options & kSaveOptionsOfMacroStep);
  CComPtr<IMessage> message;
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  if (!maker || FAILED(maker->MakeMessage(kMsgSaveAsAdvanced, 0, 0, nullptr, record.Data(),
                                          &message.p)))
    return nullptr;
  return message;
}

// Returns the first listed descriptor of that kind, or null. No reference is added for the caller,
// so it must not be released.
IDocFileDescr *FindFileDescriptor(DWORD kind) {
  for (IDocFileDescr *descriptor : Host::Get().FileDescriptors()) {
    LONG id = 0;
    if (descriptor && SUCCEEDED(descriptor->GetFileKind(&id)) && DWORD(id) == kind)
      return descriptor;
  }
  return nullptr;
}

// Lists the host's own kinds first, then the registered storage kinds that can save. On failure
// *out is null.
HRESULT MakeFileDescriptorEnum(IDocument *document, IEnumDocFileDescr **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  InterfaceArray<IDocFileDescr> kinds{8};
  for (IDocFileDescr *kind : Host::Get().FileDescriptors())
    if (kind) {
      kind->AddRef();  // the list takes it over
      kinds.Add(kind);
    }
  CComPtr<IEnumUnknown> classes;
  // Without a registry, classes stays null, the loop is skipped and the list holds the host's
  // kinds alone.
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->EnumCategory(kStorageFileKindCategory, &classes.p);
  CComPtr<IUnknown> item;
  ULONG fetched = 0;
  while (classes && classes->Next(1, &item.p, &fetched) == S_OK && fetched == 1) {
    // A storage file kind that says it does not save (flag 0x40000000) is left out.
    CComQIPtr<ILockBytesProvider> fileKind(item);
    // A class must offer both interfaces and answer GetFlags to be listed; Detach then hands its
    // reference to the list.
    CComQIPtr<IDocFileDescr> descriptor(item);
    LONG flags = 0;
    if (fileKind && descriptor && SUCCEEDED(descriptor->GetFlags(&flags)) &&
        !(DWORD(flags) & 0x40000000))
      kinds.Add(descriptor.Detach());
    // Next writes straight into item.p, past the smart pointer, so the old reference has to go
    // first or it would leak.
    item.Release();
  }
  (void)document;  // every document is offered the same kinds
  using List = InterfaceEnum::EnumArray<IEnumDocFileDescr, IDocFileDescr>;
  List *list = List::Make(kinds);
  if (!list) return E_OUTOFMEMORY;
  *out = list;
  return S_OK;
}

// Gives the name without folder or extension. The counter takes the place of date and time, even
// when those options are set too. Base "run" with number 7 gives "run7" at attempt 0 and "run7 2"
// at attempt 2.
ZEL::String SaveCandidateName(const ZEL::String &baseName, DWORD options, const TimeDate &now,
                              bool universal, DWORD number, int attempt) {
  std::u16string name = baseName.ToStdWString();
  if (options & kSaveOptionCounter) {
    name += ZEL::String::FromUtf8(std::to_string(number)).ToStdWString();
  } else {
    ZEL::String date, time;
    if (options & kSaveOptionDate) ZEL::FormatDate(now, date, universal, false, 1);
    if (options & kSaveOptionTime)
      ZEL::FormatTimeOfDay(now, time, 1, universal, ZEL::kTimeOfDayUser);
    name += date.ToStdWString();
    // The space goes in only between two parts, so a date or a time alone gets none.
    if (!date.IsEmpty() && !time.IsEmpty()) name += u' ';
    name += time.ToStdWString();
    if (universal && (!date.IsEmpty() || !time.IsEmpty())) name += u"UT";
  }
  // Attempt 0 keeps the plain name. A save that replaces gets no suffix, since it wants that very
  // file.
  if (!(options & kSaveOptionReplace) && attempt > 0)
    name += u" " + ZEL::String::FromUtf8(std::to_string(attempt)).ToStdWString();
  // A slash would split the name into folders, and dates and times may bring both characters:
  // "3/4/25 10:05" becomes "3-4-25 10;05". The base name goes through this as well, so it must
  // come without its folder.
  for (char16_t &c : name) {
    if (c == u'/') c = u'-';
    if (c == u':') c = u';';
  }
  return ZEL::String(name.c_str());
}

}  // namespace Trevo

namespace {

constexpr HRESULT kSaveReported = ZEL::kErrReported;

// Empty when there is no descriptor, the call fails or it gives no text; SaveWithOptions then adds
// no dot either.
ZEL::String DescriptorExtension(IDocFileDescr *descriptor) {
  CComPtr<IZELString> text;
  if (!descriptor || FAILED(descriptor->GetExtension(&text.p)) || !text) return ZEL::String();
  return ZEL::String::FromInterface(text);
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool IsDirectory(const ZEL::String &path) {
  struct stat st {};
  return stat(path.ToUtf8().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// No kind at all, or one that will not tell its id, counts as native.
bool DocDataInfo::IsNativeFileKind(IDocFileDescr *kind) {
  LONG id = 0;
  return !kind || FAILED(kind->GetFileKind(&id)) || DWORD(id) == Trevo::NativeFileKind();
}

// Picks the writer by file kind, runs it guarded and tells the listeners how it went. A failure
// shown here comes back as kSaveReported, so callers need not show it again.
HRESULT DocDataInfo::SaveToPathAs(const ZEL::String &path, LONG mode, DWORD flags,
                                  IDocFileDescr *given) {
  const DWORD native = Trevo::NativeFileKind();
  DWORD kind = native;
  if (given) {
    LONG id = 0;
    given->GetFileKind(&id);
    kind = DWORD(id);
  }
  // May be null when no kind is given and the host lists no native one; format is then null as
  // well.
  IDocFileDescr *descriptor = given ? given : Trevo::FindFileDescriptor(native);
  CComPtr<ILockBytesProvider> format;
  if (descriptor)
    descriptor->QueryInterface(IID_ILockBytesProvider, reinterpret_cast<void **>(&format.p));
  // A native copy leaves here, before the events, the guard and the message box below.
  if (mode == Trevo::kSaveModeCopy && kind == native)
    return SaveToNewFile(path, true, 0, format, nullptr, nullptr);

  // ---- The save proper
  const bool plainNative = kind == native;
  CComPtr<IDocumentSite> site = DocumentSite();
  // A plain native save skips this and the matching notices at the end, because Commit relays its
  // own start and outcome; sending them here too would tell the listeners twice.
  if (!plainNative) {
    FirePreSaveEvents();
    if (site)
      site->RelayToChildren9(0, path.c_str(), DWORD(mode),
                             reinterpret_cast<void *>(ULONG_PTR(kind)), format);
  }
  // Native copies have returned already, so this can be true only for the other kinds.
  const bool copy = mode == Trevo::kSaveModeCopy;
  // Only a file an extension's writer made where there was none is deleted after a failure;
  // the built-in writers replace their target only with a whole file.
  const bool existed = ZEL::FileExists(path);
  bool extensionWrote = false;
  HRESULT result = E_FAIL;
  Trevo::SaveFailure outcome = Trevo::RunGuardedSaveStep([&] {
    if (kind == native) {
      result = SaveAsNativeFile(path, copy, format);
    } else if (kind == Trevo::TextFileKind()) {
      // The top bit of flags asks for a quiet export; SaveWithOptions sets it from its quiet
      // option.
      result = ExportAsText(path, copy, (flags & 0x80000000) != 0);
    } else if (kind == Trevo::SettingsFileKind()) {
      result = WriteSettingsFile(path, format);
    } else {
      IDocFileDescr *extension = Trevo::FindFileDescriptor(kind);
      // A kind the host does not list can still be written by the descriptor the caller gave.
      if (!extension) extension = descriptor;
      // The newer writer interface is tried first and is the one that receives flags, cut to their
      // top two bits. The older one is asked only when the newer is missing.
      CComPtr<IDocFileWriter2> writer2;
      CComPtr<IDocFileWriter> writer;
      if (extension &&
          SUCCEEDED(extension->QueryInterface(IID_IDocFileWriter2,
                                              reinterpret_cast<void **>(&writer2.p))) &&
          writer2) {
        extensionWrote = true;
        result =
            writer2->WriteFile(m_app, path.c_str(), mode, flags & 0xC0000000, DocumentInterface());
      } else if (extension &&
                 SUCCEEDED(extension->QueryInterface(IID_IDocFileWriter,
                                                     reinterpret_cast<void **>(&writer.p))) &&
                 writer) {
        extensionWrote = true;
        result = writer->WriteFile(m_app, path.c_str(), mode, DocumentInterface());
      } else {
        result = E_FAIL;
      }
    }
  });
  ZEL::String text = outcome.text;
  // An outcome of S_OK means just that nothing was thrown, so the writer's own code in result
  // stands. After an exception its code takes over.
  if (outcome.code != S_OK) result = outcome.code;
  // Any code but S_OK counts as a failure here, yet a cancelled save and one already reported
  // leave the file in place.
  if (result != S_OK && extensionWrote && !existed && result != kSaveReported && result != E_ABORT)
    DeleteFileW(path.c_str());

  // Reads text and result at the moment of the call, so both must be final by then. Below, it runs
  // after the text is filled in and before result turns into kSaveReported: listeners get the real
  // code, the caller the reported one.
  auto notify = [&] {
    if (plainNative || !site) return;
    site->RelayToChildren10(DWORD(result), const_cast<WCHAR *>(text.c_str()));
    site->RelayToChildren11(DWORD(result), const_cast<WCHAR *>(text.c_str()));
    Fire(Trevo::kEventSaveDone,
         {ULONG_PTR(DocumentInterface()), ULONG_PTR(path.c_str()), ULONG_PTR(DWORD(result)),
          ULONG_PTR(text.c_str()), ULONG_PTR(descriptor)});
  };
  // Quiet codes get no box. A failed native save ends here, as Commit has shown its own message
  // and thrown kErrReported.
  if (Trevo::IsQuietSaveCode(result) || (result == S_OK && text.IsEmpty())) {
    notify();
  } else {
    if (text.IsEmpty()) text = XZEL(result).GetDescription();
    notify();
    ShowBox(text, GetTitle(), MB_ICONHAND, TrevoDocCore::kBoxSaveFailed);
    result = kSaveReported;
  }
  // Sent after success and failure alike.
  const ZEL::String title = GetTitle();
  Fire(DocumentEventId(37), {ULONG_PTR(DocumentInterface()), ULONG_PTR(title.c_str())});
  return result;
}

// Commit takes no path and saves to DocPath(), so the document is pointed at the new path and
// provider first and put back if the commit fails. Failures leave as exceptions for the guard in
// SaveToPathAs.
HRESULT DocDataInfo::SaveAsNativeFile(const ZEL::String &path, bool selectionOnly,
                                      ILockBytesProvider *descriptor) {
  if (selectionOnly) return E_FAIL;
  const ZEL::String previous = DocPath();
  // Holds a reference to the old provider, so it can be put back after SetLockBytesProvider has
  // replaced it.
  CComPtr<ILockBytesProvider> held = LockBytesProvider();
  SetLockBytesProvider(descriptor);
  SetDocPath(path);
  // A commit that fails leaves the document on its own file, under its own name.
  try {
    Commit(true);
  } catch (...) {
    // If the blocks already read from the new path, the switch to it has happened before the
    // failure. Going back to the old name would then part the document from its data.
    BlkIStream *blocks = BlockInput();
    const bool moved = blocks && !blocks->FileName().IsEmpty() &&
                       qv::SameFile(blocks->FileName().c_str(), path.c_str());
    if (!moved) {
      SetDocPath(previous);
      SetLockBytesProvider(held);
    }
    throw;
  }
  // The manager tells the main window the document has a new name.
  if (m_document)
    if (owl::TDocManager *manager = m_document->GetDocManagerPtr())
      manager->PostEvent(owl::dnRename, *m_document);
  // Carries the path from before the save; listeners can ask the document for the new one.
  Fire(VEKIds::FrameworkDocumentEvent1, {ULONG_PTR(DocumentInterface()), ULONG_PTR(previous.c_str())});
  return S_OK;
}

// Turns the exporter's answer into a result for SaveToPathAs. A recording without data throws the
// text to show instead of returning a code.
HRESULT DocDataInfo::ExportAsText(const ZEL::String &path, bool selectionOnly, bool quiet) {
  ULONGLONG end = 0;
  GetEndPosition(0xC0000000, &end);
  // A position holds the record in its upper 32 bits and the tick in the lower. Record 0 at tick 0
  // means no data, while 0x100000000 is record 1 at tick 0 and passes, since record 0 lies before
  // it.
  const LONG record = LONG(DWORD(end >> 32));
  const DWORD tick = DWORD(end);
  if (record < 0 || (record == 0 && tick < 1))
    throw ZEL::XCompleteExceptionDescription(ZEL::GetResString(nullptr, IDS_SAVE_NO_DATA, true),
                                             ZEL::kErrDocument);
  ZEL::Bitset channels;
  FindChannelsWithData(0xC0000000, 0, DWORD(record), &channels);
  // Channels beyond the displayed ones are left out even when they hold data: with 4 displayed,
  // bits 0 to 3 are set and channel 5 drops out.
  ZEL::Bitset shown;
  for (LONG c = 0; c < NumDisplayChannels(); ++c) shown.SetBit(ULONG(c), true);
  channels.IntersectWith(shown);
  if (!m_document) return E_FAIL;
  bool written = false;
  const LONG count = ChannelCount();
  // The exporter writes beside path and replaces it only with a whole file: a failure
  // leaves path as it was.
  const int answer =
      m_document->ExportAsText(static_cast<IRecordData *>(this), path,
                               ZEL::GetResString(nullptr, IDS_SAVE_EXPORT_TEXT, true), count,
                               channels, 0, end, selectionOnly, &written, quiet);
  // Answer 0 is a success only if something was written. 2 and 3 become the codes SaveToPathAs
  // treats as quiet, so a cancelled or already reported export brings up no second box.
  switch (answer) {
    case 0:
      return written ? S_OK : E_FAIL;
    case 2:
      return E_ABORT;
    case 3:
      return kSaveReported;
    default:
      return E_FAIL;
  }
}

// Nothing touches the file at path until the final replace, so a failure before it leaves the old
// settings whole. Also called by Save for the settings file beside a recording.
HRESULT DocDataInfo::WriteSettingsFile(const ZEL::String &path, ILockBytesProvider *descriptor) {
  constexpr DWORD kSettingsFileMode = STGM_CREATE | STGM_SHARE_DENY_WRITE | STGM_READWRITE;
  constexpr LONG kSettingsFileLevel = 9;
  // The core's sequence: a temporary beside path, committed, then renamed over it.
  ZEL::String temp;
  if (path.IsEmpty()) return STG_E_ACCESSDENIED;
  // Runs before this save makes its own temporary, which therefore cannot be among those removed.
  ZEL::RemoveStaleSaveTemporaries(path);
  ZEL::RecordSaveFolder(path);
  // Its destructor undoes RecordSaveFolder on every way out, the rethrow included. It keeps a
  // reference to path, which outlives it as a parameter.
  struct Forget {
    const ZEL::String &path;
    ~Forget() { ZEL::ForgetSaveFolder(path); }
  } forget{path};
  if (!ZEL::MakeTempFileName(path, ZEL::kSaveTempPrefix, temp, true)) return STG_E_ACCESSDENIED;
  CComPtr<IStorage> storage;
  HRESULT result = ZEL::CreateCompoundFile(temp, descriptor, nullptr, kSettingsFileMode,
                                           kSettingsFileLevel, &storage.p);
  // A success code without a storage is a failure too, and gets E_FAIL in place of the misleading
  // code.
  if (FAILED(result) || !storage) {
    DeleteFileW(temp.c_str());
    return FAILED(result) ? result : E_FAIL;
  }
  try {
    const HRESULT written = Save(storage, FALSE, 0, FALSE);
    // Called whether or not the save worked; anything but S_OK is passed on as 0x80000000.
    SaveCompleted(nullptr, 0, written == S_OK ? 0 : 0x80000000);
    result = written;
    if (SUCCEEDED(result) && !WriteVersionStream(storage, false)) result = STG_E_WRITEFAULT;
    // STGC_OVERWRITE needs less free space but may spoil the old contents if it fails. That is
    // acceptable here, where the storage is a temporary and not the user's file.
    if (SUCCEEDED(result) && FAILED(storage->Commit(STGC_DEFAULT)))
      result = storage->Commit(STGC_OVERWRITE);
    if (SUCCEEDED(result)) {
      CComQIPtr<IZELStorage> own(storage);
      if (own) own->LockBytesControl(0);
    }
  } catch (...) {
    // The storage lets go of the temporary first, as an open file may refuse to be deleted.
    storage.Release();
    DeleteFileW(temp.c_str());
    throw;
  }
  // Released before the rename for the same reason: the file should be closed when it takes the
  // place of path.
  storage.Release();
  // A last error of 0 would turn into S_OK and hide the failed replace, so access denied stands in
  // for it.
  if (SUCCEEDED(result) && !ZEL::ReplaceWithSavedFile(temp, path))
    result = HRESULT_FROM_WIN32(::GetLastError() ? ::GetLastError() : ERROR_ACCESS_DENIED);
  if (FAILED(result)) DeleteFileW(temp.c_str());
  return result;
}

// Builds a name from the options, claims it on disk and saves there. Returns 1 on every path, so
// the value says nothing of how the save went.
int DocDataInfo::SaveWithOptions(const ZEL::String &baseName, DWORD formatId, DWORD options) {
  if (!SavingPossible()) {
    HWND main = nullptr;
    if (m_app) m_app->GetMainWindow(&main);
    WCHAR title[256] = {};
    if (main) GetWindowTextW(main, title, 256);
    ShowBox(ZEL::GetResString(nullptr, IDS_SAVE_SAMPLING_TOO_FAST, true), ZEL::String(title), 0,
            Trevo::kBoxSamplingTooFast);
    return 1;
  }
  // The folder and the name.
  std::u16string base = baseName.ToStdWString();
  // The folder keeps its slash: "/data/run" splits into "/data/" and "run". Without a slash the
  // folder is empty and the whole text is the name.
  const size_t slash = base.find_last_of(u'/');
  ZEL::String folder(slash == std::u16string::npos ? u"" : base.substr(0, slash + 1).c_str());
  const ZEL::String name(slash == std::u16string::npos ? base.c_str()
                                                       : base.substr(slash + 1).c_str());
  // CreateDirectoryW makes just the last level. If it fails, the folder is dropped and the bare
  // name is saved relative to the current directory.
  if (!folder.IsEmpty() && !IsDirectory(folder) && !CreateDirectoryW(folder.c_str(), nullptr))
    folder = ZEL::String();
  IDocFileDescr *descriptor = Trevo::FindFileDescriptor(formatId);
  const ZEL::String extension = DescriptorExtension(descriptor);

  // Goes up once per call, not per attempt: when the name with the new number is taken, the
  // attempt suffix sets the next one apart.
  if (options & Trevo::kSaveOptionCounter) ++m_saveNumber;
  // Read once for all attempts, so the candidates differ in their suffix alone. m_saveClock, when
  // set, stands in for the system clock.
  const TimeDate now = [&] {
    if (m_saveClock) return m_saveClock();
    TimeDate t;
    ZEL::GetLocalTimeAndZone(&t);
    return t;
  }();
  const bool universal = (Display().timeFormat & 0x40000000) != 0;
  const bool replace = options & Trevo::kSaveOptionReplace;
  // Replacing has one possible name and so one try; otherwise a taken name leads to the next
  // suffix.
  for (int attempt = 0; attempt < (replace ? 1 : Trevo::kSaveNameAttempts); ++attempt) {
    ZEL::String target = folder;
    target += Trevo::SaveCandidateName(name, options, now, universal, m_saveNumber, attempt);
    if (!extension.IsEmpty()) {
      target += u".";
      target += extension;
    }
    // The name is taken by making it: a file made meanwhile by another moves the save on
    // to the next name, and the save then only ever replaces its own empty file.
    bool placeholder = false;
    if (!replace) {
      // CREATE_NEW fails if the file exists, so the test and the claim are one step. The handle is
      // closed at once to let the writer open the file.
      HANDLE made = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (made == INVALID_HANDLE_VALUE) continue;
      CloseHandle(made);
      placeholder = true;
    }
    // Without the selection option the mode is 1, with it the option's bit plus one. The values of
    // the option and of the save modes are thus tied together.
    const LONG mode = LONG(options & Trevo::kSaveOptionSelection) + 1;
    const HRESULT hr = SaveToPathAs(
        target, mode, (options & Trevo::kSaveOptionQuiet) ? 0x80000000 : 0, descriptor);
    // The placeholder makes SaveToPathAs see an existing file, so it will not delete it after a
    // failed extension save; that is done here. A file with bytes in it is kept.
    struct stat st {};
    if (FAILED(hr) && placeholder && stat(target.ToUtf8().c_str(), &st) == 0 && st.st_size == 0)
      DeleteFileW(target.c_str());
    // A native save of the whole document moved it to the new file: its window and button
    // take the name.
    LONG kind = LONG(Trevo::NativeFileKind());
    if (descriptor) descriptor->GetFileKind(&kind);
    // Selections and other file kinds leave the document on its own file, so its window keeps the
    // old name.
    if (SUCCEEDED(hr) && mode != Trevo::kSaveModeCopy && DWORD(kind) == Trevo::NativeFileKind() &&
        m_document)
      m_document->MovedToSavedFile(target);
    return 1;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// Appending a file

IAction *DocDataInfo::MakeAppendDataFileAction(BlkIStream *blocks) {
  // The action comes back with one reference that belongs to the caller; AppendFile takes it over
  // with Attach. Null without blocks.
  if (!blocks) return nullptr;
  IAction *action = new Trevo::AppendDataFile(AutoInterface(), blocks);
  action->AddRef();
  return action;
}

void DocDataInfo::RemoveChildHandlers() {
  if (m_document) m_document->RemoveAllHandlers();
}

// The caller owns the one reference here too. With nothing to import, or records that cannot be
// listed, the action is still made, with a count of 0.
IAction *DocDataInfo::MakeImportAction(const ZEL::String &path,
                                       ZELData::TrevoMemData *imported) {
  auto *action = new Trevo::AppendData(AutoInterface());
  action->AddRef();
  CComPtr<IEnumIZELRecord> records;
  if (imported && imported->RecordCount() > 0 && SUCCEEDED(imported->EnumRecords(&records.p)))
    action->SetImport(path, imported->RecordCount(), records);
  else
    action->SetImport(path, 0, nullptr);
  return action;
}

// A data file is appended through an action; a settings file gives its macros instead. False means
// the file or its blocks could not be opened or no action was made. Unreadable settings and a
// declined question still return true.
bool DocDataInfo::AppendFile(const ZEL::String &path, IUnknown *, DWORD flags) {
  constexpr DWORD kSettingsWithoutAsking = 0x40000000;
  CComPtr<IStorage> storage;
  if (!ZEL::TryOpenStorageFile(path, &storage.p, LockBytesProvider())) return false;
  const bool quiet = flags & kSettingsWithoutAsking;
  // The flag does more than silence the question: it makes any file be read as settings, even one
  // that holds data.
  if (!quiet && !IsSettingsFile(path)) {
    HBlkIStream blocks((new ZELBlkIStream(storage, "Blocks_0"))->MakeUnique());
    if (!blocks || FAILED(blocks->Open(1))) return false;
    CComPtr<IAction> action;
    action.Attach(MakeAppendDataFileAction(blocks.Get()));
    if (!action) return false;
    Execute(action);
    return true;
  }
  std::shared_ptr<Trevo::SettingsDocument> loaded;
  if (FAILED(Trevo::Host::Get().LoadSettingsFromStorage(storage, &loaded)) || !loaded)
    return true;
  if (!quiet && ShowBox(ZEL::GetResString(nullptr, IDS_SAVE_ADD_MACROS, true), ApplicationName(),
                        MB_OKCANCEL | MB_ICONQUESTION, Trevo::kBoxAddMacros) != IDOK)
    return true;
  Trevo::SettingsDocument *own = SettingsDoc();
  if (!own) return true;
  // The document's script host takes over the file's child documents and macros; a macro
  // of an existing name is then replaced without asking.
  bool takenOver = false;
  if (IStorage *held = loaded->HeldStorage()) {
    CComPtr<IStorage> children;
    held->OpenStorage(u"ChildDocuments", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr,
                      0, &children.p);
    CComPtr<IScriptManager> host;
    if (IUnknown *component = FindComponent(VEKIds::SpaceFF44065D_0()))
      component->QueryInterface(IID_IScriptManager, reinterpret_cast<void **>(&host.p));
    if (host) {
      host->TakeOverMacros(0, children, static_cast<IMacroLibrary *>(&loaded->Rep().macros));
      takenOver = true;
    }
  }
  own->Rep().macros.ImportMacros(loaded->Rep().macros, Trevo::Host::Get().MainWindow(),
                                 takenOver, &AskMacroReplace);
  // Sent here only when no script host took the macros over.
  if (!takenOver) {
    Trevo::Host::Get().MacrosChanged(*this);
    VEK::FireCommandEvent(FALSE);
  }
  SetDirty(true);
  return true;
}

// ---------------------------------------------------------------------------------------
// Importing macros

HRESULT DocDataInfo::ImportMacros(const ZEL::String &path, DWORD) {
  // Replaces macros of the same name without asking, so no owner window is needed.
  return ImportMacrosFrom(path, nullptr, true);
}

HRESULT DocDataInfo::ImportMacrosAsking(const ZEL::String &path, HWND owner) {
  return ImportMacrosFrom(path, owner, false);
}

// Shared by both imports; replaceAll decides whether a macro of an existing name brings up a
// question over owner. Exceptions from loading and merging are turned into codes, and the document
// is marked changed only after the merge.
HRESULT DocDataInfo::ImportMacrosFrom(const ZEL::String &path, HWND owner, bool replaceAll) {
  CComPtr<IStorage> storage;
  if (!ZEL::TryOpenStorageFile(path, &storage.p, nullptr)) return kSaveReported;
  try {
    std::shared_ptr<Trevo::SettingsDocument> loaded;
    const HRESULT hr = Trevo::Host::Get().LoadSettingsFromStorage(storage, &loaded);
    // Success without a document would look like a finished import, so it becomes E_FAIL.
    if (FAILED(hr) || !loaded) return FAILED(hr) ? hr : E_FAIL;
    Trevo::SettingsDocument *own = SettingsDoc();
    if (!own) return E_FAIL;
    own->Rep().macros.ImportMacros(loaded->Rep().macros, owner, replaceAll, &AskMacroReplace);
    Trevo::Host::Get().MacrosChanged(*this);
    VEK::FireCommandEvent(FALSE);
    SetDirty(true);
    return S_OK;
  } catch (const XZEL &e) {
    // An exception may carry code 0, which the caller would read as S_OK.
    return e.GetCode() ? e.GetCode() : E_FAIL;
  } catch (const std::exception &) {
    return E_FAIL;
  }
}
