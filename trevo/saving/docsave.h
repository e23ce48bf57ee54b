// Saving a document: the codes, boxes and events of a commit and of a save to a path, the
// exception whose description is shown as it is, and the names of a save with options.
//
// A save never replaces a file with a partial one: every writer writes a temporary beside
// its target and renames it over the target only once the file is complete and synchronised,
// so a failure (or a crash) leaves the target as it was and deletes only what the save made.
// Threads: GUI thread only.
#pragma once

#include <functional>

#include "framework/application.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/uiservices/filedialogs.h"
#include "platform/base/guid.h"
#include "utility/xzel.h"
#include "utility/text/zelstring.h"
#include "utility/locale/zeltime.h"

// The writer of an extension's file kind, asked of its descriptor; the older form lacks the
// flags word.
QV_DEFINE_IID(IDocFileWriter2, "{E241DFA3-D857-4FAF-9B44-15407C98C013}");
struct IDocFileWriter2 : IUnknown {
  // (application, path, save mode, flag bits 31-30, the document)
  STDMETHOD(WriteFile)
  (IVEKApplication *application, const WCHAR *path, LONG mode, DWORD flags,
   IDocument *document) PURE;  // 3
};
QV_DEFINE_IID(IDocFileWriter, "{EF9C95C3-7C68-11D3-A6E1-005004D0F872}");
struct IDocFileWriter : IUnknown {
  STDMETHOD(WriteFile)
  (IVEKApplication *application, const WCHAR *path, LONG mode, IDocument *document) PURE;  // 3
};

namespace Trevo {

// A cancelled save (no box) besides E_ABORT and 0xA004820F.
inline constexpr HRESULT kErrQuietCancel = static_cast<HRESULT>(0xA0048211);

// Box ids.
inline constexpr DWORD kBoxCommitFailed = 0x800B0023;
inline constexpr DWORD kBoxSamplingTooFast = 0x800B0026;
inline constexpr DWORD kBoxAddMacros = 0x800B0032;

// Framework events of a save.
inline constexpr DWORD kEventSaveDone = 0x80050002;

// Whether a code is one for which no box is shown (E_ABORT, 0xA004820F, 0xA0048211).
bool IsQuietSaveCode(HRESULT code);

// The text a caught save failure shows: a complete description as it is; another XZEL's
// after the write-error text and a blank line; a standard exception's likewise with E_FAIL.
// code 0 becomes 0xA0048210.
struct SaveFailure {
  HRESULT code = E_FAIL;
  ZEL::String text;
};
// Runs step and turns what it throws into a failure; S_OK and no text when it returns.
SaveFailure RunGuardedSaveStep(const std::function<void()> &step);

// The built-in file kinds: FileKind+0 native data, +1 text, +2 settings.
DWORD NativeFileKind();
DWORD TextFileKind();
DWORD SettingsFileKind();
// The first registered descriptor of the kind (not counted); null when none.
IDocFileDescr *FindFileDescriptor(DWORD kind);

// The class category of the storage file kinds (kinds of a lock-bytes provider).
inline constexpr GUID kStorageFileKindCategory =
    qv::MakeGuid("{BAC58AA1-411D-4BFE-8FE5-7C306B53E405}");

// The file kinds a document can be saved as: the registered descriptors, then the storage
// file kinds of the class registry that do not refuse saving (flag 0x40000000).
HRESULT MakeFileDescriptorEnum(IDocument *document, IEnumDocFileDescr **out);

// The save mode that saves the selection as a copy (the document keeps its own file).
inline constexpr LONG kSaveModeCopy = 2;

// The options of a save with options are the data object's (trevo/document/docdatainfo.h).
// The most names a save with options tries.
inline constexpr int kSaveNameAttempts = 200;

// The file name (without folder and extension) of attempt number attempt: the base name,
// then number (the counter option), else the date and a blank and the time (in universal
// time followed by "UT" when universal), then " <attempt>" once an earlier name was taken
// (unless the replace option); "/" becomes "-" and ":" becomes ";".
ZEL::String SaveCandidateName(const ZEL::String &baseName, DWORD options, const TimeDate &now,
                              bool universal, DWORD number, int attempt);

}  // namespace Trevo

namespace ZEL {

// An XZEL whose description is the whole text to show the user.
class XCompleteExceptionDescription : public XZEL {
 public:
  XCompleteExceptionDescription(const String &description, HRESULT code)
      : XZEL(Quiet(), code, description) {}
};

}  // namespace ZEL
