// The fake host the tests run with: the program's own answers (ProgramHost), and the
// automation members' answers from the functions a test sets (empty: the member's own way).
// Every test program has one installed from its start (host_install.cpp); a test that needs
// other answers derives from it, installs its own with Trevo::Host::Set and puts the default
// back with RestoreHost.
#pragma once

#include <functional>
#include <string>

#include "analysis/datapad/datapad.h"
#include "messages/script/scriptcollection.h"
#include "trevo/app/programhost.h"
#include "trevo/automation/automation.h"

namespace trevotest {

class FakeHost : public Trevo::ProgramHost {
 public:
  std::function<CComPtr<IScriptManager>(DocDataInfo *)> scriptHost;
  std::function<CComPtr<IDataPad>(DocDataInfo *)> dataPad;
  std::function<HRESULT(DocDataInfo *, const ZEL::SaveAsRequest &)> saveAs;
  ZEL::AutomationDevices *devices = nullptr;
  std::function<std::u16string()> desktopFolder;
  std::function<bool(const std::u16string &item)> parseItem;
  std::function<HRESULT(DocDataInfo *, const std::u16string &item, REFIID, void **)> resolveItem;

  // The automation answers back to none.
  void ResetAutomation() {
    scriptHost = nullptr;
    dataPad = nullptr;
    saveAs = nullptr;
    devices = nullptr;
    desktopFolder = nullptr;
    parseItem = nullptr;
    resolveItem = nullptr;
  }

  CComPtr<IScriptManager> ScriptHost(DocDataInfo *doc) override {
    return scriptHost ? scriptHost(doc) : nullptr;
  }
  std::optional<CComPtr<IDataPad>> DataPad(DocDataInfo *doc) override {
    if (!dataPad) return std::nullopt;
    return dataPad(doc);
  }
  std::optional<HRESULT> SaveAs(DocDataInfo *doc, const ZEL::SaveAsRequest &request) override {
    if (!saveAs) return std::nullopt;
    return saveAs(doc, request);
  }
  ZEL::AutomationDevices *Devices() override { return devices; }
  std::u16string DesktopFolder() override { return desktopFolder ? desktopFolder() : u""; }
  std::optional<bool> ParseLinkItem(const std::u16string &item) override {
    if (!parseItem) return std::nullopt;
    return parseItem(item);
  }
  std::optional<HRESULT> ResolveLinkItem(DocDataInfo *doc, const std::u16string &item, REFIID iid,
                                         void **object) override {
    if (!resolveItem) return std::nullopt;
    return resolveItem(doc, item, iid, object);
  }
};

// The fake installed for the whole run of a test program.
inline FakeHost &DefaultHost() {
  static FakeHost host;
  return host;
}

// Installs the default fake again, after a test installed its own.
inline void RestoreHost() { Trevo::Host::Set(&DefaultHost()); }

}  // namespace trevotest
