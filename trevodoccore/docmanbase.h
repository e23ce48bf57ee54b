// The document manager's base: the faces the framework and the core document reach the
// manager through (IDocManager, ITrevoDocManager, the framework command-handler, observer and
// handler-tree faces, and its subject), and the state the disk buffers and the new-document
// requests keep. The document manager above derives from it and supplies the IDocManager
// operations that need its documents and templates.
//
// The disk buffers: the manager makes the process's persistent heap, keeps the master disk
// buffer open, checks a master left over from a run that ended abnormally and archives the
// master at a normal end (trevodoccore/docmanbase_diskbuf.cpp). The check shows no progress
// window or wait cursor.
//
// The reference count only counts: the application owns the manager. The recursive lock
// guards the entry points that create and close documents; message pumping inside them may
// re-enter on the same thread. Threads: GUI thread only.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/messaging/eventtable.h"
#include "framework/messaging/subject.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "trevodoccore/docfaces.h"
#include "utility/system/paths.h"
#include "utility/text/zelstring.h"

struct IVEKApplication;
namespace ZELUtil {
class PersistentHeap;
}

namespace Trevo {

// The command space of the manager's commands.
// The not-implemented slots of IDocManager answer this.
inline constexpr HRESULT kDocManagerNotImplemented = static_cast<HRESULT>(0x80004001);

// What the about box asks of the document manager: a text on the disk buffers (one
// reference for the caller; empty when there is nothing to tell); answers 0.
class IAboutInfo {
 public:
  virtual HRESULT GetAboutInfo(IZELString **text) = 0;

