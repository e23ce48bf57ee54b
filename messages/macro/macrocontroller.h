// The macro controller of a document: the command handler of its macros' commands. A
// command whose id a macro of the library carries plays that macro (the first of the id in
// library order) by sending the document the play-by-name message 0x8001000F with the
// macro's name; such commands are enabled. Every other command is passed on.
//
// The library is read at command time, so replaced or added macros are served at once.
//
// Threads: GUI thread only.
#pragma once

#include "framework/messaging/eventtable.h"
#include "messages/macro/macrolibrary.h"
#include "messages/macro/macrorecorder.h"

// The same identifier as IMacroLibrary's: which face a caller gets depends on the object.
QV_DEFINE_IID(IMacroController, "{F5791FB1-8350-11D2-B7D4-008048C36FE8}");
struct IMacroController : IUnknown {
  STDMETHOD(RebuildMenu)() PURE;  // 3: S_OK, nothing else
};

class MacroController final : public MessageHandler, public IMacroController {
 public:
  // With one reference. The library (not owned) outlives the controller; the recorder and
  // the context are held for the controller's life.
  static CComPtr<MacroController> Create(IMessageHandler *document, DWORD context,
                                         MacroLibrary *library, IMacroRecorder *recorder);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return MessageHandler::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return MessageHandler::Release(); }

  STDMETHODIMP RebuildMenu() override { return S_OK; }

  // S_OK when a macro's command was sent to the document; S_FALSE for any other command
  // and for a send that failed.
  STDMETHODIMP OnCommand(DWORD commandId) override;
  // Enables the commands of macros (S_OK); S_FALSE for any other.
  STDMETHODIMP EnableCommand(DWORD commandId, IVEKCommandEnabler *enabler) override;

  // The document's questions (its macro-controller seam): whether the recorder records,
  // and stopping a recording, whose macro is dropped.
  bool IsRecording();
  void StopRecording();
  void ClearCommands() {}

  MacroLibrary *Library() const { return m_library; }

 private:
  MacroController() = default;
  // The first macro of the library with the command id, or null.
  const Macro *FindCommand(DWORD commandId) const;

  MacroLibrary *m_library = nullptr;
  DWORD m_context = 0;
  CComPtr<IMacroRecorder> m_recorder;
};
