/*
 * Turns the command ids of a document's macros into play-by-name messages. OnCommand lets the base
 * handler try first, then looks the id up in the library, packs the macro's name into a record and
 * sends it to the target. EnableCommand uses the same lookup.
 */
#include "messages/macro/macrocontroller.h"

#include <cstring>

#include "framework/vekids.h"

namespace {
// The play-by-name message's record: the signature of one string, then the string (its
// character pointer, at offset 4). The name it points into outlives the send.
struct PlayByNameRecord {
  explicit PlayByNameRecord(const ZEL::String &name) {
    const DWORD signature = VEKARG_STRING;
    const WCHAR *text = name.c_str();
    static_assert(sizeof(ZEL::String) == sizeof text);
    std::memcpy(bytes, &signature, 4);
    // Copied bytewise because an 8-byte pointer at offset 4 is not aligned.
    std::memcpy(bytes + 4, &text, sizeof text);
  }
  alignas(8) unsigned char bytes[4 + sizeof(void *)];
};
}  // namespace

CComPtr<MacroController> MacroController::Create(IMessageHandler *document, DWORD context,
                                                 MacroLibrary *library, IMacroRecorder *recorder) {
  CComPtr<MacroController> c;
  c.p = new MacroController();
  c.p->AddRef();
  c->m_library = library;
  c->m_context = context;
  c->m_recorder = recorder;
  c->VEKMessageSender::SetTarget(document, true);
  return c;
}

STDMETHODIMP MacroController::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKCommandHandler, IMacroController>(this, iid, out);
}

const Macro *MacroController::FindCommand(DWORD commandId) const {
  if (!m_library) return nullptr;
  // Id 0 never matches, so macros that carry it cannot be run by a command. The result points into
  // the library and holds only until its list changes.
  for (size_t i = 0; i < m_library->Count(); ++i)
    if (m_library->At(i).GetCommandId() == commandId && commandId != 0) return &m_library->At(i);
  return nullptr;
}

STDMETHODIMP MacroController::OnCommand(DWORD commandId) {
  if (MessageHandler::OnCommand(commandId) == S_OK) return S_OK;
  const Macro *macro = FindCommand(commandId);
  if (!macro) return S_FALSE;
  const ZEL::String name = macro->GetName();
  const PlayByNameRecord record(name);
  const MessageIdRecord message{VEKIds::PlayMacroOld, 0, nullptr, record.bytes};
  // A success code other than S_OK also counts as not handled.
  return SendIdMessage(GetRawTarget(), message, 0) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP MacroController::EnableCommand(DWORD commandId, IVEKCommandEnabler *enabler) {
  if (!FindCommand(commandId)) return S_FALSE;
  // With a null enabler the call just reports whether the id belongs to a macro.
  if (enabler) enabler->Enable(VARIANT_TRUE);
  return S_OK;
}

bool MacroController::IsRecording() {
  VARIANT_BOOL recording = VARIANT_FALSE;
  if (m_recorder) m_recorder->IsRecording(&recording);
  return recording != VARIANT_FALSE;
}

void MacroController::StopRecording() {
  if (!m_recorder) return;
  // Held only so that the returned container is released on leaving.
  CComPtr<IMessageContainer> dropped;
  m_recorder->Stop(&dropped.p);
}