 protected:
  ~IAboutInfo() = default;
};

class DocManBase : public IDocManager,
                   public ITrevoDocManager,
                   public IAboutInfo,
                   public VEKEventHandlerT<1>,
                   public VEKSubject {
 public:
  // app: the framework application (counted; may be null). withHeap: whether the process's
  // persistent heap object is made.
  explicit DocManBase(IVEKApplication *app, bool withHeap = true);
  ~DocManBase() override;
  DocManBase(const DocManBase &) = delete;
  DocManBase &operator=(const DocManBase &) = delete;

  // IDocManager, IVEKCommandHandler, ISubject, IObserver, ITrevoDocManager; IUnknown is the
  // IDocManager face.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ---- IDocManager: the slots that do nothing
  STDMETHODIMP Reserved4() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved6() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved7() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved8() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved9() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved10() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved11() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved15() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved16() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved17() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved18() override { return kDocManagerNotImplemented; }
  STDMETHODIMP Reserved21() override { return kDocManagerNotImplemented; }

  // ---- IDocManager: what the base answers
  // The application with a reference; S_OK (nothing for a null out).
  STDMETHODIMP GetApplication(IVEKApplication **application) override;
  // The active document with a reference (null when none); S_OK.
  STDMETHODIMP GetActiveDocument(IDocument **document) override;
  // Remembers the document as the active one, without a reference.
  STDMETHODIMP SetActiveDocument(IDocument *document) override;
  // True (-1) with S_OK while closing normally or terminating; false with S_FALSE.
  STDMETHODIMP IsShuttingDown(VARIANT_BOOL *shuttingDown) override;
  // Initialises the heap in the disk-buffer folder and opens the master: a master left over
  // from an abnormal end is checked and kept when it lists documents, otherwise a new one is
  // made. 0, or -1 when the heap cannot be initialised. Throws XZEL when no folder can be had
  // or no master created.
  STDMETHODIMP_(LONG) OpenMasterDiskBuffer(bool startSampling) override;
  // Both texts empty, the update flag true; 0.
  STDMETHODIMP GetDiskBufferSettings(DiskBufferSettings *settings) override;
  STDMETHODIMP_(bool) QueryRecover() override { return false; }
  STDMETHODIMP_(bool) QueryRecoverDocument(const ZEL::String &) override { return false; }
  STDMETHODIMP_(IUnknown *) CreateRecoveryDocument(const ZEL::Path &) override { return nullptr; }

  // ---- ITrevoDocManager
  // The pending new-document mode and settings path; E_INVALIDARG without an out place.
  STDMETHODIMP GetPendingDocRequest(DWORD *mode, IZELString **settingsPath) override;
  // The document disk buffer under recovery (S_FALSE with a null storage when none);
  // E_INVALIDARG without the first two out places.
  STDMETHODIMP GetRecoveryDiskBuffer(IStorage **storage, IZELString **path,
                                     IZELString **element) override;
  STDMETHODIMP_(bool) IsClosingNormally() override { return closingNormally_ != 0; }
  STDMETHODIMP_(bool) HasMasterDiskBuffer() override { return master_ != nullptr; }
  STDMETHODIMP OnDocumentEvent(DWORD, IUnknown *) override { return S_OK; }

  // ---- Disk buffers
  // Initialises the persistent heap when it is not yet (its file is added to "RootInfo" of an
  // open master); false when that failed.
  bool InitDiskBufferHeap();
  // At a normal end with a master: moves the master to a time-stamped archive and purges the
  // oldest archives with the files they list. Run by the destructor.
  void PurgeDiskBuffers();
  // The open master (not counted); null when none.
  IStorage *MasterDiskBuffer() const { return master_; }
  const ZEL::Path &MasterPath() const { return masterPath_; }
  // The process's persistent heap object (owned); null when the manager has none.
  ZELUtil::PersistentHeap *DiskBufferHeap() const { return heap_.get(); }
  // The "ZEL_DOC_" streams of the master, last first.
  std::vector<ZEL::String> MasterDocumentStreams();
  // Opens the document disk buffer that a "ZEL_DOC_" stream of the master names as the
  // recovery buffer that GetRecoveryDiskBuffer gives; false when it cannot be opened or lies
  // outside the folder. With an empty name the recovery buffer is let go.
  bool SelectRecoveryBuffer(const ZEL::String &element);
  // The buffer files of open documents, which no purge deletes.
  void NoteLiveDiskBuffer(const ZEL::String &path, bool live);
  bool IsLiveDiskBuffer(const ZEL::String &path) const;
  // The boxes of the start-up check: to the start-up log while the start-sampling flag is set,
  // else an application box.
  virtual int ShowDiskBufferBox(const ZEL::String &text, const ZEL::String &caption, UINT style,
                                DWORD boxId);
  // The application's run mode (0: the normal run, also without an application).
  virtual DWORD RunModeFlags();

  // ---- Own operations
  void ClearPendingDocRequest();
  DWORD PendingDocMode() const { return pendingMode_; }
  void SetPendingDocRequest(DWORD mode, const ZEL::String &settingsPath) {
    pendingMode_ = mode;
    pendingSettingsPath_ = settingsPath;
  }
  const ZEL::String &PendingSettingsPath() const { return pendingSettingsPath_; }
  IVEKApplication *VekApplication() const { return application_; }
  // The group of the manager's command space (none without the command-group class).
  IVEKCommandGroup *CommandGroup() const { return commandGroup_; }
  // Adds a group or command to the command group; a command with a shortcut marks the
  // group as having shortcuts.
  void AddToCommandGroup(IVEKCommand *command);
  bool CommandGroupHasShortcuts() const { return groupHasShortcuts_; }
  IDocument *ActiveDocument() const { return activeDocument_; }
  std::recursive_mutex &Lock() { return lock_; }

  bool StartSampling() const { return startSampling_ != 0; }
  void SetClosingNormally(bool on) { closingNormally_ = on ? 1 : 0; }
  void SetTerminating(bool on) { terminating_ = on ? 1 : 0; }
  bool Terminating() const { return terminating_ != 0; }
  bool OpeningQuietly() const { return openingQuietly_ != 0; }
  void SetOpeningQuietly(bool on) { openingQuietly_ = on ? 1 : 0; }
  bool ImportKind() const { return importKind_ != 0; }
  void SetImportKind(bool on) { importKind_ = on ? 1 : 0; }

  VEK_DECLARE_EVENT_TABLE();

 protected:
  // The check of one document disk buffer of a left-over master (the recovery buffer, open):
  // its block stream is made and registered. Throws what the check meets.
  virtual void ExamineRecoveryBuffer();
  // Runs on without the persistent heap object (a run that has none).
  void ReleaseDiskBufferHeap();
  // Sets the start-sampling flag (all bits) for the scope.
  void SetStartSampling(bool on) { startSampling_ = on ? SHORT(-1) : SHORT(0); }

 private:
  void CheckLeftOverMaster();
  void CreateNewMaster();
  void ArchiveAndPurge();

  std::recursive_mutex lock_;
  ZEL::Path masterPath_;
  ZEL::String recoveryBufferPath_;
  ZEL::String recoveryStreamName_;
  CComPtr<IStorage> master_;
  CComPtr<IStorage> recoveryBuffer_;
  void *openContext_ = nullptr;
  CComPtr<IVEKApplication> application_;
  CComPtr<IVEKCommandGroup> commandGroup_;
  bool groupHasShortcuts_ = false;
  IDocument *activeDocument_ = nullptr;
  DWORD pendingMode_ = 0;
  ZEL::String pendingSettingsPath_;
  SHORT startSampling_ = 0;
  BYTE closingNormally_ = 0;
  BYTE terminating_ = 0;
  BYTE openingQuietly_ = 0;
  BYTE importKind_ = 0;
  // The manager is the program's own object, never deleted; a release too many stays at 0.
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::NeverDeleteNorBelowZero<>> refs_;
  std::unique_ptr<ZELUtil::PersistentHeap> heap_;
  std::vector<ZEL::String> liveBuffers_;
};

}  // namespace Trevo
