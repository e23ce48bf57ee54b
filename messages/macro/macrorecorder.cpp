#include "messages/macro/macrorecorder.h"

#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "platform/win/input.h"
#include "trevodoccore/corequorvanedocument.h"

MacroRecorder *MacroRecorder::Instance() {
  // Kept for the life of the process and never released: the framework services its
  // handler base talks to when destroyed may be gone before static destructors run.
  static MacroRecorder *const instance = [] {
    auto *r = new MacroRecorder();
    r->AddRef();
    // Every core document offers it the messages it is about to carry out.
    TrevoDocCore::CoreQuorvaneDocument::SetProcessMacroRecorder(r);
    return r;
  }();
  return instance;
}

STDMETHODIMP MacroRecorder::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IMacroRecorder, IMessageHandler>(this, iid, out);
}

STDMETHODIMP MacroRecorder::Start(IMessageContainer *root) {
  if (m_recording) return E_FAIL;
  if (!root) return E_POINTER;
  m_recording = true;
  m_stack.clear();
  m_stack.emplace_back(root);
  return S_OK;
}

STDMETHODIMP MacroRecorder::BeginBlock(IUnknown *block) {
  if (!block) return E_POINTER;
  CComPtr<IMessageContainer> container;
  if (FAILED(
          block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&container.p))) ||
      !container)
    return E_FAIL;
  if (!m_recording || m_stack.empty()) return E_FAIL;
  CComPtr<IMessage> message;
  if (FAILED(block->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p))) ||
      !message)
    return E_FAIL;
  HRESULT hr = m_stack.back()->Add(message);
  if (FAILED(hr)) return hr;
  m_stack.push_back(container);
  return S_OK;
}

STDMETHODIMP MacroRecorder::EndBlock() {
  if (m_stack.size() > 1) m_stack.pop_back();
  return S_OK;
}

STDMETHODIMP MacroRecorder::Stop(IMessageContainer **root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  HRESULT hr = S_FALSE;
  if (m_recording && !m_stack.empty()) {
    *root = m_stack.front().Detach();
    hr = S_OK;
  }
  m_recording = false;
  m_stack.clear();
  return hr;
}

STDMETHODIMP MacroRecorder::IsRecording(VARIANT_BOOL *recording) {
  if (!recording) return E_POINTER;
  *recording = m_recording ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP MacroRecorder::Depth(LONG *depth) {
  if (!depth) return E_POINTER;
  *depth = m_recording ? LONG(m_stack.size()) - 1 : -1;
  return S_OK;
}

STDMETHODIMP_(int) MacroRecorder::HandleMessage(IMessage *message) {
  if (!message) return 0;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (!m_recording || m_stack.empty()) return 0;
  if (!(flags & MacroFlags::kNeverRecorded)) {
    if ((flags & MacroFlags::kInteractive) && !(GetAsyncKeyState(VK_SHIFT) & 0x8000)) {
      CComPtr<IModifyMessage> modify;
      if (SUCCEEDED(
              message->QueryInterface(IID_IModifyMessage, reinterpret_cast<void **>(&modify.p))) &&
          modify)
        modify->AddFlags(MacroFlags::kNeverRecorded);
    } else {
      m_stack.back()->Add(message);
    }
    if (flags & MacroFlags::kRecordOnly) return 1;
  }
  return (flags & MacroFlags::kConsumedWhileRecording) ? 1 : 0;
}

namespace {
// The macro whose container the last StartMacroRecording handed over.
CComPtr<IMacro> &RecordedMacro() {
  static CComPtr<IMacro> macro;
  return macro;
}
}  // namespace

HRESULT StartMacroRecording(IMacroRecorder *recorder) {
  if (!recorder) return E_POINTER;
  VARIANT_BOOL recording = VARIANT_FALSE;
  recorder->IsRecording(&recording);
  if (recording) return E_FAIL;
  Macro macro;
  CComPtr<IMessageContainer> root;
  if (!macro.Get() || FAILED(macro.Get()->QueryInterface(IID_IMessageContainer,
                                                         reinterpret_cast<void **>(&root.p))))
    return E_FAIL;
  HRESULT hr = recorder->Start(root);
  if (SUCCEEDED(hr)) RecordedMacro() = macro.Get();
  return hr;
}

HRESULT StopMacroRecording(IMacroRecorder *recorder, MacroLibrary *library, const ZEL::String &name,
                           DWORD commandId) {
  if (!recorder) return E_POINTER;
  CComPtr<IMessageContainer> root;
  HRESULT hr = recorder->Stop(&root.p);
  CComPtr<IMacro> macro;
  macro.Attach(RecordedMacro().Detach());
  if (hr != S_OK || !root) return hr == S_OK ? E_FAIL : hr;
  CComPtr<IMacro> recorded;
  root->QueryInterface(IID_IMacro, reinterpret_cast<void **>(&recorded.p));
  if (!library || name.IsEmpty() || !recorded || recorded != macro) return S_FALSE;
  CComPtr<IMacroMenuItem> item;
  if (FAILED(recorded->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p))))
    return E_FAIL;
  item->SetText(name.c_str());
  item->SetCommandId(commandId);
  library->Append(Macro(recorded, 0));
  return S_OK;
}
