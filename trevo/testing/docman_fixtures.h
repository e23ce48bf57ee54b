// What the document manager tests share: an application object that records its boxes and
// hands out the manager and a map of boolean options, the recorded plain message boxes, a
// manager whose unbuilt services are scripted, and a template list of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/commands/commands.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/testing/observerstubs.h"
#include "framework/vekcore.h"
#include "platform/com/objbase.h"
#include "platform/com/unknown_impl.h"
#include "platform/win/msgbox.h"
#include "trevo/docmanager/macrosaveas.h"
#include "trevo/docmanager/trevodocman.h"
#include "trevo/testing/doc_fixtures.h"

namespace dmtest {

struct Box {
  std::u16string text, caption;
  UINT style;
  DWORD id;
  bool operator==(const Box &) const = default;
};
inline void PrintTo(const Box &b, std::ostream *os) {
  *os << ZEL::String(b.text.c_str()).ToUtf8() << " | " << ZEL::String(b.caption.c_str()).ToUtf8()
      << " | " << std::hex << b.style << " | " << b.id;
}

// The user options: boolean and text values by key; a missing key cannot be read.
class Options final : public fwtest::StoreBase {
 public:
  std::map<std::u16string, bool> values;
  std::map<std::u16string, std::u16string> texts;
  STDMETHODIMP SetString(IZELString *key, IZELString *value) override {
    texts[ZEL::String::FromInterface(key).ToStdWString()] =
        ZEL::String::FromInterface(value).ToStdWString();
    return S_OK;
  }
  STDMETHODIMP GetString(IZELString *key, IZELString **value) override {
    auto it = texts.find(ZEL::String::FromInterface(key).ToStdWString());
    if (it == texts.end()) return E_FAIL;
    ZEL::String(it->second.c_str()).GetInterface(value);
    return S_OK;
  }
  STDMETHODIMP SetBoolean(IZELString *key, bool value) override {
    values[ZEL::String::FromInterface(key).ToStdWString()] = value;
    return S_OK;
  }
  STDMETHODIMP GetBoolean(IZELString *key, bool *value) override {
    auto it = values.find(ZEL::String::FromInterface(key).ToStdWString());
    if (it == values.end()) return E_FAIL;
    *value = it->second;
    return S_OK;
  }
  STDMETHODIMP Save() override { return E_NOTIMPL; }
};

class App final : public fwtest::AppStub {
 public:
  std::vector<Box> boxes;
  std::deque<LONG> answers;  // answers of the next boxes; IDOK when none
  IDocManager *manager = nullptr;
  ISubject *subject = nullptr;  // answered as the application's subject when set
  ITrevoApplication *trevo = nullptr;  // answered as the program's face when set
  Options options;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::Member<&App::subject, ISubject>,
                                  qv::Member<&App::trevo, ITrevoApplication>,
                                  qv::ThenBase<fwtest::AppStub>>(this, iid, out);
  }
  STDMETHODIMP MessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT style, LONG code, LONG *result,
                          ULONGLONG, LONG *, DWORD) override {
    boxes.push_back({text ? text : u"", caption ? caption : u"", style, DWORD(code)});
    *result = IDOK;
    if (!answers.empty()) {
      *result = answers.front();
      answers.pop_front();
    }
    return S_OK;
  }
  STDMETHODIMP GetDocManager(IDocManager **out) override {
    *out = manager;
    if (manager) manager->AddRef();
    return manager ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetUserSettings(IXMLSettings **out) override {
    *out = &options;
    return S_OK;
  }
  STDMETHODIMP GetProductName(BSTR *name) override {
    *name = SysAllocString(u"Quorvane");
    return S_OK;
  }
  STDMETHODIMP GetVersionText(IZELString **text) override {
    ZEL::String(u"9.0").GetInterface(text);
    return S_OK;
  }
};

// A manager whose unbuilt services the test scripts.
class TestDocMan : public TrevoDocMan {
 public:
  using TrevoDocMan::TrevoDocMan;
  bool allowed = true;
  int newDialogAnswer = IDOK;
  int newDialogRuns = 0;
  bool newFromCurrent = false, newCloseCurrent = false;  // the dialog's choices on OK
  DWORD views = 0;
  // The open dialog: gets the data, answers like the dialog.
  std::function<int(owl::TDvOpenSaveData &, const WCHAR *)> openDialog;
  int openDialogRuns = 0;
  std::function<int(MacroSaveAsDialog &)> macroDialog;
  std::function<int(VEK::FileSaveAsDlg &)> saveAsDialog;
  // Set: the manager has no recent-files service.
  bool withoutRecentFiles = false;
  IVEKCommandHandler *GetRecentFilesService() override {
    return withoutRecentFiles ? nullptr : TrevoDocMan::GetRecentFilesService();
  }
  std::vector<std::u16string> bootLog;
  InterfaceArray<IDocFileDescr> importers{8};

  using TrevoDocMan::SetStartSampling;

