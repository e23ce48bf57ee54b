// The document's data object: the most derived core document over the recording data and
// its settings child document (a copy of the document class's defaults, or fresh ones), with
// the storage face's overrides and a plain selection. Later work completes it in place.
//
// Counted from 0; DTrevoDocument holds it. Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/settings/displayinfo.h"
#include "data/settings/palette.h"
#include "trevo/settingsdocument.h"
#include "trevodoccore/corequorvanedocument.h"

class DTrevoDocument;

namespace Trevo {

// Comment flag bits of TrevoDisplayInfo::commentFlags.
inline constexpr DWORD kShowComments = 0x80000000u;
inline constexpr DWORD kDrawCommentLines = 0x40000000u;
inline constexpr DWORD kDrawCommentText = 0x20000000u;

// Channel line types (ChannelDisplayInfo::drawFlag).
inline constexpr DWORD kLineTypeDots = 0;
inline constexpr DWORD kLineTypeLines = 1;

}  // namespace Trevo

class DocDataInfo : public TrevoDocCore::CoreQuorvaneDocument {
 public:
  // document: the owner (not counted). app: the framework application (not counted; may be
  // null).
  DocDataInfo(DTrevoDocument *document, IVEKApplication *app);
  ~DocDataInfo() override;

  DTrevoDocument *Document() const { return m_document; }
  void ForgetDocument() { m_document = nullptr; }
  IVEKApplication *Application() const { return m_app; }

  // The display settings of the document's settings (its own when they are not a
  // SettingsDocument).
  TrevoDisplayInfo &Display();
  // The colour palette the display handlers pick from: the process's unless one is set
  // (not owned; null restores the process's).
  const ColourPalette &Palette() const { return m_palette ? *m_palette : ColourPalette::Get(); }
  void SetPalette(const ColourPalette *palette) { m_palette = palette; }
  // The settings' modified flag.
  bool SettingsModified() const;
  void SetSettingsModified(bool modified);
  // The settings as a SettingsDocument; null when they are another kind.
  Trevo::SettingsDocument *SettingsDoc() const;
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
  TrevoDisplayInfo m_display;
  const ColourPalette *m_palette = nullptr;
  ZEL::String m_path;
  bool m_settingsModified = false;
  bool m_forcedDirty = false;
  bool m_dataDirty = false;
  bool m_hasSelection = false;
  ULONGLONG m_selStart = 0, m_selEnd = 0;
  EventListener m_listener;
};
