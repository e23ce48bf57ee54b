// The document class of recordings: the registrar of the document-level setting defaults
// and the default settings every new document starts from, kept in "default.zelset" in the
// user's settings folder (the installed copy in "Essential Files" beside the executable is
// the fallback when the user's cannot be read).
//
// The default settings file is replaced whole: it is written to a temporary beside it and
// renamed over it, so a failed or interrupted write leaves the previous file.
//
// Threads: GUI thread only. One instance is installed as TrevoDocumentClass's.
#pragma once

#include <memory>

#include "platform/com/atlbase.h"
#include "framework/documents/documentinterfaces.h"
#include "framework/messaging/eventtable.h"
#include "platform/vek/vek.h"
#include "trevo/commands/doccommands.h"
#include "trevo/document/settingsdocument.h"
#include "trevodoccore/docfaces.h"

namespace Trevo {

class DocumentClass : public TrevoDocumentClass {
 public:
  static constexpr const WCHAR *kName = u"Trevo Document";
  static constexpr const WCHAR *kDefaultsFileName = u"default.zelset";
  // The event the application's observers get before loaded defaults are taken: arguments
  // {u32 0, pointer to a u32 accept flag}; an observer sets the flag to 0 to refuse them.
  static constexpr DWORD kDefaultsLoadedEvent = 0x8001000B;
  // Framework+10.
  static DWORD ClassId();

  // Registers the setting defaults and the two X-compression messages.
  DocumentClass();
  ~DocumentClass() override;
  DocumentClass(const DocumentClass &) = delete;
  DocumentClass &operator=(const DocumentClass &) = delete;

  ISettingsRegistrar *SettingsRegistrar() const { return m_registrar; }
  std::shared_ptr<SettingsDocument> Defaults() const { return m_defaults; }
  bool SaveDefaultsOnExit() const { return m_saveDefaultsOnExit; }
  void SetSaveDefaultsOnExit(bool on) { m_saveDefaultsOnExit = on; }
  bool DefaultsLoadFailed() const { return m_defaultsLoadFailed; }

  ZEL::String UserDefaultSettingsPath() const;
  ZEL::String ApplicationFolderPath() const;

  // The user's file, else (when it exists but cannot be read) the installed one; empty
  // defaults otherwise.
  void LoadDefaultSettings();
  // True for a missing file; an unreadable one offers to delete itself.
  bool LoadDefaultSettingsFile(const ZEL::String &path);
  HRESULT OpenSettingsFile(const ZEL::String &path, std::shared_ptr<SettingsDocument> *out);
  HRESULT LoadSettingsFromStorage(IStorage *root, std::shared_ptr<SettingsDocument> *out);
  HRESULT LoadSettingsStorage(IStorage *root, SettingsChildDoc &settings);
  // Writes the defaults to the user's file; false (message 18532, the old file kept) on
  // failure.
  bool SaveDefaultSettings();
  // The settings become the defaults: written to the user's file, then read back. A failure
  // is answered, not shown.
  HRESULT SetDefaultSettingsFrom(SettingsChildDoc &settings);
  // Empty defaults, the user's file deleted, then loaded again.
  void ResetDefaultSettings();
  // Declares the document's commands into the class's command group (made on the first
  // call), once per process.
  void RegisterCommands();
  const DocCommandGroup &CommandGroup() const { return m_commandGroup; }
  // The handler of the declared commands: it hands them to the command handler of the
  // document of the current view context (none: not handled, so disabled).
  IVEKCommandHandler *CommandRoute();

  // ---- TrevoDocumentClass
  std::shared_ptr<SettingsChildDoc> DefaultSettings() override { return m_defaults; }
  HRESULT LoadSettings(IStorage *storage, SettingsChildDoc &settings) override;
  std::shared_ptr<SettingsChildDoc> LoadSettingsFile(const ZEL::String &path) override;
  // The framework class object "Trevo Document" (type GUID the Document space, class id
  // ClassId(), flags 0): the document class base over the framework's document-class
  // aggregate, which answers IDocumentClass. Made on the first call that finds the
  // aggregate's class registered; null before. It is counted, so a document made with it
  // keeps it after this class is gone.
  IUnknown *FrameworkClass() override;

 private:
  class FrameworkClassObject;
  // A new settings registrar from the framework's class registry; null without one.
  static CComPtr<ISettingsRegistrar> CreateSettingsRegistrar();
  std::shared_ptr<SettingsDocument> MakeEmpty() const;
  void RegisterDefaults();
  // Writes settings into a "Settings" storage of a new file at path through a temporary.
  HRESULT WriteSettingsFile(SettingsChildDoc &settings, const ZEL::String &path);

  CComPtr<ISettingsRegistrar> m_registrar;
  std::shared_ptr<SettingsDocument> m_defaults;
  bool m_saveDefaultsOnExit = false;
  bool m_defaultsLoadFailed = false;
  CComPtr<IVEKCommandHandler> m_commandRoute;
  DocCommandGroup m_commandGroup;
  bool m_commandsRegistered = false;
  CComPtr<ICustomDocClass> m_frameworkClass;
};

// The program's document class: made, installed as TrevoDocumentClass's instance and given
// its default settings on first use (start-up asks for it before the main window exists).
DocumentClass &ProgramDocumentClass();
// At exit: the defaults are stored when they were changed, then the class is uninstalled and
// deleted. Nothing when none was made.
void ReleaseProgramDocumentClass();

}  // namespace Trevo
