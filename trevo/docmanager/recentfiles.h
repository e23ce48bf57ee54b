// The recent-files service of the document manager: the last files opened, newest first, kept
// in the user settings and shown as commands at the end of the File menu ("&1 name" ...);
// choosing one, or an item of the File Open drop-down the service fills, opens that file.
//
// Threads: GUI thread only. Ownership: the manager owns the service; its count is fixed.
#pragma once

#include <functional>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/messaging/eventtable.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "utility/text/zelstring.h"

struct IXMLSettings;

namespace Trevo {

// The service's command space: its commands are (space << 16) | (1 + index).
inline constexpr GUID kRecentFilesSpace = qv::MakeGuid("{CE65AD1A-5D38-48D1-912A-C82C1B5101FB}");

class RecentFiles final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, IVEKCommandHandler> {
 public:
  static constexpr size_t kMaxFiles = 4;
  // Opens a chosen file. Settings: the store the list lives in (the application's user
  // settings when it gives none); null keeps the list in memory only.
  using Opener = std::function<void(const ZEL::String &path)>;
  using SettingsSource = std::function<HRESULT(IXMLSettings **settings)>;
  explicit RecentFiles(Opener open, SettingsSource settings = {});
  ~RecentFiles();
  RecentFiles(const RecentFiles &) = delete;
  RecentFiles &operator=(const RecentFiles &) = delete;

  // Reads the stored list and makes its commands.
  void Load();
  // A file opened: put first (once; names compare exactly), the list cut to kMaxFiles, stored
  // and its commands made again. An empty path changes nothing.
  void Add(const ZEL::String &path);
  const std::vector<ZEL::String> &Files() const { return m_files; }
  // The File menu's text of entry index: "&" and its number, a space and the file's name.
  static ZEL::String MenuText(size_t index, const ZEL::String &path);
  // The command of entry index; 0 while the space has no id.
  static DWORD CommandId(size_t index);

  // IUnknown: IVEKCommandHandler; the count is fixed.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  // IVEKCommandHandler: the entries' commands open their files and are enabled; the File
  // Open drop-down (kind 6) gets an item per file with ids 1.., a choice (kind 7) opens it.
  STDMETHODIMP OnCommand(DWORD commandId) override;
  STDMETHODIMP EnableCommand(DWORD commandId, IVEKCommandEnabler *enabler) override;
  STDMETHODIMP DispatchCommand(DWORD commandId, DWORD kind, void *object, DWORD value) override;

 private:
  // The entry a command stands for; -1 for another command.
  int IndexOf(DWORD commandId) const;
  void Open(size_t index);
  void Store();
  void MakeCommands();
  CComPtr<IXMLSettings> Settings();

  Opener m_open;
  SettingsSource m_settings;
  std::vector<ZEL::String> m_files;
  CComPtr<IVEKCommandGroup> m_group;
};

}  // namespace Trevo
