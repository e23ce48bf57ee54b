// The storage base of every recording document: it owns the document's file as a structured
// storage in the system's own compound file, maps the framework's open modes to storage
// flags, opens or creates the file, runs a save as a fixed commit sequence and closes,
// reverts and hands off storages. What goes into a storage and what a document does when its
// path changes or its storage closes are supplied by the derived documents.
//
// Saves never write over the document's file in place: every commit writes a "TVO"
// temporary file beside the document, commits it, synchronises file and folder and then
// renames it over the document path. A failed save deletes only the temporary, so the path
// always holds the old or the new document.
//
// Failures: Open and Commit throw XZEL; the base answers plain values elsewhere. Storages
// are held counted. Threads: GUI thread only.
#pragma once

#include "framework/documents/documentinterfaces.h"
#include "platform/com/atlbase.h"
#include "storage/lockbytesprovider.h"
#include "storage/zelstg.h"
#include "utility/text/zelstring.h"

// The framework document's open modes.
namespace OwlOpenMode {
inline constexpr DWORD ofRead = 0x0001;
inline constexpr DWORD ofWrite = 0x0002;
inline constexpr DWORD ofAtEnd = 0x0004;
inline constexpr DWORD ofAppend = 0x0008;
inline constexpr DWORD ofTruncate = 0x0010;
inline constexpr DWORD ofNoCreate = 0x0040;
inline constexpr DWORD ofNoReplace = 0x0080;
inline constexpr DWORD ofTransacted = 0x1000;
inline constexpr DWORD ofPreserve = 0x2000;
inline constexpr DWORD ofPriority = 0x4000;
inline constexpr DWORD ofTemporary = 0x8000;
inline constexpr DWORD shMask = 0x0E00;
inline constexpr DWORD shCompat = 0x0600;
inline constexpr DWORD shNone = 0x0800;
inline constexpr DWORD shRead = 0x0A00;
inline constexpr DWORD shWrite = 0x0C00;
inline constexpr DWORD shReadWrite = 0x0E00;
}  // namespace OwlOpenMode

namespace ZEL {

// The error code of document-level failures that carry their own text.
inline constexpr HRESULT kErrDocument = static_cast<HRESULT>(0xA0048210);
// A failure that has already been reported to the user.
inline constexpr HRESULT kErrReported = static_cast<HRESULT>(0xA004820F);

// The open mode completed with a share field: a write open without one becomes exclusive.
DWORD CompleteOpenMode(DWORD mode);
// The STGM flags of a completed open mode, and the open mode of STGM flags.
DWORD OpenModeToStgm(DWORD mode);
DWORD StgmToOpenMode(DWORD stgm);

// Creates (through the provider when one is given) or opens a file of the own compound file.
HRESULT CreateCompoundFile(const String &path, ILockBytesProvider *provider,
                           const GUID *lockBytesClass, DWORD mode, LONG creationParameter,
                           IStorage **storage);
HRESULT OpenCompoundFile(const String &path, ILockBytesProvider *provider, DWORD mode,
                         IStorage **storage);
// Opens the file for reading (STGM_READ | STGM_SHARE_DENY_WRITE); a failure is reported
// through ZEL::ErrorReport (unless already reported) and answers false.
bool TryOpenStorageFile(const String &path, IStorage **storage, ILockBytesProvider *provider);

// The text of a file that cannot be created: read-only (4164), present otherwise (10801) or
// missing (4159), with %1 the path.
String CreateFailureText(const String &path);
// String id of the module's table with %1 replaced by the path.
String DocText(UINT id, const String &path = String());

// Writes the committed file at temp over path: flushes the file, renames it over path with
// path's permissions (a new path gets a new file's) and synchronises the folder. False (temp
// kept, path as it was) when the rename fails.
bool ReplaceWithSavedFile(const String &temp, const String &path);

class StorageDocBase : public IPersistStorageDocument {
 public:
  StorageDocBase();
  virtual ~StorageDocBase();
  StorageDocBase(const StorageDocBase &) = delete;
  StorageDocBase &operator=(const StorageDocBase &) = delete;