 protected:
  bool QueryAllowed() override { return allowed; }
  int RunNewDocumentDialog(const ZEL::String &, bool &fromCurrent, bool &closeCurrent) override {
    ++newDialogRuns;
    if (newDialogAnswer == IDOK) {
      fromCurrent = newFromCurrent;
      closeCurrent = newCloseCurrent;
    }
    return newDialogAnswer;
  }
  int ExecuteOpenDialog(owl::TWindow *, owl::TDvOpenSaveData &data, const WCHAR *caption) override {
    ++openDialogRuns;
    return openDialog ? openDialog(data, caption) : IDCANCEL;
  }
  int ExecuteMacroSaveAs(MacroSaveAsDialog &dialog) override {
    return macroDialog ? macroDialog(dialog) : IDCANCEL;
  }
  int ExecuteSaveAs(VEK::FileSaveAsDlg &dialog) override {
    return saveAsDialog ? saveAsDialog(dialog) : IDCANCEL;
  }
  DWORD CountFrameworkViews() override { return views; }
  void ListImporters(InterfaceArray<IDocFileDescr> &out) override {
    for (ULONG i = 0; i < importers.GetCount(); ++i) {
      importers.GetAt(i)->AddRef();
      out.Add(importers.GetAt(i));
    }
  }
  void BootLog(const ZEL::String &line) override { bootLog.push_back(line.ToStdWString()); }
  void PumpWaitingMessages() override {}
};

// Records the manager's document events with the pending new-document mode at that moment.
class Recorder final : public fwtest::ObserverStub {
 public:
  struct Seen {
    DWORD id;
    IDocument *document;
    IDocument *same;
    DWORD mode;
  };
  std::vector<Seen> seen;
  TrevoDocMan *manager = nullptr;
  STDMETHODIMP OnObserverEvent(ISubject *, DWORD id, void *args) override {
    const auto *r = static_cast<const Trevo::DocumentEventRecord *>(args);
    if (!r) return S_OK;
    seen.push_back({id, r->document, r->same, manager ? manager->PendingDocMode() : 0});
    return S_OK;
  }
  ~Recorder() {
    if (manager) static_cast<ISubject &>(*manager).Detach(this);
  }
  void Listen(TrevoDocMan &m) {
    manager = &m;
    for (DWORD id : {Trevo::kEventDocumentMade, Trevo::kEventAutomationMade,
                     Trevo::kEventDocumentReady, Trevo::kEventDocumentRemoved})
      static_cast<ISubject &>(m).AttachForEvent(this, id, 0);
  }
};

// A template of the recording kind on the test's own list.
inline TrevoDataDocTemplate *MakeTemplate(owl::TDocTemplate *&head, const char16_t *filter,
                                          const char16_t *ext, long flags = 0x4C200006,
                                          const char16_t *description = u"Quorvane File") {
  return new TrevoDataDocTemplate(description, filter, nullptr, ext, flags,
                                  owl::TApplication::GlobalModuleRef(), head);
}

// The application registered, the plain boxes recorded, a manager over the test's templates
// (the recording template and a settings template by default).
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trevotest::EnsureFramework();
    app.boxes.clear();
    app.answers.clear();
    app.options.values.clear();
    // What start-up registers: the command and command-group classes.
    static const bool commandsRegistered = [] {
      IVEKClassRegistry *registry = VEK::GetClassRegistry();
      if (!registry) return false;
      registry->RegisterClassObject(VEK::CommandClassObject());
      registry->RegisterClassObject(VEK::CommandGroupClassObject());
      return true;
    }();
    ASSERT_TRUE(commandsRegistered);
    ASSERT_EQ(CoRegisterClassObject(CLSID_VEKApplication, static_cast<IVEKApplication *>(&app),
                                    CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    qv::win::SetMessageBoxService([this](const qv::win::MessageBoxRequest &r) {
      plainBoxes.push_back({r.text, r.caption, r.type, 0});
      if (plainAnswers.empty()) return IDOK;
      const int answer = plainAnswers.front();
      plainAnswers.pop_front();
      return answer;
    });
    if (withDefaultTemplates) {
      recording = MakeTemplate(head, u"*.zeltvo;*.zeldat", u"zeltvo");
      settings = MakeTemplate(head, u"*.zelset", u"zelset", 0x4C000006, u"Settings File");
    }
    manager = std::make_unique<TestDocMan>(owl::dmMDI, &app, head);
    app.manager = manager.get();
  }
  void TearDown() override {
    manager.reset();
    app.manager = nullptr;
    qv::win::SetMessageBoxService(nullptr);
    CoRevokeClassObject(cookie);
    for (owl::TDocTemplate *t = head; t;) {
      owl::TDocTemplate *next = t->GetNextTemplate();
      delete t;
      t = next;
    }
  }

  // A new document through the manager's own File New path.
  owl::TDocument *NewDocument() { return manager->CreateAnyDoc(nullptr, owl::dtNewDoc); }

  // One application for the process, as in the program: the framework keeps what it hands
  // out (its settings store) past a test.
  static App &TheApp() {
    static App app;
    return app;
  }
  App &app = TheApp();
  DWORD cookie = 0;
  bool withDefaultTemplates = true;
  owl::TDocTemplate *head = nullptr;
  TrevoDataDocTemplate *recording = nullptr;
  TrevoDataDocTemplate *settings = nullptr;
  std::unique_ptr<TestDocMan> manager;
  std::vector<Box> plainBoxes;
  std::deque<int> plainAnswers;
};

}  // namespace dmtest
