// The document's data object: the most derived core document over the recording data, its
// in-memory settings child document and its display settings, with the storage face's
// overrides and a plain selection. Later work completes it in place.
//
// Counted from 0; DTrevoDocument holds it. Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "trevo/displayinfo.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/memsettings.h"

class DTrevoDocument;

class DocDataInfo : public TrevoDocCore::CoreQuorvaneDocument {
 public:
  // document: the owner (not counted). app: the framework application (not counted; may be
  // null).
  DocDataInfo(DTrevoDocument *document, IVEKApplication *app);
  ~DocDataInfo() override;

  DTrevoDocument *Document() const { return m_document; }
  void ForgetDocument() { m_document = nullptr; }
  IVEKApplication *Application() const { return m_app; }

  Trevo::TrevoDisplayInfo &Display() { return m_display; }
  // The settings' modified flag.
  bool SettingsModified() const { return m_settingsModified; }
  void SetSettingsModified(bool modified) { m_settingsModified = modified; }
  // The settings' number of display channels.
  LONG NumDisplayChannels() const;
  void SetNumDisplayChannels(LONG count);

  // Receives every event the document fires (id, arguments); the container's event sink
  // until there is one.
  using EventListener = std::function<void(DWORD id, const std::vector<ULONG_PTR> &args)>;
  void SetEventListener(EventListener listener) { m_listener = std::move(listener); }

  // The "Settings" sub-storage of the document's storage, opened for reading; null without.
  CComPtr<IStorage> SettingsStorage();

  void SetSelection(ULONGLONG start, ULONGLONG end);
  void ClearSelection() { m_hasSelection = false; }

  // ---- StorageDocBase
  void SetDirty(bool dirty) override { m_forcedDirty = dirty; }
  void GetDocPath(ZEL::String &path) override { path = m_path; }
  bool IsSettingsFile(const ZEL::String &path) override;
  bool ReadsBlocksFromDocFile() override { return false; }
  bool SwitchToNewFullySavedFile(const ZEL::String &path) override;
  void OnStorageClosed(DWORD) override {}
  void OnDocPathChanged(const ZEL::String &path) override { m_path = path; }

  // ---- Executor
  void OnBeforeAction(IAction *, int, HRESULT *) override {}
  void OnAfterAction(bool, IAction *, int, HRESULT, const ZEL::String &) override {}
  void SetDocumentModified(bool modified) override { m_dataDirty = modified; }
  void PrepareForFirstAction(IAction *) override {}

  // ---- CoreQuorvaneDocument
  ZELData::TrevoMemData *GetMemData() override { return m_data; }
  IDocument *GetAggDocument() override { return nullptr; }
  bool ShowView(DWORD viewClass, DWORD instance, DWORD flags) override;
  bool IsForcedDirty() override { return m_forcedDirty; }
  bool IsDataDirty() override { return m_dataDirty; }
  bool IsDiscarded() override { return false; }
  HRESULT SaveZOrder(IStorage *settings) override;
  ZEL::String GetTitle() override;
  void AfterLoad(DWORD) override {}
  void SetDataTemplate() override {}
  void MakeUntitled() override {}
  void SendInitialSettings() override;
  void LogDocumentEvent(const WCHAR *event, const ZEL::String &path) override;
  bool GetSelection(ULONGLONG *start, ULONGLONG *end) override;
  IAction *MakeAppendDataFileAction(BlkIStream *) override { return nullptr; }
  void FireEvent(DWORD eventId, const ULONG_PTR *args, int count) override;
  int DispatchMessage(IMessage *message, bool flagCleared) override;

  // Fires Document+N-style ids given whole.
  void Fire(DWORD eventId, std::vector<ULONG_PTR> args = {});

 private:
  DTrevoDocument *m_document;
  IVEKApplication *m_app;
  ZELData::TrevoMemData *m_data;
  Trevo::TrevoDisplayInfo m_display;
  ZEL::String m_path;
  bool m_settingsModified = false;
  bool m_forcedDirty = false;
  bool m_dataDirty = false;
  bool m_hasSelection = false;
  ULONGLONG m_selStart = 0, m_selEnd = 0;
  EventListener m_listener;
};