  // IPersistStorageDocument: HandsOffStorage releases both storages; the rest is derived.
  STDMETHODIMP HandsOffStorage(DWORD flags) override;

  // The storage face's further operations, in slot order.
  virtual void SetDirty(bool dirty) = 0;
  virtual HRESULT Shutdown();
  virtual bool InitNew();
  virtual bool Open(DWORD mode, const WCHAR *path);
  virtual bool Close();
  virtual bool Commit();
  virtual bool CommitStorage();
  virtual bool Revert(bool keep);
  virtual bool SetDocPath(const String &path);
  virtual bool IsOpen() const { return m_current != nullptr; }
  virtual void GetDocPath(String &path) = 0;
  virtual bool SetStorage(IStorage *storage, bool drop);
  virtual void CloseNow();
  virtual void RestorePreviousStorage();
  virtual bool IsSettingsFile(const String &path) = 0;
  virtual HRESULT CreateStorageFile(const String &path, DWORD mode, IStorage **storage);
  virtual HRESULT OpenStorageFile(const String &path, DWORD mode, IStorage **storage);
  virtual void SetDefaultMode();
  virtual bool ReadsBlocksFromDocFile() = 0;
  virtual bool ZELCommitBegin(LONG creationParameter);
  virtual void CommitEnd(bool success);
  virtual void AfterCommit(bool &success, String &message);
  virtual bool SwitchToNewFullySavedFile(const String &path) = 0;
  virtual void CommitFinished(bool) {}
  virtual const GUID *GetLockBytesClass() { return nullptr; }
  virtual void OnStorageClosed(DWORD openMode) = 0;
  virtual void OnDocPathChanged(const String &path) = 0;

  // True unless opening the named stream answers STG_E_FILENOTFOUND; false without a storage.
  bool HasStream(const WCHAR *name, IStorage *storage = nullptr) const;
  void SetSavePath(const String &path) { m_savePath = path; }
  const String &GetSavePath() const { return m_savePath; }

  String DocPath() {
    String path;
    GetDocPath(path);
    return path;
  }
  // The path SetDocPath last stored, for a subclass that answers GetDocPath with it.
  const String &StoredDocPath() const { return m_docPath; }
  IStorage *CurrentStorage() const { return m_current; }
  IStorage *PreviousStorage() const { return m_previous; }
  DWORD OpenModeInUse() const { return m_openMode; }
  DWORD DefaultOpenMode() const { return m_defaultMode; }
  LONG OpenCount() const { return m_openCount; }
  bool OpenedExisting() const { return m_openedExisting; }
  void SetOpenedExisting(bool existing) { m_openedExisting = existing; }
  const String &OpenedPath() const { return m_openedPath; }
  LONG CreationParameter() const { return m_creationParameter; }
  void SetLockBytesProvider(ILockBytesProvider *provider) { m_provider = provider; }
  ILockBytesProvider *LockBytesProvider() const { return m_provider; }
  void SetClosePermitted(bool permitted) { m_closePermitted = permitted; }

 protected:
  // The pass-through and same-as-load flags that Commit gives to Save.
  bool m_sameAsLoad = false;
  bool m_passThroughSave = true;
  CComPtr<IUnknown> m_auxiliary;

 private:
  void ReleaseStorages();
  // Deletes the file a failed save wrote (the temporary, never the document itself).
  void DeleteSaveFile();

  LONG m_creationParameter = 0;
  bool m_openedExisting = false;
  String m_openedPath;
  CComPtr<ILockBytesProvider> m_provider;
  String m_docPath;
  CComPtr<IStorage> m_current;
  CComPtr<IStorage> m_previous;
  String m_savePath;
  String m_targetPath;  // the document path a committed temporary is renamed to
  DWORD m_defaultMode = 0;
  DWORD m_openMode = 0;
  LONG m_openCount = 0;
  bool m_closePermitted = false;
};

}  // namespace ZEL
